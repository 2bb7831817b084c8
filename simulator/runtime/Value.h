// Property values as the simulator keeps them. They share no code with the provider's wrappers, so
// that a mistake there cannot cancel itself out here.
#pragma once

#include <cstring>
#include <vector>

#include "platform/HostRuntime.h"

namespace qz::sim {

struct Property;
using PropertyList = std::vector<Property>;

struct Element {
    std::string bytes;    // a number, an id, a text without its terminator; a message's catalog and id
    std::string text;     // a message's text
    PropertyList nested;  // a set's properties; a message's insertions
};

struct Value {
    std::uint32_t type = 0;
    std::uint32_t flags = 0;
    std::vector<Element> elements;  // exactly one unless the type is an array

    // Defined below, where a property is complete: an element holds a list of them.
    template <class T>
    static Value Scalar(std::uint32_t type, const T& value);
    static Value Bool(bool value);
    static Value Int32(std::int32_t value);
    static Value UInt32(std::uint32_t value);
    static Value UInt64(std::uint64_t value);
    static Value Id(const QzObjId& value);
    static Value Narrow(const std::string& text);
    static Value Wide(std::string_view utf8);
    static Value Set(const PropertyList& properties);
    static Value Array(std::uint32_t elementType, const std::vector<Value>& singles);

    std::uint32_t ElementType() const { return type & ~kArrayType; }

    template <class T>
    T As(std::size_t index = 0) const {
        T value{};
        const std::string& bytes = elements.at(index).bytes;
        std::memcpy(static_cast<void*>(&value), bytes.data(), std::min(bytes.size(), sizeof value));
        return value;
    }
    // A narrow or wide text as UTF-8.
    std::string Text(std::size_t index = 0) const;
};

struct Property {
    std::string name;
    Value value;
};

template <class T>
Value Value::Scalar(std::uint32_t type, const T& value) {
    return {type, 0, {{std::string(reinterpret_cast<const char*>(&value), sizeof value)}}};
}

inline Value Value::Bool(bool value) {
    return Scalar(TYPE_BOOLEAN, value);
}
inline Value Value::Int32(std::int32_t value) {
    return Scalar(TYPE_INT32, value);
}
inline Value Value::UInt32(std::uint32_t value) {
    return Scalar(TYPE_UINT32, value);
}
inline Value Value::UInt64(std::uint64_t value) {
    return Scalar(TYPE_UINT64, value);
}
inline Value Value::Id(const QzObjId& value) {
    return Scalar(TYPE_QZOBJID, value);
}
inline Value Value::Narrow(const std::string& text) {
    return {TYPE_STR, 0, {{text}}};
}

bool SameValue(const Value& left, const Value& right);
const Value* Find(const PropertyList& list, std::string_view name);
// Replaces the value of that name in its place, or appends it.
void Put(PropertyList& list, std::string_view name, Value value);

}  // namespace qz::sim
