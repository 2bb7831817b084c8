#include "framework/QzPropertySet.h"

#include <algorithm>
#include <new>

#include "framework/Text.h"

namespace qz {
namespace {

class PropertyIterator : Pinned {
public:
    explicit PropertyIterator(QzHandle set) : m_set(set) {
        if (QZ_FAILED(PsOpenPropset(set, &m_iterator))) {
            TraceError("%S: ERROR: in CQzPropertySet::GetKeys() PsOpenPropset() failed", kProviderName);
            throw QzError(kUnexpected);
        }
    }
    ~PropertyIterator() { QzCloseHandle(m_iterator); }

    // Null after the last.
    FoundProperty Next() const {
        tolm_property* record = nullptr;
        return FoundProperty(PsFindNextProperty(m_set, m_iterator, &record) == kOk ? record : nullptr);
    }

private:
    QzHandle m_set;
    QzHandle m_iterator = 0;
};

template <class T>
std::string ValueText(const T& value, bool withTypes) {
    if constexpr (PropertyShape<T>::kArray) {
        std::string text = "{";
        for (const typename T::value_type& element : value) {
            text += ValueText(element, withTypes) + ", ";
        }
        return text + "}";
    } else if constexpr (std::is_same_v<T, bool>) {
        return BoolToText(value);
    } else if constexpr (std::is_integral_v<T>) {
        return std::to_string(value);
    } else if constexpr (std::is_same_v<T, QzTime>) {
        return std::to_string(static_cast<std::uint64_t>(value));
    } else if constexpr (std::is_base_of_v<QzGuid, T>) {
        return GuidToText(value);
    } else if constexpr (std::is_same_v<T, WideString>) {
        return ToNarrowString(value);
    } else if constexpr (std::is_same_v<T, QzBinary>) {
        return BytesToHex(value.bytes);
    } else if constexpr (std::is_same_v<T, CQzTempPropertySet>) {
        return value.ToString(withTypes);
    } else if constexpr (std::is_same_v<T, CQzI18N>) {
        return I18NToText(value.Record());
    } else if constexpr (std::is_same_v<T, CQzI18NFM>) {
        const QzHandle insertions = value.Record().insertions;
        return "FormatSpec={" + CQzI18NFMToText(value) + "}, Insertions={" +
               (insertions != 0 ? CQzPropertySet(insertions).ToString(false) : std::string()) + "}";
    } else {
        return value;
    }
}

struct Dumper {
    std::uint32_t type;
    std::string (*dump)(const CQzPropertySetBase& set, const char* name, bool withType);
};

template <class T>
constexpr Dumper kDumper{PropertyShape<T>::kCode, [](const CQzPropertySetBase& set, const char* name, bool withType) {
                             using Shape = PropertyShape<T>;
                             const std::string type = PropertyType<typename Shape::Element>::kName;
                             return (withType ? "(" + type + (Shape::kArray ? "Z) " : ") ") : "") +
                                    ValueText(set.Get<T>(name), withType);
                         }};

template <class... Elements>
constexpr std::array kDumpersOf{kDumper<QzBinary>, kDumper<Elements>..., kDumper<std::vector<Elements>>...};

constexpr auto kDumpers = kDumpersOf<bool, std::int32_t, std::uint32_t, std::int64_t, std::uint64_t, QzTime, QzGuid,
                                     QzObjId, std::string, WideString, CQzTempPropertySet, CQzI18N, CQzI18NFM>;

void AddText(const CQzPropertySetBase& set, const CQzProperty& property, const char* kind) {
    try {
        set.AddProperty(property);
    } catch (const QzError&) {
        TraceError("%S: ERROR: CQzPropertySetBase::AddProp(), Failed to add property %s of type %s", kProviderName,
                   property.Record().name, kind);
        throw;
    }
}

}  // namespace

void PropertyFreer::operator()(tolm_property* record) const {
    if (ownsNestedSets && record->type == TYPE_PROPSET) {
        PsDestroyPropset(std::bit_cast<QzHandle>(record->value));
    } else if (ownsNestedSets && record->type == TYPE_PROPSETZ) {
        for (const QzHandle set : std::span(static_cast<const QzHandle*>(record->value), record->size)) {
            PsDestroyPropset(set);
        }
    }
    PsFreeProperty(record);
}

void CQzPropertySetBase::RequireCompatible(const char* name, std::uint32_t found, std::uint32_t wanted,
                                           const char* typeName) {
    // Any GUID may be read as an object id, but not the other way round.
    const std::uint32_t array = wanted & kArrayType;
    const bool wantsId = wanted == (TYPE_QZOBJID | array);
    if (wantsId && found == (TYPE_GUID | array)) {
        return;
    }
    const std::string suffix = array != 0 ? "Z" : "";
    const std::string expected = (wanted == TYPE_GUIDZ ? "or " : "of ") + (typeName + suffix) +
                                 (wantsId ? " or TYPE_GUID" + suffix : std::string());
    TraceError("%S: ERROR: CQzPropertySet::GetProp() : Property %s is not %s", kProviderName, name, expected);
    throw QzError(kWrongPropertyType);
}

void CQzPropertySetBase::DecodeBinary(const char* name, const tolm_property& record, QzBinary& value) {
    try {
        DecodeProperty(record, value);
    } catch (const std::bad_alloc&) {
        TraceError("%S: ERROR: CQzPropertySet::GetProp(TYPE_BINARY) : Unable to allocate %d memory for property %s",
                   kProviderName, record.size, name);
        throw QzError(kOutOfMemory);
    }
}

bool CQzPropertySetBase::HasText(const char* name, WideView text) const {
    const FoundProperty record = FindProperty(name, false);
    if (record->type != TYPE_WSTR) {
        RequireCompatible(name, record->type, TYPE_WSTR, PropertyType<WideString>::kName);
    }
    // Within the record's size: the runtime need not end a value with a terminator.
    const auto* stored = static_cast<const char16_t*>(record->value);
    const std::size_t capacity = stored == nullptr ? 0 : record->size / sizeof(char16_t);
    if (capacity < text.size() || !std::equal(text.begin(), text.end(), stored)) {
        return false;
    }
    return capacity == text.size() || stored[text.size()] == u'\0';
}

void CQzPropertySetBase::AddProp(const char* name, const std::string& value, std::uint32_t flags) const {
    AddText(*this, CQzProperty(name, value, flags), "string");
}

void CQzPropertySetBase::AddProp(const char* name, const WideString& value, std::uint32_t flags) const {
    AddText(*this, CQzProperty(name, value, flags), "wstring");
}

std::string CQzPropertySetBase::ToText(const char* name, bool optional, bool withType) const {
    std::uint32_t type = 0;
    try {
        type = GetPropType(name);
    } catch (const QzError&) {
        if (optional) {
            return {};
        }
        TraceError(
            "%S: ERROR: CQzPropertySet::ToString(propId), property (%s) doesn't exist in this property set, and "
            "isOptionalProp=tolm_false.",
            kProviderName, name);
        throw;
    }
    for (const Dumper& dumper : kDumpers) {
        if (dumper.type == type) {
            return dumper.dump(*this, name, withType);
        }
    }
    return {};
}

void CQzPropertySet::Create() {
    ThrowIfFailed(PsCreatePropset(&m_handle), "%S: ERROR: in CQzPropertySet::Create() PsCreatePropset() failed",
                  kProviderName);
}

void CQzPropertySet::Destroy() {
    if (const QzHandle handle = std::exchange(m_handle, 0)) {
        ThrowIfFailed(PsDestroyPropset(handle), "%S: ERROR: in CQzPropertySet::Destroy() PsDestroyPropset() failed",
                      kProviderName);
    }
}

FoundProperty CQzPropertySet::FindProperty(const char* name, bool optional) const {
    tolm_property* record = nullptr;
    const Status status = PsFindProperty(m_handle, name, &record);
    if (!QZ_FAILED(status)) {
        return FoundProperty(record);
    }
    if (optional) {
        return nullptr;
    }
    TraceInfo("%S: ERROR: CQzPropertySet::FindProperty() : Unable to find property %s", kProviderName, name);
    throw QzError(status);
}

void CQzPropertySet::AddProperty(const tolm_property& property) const {
    ThrowIfFailed(PsAddProperty(m_handle, &property),
                  "%S: ERROR: in CQzPropertySet::AddProperty(property) Failed to add property %s", kProviderName,
                  property.name);
}

void CQzPropertySet::AddProperty(const CQzProperty& property) const {
    const tolm_property& record = property.Record();
    if (FindProperty(record.name, true)) {
        SetProperty(property);
        return;
    }
    const Status status = PsAddProperty(m_handle, &record);
    ThrowIfFailed(status, "%S: ERROR: %x CQzPropertySet::AddProperty(CQzProperty) Failed to add property %s, %d",
                  kProviderName, status, record.name, Low32(std::bit_cast<std::uint64_t>(record.value)));
}

void CQzPropertySet::SetProperty(const CQzProperty& property) const {
    ThrowIfFailed(PsSetProperty(m_handle, &property.Record()),
                  "%S: ERROR: CQzPropertySet::SetProperty(CQzProperty) Failed to set property %s, setting a property "
                  "to the same value twice is invalid.",
                  kProviderName, property.Record().name);
}

std::vector<std::string> CQzPropertySet::GetKeys() const {
    if (m_handle == 0) {
        TraceError("%S: ERROR: in CQzPropertySet::GetKeys() Attempt to get keys on NULL propset failed", kProviderName);
        throw QzError(kUnexpected);
    }
    std::vector<std::string> keys;
    for (const PropertyIterator iterator(m_handle); const FoundProperty record = iterator.Next();) {
        keys.emplace_back(record->name);
    }
    return keys;
}

std::string CQzPropertySet::ToString(bool withTypes) const {
    std::string text;
    for (const std::string& name : GetKeys()) {
        text += (text.empty() ? "" : ", ") + name + " = " + ToText(name.c_str(), false, withTypes);
    }
    return "{" + text + "}";
}

CQzTempPropertySet::CQzTempPropertySet() {
    if (!TryOrTrace("ERROR: CQzTempPropertySet - Create() failed.", [this] { Create(); })) {
        m_handle = 0;
    }
}

CQzTempPropertySet::~CQzTempPropertySet() {
    TryOrTrace("ERROR: CQzTempPropertySet - Destroy() failed.", [this] { Destroy(); });
}

}  // namespace qz
