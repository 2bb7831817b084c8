// The words of a script. What cannot be understood is thrown as std::invalid_argument.
#pragma once

#include "simulator/server/Directory.h"

namespace qz::sim {

// None for a blank line or a comment.
std::vector<std::string> SplitWords(std::string_view line);

// Decimal or 0x..., and may end in K, M, G or T.
std::uint64_t ParseNumber(std::string_view word, std::uint64_t maximum = UINT64_MAX);
std::uint32_t ParseNumber32(std::string_view word);

// "name=text" or "name:TYPE=value".
Property ParseProperty(const std::string& word, const Directory& directory);

struct Method {
    QzGuid interfaceId;
    std::uint32_t minor;
};

// A method's name, or "INTERFACE/MINOR".
Method ParseMethod(std::string_view word);

}  // namespace qz::sim
