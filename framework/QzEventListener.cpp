#include "framework/QzEventListener.h"

#include <algorithm>
#include <new>

#include "framework/QzEventManager.h"

namespace qz {

Status CQzEventPath::Invoke(const QzNotification* event) const {
    if (event == nullptr) {
        TraceError("ERROR: CQzEventPath::Invoke() failed. Invalid event.");
        return kNoEvent;
    }
    handler(owner, *event);
    return kOk;
}

Status CQzEventListener::Register(const char* name, EventHandler handler, std::uint32_t flags) {
    try {
        m_paths.push_back(std::make_unique<CQzEventPath>(CQzEventPath{flags, *this, handler, name, m_handles}));
    } catch (const std::bad_alloc&) {
        return kInvalidArgument;
    }
    CQzEventManager::Instance().RegisterEventPath(*m_paths.back());
    return kOk;
}

Status CQzEventListener::UnRegister(const char* name) {
    if (name == nullptr) {
        return kInvalidArgument;
    }
    const auto path = std::ranges::find_if(m_paths, [name](const auto& each) { return each->name == name; });
    if (path == m_paths.end()) {
        TraceError("ERROR: CQzEventListener::UnRegister() failed : QZERROR_INVALIDARG");
        return kInvalidArgument;
    }
    CQzEventManager::Instance().UnRegisterEventPath(**path);
    m_paths.erase(path);
    return kOk;
}

void CQzEventListener::UnRegisterAll() {
    for (const auto& path : m_paths) {
        CQzEventManager::Instance().UnRegisterEventPath(*path);
    }
    m_paths.clear();
}

CQzPropertySet GetNotificationPropertySet(const QzNotification& event) {
    return CQzPropertySet((event.flags & kNotificationHasProperties) != 0 ? event.properties : 0);
}

}  // namespace qz
