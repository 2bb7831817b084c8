#pragma once

#include <list>

#include "framework/QzEventListener.h"

namespace qz {

// The subscriptions to one event name, and their registrations with the runtime, which end with it.
class CQzEventDispatcher : Pinned {
public:
    // The serial number tells a subscription from a later one at the same address.
    struct Subscription {
        const CQzEventPath* path;
        std::uint64_t serial;
        friend auto operator<=>(const Subscription&, const Subscription&) = default;
    };

    explicit CQzEventDispatcher(std::string_view name) : m_name(Cut(name)) {}
    ~CQzEventDispatcher();

    bool HasName(std::string_view name) const { return m_name == Cut(name); }
    bool Matches(const QzNotification& event) const;

    Status RegisterForEvent(const Subscription& subscription);
    void Remove(const CQzEventPath& path);
    const std::vector<Subscription>& Subscriptions() const { return m_subscriptions; }

private:
    struct Registration {
        QzHandle database;
        QzHandle handle;
    };

    static std::string_view Cut(std::string_view name) { return name.substr(0, 1023); }
    bool IsAllAlerts() const { return m_name == "event.alert"; }

    std::string m_name;
    std::vector<Subscription> m_subscriptions;
    std::vector<Registration> m_registrations;
};

// Delivers the host's events, one at a time. A handler may subscribe and unsubscribe; a
// subscription that has ended is never called.
class CQzEventManager : Pinned {
public:
    static CQzEventManager& Instance();

    Status RegisterEventPath(const CQzEventPath& path);
    void UnRegisterEventPath(const CQzEventPath& path);
    // kNoEvent if nobody listens; kUnexpected if a handler threw, after the others have had their turn.
    Status Notify(const QzNotification* event);
    void Clear();

private:
    CQzEventManager() = default;

    std::list<CQzEventDispatcher>::iterator FindDispatcher(std::string_view name);
    bool IsSubscribed(const CQzEventDispatcher::Subscription& subscription) const;

    CQzCriticalSection m_lock;
    std::list<CQzEventDispatcher> m_dispatchers;
    std::uint64_t m_lastSerial = 0;
};

}  // namespace qz
