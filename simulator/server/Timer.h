#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <utility>

namespace qz::sim {

// Stands between the provider's thread and its timed wait, so that a time-out need not be waited for.
class Timer {
public:
    // `wait` is the real wait: it takes milliseconds and answers true once it is signalled.
    template <class RealWait>
    bool Wait(int milliseconds, RealWait wait) {
        constexpr int kSlice = 10;
        Change([&] {
            ++m_waits;
            m_timeout = milliseconds;
            m_waiting = true;
        });
        bool signalled = false;
        bool due = false;
        for (int waited = 0; waited < milliseconds && !signalled && !due; waited += kSlice) {
            signalled = wait(kSlice);
            Change([&] { due = std::exchange(m_due, false); });
        }
        Change([&] { m_waiting = false; });
        return signalled;
    }

    // Makes the present or the next wait time out.
    void Expire() {
        Change([&] { m_due = true; });
    }

    // The same, and returns when the thread waits again. Answers the time-out that was cut short,
    // or 0 if no thread came to wait.
    int ExpireAndSettle() {
        constexpr std::chrono::seconds kPatience{20};
        std::unique_lock lock(m_mutex);
        if (!m_changed.wait_for(lock, kPatience, [&] { return m_waiting; })) {
            return 0;
        }
        m_due = true;
        const int timeout = m_timeout;
        return m_changed.wait_for(lock, kPatience, [&, before = m_waits] { return m_waits > before; }) ? timeout : 0;
    }

private:
    template <class Body>
    void Change(Body body) {
        const std::scoped_lock lock(m_mutex);
        body();
        m_changed.notify_all();
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_waits = 0;
    int m_timeout = 0;
    bool m_waiting = false;
    bool m_due = false;
};

}  // namespace qz::sim
