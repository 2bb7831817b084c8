// The host's handles, and scoped owners for the runtime's memory and locks.
#pragma once

#include <memory>

#include "platform/HostRuntime.h"

namespace qz {

struct HostHandles {
    QzHandle database = 0;
    QzHandle provider = 0;
};

// The handles that the host initialised the library with; 0 before that.
HostHandles Host();
void SetHost(HostHandles handles);

struct RuntimeFreer {
    void operator()(void* memory) const { _QzFree(memory, "qzpolicymanager", 0); }
};

// A text or an array from the runtime's allocator.
template <class T>
using RuntimeBuffer = std::unique_ptr<T[], RuntimeFreer>;

// Null if there is no memory.
template <class T>
RuntimeBuffer<T> AllocateFromRuntime(std::size_t count) {
    return RuntimeBuffer<T>(static_cast<T*>(_QzAlloc(count * sizeof(T), "qzpolicymanager", 0)));
}

// A lock that the thread which holds it may take again.
class CQzCriticalSection : Pinned {
public:
    CQzCriticalSection() { QzInitializeCriticalSection(&m_section); }
    ~CQzCriticalSection() { QzDeleteCriticalSection(m_section); }

private:
    friend class CQzAutoLock;
    QzCriticalSection* m_section = nullptr;
};

class [[nodiscard]] CQzAutoLock : Pinned {
public:
    explicit CQzAutoLock(const CQzCriticalSection& lock) : m_section(lock.m_section) {
        QzEnterCriticalSection(m_section);
    }
    ~CQzAutoLock() { QzLeaveCriticalSection(m_section); }

private:
    QzCriticalSection* m_section;
};

}  // namespace qz
