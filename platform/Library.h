// A library of the server that the provider binds to by name while it runs, instead of importing
// from it: so that the provider loads where that library is missing, and whichever compiler built it.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/Types.h"

namespace qz {

constexpr Status kLibraryNotFound = 0x8007007E;
constexpr Status kFunctionNotFound = 0x8007007F;

class ServerLibrary : Pinned {
public:
    // The library of that name (without "lib", ".dll" or ".so") that the process has loaded; else
    // the one in the program's folder, or on Windows in the system folder. Never one from the current
    // folder or the search path. Null if there is none. Any thread may call.
    static std::unique_ptr<ServerLibrary> Open(std::string_view name);
    // Lets the library go, and the libraries that its forwarders led to: each unloads when nobody
    // else holds it.
    ~ServerLibrary();

    // The name of each function that the library exports, as it exports it. Reading them loads and
    // runs nothing.
    void ForEachExport(const std::function<void(std::string_view name)>& visit) const;

    // The function that the library exports under that name, or null. On Windows an export may
    // forward to a function of another library: that is followed, for a few steps at most, only into
    // a library that the process has loaded or that lies in this library's folder or the system
    // folder; a forwarder to anywhere else gives null. A library that it loads stays until this one
    // goes. One thread at a time.
    void* FunctionNamed(std::string_view name);

private:
    explicit ServerLibrary(void* module) : m_module(module) {}

    void* m_module;
    std::vector<void*> m_forwardedTo;
};

// The qualified name ("Space::Class::Function") in an exported name that either of the two common
// C++ decorations made: "_ZN5Space5Class8FunctionE…" or "?Function@Class@Space@@…". Only for what
// can be called as a free function: nothing for data, for a member function that needs an object
// (under the other decoration any but a static one; under this compiler's, one marked const,
// volatile, or for lvalues or rvalues only), for a C name, a template, an operator or a special member.
std::optional<std::string> QualifiedNameOf(std::string_view exported);

}  // namespace qz
