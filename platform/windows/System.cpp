#include "platform/System.h"

#include "platform/windows/Win32.h"

namespace qz {

std::uint32_t SystemPageSize() {
    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    return info.dwPageSize;
}

std::uint32_t NativeProcessorArchitecture() {
    SYSTEM_INFO info{};
    GetNativeSystemInfo(&info);
    return info.wProcessorArchitecture;
}

std::uint32_t UserDefaultLocale() {
    return GetUserDefaultLCID();
}

std::uint64_t TotalPhysicalMemory() {
    MEMORYSTATUSEX memory{sizeof memory};
    return GlobalMemoryStatusEx(&memory) != FALSE ? memory.ullTotalPhys : 0;
}

void* ProcessHeapAlloc(std::size_t size) {
    return HeapAlloc(GetProcessHeap(), 0, size);
}

void ProcessHeapFree(void* memory) {
    HeapFree(GetProcessHeap(), 0, memory);
}

// Without HEAP_GENERATE_EXCEPTIONS: a structured exception would pass every handler of the
// provider and bring down the host.
PrivateHeap::PrivateHeap(std::size_t initialSize, std::size_t maximumSize)
    : m_heap(win32::Allocated(HeapCreate(0, initialSize, maximumSize)), [](HANDLE heap) { HeapDestroy(heap); }) {}

void* PrivateHeap::Alloc(std::size_t size) {
    return HeapAlloc(m_heap.get(), HEAP_ZERO_MEMORY, size);
}

void PrivateHeap::Free(void* memory) {
    HeapFree(m_heap.get(), 0, memory);
}

}  // namespace qz
