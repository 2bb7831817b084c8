#include "framework/Text.h"

#include <algorithm>

#include "framework/Runtime.h"

namespace qz {
namespace {

template <class To, class From>
std::basic_string<To> Convert(const std::basic_string<From>& text,
                              std::size_t (*convert)(To*, const From*, std::size_t)) {
    if (text.empty()) {
        return {};
    }
    const std::size_t length = convert(nullptr, text.c_str(), 0);
    if (length == SIZE_MAX) {
        throw QzError(kInvalidArgument);
    }
    std::basic_string<To> converted(length, To{});
    convert(converted.data(), text.c_str(), length + 1);
    return converted;
}

char16_t ToLower(char16_t character) {
    return character >= u'A' && character <= u'Z' ? static_cast<char16_t>(character | 0x20) : character;
}

}  // namespace

WideString ToWideString(const std::string& text) {
    return Convert(text, Qzmbstowcs);
}

std::string ToNarrowString(const WideString& text) {
    return Convert(text, Qzwcstombs);
}

std::string GuidToText(const QzGuid& id) {
    char* received = nullptr;
    const Status status = QzGUIDToString(&id, &received);
    const RuntimeBuffer<char> text(received);
    if (QZ_FAILED(status) || !text) {
        throw QzError(status);
    }
    return text.get();
}

std::string BoolToText(bool value) {
    return value ? "true" : "false";
}

std::string BytesToHex(std::span<const std::byte> bytes) {
    constexpr std::string_view kDigits = "0123456789abcdef";
    std::string text;
    for (const std::byte byte : bytes) {
        text += kDigits[std::to_integer<std::size_t>(byte) / 16];
        text += kDigits[std::to_integer<std::size_t>(byte) % 16];
    }
    return text;
}

bool EqualsIgnoringCase(WideView left, WideView right) {
    return std::ranges::equal(left, right, {}, ToLower, ToLower);
}

std::vector<WideString> Split(WideView text, char16_t separator) {
    std::vector<WideString> pieces;
    for (std::size_t start = 0; !text.empty() && start <= text.size(); start += pieces.back().size() + 1) {
        pieces.emplace_back(text.substr(start, text.find(separator, start) - start));
    }
    return pieces;
}

WideString Join(std::span<const WideString> pieces, char16_t separator) {
    WideString text;
    for (const WideString& piece : pieces) {
        if (&piece != pieces.data()) {
            text += separator;
        }
        text += piece;
    }
    return text;
}

WideString ReplaceAll(WideView text, WideView pattern, WideView replacement) {
    WideString result;
    for (std::size_t at = text.find(pattern); at != WideView::npos; at = text.find(pattern)) {
        result.append(text.substr(0, at)).append(replacement);
        text.remove_prefix(at + pattern.size());
    }
    return result.append(text);
}

}  // namespace qz
