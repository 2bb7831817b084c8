// UTF-8 and UTF-16. Neither direction fails: a lone surrogate survives the round trip, and a byte
// that is not UTF-8 becomes the character with its number.
#pragma once

#include "platform/Types.h"

namespace qz {

std::string ToUtf8(WideView text);
WideString FromUtf8(std::string_view text);

// Takes the first character off a text that is not empty. A lone surrogate comes back as it is.
char32_t TakeCodePoint(WideView& text);

}  // namespace qz
