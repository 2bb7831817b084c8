#include "framework/QzEventManager.h"

#include <algorithm>
#include <new>

namespace qz {

CQzEventDispatcher::~CQzEventDispatcher() {
    for (const auto& [database, handle] : m_registrations) {
        (IsAllAlerts() ? ObUnregisterAlert : EvUnregisterEvent)(database, handle);
    }
}

bool CQzEventDispatcher::Matches(const QzNotification& event) const {
    return m_name == event.name || EvMatch(event.database, event.name, m_name.c_str());
}

Status CQzEventDispatcher::RegisterForEvent(const Subscription& subscription) {
    m_subscriptions.push_back(subscription);
    m_registrations.reserve(m_registrations.size() + 1);
    const auto [database, object] = subscription.path->Handles();
    QzHandle handle = 0;
    const Status status =
        (IsAllAlerts() ? ObRegisterAlert : EvRegisterEvent)(database, object, m_name.c_str(), &handle);
    if (QZ_FAILED(status)) {
        TraceError("ERROR: RegisterForEvent(), Unable to register to receive event '%s' from database %x", m_name,
                   Low32(database));
    } else {
        m_registrations.push_back({database, handle});
    }
    return status;
}

void CQzEventDispatcher::Remove(const CQzEventPath& path) {
    if (std::erase_if(m_subscriptions, [&](const Subscription& each) { return each.path == &path; }) == 0) {
        TraceError("ERROR: CQzEventDispatcher::Remove() failed : QZERROR_NO_EVENT");
    }
}

CQzEventManager& CQzEventManager::Instance() {
    static CQzEventManager instance;
    return instance;
}

Status CQzEventManager::RegisterEventPath(const CQzEventPath& path) {
    const CQzAutoLock lock(m_lock);
    try {
        auto dispatcher = FindDispatcher(path.name);
        if (dispatcher == m_dispatchers.end()) {
            dispatcher = m_dispatchers.emplace(dispatcher, path.name);
        }
        dispatcher->RegisterForEvent({&path, ++m_lastSerial});
        return kOk;
    } catch (const std::bad_alloc&) {
        TraceError("ERROR: CQzEventManager::RegisterEventPath() failed : QZERROR_OUTOFMEMORY");
        return kOutOfMemory;
    }
}

void CQzEventManager::UnRegisterEventPath(const CQzEventPath& path) {
    const CQzAutoLock lock(m_lock);
    const auto dispatcher = FindDispatcher(path.name);
    if (dispatcher == m_dispatchers.end()) {
        TraceError("ERROR: CQzEventManager::UnRegisterEventPath() failed");
        return;
    }
    dispatcher->Remove(path);
    if (dispatcher->Subscriptions().empty()) {
        m_dispatchers.erase(dispatcher);
    }
}

Status CQzEventManager::Notify(const QzNotification* event) {
    const CQzAutoLock lock(m_lock);
    const bool named = event != nullptr && event->name != nullptr;
    const auto dispatcher =
        std::ranges::find_if(m_dispatchers, [&](const auto& each) { return named && each.Matches(*event); });
    if (!named || dispatcher == m_dispatchers.end()) {
        TraceError("ERROR: CQzEventManager::Notify(%s) failed with error QZERROR_NO_EVENT, no listener for event.",
                   named ? event->name : "");
        return kNoEvent;
    }

    // A copy, because a handler may end any subscription and with it the dispatcher.
    std::vector subscriptions = dispatcher->Subscriptions();
    std::ranges::sort(subscriptions);
    Status status = kOk;
    for (const auto& subscription : subscriptions) {
        if (IsSubscribed(subscription) && subscription.path->Handles().database == event->database &&
            !TryQuietly([&] { subscription.path->Invoke(event); })) {
            TraceError("%S: ERROR: CQzEventManager::Notify(%s), Unresolved exception in an event handler.",
                       kProviderName, event->name);
            status = kUnexpected;
        }
    }
    return status;
}

void CQzEventManager::Clear() {
    const CQzAutoLock lock(m_lock);
    m_dispatchers.clear();
}

std::list<CQzEventDispatcher>::iterator CQzEventManager::FindDispatcher(std::string_view name) {
    return std::ranges::find_if(m_dispatchers, [name](const auto& each) { return each.HasName(name); });
}

bool CQzEventManager::IsSubscribed(const CQzEventDispatcher::Subscription& subscription) const {
    return std::ranges::any_of(m_dispatchers, [&](const auto& dispatcher) {
        return std::ranges::count(dispatcher.Subscriptions(), subscription) != 0;
    });
}

}  // namespace qz
