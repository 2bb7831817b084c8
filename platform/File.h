// Whole-file operations. Failures are thrown as QzError with the system's error number.
#pragma once

#include <optional>

#include "platform/Types.h"

namespace qz {

// Nothing if the file does not exist. A file that exists but cannot be read is a failure.
std::optional<std::string> ReadWholeFile(const WideString& path);

// Creates an empty file unless one exists. Fails if the file cannot be opened for writing.
void EnsureFileExists(const WideString& path);

// Creates a file that must not exist yet, with the access rights of `model` if that exists, and
// flushes it to disk. A failure leaves no new file.
void WriteNewFile(const WideString& path, std::string_view bytes, const WideString& model);

// Replaces the file in one step, by way of "<path>.tmp", and keeps its access rights. Whenever the
// process or the machine stops, the path holds either all of the old bytes or all of the new.
// Callers take turns on a path.
void ReplaceWholeFile(const WideString& path, std::string_view bytes);

}  // namespace qz
