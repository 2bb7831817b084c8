#include "platform/windows/XmlNamespaces.h"

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace qz {
namespace {

using Units = std::u16string;
using UnitView = std::u16string_view;

constexpr UnitView kXmlSpace = u"http://www.w3.org/XML/1998/namespace";
constexpr UnitView kXmlnsSpace = u"http://www.w3.org/2000/xmlns/";
constexpr UnitView kSpaces = u" \t\r\n";

// The markup's characters one unit each. Other characters need only compare equal to themselves,
// so in an 8-bit encoding each byte stands for itself.
Units UnitsOf(std::string_view bytes) {
    const auto at = [&](std::size_t index) { return static_cast<std::uint8_t>(bytes[index]); };
    const bool pair = bytes.size() >= 2;
    const bool little = pair && ((at(0) == 0xFF && at(1) == 0xFE) || (at(0) != 0 && at(1) == 0));
    const bool big = pair && ((at(0) == 0xFE && at(1) == 0xFF) || (at(0) == 0 && at(1) != 0));
    Units units;
    if (little || big) {
        units.reserve(bytes.size() / 2);
        for (std::size_t index = 0; index + 1 < bytes.size(); index += 2) {
            const unsigned first = at(index);
            const unsigned second = at(index + 1);
            units += static_cast<char16_t>(little ? (second << 8U) | first : (first << 8U) | second);
        }
    } else {
        units.reserve(bytes.size());
        for (std::size_t index = 0; index < bytes.size(); ++index) {
            units += static_cast<char16_t>(at(index));
        }
    }
    return units;
}

// What a reference such as "amp" or "#x41" stands for.
void AppendReference(Units& value, UnitView name) {
    constexpr std::pair<UnitView, char16_t> kNamed[] = {
        {u"lt", u'<'}, {u"gt", u'>'}, {u"amp", u'&'}, {u"apos", u'\''}, {u"quot", u'"'}};
    if (const auto* named = std::ranges::find(kNamed, name, &std::pair<UnitView, char16_t>::first);
        named != std::end(kNamed)) {
        value += named->second;
        return;
    }
    if (!name.starts_with(u'#')) {
        value += u'&' + Units(name) + u';';
        return;
    }
    const bool hex = name.starts_with(u"#x");
    char32_t code = 0;
    for (const char16_t digit : name.substr(hex ? 2 : 1)) {
        const int number = digit <= u'9' ? digit - u'0' : (digit | 0x20) - u'a' + 10;
        code = std::min<char32_t>(code * (hex ? 16 : 10) + static_cast<char32_t>(number), 0x110000);
    }
    if (code < 0x10000) {
        value += static_cast<char16_t>(code);
    } else {
        value += static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10U));
        value += static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FFU));
    }
}

// An attribute's value as a reader sees it: references replaced, white space made blanks, and a
// line end of two characters one.
Units ValueOf(UnitView raw) {
    Units value;
    for (std::size_t at = 0; at < raw.size(); ++at) {
        const char16_t c = raw[at];
        const std::size_t end = c == u'&' ? raw.find(u';', at) : UnitView::npos;
        if (end != UnitView::npos) {
            AppendReference(value, raw.substr(at + 1, end - at - 1));
            at = end;
        } else if (c != u'\n' || at == 0 || raw[at - 1] != u'\r') {
            value += kSpaces.find(c) == UnitView::npos ? c : u' ';
        }
    }
    return value;
}

// "local" or "prefix:local", both parts there.
bool IsQualifiedName(UnitView name) {
    const std::size_t colon = name.find(u':');
    return colon == UnitView::npos ||
           (colon != 0 && colon + 1 < name.size() && name.find(u':', colon + 1) == UnitView::npos);
}

UnitView LocalOf(UnitView name) {
    return name.substr(name.find(u':') + 1);
}

// Reads a document that the DOM found well-formed, so it relies on that. Whatever it does not
// expect ends the scan with no fault found.
class Scan {
public:
    explicit Scan(UnitView text) : m_text(text) {}

    bool FindsFault() {
        for (; (m_at = m_text.find(u'<', m_at)) != UnitView::npos;) {
            const UnitView rest = m_text.substr(m_at);
            bool fault = false;
            if (rest.starts_with(u"<!--")) {
                Pass(u"-->");
            } else if (rest.starts_with(u"<![CDATA[")) {
                Pass(u"]]>");
            } else if (rest.starts_with(u"<!")) {
                return false;  // a document type, which the caller refuses
            } else if (rest.starts_with(u"<?")) {
                m_at += 2;
                fault = TakeName(u" \t\r\n?").find(u':') != UnitView::npos;
                Pass(u"?>");
            } else if (rest.starts_with(u"</")) {
                Pass(u">");
                if (!m_open.empty()) {
                    ForgetDeclaredSince(m_open.back());
                    m_open.pop_back();
                }
            } else {
                ++m_at;
                fault = StartTagFaults();
            }
            if (fault) {
                return true;
            }
        }
        return false;
    }

private:
    struct Attribute {
        UnitView name;
        Units value;
    };

    void Pass(UnitView end) {
        const std::size_t found = m_text.find(end, m_at);
        m_at = found == UnitView::npos ? m_text.size() : found + end.size();
    }

    UnitView TakeName(UnitView stops) {
        const std::size_t end = std::min(m_text.find_first_of(stops, m_at), m_text.size());
        const UnitView name = m_text.substr(m_at, end - m_at);
        m_at = end;
        return name;
    }

    void SkipSpaces() { m_at = std::min(m_text.find_first_not_of(kSpaces, m_at), m_text.size()); }

    // Reads the tag up to its end; false if it is not as a well-formed document has it.
    bool ReadTag(UnitView& element, std::vector<Attribute>& attributes, bool& empty) {
        element = TakeName(u" \t\r\n/>");
        for (;;) {
            SkipSpaces();
            if (m_at >= m_text.size()) {
                return false;
            }
            if (m_text[m_at] == u'>' || m_text[m_at] == u'/') {
                empty = m_text[m_at] == u'/';
                Pass(u">");
                return true;
            }
            const UnitView name = TakeName(u" \t\r\n=");
            SkipSpaces();
            if (m_at + 1 >= m_text.size() || m_text[m_at] != u'=') {
                return false;
            }
            ++m_at;
            SkipSpaces();
            const std::size_t end = m_at < m_text.size() ? m_text.find(m_text[m_at], m_at + 1) : UnitView::npos;
            if (end == UnitView::npos) {
                return false;
            }
            attributes.push_back({name, ValueOf(m_text.substr(m_at + 1, end - m_at - 1))});
            m_at = end + 1;
        }
    }

    // The namespace of a prefix; empty if it has none.
    UnitView Lookup(UnitView prefix) const {
        if (prefix == u"xml") {
            return kXmlSpace;
        }
        const auto binding = m_bindings.find(Units(prefix));
        return binding == m_bindings.end() || binding->second.empty() ? UnitView() : UnitView(binding->second.back());
    }

    void Declare(UnitView prefix, UnitView space) {
        m_bindings[Units(prefix)].emplace_back(space);
        m_declared.emplace_back(prefix);
    }

    // Ends the scope of what was declared after the first `kept`.
    void ForgetDeclaredSince(std::size_t kept) {
        for (; m_declared.size() > kept; m_declared.pop_back()) {
            m_bindings[m_declared.back()].pop_back();
        }
    }

    // A declaration's fault, if the attribute is one; it is then in scope.
    bool DeclarationFaults(const Attribute& attribute, bool& declares) {
        declares = attribute.name == u"xmlns" || attribute.name.starts_with(u"xmlns:");
        if (!declares) {
            return false;
        }
        const UnitView space = attribute.value;
        const bool isDefault = attribute.name.size() == 5;
        const UnitView prefix = isDefault ? UnitView() : attribute.name.substr(6);
        Declare(prefix, space);
        if (space == kXmlnsSpace || (space == kXmlSpace) != (prefix == u"xml")) {
            return true;
        }
        return !isDefault &&
               (prefix.empty() || prefix.find(u':') != UnitView::npos || prefix == u"xmlns" || space.empty());
    }

    bool StartTagFaults() {
        UnitView element;
        std::vector<Attribute> attributes;
        bool empty = false;
        if (!ReadTag(element, attributes, empty)) {
            m_at = m_text.size();
            return false;
        }
        const std::size_t outer = m_declared.size();
        std::vector<Attribute*> others;
        for (Attribute& attribute : attributes) {
            bool declares = false;
            if (DeclarationFaults(attribute, declares)) {
                return true;
            }
            if (!declares) {
                others.push_back(&attribute);
            }
        }
        const UnitView prefix = PrefixOf(element);
        if (!IsQualifiedName(element) || prefix == u"xmlns" || (!prefix.empty() && Lookup(prefix).empty())) {
            return true;
        }
        std::set<std::pair<UnitView, UnitView>> qualified;  // namespace and local name
        for (const Attribute* attribute : others) {
            const UnitView name = attribute->name;
            if (!IsQualifiedName(name)) {
                return true;
            }
            if (!PrefixOf(name).empty()) {
                const UnitView space = Lookup(PrefixOf(name));
                if (space.empty() || !qualified.emplace(space, LocalOf(name)).second) {
                    return true;
                }
            }
        }
        if (empty) {
            ForgetDeclaredSince(outer);
        } else {
            m_open.push_back(outer);
        }
        return false;
    }

    UnitView m_text;
    std::size_t m_at = 0;
    // Each prefix ("" the default) with the namespaces declared for it, the innermost last; the
    // prefixes in the order of their declarations; and for each open element how many of those
    // were declared outside it. Lookups stay cheap however many names a file declares.
    std::unordered_map<Units, std::vector<Units>> m_bindings;
    std::vector<Units> m_declared;
    std::vector<std::size_t> m_open;
};

}  // namespace

bool BreaksNamespaceRules(std::string_view bytes) {
    const Units units = UnitsOf(bytes);
    return Scan(units).FindsFault();
}

}  // namespace qz
