#include "framework/QzThreadContainer.h"

#include <algorithm>

#include "framework/Trace.h"

namespace qz {
namespace {

constexpr std::uint32_t kPollIntervalMs = 50;
constexpr std::uint32_t kTimeoutMs = 60'000;

}  // namespace

CQzThreadContainer& CQzThreadContainer::Instance() {
    static CQzThreadContainer instance;
    return instance;
}

void CQzThreadContainer::Add(CQzWorkerThread& thread) {
    const CQzAutoLock lock(m_lock);
    m_threads.push_back(&thread);
}

void CQzThreadContainer::StopAll() {
    TraceInfo("%S: INFO: CQzThreadContainer: Requested the stop of %d threads.", kProviderName, Low32(RequestStop()));
    for (std::uint32_t waited = 0; !AllStopped();) {
        QzSleep(kPollIntervalMs);
        waited += kPollIntervalMs;
        if (waited > kTimeoutMs) {
            TraceError("%S: TIMEOUT_ERROR: All threads did not complete before the specified timeout.", kProviderName);
            break;
        }
    }
    const CQzAutoLock lock(m_lock);
    m_threads.clear();
}

std::size_t CQzThreadContainer::RequestStop() const {
    const CQzAutoLock lock(m_lock);
    std::ranges::for_each(m_threads, &CQzWorkerThread::RequestStop);
    return m_threads.size();
}

bool CQzThreadContainer::AllStopped() const {
    const CQzAutoLock lock(m_lock);
    return std::ranges::all_of(m_threads, &CQzWorkerThread::HasStopped);
}

}  // namespace qz
