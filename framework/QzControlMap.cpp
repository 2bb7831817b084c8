/*
 * Keeps an object's own list of control records in step with the manager that routes requests by
 * them. The manager holds plain pointers into this list, so a record enters the list before the
 * manager learns of it and leaves the manager before it is freed.
 */
#include "framework/QzControlMap.h"

#include <algorithm>

#include "framework/QzControlManager.h"

namespace qz {

Status CQzControlMap::Register(std::unique_ptr<CQzControlPath> path) {
    // A record with the null object id serves any object, so there is none to register the
    // interface on.
    if (const ControlAddress& address = path->Address(); !address.objectId.IsNull()) {
        try {
            CQzObject(address.objectId).RegisterInterface(address.interfaceId);
        } catch (const QzError&) {
            TraceError("ERROR: CQzControlMap::Register() : Unable to register specified interface on this object.");
            return kUnexpected;
        }
    }
    // Owned before it is known, so that no failure can leave the manager with a dangling record.
    m_paths.push_back(std::move(path));
    if (QZ_FAILED(CQzControlManager::Instance().RegisterPath(*m_paths.back()))) {
        TraceError("ERROR: CQzControlMap::Register() : QZERROR_DUPLICATE_INTERFACE");
        m_paths.pop_back();
        return kDuplicateInterface;
    }
    return kOk;
}

Status CQzControlMap::UnRegister(const ControlAddress& address) {
    // The manager's answer is dropped; the status tells whether this map held the record.
    CQzControlManager::Instance().UnRegisterPath(address);
    const auto path = Search(address);
    if (path == m_paths.end()) {
        TraceError("ERROR: CQzControlMap::UnRegister() : Method not found.");
        return kUnexpected;
    }
    m_paths.erase(path);
    return kOk;
}

void CQzControlMap::UnRegisterAll() noexcept {
    for (const auto& path : m_paths) {
        // Goes by the record itself, not by its key.
        CQzControlManager::Instance().Forget(*path);
    }
    m_paths.clear();
}

CQzControlMap::Paths::const_iterator CQzControlMap::Search(const ControlAddress& address) const {
    return std::ranges::find_if(m_paths, [&](const auto& path) { return path->Match(address); });
}

}  // namespace qz
