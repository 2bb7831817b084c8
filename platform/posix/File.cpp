#include "platform/File.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>

#include "platform/Unicode.h"
#include "platform/posix/Descriptor.h"

namespace qz {
namespace {

constexpr mode_t kDefaultMode = 0666;
constexpr mode_t kPrivateMode = 0600;

void WriteAll(const Descriptor& file, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = write(file.Get(), bytes.data(), bytes.size());
        if (written >= 0) {
            bytes.remove_prefix(static_cast<std::size_t>(written));
        } else if (errno != EINTR) {
            ThrowErrno();
        }
    }
}

void CopyRights(const Descriptor& file, const struct stat& model) {
    // Only a privileged process may give a file away; for any other the mode is what counts.
    if ((fchown(file.Get(), model.st_uid, model.st_gid) != 0 && errno != EPERM) ||
        fchmod(file.Get(), model.st_mode & ALLPERMS) != 0) {
        ThrowErrno();
    }
}

// Makes a rename durable. By now the new file is in place, so a failure here is not a failed save.
void SyncFolderOf(const std::string& path) {
    const std::string folder = path.substr(0, path.rfind('/') + 1) + ".";
    if (const Descriptor directory(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)); directory.IsOpen()) {
        fsync(directory.Get());
    }
}

}  // namespace

std::optional<std::string> ReadWholeFile(const WideString& path) {
    const std::string name = ToUtf8(path);
    const Descriptor file(open(name.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.IsOpen()) {
        if (errno == ENOENT) {
            return std::nullopt;
        }
        ThrowErrno();
    }
    std::string bytes;
    std::array<char, 65536> block;
    while (const ssize_t count = read(file.Get(), block.data(), block.size())) {
        if (count > 0) {
            bytes.append(block.data(), static_cast<std::size_t>(count));
        } else if (errno != EINTR) {
            ThrowErrno();
        }
    }
    return bytes;
}

void EnsureFileExists(const WideString& path) {
    const std::string name = ToUtf8(path);
    if (const Descriptor file(open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, kDefaultMode)); !file.IsOpen()) {
        ThrowErrno();
    }
}

void WriteNewFile(const WideString& path, std::string_view bytes, const WideString& model) {
    struct stat rights = {};
    const bool hasModel = stat(ToUtf8(model).c_str(), &rights) == 0;
    const std::string name = ToUtf8(path);
    const Descriptor file(
        open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, hasModel ? kPrivateMode : kDefaultMode));
    if (!file.IsOpen()) {
        ThrowErrno();
    }
    try {
        if (hasModel) {
            CopyRights(file, rights);
        }
        WriteAll(file, bytes);
        if (fsync(file.Get()) != 0) {
            ThrowErrno();
        }
    } catch (...) {
        unlink(name.c_str());
        throw;
    }
}

void ReplaceWholeFile(const WideString& path, std::string_view bytes) {
    const std::string name = ToUtf8(path);
    const std::string temporary = name + ".tmp";
    unlink(temporary.c_str());  // left by a process that was killed
    WriteNewFile(FromUtf8(temporary), bytes, path);
    if (std::rename(temporary.c_str(), name.c_str()) != 0) {
        const auto error = static_cast<Status>(errno);
        unlink(temporary.c_str());
        throw QzError(error);
    }
    SyncFolderOf(name);
}

}  // namespace qz
