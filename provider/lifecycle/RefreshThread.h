#pragma once

#include "framework/QzObject.h"
#include "platform/Thread.h"

namespace qz {

// Has the cache statistics refreshed once a minute. It takes no lock of its own.
class RefreshThread : Pinned {
public:
    // Answers 0 or the system's error number.
    [[nodiscard]] Status CreateRefreshThread(const CQzObject& systemPolicies);
    // Gives the thread five seconds to end by itself. There need not be one.
    void ShutdownRefreshThread();

    bool IsStarted() const { return m_thread.has_value(); }

private:
    void RefreshThreadBody(const CQzObject& systemPolicies) const;

    std::optional<NamedEvent> m_stop;
    std::optional<Thread> m_thread;
};

}  // namespace qz
