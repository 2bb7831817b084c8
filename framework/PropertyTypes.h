// The table of property types: which C++ type stands for which type code, and how its values
// travel in a tolm_property. A std::vector of any of them (but QzBinary) is the array form.
#pragma once

#include <bit>
#include <cstddef>
#include <cstring>
#include <span>
#include <vector>

#include "framework/QzI18N.h"
#include "platform/HostRuntime.h"

namespace qz {

enum class QzTime : std::uint64_t {};

struct QzBinary {
    std::vector<std::byte> bytes;
};

// Each row has: kCode and kName; Wire, an element of the runtime's array; ToWire and FromWire; and
// Size, the size field of a single value. kInline means that a single value's Wire is itself the
// record's value field.
template <class T>
struct PropertyType;

template <class T, std::uint32_t Code, class WireType = T>
struct FixedSizeProperty {
    using Wire = WireType;
    static constexpr std::uint32_t kCode = Code;
    static constexpr bool kInline = false;
    static Wire ToWire(const T& value) { return static_cast<Wire>(value); }
    static void FromWire(const Wire& wire, T& value) { value = static_cast<T>(wire); }
    static std::size_t Size(const T& /*value*/) { return sizeof(Wire); }
};

template <class Char, std::uint32_t Code>
struct TextProperty {
    using Wire = const Char*;
    static constexpr std::uint32_t kCode = Code;
    static constexpr bool kInline = true;
    static Wire ToWire(const std::basic_string<Char>& value) { return value.c_str(); }
    static void FromWire(Wire wire, std::basic_string<Char>& value) {
        value = wire != nullptr ? std::basic_string_view<Char>(wire) : std::basic_string_view<Char>();
    }
    static std::size_t Size(const std::basic_string<Char>& value) { return (value.size() + 1) * sizeof(Char); }
};

template <class Message, std::uint32_t Code, class Record>
struct MessageProperty {
    using Wire = Record;
    static constexpr std::uint32_t kCode = Code;
    static constexpr bool kInline = false;
    static Wire ToWire(const Message& value) { return value.Record(); }
    static void FromWire(const Wire& wire, Message& value) { value = Message(wire); }
    static std::size_t Size(const Message& value) {
        return sizeof(Wire) + (Code == TYPE_I18N ? value.GetName().size() + 1 : 0);
    }
};

// clang-format off
template <> struct PropertyType<bool> : FixedSizeProperty<bool, TYPE_BOOLEAN, std::uint8_t> { static constexpr char kName[] = "TYPE_BOOLEAN"; };
template <> struct PropertyType<std::int32_t> : FixedSizeProperty<std::int32_t, TYPE_INT32> { static constexpr char kName[] = "TYPE_INT32"; };
template <> struct PropertyType<std::uint32_t> : FixedSizeProperty<std::uint32_t, TYPE_UINT32> { static constexpr char kName[] = "TYPE_UINT32"; };
template <> struct PropertyType<std::int64_t> : FixedSizeProperty<std::int64_t, TYPE_INT64> { static constexpr char kName[] = "TYPE_INT64"; };
template <> struct PropertyType<std::uint64_t> : FixedSizeProperty<std::uint64_t, TYPE_UINT64> { static constexpr char kName[] = "TYPE_UINT64"; };
template <> struct PropertyType<QzTime> : FixedSizeProperty<QzTime, TYPE_TIME> { static constexpr char kName[] = "TYPE_TIME"; };
template <> struct PropertyType<QzGuid> : FixedSizeProperty<QzGuid, TYPE_GUID> { static constexpr char kName[] = "TYPE_GUID"; };
template <> struct PropertyType<QzObjId> : FixedSizeProperty<QzObjId, TYPE_QZOBJID> { static constexpr char kName[] = "TYPE_QZOBJID"; };
template <> struct PropertyType<std::string> : TextProperty<char, TYPE_STR> { static constexpr char kName[] = "TYPE_STR"; };
template <> struct PropertyType<WideString> : TextProperty<char16_t, TYPE_WSTR> { static constexpr char kName[] = "TYPE_WSTR"; };
template <> struct PropertyType<CQzI18N> : MessageProperty<CQzI18N, TYPE_I18N, QzI18NRecord> { static constexpr char kName[] = "TYPE_I18N"; };
template <> struct PropertyType<CQzI18NFM> : MessageProperty<CQzI18NFM, TYPE_I18NFORMATSTRING, QzI18NFormatRecord> { static constexpr char kName[] = "TYPE_I18NFORMATSTRING"; };
template <> struct PropertyType<QzBinary> { static constexpr std::uint32_t kCode = TYPE_BINARY; static constexpr char kName[] = "TYPE_BINARY"; };
// clang-format on

// Takes a value type apart into its row of the table and whether it is an array.
template <class T>
struct PropertyShape {
    using Element = T;
    static constexpr bool kArray = false;
    static constexpr std::uint32_t kCode = PropertyType<T>::kCode;
};

template <class T>
struct PropertyShape<std::vector<T>> {
    using Element = T;
    static constexpr bool kArray = true;
    static constexpr std::uint32_t kCode = PropertyType<T>::kCode | kArrayType;
};

// A record on its way to the runtime. It points into the value it was made from.
class CQzProperty : Pinned {
public:
    template <class T>
    CQzProperty(const char* name, const T& value, std::uint32_t flags)
        : m_record{name, PropertyShape<T>::kCode, flags, 0, nullptr} {
        using Type = PropertyType<typename PropertyShape<T>::Element>;
        if constexpr (std::is_same_v<T, QzBinary>) {
            Point(value.bytes.data(), value.bytes.size());
        } else if constexpr (PropertyShape<T>::kArray) {
            for (const typename T::value_type& element : value) {
                Keep(Type::ToWire(element));
            }
            Point(m_wire.data(), value.size());
        } else if constexpr (Type::kInline) {
            Point(std::bit_cast<const void*>(Type::ToWire(value)), Type::Size(value));
        } else {
            Keep(Type::ToWire(value));
            Point(m_wire.data(), Type::Size(value));
        }
    }

    const tolm_property& Record() const { return m_record; }

private:
    template <class Wire>
    void Keep(const Wire& wire) {
        m_wire.resize(m_wire.size() + sizeof wire);
        std::memcpy(&m_wire[m_wire.size() - sizeof wire], static_cast<const void*>(&wire), sizeof wire);
    }

    void Point(const void* value, std::size_t size) {
        m_record.value = value;
        m_record.size = static_cast<std::uint32_t>(size);
    }

    tolm_property m_record;
    std::vector<std::byte> m_wire;
};

// Copies the value of a record of the right type out; the elements of an array are appended.
template <class T>
void DecodeProperty(const tolm_property& record, T& value) {
    using Element = typename PropertyShape<T>::Element;
    using Type = PropertyType<Element>;
    if constexpr (std::is_same_v<T, QzBinary>) {
        const std::span bytes(static_cast<const std::byte*>(record.value), record.size);
        value.bytes.assign(bytes.begin(), bytes.end());
    } else if constexpr (PropertyShape<T>::kArray) {
        value.reserve(value.size() + record.size);
        for (const auto& wire : std::span(static_cast<const typename Type::Wire*>(record.value), record.size)) {
            Element element{};
            Type::FromWire(wire, element);
            value.push_back(std::move(element));
        }
    } else if constexpr (Type::kInline) {
        Type::FromWire(std::bit_cast<typename Type::Wire>(record.value), value);
    } else {
        Type::FromWire(*static_cast<const typename Type::Wire*>(record.value), value);
    }
}

}  // namespace qz
