#include "platform/Library.h"

#include <cstdint>
#include <optional>
#include <string>

#include "platform/windows/Win32.h"

namespace qz {
namespace {

// A chain of more forwarders than this, as one that comes back to where it began, leads nowhere.
constexpr int kMostForwards = 8;

// What the library exports, read from its export directory as it lies in memory. A library that the
// loader took may still have a damaged directory: whatever lies outside the image counts as missing.
class ExportDirectory {
public:
    explicit ExportDirectory(HMODULE module) : m_base(reinterpret_cast<const char*>(module)) {
        const auto* headers = reinterpret_cast<const IMAGE_NT_HEADERS*>(
            m_base + reinterpret_cast<const IMAGE_DOS_HEADER*>(m_base)->e_lfanew);
        m_imageSize = headers->OptionalHeader.SizeOfImage;
        const IMAGE_DATA_DIRECTORY& directory = headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
        m_start = directory.VirtualAddress;
        m_size = directory.Size;
        if (m_size < sizeof(IMAGE_EXPORT_DIRECTORY) || !Spans(m_start, m_size)) {
            return;
        }
        const auto* exports = At<IMAGE_EXPORT_DIRECTORY>(m_start);
        if (Spans(exports->AddressOfNames, std::uint64_t{exports->NumberOfNames} * sizeof(DWORD)) &&
            Spans(exports->AddressOfNameOrdinals, std::uint64_t{exports->NumberOfNames} * sizeof(WORD)) &&
            Spans(exports->AddressOfFunctions, std::uint64_t{exports->NumberOfFunctions} * sizeof(DWORD))) {
            m_exports = exports;
        }
    }

    DWORD NameCount() const { return m_exports != nullptr ? m_exports->NumberOfNames : 0; }
    // Empty for a name that does not end inside the image.
    std::string_view Name(DWORD index) const {
        return TextAt(At<DWORD>(m_exports->AddressOfNames)[index], m_imageSize);
    }

    // The address of the export that the name, or "#" and its ordinal, selects; or its forwarder's
    // "Library.Function"; or neither.
    void Find(std::string_view wanted, void*& address, std::string_view& forwarder) const {
        address = nullptr;
        forwarder = {};
        const std::optional<DWORD> entry = m_exports != nullptr ? EntryOf(wanted) : std::nullopt;
        if (!entry || *entry >= m_exports->NumberOfFunctions) {
            return;
        }
        const DWORD location = At<DWORD>(m_exports->AddressOfFunctions)[*entry];
        if (location == 0 || location >= m_imageSize) {
            return;
        }
        if (location - m_start >= m_size) {
            address = const_cast<char*>(At<char>(location));
            return;
        }
        forwarder = TextAt(location, m_start + m_size);
    }

private:
    template <class T>
    const T* At(DWORD location) const {
        return reinterpret_cast<const T*>(m_base + location);
    }

    bool Spans(DWORD location, std::uint64_t bytes) const {
        return location <= m_imageSize && bytes <= m_imageSize - location;
    }

    // The text that begins there and ends before `limit`; empty if it does not.
    std::string_view TextAt(DWORD location, DWORD limit) const {
        if (location >= limit) {
            return {};
        }
        const std::string_view rest(At<char>(location), limit - location);
        const std::size_t end = rest.find('\0');
        return end == std::string_view::npos ? std::string_view() : rest.substr(0, end);
    }

    std::optional<DWORD> EntryOf(std::string_view wanted) const {
        if (wanted.starts_with('#')) {
            DWORD ordinal = 0;
            for (const char digit : wanted.substr(1)) {
                if (digit < '0' || digit > '9' || ordinal > 0xFFFF) {
                    return std::nullopt;
                }
                ordinal = ordinal * 10 + static_cast<DWORD>(digit - '0');
            }
            return wanted.size() > 1 && ordinal >= m_exports->Base ? std::optional(ordinal - m_exports->Base)
                                                                   : std::nullopt;
        }
        for (DWORD index = 0; index < NameCount(); ++index) {
            if (Name(index) == wanted) {
                return At<WORD>(m_exports->AddressOfNameOrdinals)[index];
            }
        }
        return std::nullopt;
    }

    const char* m_base;
    const IMAGE_EXPORT_DIRECTORY* m_exports = nullptr;
    DWORD m_imageSize = 0;
    DWORD m_start = 0;
    DWORD m_size = 0;
};

// A library's file name as a forwarder gives it: a plain name, never a path.
std::optional<std::wstring> ForwardedFile(std::string_view library) {
    constexpr std::string_view kNotInName = "\\/:*?\"<>|";
    if (library.empty() || library.front() == '.') {
        return std::nullopt;
    }
    std::wstring file;
    for (const char c : library) {
        if (c < ' ' || c > '~' || kNotInName.find(c) != std::string_view::npos) {
            return std::nullopt;
        }
        file += static_cast<wchar_t>(c);
    }
    return file + L".dll";
}

std::wstring FolderOf(HMODULE module) {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) {
            return {};
        }
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    return path.substr(0, path.find_last_of(L'\\') + 1);
}

// The library that a forwarder names: one that the process has, else the one beside this library,
// else the system's. The default search order, which takes the current folder, is never asked.
HMODULE ForwardedLibrary(std::string_view library, const std::wstring& folder) {
    const std::optional<std::wstring> file = ForwardedFile(library);
    if (!file) {
        return nullptr;
    }
    HMODULE module = nullptr;
    if (GetModuleHandleExW(0, file->c_str(), &module) != FALSE) {
        return module;
    }
    if (!folder.empty()) {
        module = LoadLibraryExW((folder + *file).c_str(), nullptr,
                                LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    }
    return module != nullptr ? module : LoadLibraryExW(file->c_str(), nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
}

}  // namespace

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
    for (void* module : m_forwardedTo) {
        FreeLibrary(static_cast<HMODULE>(module));
    }
    FreeLibrary(static_cast<HMODULE>(m_module));
}

// The names come from the export directory. Asking the loader for an address would load the library
// that a forwarder names, from wherever the default search order finds it.
void ServerLibrary::ForEachExport(const std::function<void(std::string_view name)>& visit) const {
    const ExportDirectory exports(static_cast<HMODULE>(m_module));
    for (DWORD index = 0; index < exports.NameCount(); ++index) {
        visit(exports.Name(index));
    }
}

void* ServerLibrary::FunctionNamed(std::string_view name) {
    const std::wstring folder = FolderOf(static_cast<HMODULE>(m_module));
    auto module = static_cast<HMODULE>(m_module);
    std::string wanted(name);
    for (int forwards = 0;; ++forwards) {
        void* address = nullptr;
        std::string_view forwarder;
        ExportDirectory(module).Find(wanted, address, forwarder);
        const std::size_t dot = forwarder.rfind('.');
        if (address != nullptr || dot == std::string_view::npos || forwards == kMostForwards) {
            return address;
        }
        module = ForwardedLibrary(forwarder.substr(0, dot), folder);
        if (module == nullptr) {
            return nullptr;
        }
        m_forwardedTo.push_back(module);
        wanted = forwarder.substr(dot + 1);
    }
}

}  // namespace qz
