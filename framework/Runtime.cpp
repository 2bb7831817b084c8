#include "framework/Runtime.h"

#include <atomic>

namespace qz {
namespace {

std::atomic<QzHandle> g_database;
std::atomic<QzHandle> g_provider;

}  // namespace

HostHandles Host() {
    return {g_database, g_provider};
}

void SetHost(HostHandles handles) {
    g_database = handles.database;
    g_provider = handles.provider;
}

}  // namespace qz
