/*
 * Packs texts, nested sets and arrays into elements of raw bytes, turns texts back into UTF-8, and
 * compares and searches property lists. Find and Put both settle on the first property with a
 * matching name, so a list filled through Put alone holds each name once.
 */
#include "simulator/runtime/Value.h"

#include <algorithm>

#include "platform/Unicode.h"

namespace qz::sim {

Value Value::Wide(std::string_view utf8) {
    // Stored as UTF-16 units without a terminator: "ab" takes four bytes.
    const WideString text = FromUtf8(utf8);
    return {TYPE_WSTR, 0, {{std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(char16_t))}}};
}

Value Value::Set(const PropertyList& properties) {
    return {TYPE_PROPSET, 0, {{.nested = properties}}};
}

Value Value::Array(std::uint32_t elementType, const std::vector<Value>& singles) {
    Value array{elementType | kArrayType};
    for (const Value& single : singles) {
        // Takes the first element alone, and at() throws if a single has none. Its type is not
        // compared with elementType.
        array.elements.push_back(single.elements.at(0));
    }
    return array;
}

std::string Value::Text(std::size_t index) const {
    const std::string& bytes = elements.at(index).bytes;
    if (ElementType() != TYPE_WSTR) {
        return bytes;
    }
    WideString text(bytes.size() / sizeof(char16_t), u'\0');
    // Copied rather than cast, because a string's bytes need not be aligned for char16_t.
    std::memcpy(text.data(), bytes.data(), bytes.size());
    return ToUtf8(text);
}

// Order counts at every level: sets with the same properties in another order differ.
bool SameValue(const Value& left, const Value& right) {
    const auto sameProperty = [](const Property& a, const Property& b) {
        return a.name == b.name && SameValue(a.value, b.value);
    };
    return left.type == right.type && left.flags == right.flags &&
           std::ranges::equal(left.elements, right.elements, [&](const Element& a, const Element& b) {
               return a.bytes == b.bytes && a.text == b.text && std::ranges::equal(a.nested, b.nested, sameProperty);
           });
}

const Value* Find(const PropertyList& list, std::string_view name) {
    const auto property = std::ranges::find(list, name, &Property::name);
    // Points into the list, so a later Put that appends may leave it dangling.
    return property != list.end() ? &property->value : nullptr;
}

void Put(PropertyList& list, std::string_view name, Value value) {
    if (const auto property = std::ranges::find(list, name, &Property::name); property != list.end()) {
        property->value = std::move(value);
    } else {
        list.push_back({std::string(name), std::move(value)});
    }
}

}  // namespace qz::sim
