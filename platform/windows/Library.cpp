#include "platform/Library.h"

#include "platform/windows/Win32.h"

namespace qz {

// Only the program's own folder and the system's: a library planted in the current folder or on the
// search path is never run.
std::unique_ptr<ServerLibrary> ServerLibrary::Open(std::string_view name) {
    const std::wstring file = std::wstring(name.begin(), name.end()) + L".dll";
    HMODULE module = nullptr;
    if (GetModuleHandleExW(0, file.c_str(), &module) == FALSE) {
        module =
            LoadLibraryExW(file.c_str(), nullptr, LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    }
    return module != nullptr ? std::unique_ptr<ServerLibrary>(new ServerLibrary(module)) : nullptr;
}

ServerLibrary::~ServerLibrary() {
    FreeLibrary(static_cast<HMODULE>(m_module));
}

// The names come from the export directory; the address from the loader, which follows forwarders.
void ServerLibrary::ForEachExport(const std::function<void(std::string_view name, void* function)>& visit) const {
    const auto* base = static_cast<const char*>(m_module);
    const auto* headers =
        reinterpret_cast<const IMAGE_NT_HEADERS*>(base + reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew);
    const IMAGE_DATA_DIRECTORY& directory = headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    if (directory.Size == 0) {
        return;
    }
    const auto* exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + directory.VirtualAddress);
    const auto* names = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
    for (DWORD index = 0; index < exports->NumberOfNames; ++index) {
        const char* name = base + names[index];
        if (FARPROC function = GetProcAddress(static_cast<HMODULE>(m_module), name); function != nullptr) {
            visit(name, reinterpret_cast<void*>(function));
        }
    }
}

}  // namespace qz
