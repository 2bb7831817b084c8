#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <mutex>

#include "platform/Types.h"

namespace qz::sim {

// Decides which calls fail, and lets a test hold one. A call goes by the name of a runtime function, a
// control code, one of "resize", "mail", "remote" and "nodes", or one of the machine's calls in Machine.h.
class Faults {
public:
    using Interceptor = std::function<Status(std::string_view call)>;

    // The next call of that name fails; given twice, the next two. A code of 0 lets one pass.
    void FailNext(const std::string& call, Status code) {
        const std::scoped_lock lock(m_mutex);
        m_queued[call].push_back(code);
        m_armed = true;
    }

    // Sees every call that FailNext does not claim, on the caller's thread and without a lock, so
    // it may also block or call the provider.
    void SetInterceptor(Interceptor interceptor) {
        const std::scoped_lock lock(m_mutex);
        m_interceptor = std::move(interceptor);
        m_armed = true;
    }

    // Told, on the waiting thread, whenever a thread is about to wait for a critical section that
    // another thread holds. So a test that holds one step of the provider sees another held up by it.
    void SetWaitWatcher(std::function<void()> watcher) {
        const std::scoped_lock lock(m_mutex);
        m_waitWatcher = std::move(watcher);
        m_armed = true;
    }

    void Waiting() {
        if (!m_armed.load(std::memory_order_relaxed)) {
            return;
        }
        std::unique_lock lock(m_mutex);
        const std::function<void()> watcher = m_waitWatcher;
        lock.unlock();
        if (watcher) {
            watcher();
        }
    }

    Status Take(std::string_view call) {
        if (!m_armed.load(std::memory_order_relaxed)) {
            return kOk;
        }
        std::unique_lock lock(m_mutex);
        if (const auto queue = m_queued.find(call); queue != m_queued.end() && !queue->second.empty()) {
            const Status code = queue->second.front();
            queue->second.pop_front();
            return code;
        }
        const Interceptor interceptor = m_interceptor;
        lock.unlock();
        return interceptor ? interceptor(call) : kOk;
    }

private:
    std::atomic<bool> m_armed;
    std::mutex m_mutex;
    std::map<std::string, std::deque<Status>, std::less<>> m_queued;
    Interceptor m_interceptor;
    std::function<void()> m_waitWatcher;
};

}  // namespace qz::sim
