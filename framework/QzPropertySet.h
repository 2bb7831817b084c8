// Typed access to the properties of a set or an object. Failures are traced and thrown as QzError.
//
// These classes are handles: const does not keep the properties behind them from changing.
#pragma once

#include <memory>
#include <type_traits>
#include <utility>

#include "framework/PropertyTypes.h"
#include "framework/Trace.h"

namespace qz {

// Releases a record that the runtime handed out, with its nested sets unless they were taken.
struct PropertyFreer {
    void operator()(tolm_property* record) const;
    bool ownsNestedSets = true;
};
using FoundProperty = std::unique_ptr<tolm_property, PropertyFreer>;

class CQzPropertySetBase {
public:
    // Null if the property is absent and `optional`; otherwise absence throws the runtime's status.
    virtual FoundProperty FindProperty(const char* name, bool optional) const = 0;
    virtual void AddProperty(const tolm_property& property) const = 0;
    // Replaces a property of the same name.
    virtual void AddProperty(const CQzProperty& property) const = 0;
    virtual std::string ToString(bool withTypes) const = 0;

    std::uint32_t GetPropFlags(const char* name) const { return FindProperty(name, false)->flags; }
    std::uint32_t GetPropType(const char* name) const { return FindProperty(name, false)->type; }

    // An absent optional property leaves `value` as it is. Another type throws kWrongPropertyType.
    template <class T>
    T& GetProp(const char* name, T& value, bool optional = false) const {
        if (FoundProperty record = FindProperty(name, optional)) {
            using Shape = PropertyShape<T>;
            if (record->type != Shape::kCode) {
                RequireCompatible(name, record->type, Shape::kCode, PropertyType<typename Shape::Element>::kName);
            }
            record.get_deleter().ownsNestedSets = false;
            if constexpr (std::is_same_v<T, QzBinary>) {
                DecodeBinary(name, *record, value);
            } else {
                DecodeProperty(*record, value);
            }
        }
        return value;
    }

    // A required property.
    template <class T>
    T Get(const char* name) const {
        T value{};
        GetProp(name, value);
        return value;
    }

    // An optional property; one of another type still throws.
    template <class T>
    T GetOptional(const char* name, T whenAbsent = {}) const {
        GetProp(name, whenAbsent, true);
        return whenAbsent;
    }

    // Never throws: a property that cannot be read, for whatever reason, leaves `value` as it is.
    template <class T>
    bool TryGetProp(const char* name, T& value) const {
        return TryQuietly([&] { GetProp(name, value); });
    }

    template <class T>
    T GetOr(const char* name, T whenUnreadable = {}) const {
        TryGetProp(name, whenUnreadable);
        return whenUnreadable;
    }

    // Whether a required wide text is exactly that one. It copies nothing, for walks over many objects.
    bool HasText(const char* name, WideView text) const;

    template <class T>
    void AddProp(const char* name, const T& value, std::uint32_t flags = 0) const {
        AddProperty(CQzProperty(name, value, flags));
    }
    void AddProp(const char* name, const std::string& value, std::uint32_t flags = 0) const;
    void AddProp(const char* name, const WideString& value, std::uint32_t flags = 0) const;

    // The value as text, after its type's name if `withType`.
    std::string ToText(const char* name, bool optional, bool withType) const;

protected:
    CQzPropertySetBase() = default;
    CQzPropertySetBase(const CQzPropertySetBase&) = default;
    CQzPropertySetBase& operator=(const CQzPropertySetBase&) = default;
    ~CQzPropertySetBase() = default;

private:
    static void RequireCompatible(const char* name, std::uint32_t found, std::uint32_t wanted, const char* typeName);
    // Throws kOutOfMemory if the bytes do not fit.
    static void DecodeBinary(const char* name, const tolm_property& record, QzBinary& value);
};

// A set that somebody else owns.
class CQzPropertySet : public CQzPropertySetBase {
public:
    CQzPropertySet() = default;
    explicit CQzPropertySet(QzHandle handle) : m_handle(handle) {}

    QzHandle Handle() const { return m_handle; }
    void Create();
    void Destroy();

    FoundProperty FindProperty(const char* name, bool optional) const override;
    void AddProperty(const tolm_property& property) const override;
    void AddProperty(const CQzProperty& property) const override;
    void SetProperty(const CQzProperty& property) const;

    std::vector<std::string> GetKeys() const;
    std::string ToString(bool withTypes) const override;

protected:
    QzHandle m_handle = 0;
};

// A set that is destroyed with its holder. If it could not be created, its handle is 0.
class CQzTempPropertySet final : public CQzPropertySet {
public:
    CQzTempPropertySet();
    static CQzTempPropertySet Adopt(QzHandle handle) { return CQzTempPropertySet(handle); }

    CQzTempPropertySet(CQzTempPropertySet&& other) noexcept : CQzPropertySet(std::exchange(other.m_handle, 0)) {}
    CQzTempPropertySet& operator=(CQzTempPropertySet&& other) noexcept {
        std::swap(m_handle, other.m_handle);
        return *this;
    }
    ~CQzTempPropertySet();

private:
    explicit CQzTempPropertySet(QzHandle handle) : CQzPropertySet(handle) {}
};

// A nested set is copied when it is added, and belongs to the caller when it is read.
template <>
struct PropertyType<CQzTempPropertySet> {
    using Wire = QzHandle;
    static constexpr std::uint32_t kCode = TYPE_PROPSET;
    static constexpr char kName[] = "TYPE_PROPSET";
    static constexpr bool kInline = true;
    static Wire ToWire(const CQzTempPropertySet& set) { return set.Handle(); }
    static void FromWire(Wire wire, CQzTempPropertySet& set) { set = CQzTempPropertySet::Adopt(wire); }
    static std::size_t Size(const CQzTempPropertySet& /*set*/) { return 16; }
};

}  // namespace qz
