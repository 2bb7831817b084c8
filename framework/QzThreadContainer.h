#pragma once

#include <vector>

#include "framework/Runtime.h"

namespace qz {

class CQzWorkerThread {
public:
    virtual void RequestStop() = 0;
    virtual bool HasStopped() const = 0;

protected:
    ~CQzWorkerThread() = default;
};

// The threads that are stopped when the provider is destroyed. It does not own them.
class CQzThreadContainer : Pinned {
public:
    static CQzThreadContainer& Instance();

    void Add(CQzWorkerThread& thread);
    // Asks every thread to stop, waits at most 60 seconds for them, and forgets them.
    void StopAll();

private:
    CQzThreadContainer() = default;

    std::size_t RequestStop() const;
    bool AllStopped() const;

    CQzCriticalSection m_lock;
    std::vector<CQzWorkerThread*> m_threads;
};

}  // namespace qz
