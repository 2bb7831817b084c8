#include "platform/Library.h"

#include <algorithm>
#include <vector>

namespace qz {
namespace {

bool IsIdentifier(std::string_view text) {
    const auto isWordCharacter = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$';
    };
    const bool startsWell = !text.empty() && (text.front() < '0' || text.front() > '9') && text.front() != '$';
    return startsWell && std::ranges::all_of(text, isWordCharacter);
}

std::string Joined(const std::vector<std::string_view>& outermostFirst) {
    std::string name;
    for (const std::string_view part : outermostFirst) {
        name += (name.empty() ? "" : "::") + std::string(part);
    }
    return name;
}

// Takes a <length><identifier> off the front.
std::optional<std::string_view> TakeSourceName(std::string_view& text) {
    std::size_t length = 0;
    std::size_t digits = 0;
    for (; digits < text.size() && text[digits] >= '0' && text[digits] <= '9' && length < text.size(); ++digits) {
        length = length * 10 + static_cast<std::size_t>(text[digits] - '0');
    }
    if (digits == 0 || length > text.size() - digits) {
        return std::nullopt;
    }
    const std::string_view name = text.substr(digits, length);
    text.remove_prefix(digits + length);
    return IsIdentifier(name) ? std::optional(name) : std::nullopt;
}

// "_Z3fooi", or "_ZN" [qualifiers] <source-name>… "E" and the parameters.
std::optional<std::string> ItaniumQualifiedName(std::string_view text) {
    if (!text.starts_with('N')) {
        const auto name = TakeSourceName(text);
        return name && !text.empty() ? std::optional(std::string(*name)) : std::nullopt;
    }
    text.remove_prefix(1);
    while (!text.empty() && std::string_view("rVKRO").find(text.front()) != std::string_view::npos) {
        text.remove_prefix(1);
    }
    std::vector<std::string_view> parts;
    while (!text.starts_with('E')) {
        const auto part = TakeSourceName(text);
        if (!part) {
            return std::nullopt;  // a substitution, a template, a constructor or an operator
        }
        parts.push_back(*part);
    }
    return parts.empty() ? std::nullopt : std::optional(Joined(parts));
}

// "?Function@Class@Space@@" and the type: the innermost name first, each ended by "@", a digit
// standing for a name already given, and "@" after the outermost.
std::optional<std::string> MicrosoftQualifiedName(std::string_view text) {
    std::vector<std::string_view> innermostFirst;
    while (!text.starts_with('@')) {
        if (text.empty() || text.front() == '?') {
            return std::nullopt;  // a template, an operator, a special member or an anonymous namespace
        }
        if (text.front() >= '0' && text.front() <= '9') {
            const auto given = static_cast<std::size_t>(text.front() - '0');
            if (given >= innermostFirst.size()) {
                return std::nullopt;
            }
            innermostFirst.push_back(innermostFirst[given]);
            text.remove_prefix(1);
            continue;
        }
        const std::size_t end = text.find('@');
        if (end == std::string_view::npos || !IsIdentifier(text.substr(0, end))) {
            return std::nullopt;
        }
        innermostFirst.push_back(text.substr(0, end));
        text.remove_prefix(end + 1);
    }
    if (innermostFirst.empty()) {
        return std::nullopt;
    }
    return Joined({innermostFirst.rbegin(), innermostFirst.rend()});
}

}  // namespace

std::optional<std::string> QualifiedNameOf(std::string_view exported) {
    if (exported.starts_with("_Z")) {
        return ItaniumQualifiedName(exported.substr(2));
    }
    if (exported.starts_with('?')) {
        return MicrosoftQualifiedName(exported.substr(1));
    }
    return std::nullopt;
}

}  // namespace qz
