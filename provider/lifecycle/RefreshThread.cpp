/*
 * Runs a thread that wakes every half minute and refreshes the system policies on every second
 * waking. The named event m_stop is both its timer and its stop signal: the thread waits on it,
 * and ShutdownRefreshThread sets it. The event must therefore exist before the thread and outlive
 * it.
 */
#include "provider/lifecycle/RefreshThread.h"

#include "policies/cache/QzPolicyManagerSystemPolicies.h"

namespace qz {
namespace {

// Must be a multiple of kCycleMs, because the countdown is compared with exactly zero: 60,000,
// 30,000, 0. With 45,000 as the cycle it would go from 15,000 to -30,000 and miss it.
constexpr std::int32_t kRefreshIntervalMs = 60'000;
constexpr std::int32_t kCycleMs = 30'000;
constexpr std::chrono::milliseconds kTimeToEnd{5'000};

}  // namespace

Status RefreshThread::CreateRefreshThread(const CQzObject& systemPolicies) {
    TraceInfo("QZOV:VAZURI:: Enter CreateRefreshThread.\n");
    try {
        m_stop.emplace(u"QzDtE2kProviderEvent");
    } catch (const QzError& error) {
        TraceError("QZOV:VAZURI:: Failed to create the Refresh Event [%d].", error.Code());
        return error.Code();
    }
    try {
        // The object is captured by copy, as the caller's reference may end before the thread
        // does.
        m_thread.emplace([this, systemPolicies] { RefreshThreadBody(systemPolicies); });
    } catch (const QzError& error) {
        TraceError("QZOV:VAZURI:: Failed to create the Refresh Thread [%d].", error.Code());
        m_stop.reset();
        return error.Code();
    }
    TraceInfo("QZOV:VAZURI:: Leaving CreateRefreshThread.");
    return kOk;
}

void RefreshThread::ShutdownRefreshThread() {
    TraceInfo("QZOV:VAZURI:: Enter ShutdownRefreshThread.\n");
    if (m_stop) {
        // Ends a wait at once, so the five seconds are needed just for a refresh that is under
        // way.
        m_stop->Signal();
    }
    if (!m_thread || !m_thread->WaitForEnd(kTimeToEnd)) {
        TraceInfo("QZOV:VAZURI:: Terminate Refresh Thread.\n");
    }
    // Before m_stop, which the thread's loop still reads.
    m_thread.reset();  // terminates it if it has not ended
    m_stop.reset();
    TraceInfo("QZOV:VAZURI:: Refresh Thread Termination complete.\n");
}

void RefreshThread::RefreshThreadBody(const CQzObject& systemPolicies) const {
    TraceDebug("QZOV::VAZURI: Refresh Thread Body Thread.");
    for (std::int32_t countdown = kRefreshIntervalMs; m_stop && !m_stop->Wait(std::chrono::milliseconds(kCycleMs));) {
        countdown -= kCycleMs;
        TraceDebug("QZOV:VAZURI:: Refresh Thread Cycle. [%d]", countdown);
        if (countdown == 0) {
            // Reset before the refresh, so that one that throws is tried again after a full
            // interval and does not end the thread.
            countdown = kRefreshIntervalMs;
            if (!TryQuietly([&] { SystemPoliciesRefresh(systemPolicies); })) {
                TraceInfo("QZOV:VAZURI:: Exception in Refresh Thread.");
            }
        }
        TraceDebug("QZOV:VAZURI:: End Refresh Thread Cycle.");
    }
    TraceDebug("QZOV:VAZURI:: Leaving Refresh Thread.");
}

}  // namespace qz
