// Conversions between texts, numbers and identifiers.
#pragma once

#include <concepts>
#include <cstddef>
#include <limits>
#include <optional>
#include <span>
#include <vector>

#include "platform/Types.h"

namespace qz {

// In the runtime's multibyte encoding. These three throw if the runtime fails.
WideString ToWideString(const std::string& text);
std::string ToNarrowString(const WideString& text);
std::string GuidToText(const QzGuid& id);

std::string BoolToText(bool value);
std::string BytesToHex(std::span<const std::byte> bytes);

template <std::integral Number>
WideString ToDecimal(Number value) {
    const std::string digits = std::to_string(value);
    return {digits.begin(), digits.end()};
}

// Reads the number that a text begins with, after any white space, and ignores the rest. One that
// is too large for the type becomes the type's limit; a negative one is no unsigned number.
template <std::integral Number>
std::optional<Number> ParseDecimal(WideView text) {
    using Limits = std::numeric_limits<Number>;
    text.remove_prefix(std::min(text.find_first_not_of(u" \t\r\n"), text.size()));
    const bool negative = Limits::is_signed && text.starts_with(u'-');
    if (negative || text.starts_with(u'+')) {
        text.remove_prefix(1);
    }
    text = text.substr(0, text.find_first_not_of(u"0123456789"));
    if (text.empty()) {
        return std::nullopt;
    }
    Number value = 0;
    for (const char16_t character : text) {
        const auto digit = static_cast<Number>(character - u'0');
        if (value > (Limits::max() - digit) / 10) {
            return negative ? Limits::min() : Limits::max();
        }
        value = value * 10 + digit;
    }
    return negative ? Number{0} - value : value;
}

// Only A to Z have a case here, so that the answer does not depend on the service's locale.
bool EqualsIgnoringCase(WideView left, WideView right);

// Every piece, empty ones included; none for an empty text.
std::vector<WideString> Split(WideView text, char16_t separator);
WideString Join(std::span<const WideString> pieces, char16_t separator);
WideString ReplaceAll(WideView text, WideView pattern, WideView replacement);

}  // namespace qz
