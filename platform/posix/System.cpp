#include "platform/System.h"

#include <malloc.h>

#include <cstdlib>
#include <mutex>

#include "platform/posix/Services.h"

namespace qz {
namespace {

// The bound of a private heap, kept as an allowance on the process heap.
struct Allowance {
    std::mutex mutex;
    std::size_t maximum = 0;
    std::size_t used = 0;
};

}  // namespace

std::uint32_t SystemPageSize() {
    return QzPosixServices()->PageSize();
}

std::uint32_t NativeProcessorArchitecture() {
    return QzPosixServices()->Architecture();
}

std::uint32_t UserDefaultLocale() {
    return QzPosixServices()->Locale();
}

std::uint64_t TotalPhysicalMemory() {
    return QzPosixServices()->PhysicalMemory();
}

void* ProcessHeapAlloc(std::size_t size) {
    return std::malloc(size);
}

void ProcessHeapFree(void* memory) {
    std::free(memory);
}

PrivateHeap::PrivateHeap(std::size_t /*initialSize*/, std::size_t maximumSize) : m_heap(std::make_shared<Allowance>()) {
    static_cast<Allowance*>(m_heap.get())->maximum = maximumSize;
}

void* PrivateHeap::Alloc(std::size_t size) {
    auto& heap = *static_cast<Allowance*>(m_heap.get());
    const std::scoped_lock lock(heap.mutex);
    if (size > heap.maximum || heap.used > heap.maximum - size) {
        return nullptr;
    }
    void* memory = std::calloc(1, size);
    heap.used += malloc_usable_size(memory);
    return memory;
}

void PrivateHeap::Free(void* memory) {
    auto& heap = *static_cast<Allowance*>(m_heap.get());
    const std::scoped_lock lock(heap.mutex);
    heap.used -= malloc_usable_size(memory);
    std::free(memory);
}

}  // namespace qz
