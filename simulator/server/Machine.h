// The operating system as the provider's library sees it, with one file for each platform.
//
// The library is not changed. Once it is loaded, entries of its import table are pointed at the
// simulator, which plays the devices and COM servers, counts what is opened, and can make these
// calls fail: "OpenFile", "CreateFile", "ReadFile", "WriteFile", "FlushFile", "RenameFile",
// "CreateEvent", "CreateThread", "OpenDevice", "ComposeMail", "ConnectToNodes" and "LoadLibrary"; on
// Windows also "EnterApartment", "CreateDocument", "ReadRights" and "CreateHeap".
#pragma once

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "platform/Types.h"

namespace qz {
class PosixServices;
}

namespace qz::sim {

class Server;

// The folder below the program's of the QzSnapSchedule library of that kind; nothing for "none".
// Throws std::invalid_argument for a kind that there is none of.
inline std::optional<std::filesystem::path> SnapScheduleFolder(const std::string& kind) {
    if (kind == "none") {
        return std::nullopt;
    }
    constexpr std::string_view kKinds[] = {"itanium", "msvc",      "both",     "partial", "decoys",
                                           "helper",  "forwarded", "stranded", "looped",  "damaged"};
    if (std::ranges::find(kKinds, kind) == std::end(kKinds)) {
        throw std::invalid_argument(kind + " is not expected here");
    }
    return kind == "itanium" ? std::filesystem::path() : std::filesystem::path("snapschedule") / kind;
}

class Machine : Pinned {
public:
    explicit Machine(Server& server);
    ~Machine();

    // Loads the library of that name from the program's folder. Throws std::runtime_error.
    void Load(const std::string& name);
    void* Symbol(const char* name) const;
    void Unload();

    // Which QzSnapSchedule library the process has: "itanium", the one in the program's folder;
    // "msvc", "both", "partial", "decoys", or on Windows "helper", "forwarded", "stranded" or "looped",
    // one from a folder of that name; or none, and none to load either.
    // Until this is called it has none, and the one in the program's folder is there to be loaded.
    // Throws std::invalid_argument for another kind, std::runtime_error if the library cannot be loaded.
    void UseSnapSchedule(const std::string& kind);

    // Frees a text that the library handed out from the process heap.
    static void FreeProcessMemory(void* memory);

    // What the library has left open; and the library itself, if it could not be unloaded.
    std::vector<std::string> Outstanding() const;
    // Null on Windows.
    PosixServices* Services() const;

    struct State;

private:
    std::unique_ptr<State> m_state;
};

}  // namespace qz::sim
