/*
 * Owns the single policy lock, which exists from CreatePolicyLock to DeletePolicyLock; asking for
 * it at any other time throws.
 */
#include "provider/core/PolicyLock.h"

#include <optional>

#include "framework/QzProvider.h"

namespace qz {
namespace {

std::optional<CQzCriticalSection> g_policyLock;

}  // namespace

const CQzCriticalSection& PolicyLock() {
    if (!g_policyLock) {
        throw QzError(kUnexpected);
    }
    return *g_policyLock;
}

void CreatePolicyLock() {
    // A repeated call keeps the existing section.
    if (!g_policyLock) {
        g_policyLock.emplace();
    }
}

void DeletePolicyLock() {
    g_policyLock.reset();
}

}  // namespace qz
