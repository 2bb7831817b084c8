// Facts about the machine, and its heaps.
#pragma once

#include <memory>

#include "platform/Types.h"

namespace qz {

constexpr std::uint32_t kArchitectureIa64 = 6;

std::uint32_t SystemPageSize();
std::uint32_t NativeProcessorArchitecture();
std::uint32_t UserDefaultLocale();
// In bytes; 0 if the system does not say.
std::uint64_t TotalPhysicalMemory();

// Memory that a caller in another module can free. Null if there is none.
void* ProcessHeapAlloc(std::size_t size);
void ProcessHeapFree(void* memory);

// A heap of bounded size, apart from the process heap. Any thread may use it.
class PrivateHeap : Pinned {
public:
    // Throws QzError if the heap cannot be created.
    PrivateHeap(std::size_t initialSize, std::size_t maximumSize);

    // Zero-filled; null if the heap cannot serve the request.
    void* Alloc(std::size_t size);
    void Free(void* memory);

private:
    std::shared_ptr<void> m_heap;
};

}  // namespace qz
