// The object types that a provider defines.
#pragma once

#include <span>

#include "framework/QzPropertySet.h"

namespace qz {

struct QzTypeDescriptor {
    const char* name;
    std::uint32_t flags;
    std::span<const QzGuid> interfaces;
    std::span<const tolm_property> properties;  // with their defaults
    std::span<const char* const> superclasses;
};

// A declaration whose default is the object at `value`, which must be a constant.
template <class T>
constexpr tolm_property Declare(const char* name, const T* value) {
    return {name, PropertyType<T>::kCode, 0, sizeof(T), value};
}

// A declaration whose default is false, 0 or empty.
template <class T>
inline constexpr T kZero{};

template <class T>
constexpr tolm_property Declare(const char* name) {
    if constexpr (PropertyShape<T>::kArray) {
        return {name, PropertyShape<T>::kCode, 0, 0, nullptr};
    } else if constexpr (std::is_same_v<T, WideString>) {
        return {name, TYPE_WSTR, 0, sizeof(char16_t), u""};
    } else {
        return Declare(name, &kZero<T>);
    }
}

// A type on its way into the database.
class CQzTypeObject {
public:
    explicit CQzTypeObject(const QzTypeDescriptor& descriptor);

    // Answers the id of the new type object, or the null id if the database knows the type already.
    QzObjId Register() const;

private:
    const QzTypeDescriptor& m_descriptor;
    CQzTempPropertySet m_defaults;
};

// Registers a type the first time it is asked to. A failure is traced, and not tried again.
void RegisterType(const QzTypeDescriptor& descriptor);

}  // namespace qz
