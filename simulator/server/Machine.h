// The operating system as the provider's library sees it, with one file for each platform.
//
// The library is not changed. Once it is loaded, entries of its import table are pointed at the
// simulator, which plays the devices and COM servers, counts what is opened, and can make these
// calls fail: "OpenFile", "CreateFile", "ReadFile", "WriteFile", "FlushFile", "RenameFile",
// "CreateEvent", "CreateThread", "OpenDevice", "ComposeMail" and "ConnectToNodes"; on Windows also
// "EnterApartment", "CreateDocument", "ReadRights" and "CreateHeap".
#pragma once

#include <filesystem>
#include <memory>
#include <vector>

#include "platform/Types.h"

namespace qz {
class PosixServices;
}

namespace qz::sim {

class Server;

class Machine : Pinned {
public:
    explicit Machine(Server& server);
    ~Machine();

    // Loads the library of that name from the program's folder. Throws std::runtime_error.
    void Load(const std::string& name);
    void* Symbol(const char* name) const;
    void Unload();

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
