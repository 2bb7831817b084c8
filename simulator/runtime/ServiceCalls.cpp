// Tracing, memory, text, the registry and critical sections.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "platform/Unicode.h"
#include "platform/posix/Services.h"
#include "simulator/runtime/State.h"

namespace qz::sim {

// QzInitializeCriticalSection raises this and QzDeleteCriticalSection lowers it. A RuntimeState
// notes the count at its construction in sectionsAtStart, since sections may exist by then.
std::atomic<int> g_sectionsAlive;
// Counts entries, not sections: a thread that enters the same section twice adds two and has to
// leave twice.
std::atomic<int> g_sectionsHeld;

namespace {

// NewHandle counts upwards from 0x5E70'0000'0000, so no handle it gives out can equal this fixed
// one.
constexpr QzHandle kTolmRoot = 0x8000'1000;
constexpr Status kFileNotFound = 2;
constexpr Status kMoreData = 234;

// The result is cut at 63 characters, since snprintf keeps the last place for the terminator. The
// longest fixed use, a GUID in braces, takes 38.
template <class... Args>
std::string Printed(const std::string& format, Args... args) {
    std::array<char, 64> text{};
    std::snprintf(text.data(), text.size(), format.c_str(), args...);
    return text.data();
}

// printf as on Windows: %S is wide text, and a number is 32 bits unless it says I64 or ll.
std::string FormatTrace(std::string_view format, std::va_list args) {
    std::string text;
    // Each pass handles one conversion and then drops everything up to its letter, so the search
    // can restart at the front of what is left.
    for (std::size_t at = format.find('%'); at != std::string_view::npos; at = format.find('%')) {
        // For "id %08I64x", at is 3, sizeAt is 6 and end is 9. That gives start "%08", size "I64"
        // and conversion 'x'.
        const std::size_t sizeAt = format.find_first_not_of(" 0123456789", at + 1);
        const std::size_t end = format.find_first_of("%sSduxX", sizeAt);
        const std::string start(format.substr(at, sizeAt - at));
        const std::string_view size = format.substr(sizeAt, end - sizeAt);
        // If text follows the percent sign but no conversion letter does, end is npos and at()
        // throws std::out_of_range.
        const char conversion = format.at(end);
        text += format.substr(0, at);
        if (conversion == '%') {
            // Takes no argument, so the next conversion still reads the right one.
            text += '%';
        } else if (conversion == 's') {
            text += va_arg(args, const char*);
        } else if (conversion == 'S') {
            text += ToUtf8(va_arg(args, const char16_t*));
        } else if (size == "I64" || size == "ll") {
            // I64 is the Windows spelling; the standard ll replaces it for snprintf, and the
            // argument is read at its full 64 bits.
            text += Printed(start + "ll" + conversion, va_arg(args, long long));
        } else {
            // The size is dropped here: "%lu" becomes "%u". A long has 32 bits on Windows but may
            // have 64 on the host, so passing the l on would not match the int that is read.
            text += Printed(start + conversion, va_arg(args, int));
        }
        format.remove_prefix(end + 1);
    }
    return text.append(format);
}

// Follows the convention of mbstowcs: a null destination asks for the length, and the result
// leaves out the terminator. A result equal to count means that no terminator was written.
template <class Char>
std::size_t Deliver(const std::basic_string<Char>& text, Char* destination, std::size_t count) {
    if (destination == nullptr) {
        return text.size();
    }
    // With "abc" and a count of 4, four characters are copied, the terminator included; with a
    // count of 3, only the letters are. Both return 3.
    std::copy_n(text.c_str(), std::min(text.size() + 1, count), destination);
    return std::min(text.size(), count);
}

// Leads from the handle to the path in openKeys and on to that path's values. The check and the
// body run under one lock, so the key cannot be closed between them.
template <class Body>
Status OnKey(std::string_view call, QzHandle key, Body body) {
    return Call(call, [&](RuntimeState& state) {
        return state.openKeys.contains(key) ? body(state.registry[state.openKeys[key]])
                                            : state.Misuse("a stale registry key was used");
    });
}

}  // namespace

// Enters the block in buffers, where _QzFree looks it up. It takes no lock itself, so it belongs
// inside the body of a Call or Locked.
void* RuntimeState::Allocate(std::size_t size) {
    return *buffers.insert(std::malloc(size)).first;
}

}  // namespace qz::sim

namespace qz {

using namespace sim;

// Recursive because a Windows critical section may be entered again by the thread that owns it.
struct QzCriticalSection {
    std::recursive_mutex mutex;
};

void QzTrace(std::uint32_t level, const char* format, ...) {
    // The arguments are formatted only once the level is known to be wanted, and without the
    // runtime's lock.
    if (Environment& environment = State().environment; environment.WantsTrace(level)) {
        std::va_list args;
        va_start(args, format);
        const std::string text = FormatTrace(format, args);
        va_end(args);
        environment.Trace(level, text);
    }
}

void* _QzAlloc(std::size_t size, const char* /*file*/, int /*line*/) {
    // Stays null when a failure is injected, because Call then skips the body.
    void* memory = nullptr;
    Call(__func__, [&](RuntimeState& state) {
        memory = state.Allocate(size);
        return kOk;
    });
    return memory;
}

void _QzFree(void* memory, const char* /*file*/, int /*line*/) {
    // Locked rather than Call: the function returns nothing, so there is no way to report an
    // injected failure.
    Locked([&](RuntimeState& state) {
        // Only a pointer still in the set reaches free. A second free of the same block is
        // reported as misuse instead of corrupting the heap.
        if (state.buffers.erase(memory) == 0) {
            return state.Misuse("a stale buffer was freed");
        }
        std::free(memory);
        return kOk;
    });
}

Status QzGUIDToString(const QzGuid* id, char** text) {
    const auto& tail = id->data4;
    const std::string printed =
        Printed("{%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}", id->data1, id->data2, id->data3, tail[0], tail[1],
                tail[2], tail[3], tail[4], tail[5], tail[6], tail[7]);
    // The copy is registered in buffers, so the caller gives it back through _QzFree. An injected
    // failure leaves *text untouched.
    return Call(__func__, [&](RuntimeState& state) {
        *text = state.CopyOut(printed, 1);
        return kOk;
    });
}

// The count is in char16_t units, not bytes.
std::size_t Qzmbstowcs(char16_t* destination, const char* source, std::size_t count) {
    return Deliver(FromUtf8(source), destination, count);
}

std::size_t Qzwcstombs(char* destination, const char16_t* source, std::size_t count) {
    return Deliver(ToUtf8(source), destination, count);
}

std::size_t QzlstrlenW(const char16_t* text) {
    return WideView(text).size();
}

void QzSleep(std::uint32_t milliseconds) {
    // Called without the runtime's lock, so other threads can go on making calls meanwhile.
    State().environment.Sleep(milliseconds);
}

Status i18nGetLocalizedString(QzHandle /*db*/, QzHandle provider, std::uint32_t language, std::uint32_t messageId,
                              char16_t** text) {
    std::string found;
    // Runs before Call, hence outside the lock and even when a failure is about to be injected. An
    // injected failure takes precedence over this status and leaves *text as it was.
    const Status status = State().environment.Localize(provider, language, messageId, found);
    return Call(__func__, [&](RuntimeState& state) {
        *text = status == kOk ? state.CopyOut(FromUtf8(found), 1) : nullptr;
        return status;
    });
}

QzHandle HkeyTolmRoot() {
    return kTolmRoot;
}

// Each success yields a new handle, even for a path that is already open, so closing one handle
// leaves the others valid.
Status QzRegOpenKeyEx(QzHandle parent, const char16_t* path, std::uint32_t /*access*/, QzHandle* key) {
    return Call(__func__, [&](RuntimeState& state) {
        std::string base = parent == kTolmRoot ? "TOLM" : "HKLM";
        // The two predefined roots have no entry in openKeys and must bypass the check for stale
        // handles.
        if (parent != kTolmRoot && parent != kHkeyLocalMachine) {
            if (!state.openKeys.contains(parent)) {
                return state.Misuse("a stale registry key was used as a parent");
            }
            base = state.openKeys[parent];
        }
        // An open key stores its full path, so paths nest: opening "1" under HKLM and then "2"
        // under the result looks up "HKLM\1\2".
        const std::string name = base + '\\' + Folded(ToUtf8(path));
        if (!state.registry.contains(name)) {
            return kFileNotFound;
        }
        *key = state.openKeys.emplace(state.NewHandle(), name).first->first;
        return kOk;
    });
}

Status QzRegQueryValueEx(QzHandle key, const char16_t* name, std::uint32_t* type, void* data, std::uint32_t* size) {
    return OnKey(__func__, key, [&](auto& values) {
        const auto value = values.find(Folded(ToUtf8(name)));
        if (value == values.end()) {
            return kFileNotFound;
        }
        const std::string& bytes = value->second;
        // The size needed is written back whether or not the value fits. With 10 bytes stored and
        // room for 4, *size becomes 10, the result is kMoreData and data stays untouched, so the
        // caller can retry.
        const std::uint32_t room = std::exchange(*size, static_cast<std::uint32_t>(bytes.size()));
        if (bytes.size() > room) {
            return kMoreData;
        }
        // Nothing is promised about the rest of the buffer.
        std::memset(data, '?', room);
        bytes.copy(static_cast<char*>(data), bytes.size());
        *type = kRegistryString;
        return kOk;
    });
}

Status QzRegSetValueEx(QzHandle key, const char16_t* name, std::uint32_t /*type*/, const void* data,
                       std::uint32_t size) {
    return OnKey(__func__, key, [&](auto& values) {
        // The explicit length keeps zero bytes, which wide text is full of. Values are replaced
        // whole.
        values[Folded(ToUtf8(name))].assign(static_cast<const char*>(data), size);
        return kOk;
    });
}

Status QzRegCloseKey(QzHandle key) {
    // Release closes the key even when a failure is injected, so the handle is stale afterwards
    // whatever status the caller sees.
    return Release(__func__, [&](RuntimeState& state) {
        return state.openKeys.erase(key) != 0 ? kOk : state.Misuse("a stale registry key was closed");
    });
}

void QzInitializeCriticalSection(QzCriticalSection** section) {
    *section = new QzCriticalSection;
    ++g_sectionsAlive;
}

void QzEnterCriticalSection(QzCriticalSection* section) {
    // Trying first means Waiting is reported only when the section could not be had at once;
    // re-entry by the owner succeeds here.
    if (!section->mutex.try_lock()) {
        State().environment.Waiting();
        section->mutex.lock();
    }
    g_sectionsHeld.fetch_add(1, std::memory_order_relaxed);
}

void QzLeaveCriticalSection(QzCriticalSection* section) {
    // Lowered while the mutex is still held, so the next owner cannot add its entry before this
    // one is taken off.
    g_sectionsHeld.fetch_sub(1, std::memory_order_relaxed);
    section->mutex.unlock();
}

// Every entry must have been left by now, since destroying a held mutex is undefined.
void QzDeleteCriticalSection(QzCriticalSection* section) {
    delete section;
    --g_sectionsAlive;
}

#ifndef _WIN32
PosixServices* QzPosixServices() {
    return State().environment.Services();
}
#endif

}  // namespace qz
