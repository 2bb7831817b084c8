// MinGW's runtime, which is linked into the DLL, takes a slot of thread-local storage and never
// gives it back. A process has 1,088, so a host that reloads its providers would run out. The
// linker sends the runtime's call here (--wrap), and the slot is freed when the DLL is unloaded.
#include <atomic>

#include "platform/windows/Win32.h"

extern "C" decltype(&TlsAlloc) __real___imp_TlsAlloc;

namespace qz {
namespace {

std::atomic<DWORD> g_slot = TLS_OUT_OF_INDEXES;

DWORD WINAPI TakeSlot() {
    g_slot = __real___imp_TlsAlloc();
    return g_slot;
}

struct SlotOwner : Pinned {
    ~SlotOwner() {
        if (g_slot != TLS_OUT_OF_INDEXES) {
            TlsFree(g_slot);
        }
    }
};

// The first to be constructed, and so the last to be destroyed.
[[gnu::init_priority(101)]] const SlotOwner kSlotOwner;

}  // namespace
}  // namespace qz

extern "C" {
decltype(&TlsAlloc) __wrap___imp_TlsAlloc = qz::TakeSlot;
}
