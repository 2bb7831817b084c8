// What the DOM of this build does not tell: whether a document breaks the rules of XML namespaces.
#pragma once

#include <string_view>

namespace qz {

// True if a well-formed document uses a prefix that is not declared (or is declared as ""), names an
// element with the prefix "xmlns", binds a reserved prefix or namespace wrongly, has a name with more
// than one colon or an empty part, holds one attribute twice under two prefixes, or a colon in the
// target of a processing instruction. A document type ends the scan, with false.
//
// Wine's DOM takes such a document and quietly drops the prefix, so that its next save would put
// the names in another namespace; only the bytes still show it. The bytes are UTF-16, if their
// first two say so, or else any encoding in which the markup's characters are single ASCII bytes.
bool BreaksNamespaceRules(std::string_view bytes);

// The prefix of a qualified name; empty for a name without a colon, which is in the default
// namespace if it is an element's and in none if it is an attribute's.
inline std::u16string_view PrefixOf(std::u16string_view name) {
    const std::size_t colon = name.find(u':');
    return colon == std::u16string_view::npos ? std::u16string_view() : name.substr(0, colon);
}

}  // namespace qz
