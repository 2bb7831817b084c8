#include "platform/Library.h"

#include <algorithm>
#include <array>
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

// "_Z3fooi", or "_ZN" <source-name>… "E" and the parameters. A qualifier after the "N" is the one
// of the object that a member function needs, and nothing after the "E" leaves a variable.
std::optional<std::string> ItaniumQualifiedName(std::string_view text) {
    if (!text.starts_with('N')) {
        const auto name = TakeSourceName(text);
        return name && !text.empty() ? std::optional(std::string(*name)) : std::nullopt;
    }
    text.remove_prefix(1);
    std::vector<std::string_view> parts;
    while (!text.starts_with('E')) {
        const auto part = TakeSourceName(text);
        if (!part) {
            // a qualifier, a substitution, a template, a constructor or an operator
            return std::nullopt;
        }
        parts.push_back(*part);
    }
    text.remove_prefix(1);
    return !parts.empty() && !text.empty() ? std::optional(Joined(parts)) : std::nullopt;
}

// Under the other decoration a name spelled out is remembered, unless it already is, up to ten; a
// digit stands for the remembered name of that number, and is not remembered itself.
class RememberedNames {
public:
    void Remember(std::string_view name) {
        if (m_count < m_names.size() && std::ranges::find(m_names, name) == m_names.end()) {
            m_names[m_count++] = name;
        }
    }
    std::optional<std::string_view> Recall(char digit) const {
        const auto number = static_cast<std::size_t>(digit - '0');
        return number < m_count ? std::optional(m_names[number]) : std::nullopt;
    }

private:
    std::array<std::string_view, 10> m_names;
    std::size_t m_count = 0;
};

// What follows the name of a function that needs no object: a free or a static function's code.
// Another letter is a member function that needs an object, a digit is data.
bool IsCallableWithoutObject(std::string_view type) {
    return type.size() > 1 && std::string_view("YZCDKLST").find(type.front()) != std::string_view::npos;
}

// "?Function@Class@Space@@" and the type: the innermost name first, each ended by "@", a digit
// standing for a name already given, and "@" after the outermost.
std::optional<std::string> MicrosoftQualifiedName(std::string_view text) {
    std::vector<std::string_view> innermostFirst;
    RememberedNames remembered;
    while (!text.starts_with('@')) {
        if (text.empty() || text.front() == '?') {
            return std::nullopt;  // a template, an operator, a special member or an anonymous namespace
        }
        if (text.front() >= '0' && text.front() <= '9') {
            const auto given = remembered.Recall(text.front());
            if (!given) {
                return std::nullopt;
            }
            innermostFirst.push_back(*given);
            text.remove_prefix(1);
            continue;
        }
        const std::size_t end = text.find('@');
        if (end == std::string_view::npos || !IsIdentifier(text.substr(0, end))) {
            return std::nullopt;
        }
        innermostFirst.push_back(text.substr(0, end));
        remembered.Remember(innermostFirst.back());
        text.remove_prefix(end + 1);
    }
    if (innermostFirst.empty() || !IsCallableWithoutObject(text.substr(1))) {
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
