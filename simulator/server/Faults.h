#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <mutex>

#include "platform/Types.h"

namespace qz::sim {

// Decides which calls fail. A call goes by the name of a runtime function, a control code, one of
// "resize", "mail", "remote" and "nodes", or one of the machine's calls in Machine.h.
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
};

}  // namespace qz::sim
