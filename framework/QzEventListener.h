#pragma once

#include "framework/QzPropertySet.h"
#include "framework/Runtime.h"

namespace qz {

class CQzEventListener;

using EventHandler = void (*)(CQzEventListener& owner, const QzNotification& event);

// One subscription.
struct CQzEventPath {
    // The handler may end this subscription before it returns.
    Status Invoke(const QzNotification* event) const;
    // The listener's handles, or the process-wide ones if it has no database of its own.
    HostHandles Handles() const { return handles.database != 0 ? handles : Host(); }

    std::uint32_t flags;
    CQzEventListener& owner;
    EventHandler handler;
    std::string name;
    HostHandles handles;
};

// Base of whatever receives events. Handlers run on the host's threads, one event at a time.
class CQzEventListener : Pinned {
public:
    explicit CQzEventListener(HostHandles handles = {}) : m_handles(handles) {}
    virtual ~CQzEventListener() { UnRegisterAll(); }

    Status Register(const char* name, EventHandler handler, std::uint32_t flags = 0);
    template <class Listener, void (Listener::*Handler)(const QzNotification&)>
    Status Register(const char* name) {
        return Register(name, [](CQzEventListener& owner, const QzNotification& event) {
            (static_cast<Listener&>(owner).*Handler)(event);
        });
    }
    // Waits for a handler that is running on another thread.
    Status UnRegister(const char* name);

protected:
    // A listener whose handlers use its members calls this first in its own destructor.
    void UnRegisterAll();

private:
    HostHandles m_handles;
    std::vector<std::unique_ptr<CQzEventPath>> m_paths;
};

// The event's data; a set with handle 0 if it carries none.
CQzPropertySet GetNotificationPropertySet(const QzNotification& event);

}  // namespace qz
