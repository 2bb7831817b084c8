#include "platform/Unicode.h"

#include <bit>

namespace qz {
namespace {

constexpr char32_t kFirstSupplementary = 0x10000;
constexpr char32_t kLastCodePoint = 0x10FFFF;
constexpr char32_t kHighSurrogates = 0xD800;
constexpr char32_t kLowSurrogates = 0xDC00;

char32_t TakeCodePoint(std::string_view& text) {
    const auto lead = static_cast<unsigned char>(text.front());
    const auto length = static_cast<std::size_t>(std::countl_one(lead));
    bool valid = length >= 2 && length <= 4 && length <= text.size();
    char32_t point = lead & (0x7FU >> length);
    for (std::size_t i = 1; valid && i < length; ++i) {
        valid = (text[i] & 0xC0) == 0x80;
        point = point << 6 | (static_cast<char32_t>(text[i]) & 0x3F);
    }
    valid = valid && point >= 0x80 && point <= kLastCodePoint;
    text.remove_prefix(valid ? length : 1);
    return valid ? point : lead;
}

}  // namespace

char32_t TakeCodePoint(WideView& text) {
    const char32_t first = text.front();
    text.remove_prefix(1);
    if ((first & 0xFC00) != kHighSurrogates || text.empty() || (text.front() & 0xFC00U) != kLowSurrogates) {
        return first;
    }
    const char32_t second = text.front();
    text.remove_prefix(1);
    return kFirstSupplementary + ((first - kHighSurrogates) << 10) + (second - kLowSurrogates);
}

std::string ToUtf8(WideView text) {
    std::string bytes;
    bytes.reserve(text.size());
    while (!text.empty()) {
        const char32_t point = TakeCodePoint(text);
        if (point < 0x80) {
            bytes += static_cast<char>(point);
            continue;
        }
        const int trailing = 1 + static_cast<int>(point >= 0x800) + static_cast<int>(point >= kFirstSupplementary);
        bytes += static_cast<char>(0xFF80U >> trailing | point >> (6 * trailing));
        for (int i = trailing - 1; i >= 0; --i) {
            bytes += static_cast<char>(0x80 | (point >> (6 * i) & 0x3F));
        }
    }
    return bytes;
}

WideString FromUtf8(std::string_view text) {
    WideString wide;
    wide.reserve(text.size());
    while (!text.empty()) {
        const char32_t point = TakeCodePoint(text);
        if (point < kFirstSupplementary) {
            wide += static_cast<char16_t>(point);
        } else {
            wide += static_cast<char16_t>(kHighSurrogates + ((point - kFirstSupplementary) >> 10));
            wide += static_cast<char16_t>(kLowSurrogates + (point & 0x3FF));
        }
    }
    return wide;
}

}  // namespace qz
