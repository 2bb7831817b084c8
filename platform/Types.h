// The vocabulary that every folder shares: text, statuses, identifiers and host handles.
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#ifdef _WIN32
#define QZ_EXPORT __declspec(dllexport)
#define QZ_IMPORT __declspec(dllimport)
#else
#define QZ_EXPORT __attribute__((visibility("default")))
#define QZ_IMPORT QZ_EXPORT
#endif

namespace qz {

using WideString = std::u16string;
using WideView = std::u16string_view;

// Something that the host keeps: a database, a provider, a property set, a key. 0 is none.
using QzHandle = std::uint64_t;

// A framework code, a message id of the provider, a COM result or a Windows error number.
using Status = std::uint32_t;

constexpr Status kOk = 0;
constexpr Status kNotImplemented = 0x80004001;
constexpr Status kNullPointer = 0x80004003;
constexpr Status kOutOfMemory = 0x8007000E;
constexpr Status kInvalidArgument = 0x80070057;
constexpr Status kUnexpected = 0xC1000001;
constexpr Status kWrongProvider = 0xC1000005;
constexpr Status kAlreadyLinked = 0xC100000B;
constexpr Status kNoEvent = 0xC100000D;
constexpr Status kNoObject = 0xC1000010;
constexpr Status kSameValue = 0x41000012;
constexpr Status kDuplicateInterface = 0xC1000029;
constexpr Status kRedefiningAlert = 0xC100002D;
constexpr Status kNoSuchMessage = 0xC1000036;
constexpr Status kBadInheritance = 0xC1000037;
constexpr Status kTypeExists = 0xC1000038;
constexpr Status kWrongPropertyType = 0xC100003A;
constexpr Status kNoCatalog = 0xC1000053;
constexpr Status kShutDown = 0xC10000C9;

// Framework codes (facility 0x100) need both top bits to be failures, other facilities only the
// top one, and a status without a facility is a Windows error number.
constexpr bool QZ_FAILED(Status status) {
    switch ((status >> 16) & 0xFFF) {
        case 0:
            return status != kOk;
        case 0x100:
            return (status >> 30) == 3;
        default:
            return (status >> 31) != 0;
    }
}

// A status in flight. It never leaves the library: every export and callback catches it.
class QzError : public std::exception {
public:
    explicit QzError(Status status) : m_status(status) {}

    // Never 0: whatever was thrown did not succeed.
    Status Code() const { return m_status != kOk ? m_status : kUnexpected; }
    const char* what() const noexcept override { return "QzError"; }

private:
    Status m_status;
};

struct QzGuid {
    std::uint32_t data1 = 0;
    std::uint16_t data2 = 0;
    std::uint16_t data3 = 0;
    std::array<std::uint8_t, 8> data4{};

    friend constexpr auto operator<=>(const QzGuid&, const QzGuid&) = default;
};
static_assert(sizeof(QzGuid) == 16);

// The id of an object in the host's database. All-zero stands for no object.
struct QzObjId : QzGuid {
    constexpr bool IsNull() const { return *this == QzObjId{}; }
};
static_assert(sizeof(QzObjId) == 16);

// Reads the form "01234567-89ab-cdef-0123-456789abcdef".
constexpr QzGuid MakeGuid(std::string_view text) {
    if (text.size() != 36) {
        throw QzError(kInvalidArgument);
    }
    const auto hex = [text](std::size_t start, std::size_t digits) {
        std::uint32_t value = 0;
        for (const char digit : text.substr(start, digits)) {
            value = value * 16 + static_cast<std::uint32_t>(digit <= '9' ? digit - '0' : (digit | 0x20) - 'a' + 10);
        }
        return value;
    };
    QzGuid guid{hex(0, 8), static_cast<std::uint16_t>(hex(9, 4)), static_cast<std::uint16_t>(hex(14, 4))};
    for (std::size_t i = 0; i < guid.data4.size(); ++i) {
        guid.data4[i] = static_cast<std::uint8_t>(hex((i < 2 ? 19 : 20) + 2 * i, 2));
    }
    return guid;
}

// Base of the classes that own something which cannot be duplicated or handed on.
class Pinned {
public:
    Pinned(const Pinned&) = delete;
    Pinned& operator=(const Pinned&) = delete;

protected:
    Pinned() = default;
    ~Pinned() = default;
};

}  // namespace qz
