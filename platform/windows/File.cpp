#include "platform/File.h"

#include <algorithm>
#include <vector>

#include "platform/windows/Win32.h"

namespace qz {
namespace {

using namespace win32;

constexpr std::size_t kBlockSize = 65536;

bool IsMissing(Status error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

UniqueHandle Open(const WideString& path, DWORD access, DWORD sharing, DWORD disposition,
                  SECURITY_ATTRIBUTES* security = nullptr) {
    HANDLE file =
        CreateFileW(Wide(path.c_str()), access, sharing, security, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        ThrowLastError();
    }
    return UniqueHandle(file);
}

// The file's access list as a security descriptor; empty if there is no file, or if its file
// system keeps no access lists.
std::vector<std::byte> AccessRightsOf(const WideString& path) {
    std::vector<std::byte> descriptor;
    DWORD size = 0;
    while (GetFileSecurityW(Wide(path.c_str()), DACL_SECURITY_INFORMATION, descriptor.data(), size, &size) == FALSE) {
        const DWORD error = GetLastError();
        if (IsMissing(error) || error == ERROR_NOT_SUPPORTED) {
            return {};
        }
        if (error != ERROR_INSUFFICIENT_BUFFER) {
            throw QzError(error);
        }
        descriptor.resize(size);
    }
    return descriptor;
}

void WriteAll(HANDLE file, std::string_view bytes) {
    while (!bytes.empty()) {
        const auto size = static_cast<DWORD>(std::min(bytes.size(), kBlockSize));
        DWORD written = 0;
        if (WriteFile(file, bytes.data(), size, &written, nullptr) == FALSE) {
            ThrowLastError();
        }
        bytes.remove_prefix(written);
    }
}

}  // namespace

std::optional<std::string> ReadWholeFile(const WideString& path) {
    UniqueHandle file;
    try {
        file = Open(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, OPEN_EXISTING);
    } catch (const QzError& error) {
        if (IsMissing(error.Code())) {
            return std::nullopt;
        }
        throw;
    }
    std::string bytes;
    for (DWORD count = 1; count != 0;) {
        const std::size_t start = bytes.size();
        bytes.resize(start + kBlockSize);
        if (ReadFile(file.get(), &bytes[start], kBlockSize, &count, nullptr) == FALSE) {
            ThrowLastError();
        }
        bytes.resize(start + count);
    }
    return bytes;
}

void EnsureFileExists(const WideString& path) {
    Open(path, GENERIC_WRITE, FILE_SHARE_READ, OPEN_ALWAYS);
}

void WriteNewFile(const WideString& path, std::string_view bytes, const WideString& model) {
    // Given at creation, so that the content is never open to more people than the model is.
    std::vector<std::byte> rights = AccessRightsOf(model);
    SECURITY_ATTRIBUTES security{sizeof security, rights.empty() ? nullptr : rights.data(), FALSE};
    UniqueHandle file = Open(path, GENERIC_WRITE, 0, CREATE_NEW, &security);
    try {
        WriteAll(file.get(), bytes);
        if (FlushFileBuffers(file.get()) == FALSE) {
            ThrowLastError();
        }
    } catch (...) {
        file.reset();
        DeleteFileW(Wide(path.c_str()));
        throw;
    }
}

void ReplaceWholeFile(const WideString& path, std::string_view bytes) {
    const WideString temporary = path + u".tmp";
    DeleteFileW(Wide(temporary.c_str()));  // left by a process that was killed
    WriteNewFile(temporary, bytes, path);
    // Not ReplaceFileW: that takes several steps, and between two of them the path names no file.
    if (MoveFileExW(Wide(temporary.c_str()), Wide(path.c_str()), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) ==
        FALSE) {
        const DWORD error = GetLastError();
        DeleteFileW(Wide(temporary.c_str()));
        throw QzError(error);
    }
}

}  // namespace qz
