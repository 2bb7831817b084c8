// Threads and events. Constructors throw QzError with the system's error number.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "platform/Types.h"

namespace qz {

// An auto-reset event. On Windows other processes can signal it by its name, and an event of that
// name that exists already is the one used.
class NamedEvent : Pinned {
public:
    explicit NamedEvent(const char16_t* name);
    ~NamedEvent();

    void Signal() const;
    // True if the event was signalled; false after the time-out or if the wait failed.
    bool Wait(std::chrono::milliseconds timeout) const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

class Thread : Pinned {
public:
    // No exception may leave `body`.
    explicit Thread(std::function<void()> body);
    // Terminates a thread that has not ended: its code is about to be unloaded.
    ~Thread();

    bool WaitForEnd(std::chrono::milliseconds timeout);
    // Ends the thread by force on Windows. POSIX has no such thing and waits for it instead.
    void Terminate();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

}  // namespace qz
