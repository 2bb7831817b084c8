// Property sets, and the records in which properties cross to and from the provider.
#include <bit>

#include "platform/Unicode.h"
#include "simulator/runtime/State.h"

namespace qz::sim {
namespace {

// The part of an I18N record that an Element keeps as raw bytes. The text pointer is left out
// because it belongs to whoever built the record: ImportElement copies its string, and Export
// writes a fresh pointer.
constexpr std::size_t kMessageIdentitySize = sizeof(QzGuid) + sizeof(std::uint32_t);

// The size of one element in an array; 0 for a type that does not exist.
std::size_t Stride(std::uint32_t elementType) {
    switch (elementType) {
        case TYPE_BOOLEAN:
        case TYPE_BINARY:
            return 1;
        case TYPE_INT32:
        case TYPE_UINT32:
            return 4;
        case TYPE_INT64:
        case TYPE_UINT64:
        case TYPE_TIME:
        case TYPE_STR:
        case TYPE_WSTR:
        case TYPE_PROPSET:
            return 8;
        case TYPE_GUID:
        case TYPE_QZOBJID:
            return sizeof(QzGuid);
        case TYPE_I18N:
            return sizeof(QzI18NRecord);
        case TYPE_I18NFORMATSTRING:
            return sizeof(QzI18NFormatRecord);
        default:
            return 0;
    }
}

// For these, the value field of a record is the element itself and not a pointer to it.
bool IsInline(std::uint32_t type) {
    return type == TYPE_STR || type == TYPE_WSTR || type == TYPE_PROPSET || type == TYPE_BINARY;
}

// The number a record's size field holds: the element count for an array, otherwise bytes, with
// the terminator for strings. "abc" gives 4 as TYPE_STR and 6 + 2 = 8 as TYPE_WSTR. Export writes
// it and Import demands it. A value that is not an array must have an element, since front() is
// read.
std::size_t SizeField(const Value& value) {
    if ((value.type & kArrayType) != 0) {
        return value.elements.size();
    }
    const Element& element = value.elements.front();
    switch (value.type) {
        case TYPE_STR:
            return element.bytes.size() + 1;
        case TYPE_WSTR:
            return element.bytes.size() + 2;
        case TYPE_PROPSET:
            return 16;
        case TYPE_I18N:
            return sizeof(QzI18NRecord) + element.text.size() + 1;
        case TYPE_I18NFORMATSTRING:
            return sizeof(QzI18NFormatRecord);
        default:
            return element.bytes.size();
    }
}

// Lays a record out in one zeroed block, so that a sanitizer sees any use after PsFreeProperty.
class RecordWriter {
public:
    // Adds up room for everything Export takes from the block: the record, the name, the wire
    // array and each element's bytes and text. Nothing checks the bound later, so a new Reserve or
    // Copy in Export needs its share here. The writer never deletes the block; PsFreeProperty
    // does.
    RecordWriter(const std::string& name, const Value& value) {
        std::size_t size = sizeof(tolm_property) + Padded(name.size()) + Padded(WireSize(value));
        for (const Element& element : value.elements) {
            size += Padded(element.bytes.size()) + Padded(element.text.size());
        }
        m_next = new char[size]();
    }

    // At least a pointer for each element, because Export stores a pointer for a TYPE_BINARY value
    // although its stride is 1. Three TYPE_INT32 elements reserve 24 bytes and use 12.
    static std::size_t WireSize(const Value& value) {
        return value.elements.size() * std::max(Stride(value.ElementType()), sizeof(void*));
    }
    char* Take(std::size_t size) { return std::exchange(m_next, m_next + size); }
    char* Reserve(std::size_t size) { return Take(Padded(size)); }
    // Writes no terminator: the block starts zeroed, and Padded leaves at least two bytes after
    // the data. 5 bytes take (5 + 9) / 8 * 8 = 8, and 7 bytes take 16.
    const char* Copy(const std::string& bytes) {
        return static_cast<const char*>(std::memcpy(Reserve(bytes.size()), bytes.data(), bytes.size()));
    }

private:
    // With room for a wide terminator.
    static std::size_t Padded(std::size_t size) { return (size + 2 + 7) / 8 * 8; }

    char* m_next;
};

template <class T>
void Store(char* place, const T& value) {
    std::memcpy(place, static_cast<const void*>(&value), sizeof value);
}

template <class T>
T Fetch(const char* place) {
    T value{};
    std::memcpy(static_cast<void*>(&value), place, sizeof value);
    return value;
}

// Copies what the element points to, so the result does not depend on the caller's record or on
// later changes to a nested set. Empty only if a nonzero nested handle names no set; a zero handle
// leaves nested empty.
std::optional<Element> ImportElement(RuntimeState& state, std::uint32_t type, const char* wire) {
    Element element;
    QzHandle nested = 0;
    if (type == TYPE_STR) {
        element.bytes = Fetch<const char*>(wire);
    } else if (type == TYPE_WSTR) {
        const WideView text = Fetch<const char16_t*>(wire);
        element.bytes.assign(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(char16_t));
    } else if (type == TYPE_PROPSET) {
        nested = Fetch<QzHandle>(wire);
    } else if (type == TYPE_I18N || type == TYPE_I18NFORMATSTRING) {
        element.bytes.assign(wire, kMessageIdentitySize);
        // Works for both types because a format record begins with the fields of a QzI18NRecord,
        // and its insertions handle follows them.
        element.text = Fetch<QzI18NRecord>(wire).text;
        nested = type == TYPE_I18N ? 0 : Fetch<QzI18NFormatRecord>(wire).insertions;
    } else {
        element.bytes.assign(wire, Stride(type));
    }
    if (nested != 0) {
        const PropertyList* properties = state.FindSet(nested);
        if (properties == nullptr) {
            return std::nullopt;
        }
        element.nested = *properties;
    }
    return element;
}

// Does the work of PsAddProperty, where the name must be absent, and of PsSetProperty, where it
// must be present. The record is imported in full before the set is changed, so a bad record
// leaves the set as it was.
Status Write(std::string_view call, QzHandle set, const tolm_property* property, bool replaces) {
    return Call(call, [&](RuntimeState& state) {
        std::optional<Value> value = state.Import(*property);
        PropertyList* properties = state.FindSet(set);
        if (!value || properties == nullptr) {
            return kBadHandle;
        }
        const Value* present = Find(*properties, property->name);
        if ((present != nullptr) != replaces) {
            return replaces ? kNotFound : kAlreadyExists;
        }
        // Only PsSetProperty can get here with a present value, and an equal one is reported
        // instead of stored.
        if (present != nullptr && SameValue(*present, *value)) {
            return kSameValue;
        }
        Put(*properties, property->name, std::move(*value));
        return kOk;
    });
}

Status AddInsertion(std::string_view call, QzHandle set, std::uint32_t number, const Value& text) {
    return Call(call, [&](RuntimeState& state) {
        PropertyList* properties = state.FindSet(set);
        if (properties == nullptr) {
            return kBadHandle;
        }
        // The name carries the number: 3 is stored as "I3". Unlike Write, this does not look for
        // an earlier property of that name.
        Put(*properties, "I" + std::to_string(number), text);
        return kOk;
    });
}

}  // namespace

QzHandle RuntimeState::NewSet(PropertyList properties) {
    return sets.emplace(NewHandle(), std::move(properties)).first->first;
}

// An unknown handle gives null and is noted as a misuse, except 0, which gives null alone. The
// pointer leads into sets and must not be used after the set is erased.
PropertyList* RuntimeState::FindSet(QzHandle set) {
    const auto entry = sets.find(set);
    if (entry == sets.end() && set != 0) {
        Misuse("a stale property set was used");
    }
    return entry != sets.end() ? &entry->second : nullptr;
}

// The record must be the first thing taken from the block, since PsFreeProperty deletes the block
// through its address. The value may itself lie inside sets while NewSet adds to it, so that
// container has to keep references valid on insertion.
tolm_property* RuntimeState::Export(const std::string& name, const Value& value) {
    RecordWriter writer(name, value);
    auto* record = reinterpret_cast<tolm_property*>(writer.Take(sizeof(tolm_property)));
    // Creates the entry even if no insertion set follows; without it PsFreeProperty would take the
    // record for a stale one.
    std::vector<QzHandle>& insertionSets = records[record];
    const std::uint32_t type = value.ElementType();
    char* const wire = writer.Reserve(RecordWriter::WireSize(value));
    char* place = wire;
    for (const Element& element : value.elements) {
        if (type == TYPE_PROPSET) {
            // This set belongs to the receiver, who must call PsDestroyPropset; freeing the record
            // leaves it alive.
            Store(place, NewSet(element.nested));
        } else if (IsInline(type)) {
            Store(place, writer.Copy(element.bytes));
        } else {
            element.bytes.copy(place, element.bytes.size());
        }
        if (type == TYPE_I18N || type == TYPE_I18NFORMATSTRING) {
            Store(place + offsetof(QzI18NRecord, text), writer.Copy(element.text));
        }
        if (type == TYPE_I18NFORMATSTRING) {
            // The handle also goes into the record's list, through which PsFreeProperty erases the
            // set.
            Store(place + sizeof(QzI18NRecord), insertionSets.emplace_back(NewSet(element.nested)));
        }
        place += Stride(type);
    }
    *record = {writer.Copy(name), value.type, value.flags, static_cast<std::uint32_t>(SizeField(value)),
               IsInline(value.type) ? Fetch<const void*>(wire) : wire};
    return record;
}

std::optional<Value> RuntimeState::Import(const tolm_property& record) {
    Value value{record.type, record.flags};
    const std::size_t stride = Stride(value.ElementType());
    // The array bit counts here. A lone TYPE_STR keeps its pointer in the value field, so the wire
    // is the address of that field; for an array of TYPE_STR, value points to the packed pointers.
    // ImportElement can then read both alike.
    const auto* wire =
        static_cast<const char*>(IsInline(record.type) ? static_cast<const void*>(&record.value) : record.value);
    const std::size_t count = (record.type & kArrayType) != 0 ? record.size : 1;
    // The length of a binary value is known only from size. The element added here already makes
    // up the count of 1, so the loop below does not run.
    if (record.type == TYPE_BINARY) {
        const auto* bytes = static_cast<const char*>(record.value);
        value.elements.push_back({std::string(bytes, bytes + record.size)});
    }
    while (stride != 0 && value.elements.size() < count) {
        std::optional<Element> element =
            ImportElement(*this, value.ElementType(), wire + value.elements.size() * stride);
        if (!element) {
            return std::nullopt;
        }
        value.elements.push_back(std::move(*element));
    }
    // Stride is tested first because SizeField reads front(), and a type with stride 0 has no
    // element. A TYPE_STR of "abc" has to arrive with size 4; with 3 it is refused.
    if (stride == 0 || SizeField(value) != record.size) {
        Misuse(std::string("the record of ") + record.name + " has a wrong type or size");
        return std::nullopt;
    }
    return value;
}

}  // namespace qz::sim

namespace qz {

using namespace sim;

Status PsCreatePropset(QzHandle* set) {
    return Call(__func__, [&](RuntimeState& state) {
        *set = state.NewSet({});
        return kOk;
    });
}

Status PsDestroyPropset(QzHandle set) {
    return Release(__func__, [&](RuntimeState& state) {
        return state.sets.erase(set) != 0 ? kOk : state.Misuse("a stale property set was destroyed");
    });
}

Status PsCopyPropset(QzHandle source, QzHandle* copy) {
    return Call(__func__, [&](RuntimeState& state) {
        const PropertyList* properties = state.FindSet(source);
        if (properties == nullptr) {
            return kBadHandle;
        }
        *copy = state.NewSet(*properties);
        return kOk;
    });
}

Status PsAddProperty(QzHandle set, const tolm_property* property) {
    return Write(__func__, set, property, false);
}

Status PsSetProperty(QzHandle set, const tolm_property* property) {
    return Write(__func__, set, property, true);
}

// Each success gives a new record, which the caller must pass to PsFreeProperty. On failure
// *record is left as it was.
Status PsFindProperty(QzHandle set, const char* name, tolm_property** record) {
    return Call(__func__, [&](RuntimeState& state) {
        const PropertyList* properties = state.FindSet(set);
        const Value* value = properties != nullptr ? Find(*properties, name) : nullptr;
        if (value == nullptr) {
            return properties != nullptr ? kNotFound : kBadHandle;
        }
        *record = state.Export(name, *value);
        return kOk;
    });
}

Status PsFreeProperty(tolm_property* record) {
    return Locked([&](RuntimeState& state) {
        // Looks the entry up and removes it in one step. A pointer without an entry is noted as a
        // misuse and never reaches delete[].
        const auto entry = state.records.extract(record);
        if (!entry) {
            return state.Misuse("a stale property record was released");
        }
        for (const QzHandle insertions : entry.mapped()) {
            state.sets.erase(insertions);
        }
        delete[] reinterpret_cast<char*>(record);
        return kOk;
    });
}

// The iterator is only a position, starting at 0. It does not remember its set, so
// PsFindNextProperty needs the set on each call.
Status PsOpenPropset(QzHandle set, QzHandle* iterator) {
    return Call(__func__, [&](RuntimeState& state) {
        if (state.FindSet(set) == nullptr) {
            return kBadHandle;
        }
        *iterator = state.iterators.emplace(state.NewHandle(), 0).first->first;
        return kOk;
    });
}

Status PsFindNextProperty(QzHandle set, QzHandle iterator, tolm_property** record) {
    return Call(__func__, [&](RuntimeState& state) {
        const PropertyList* properties = state.FindSet(set);
        // contains comes before the use of [], which would create an iterator for an unknown
        // handle. A stale nonzero set adds two misuses, FindSet's and this one.
        if (properties == nullptr || !state.iterators.contains(iterator)) {
            return state.Misuse("a stale iterator was used");
        }
        const std::size_t index = state.iterators[iterator]++;
        if (index >= properties->size()) {
            return kNotFound;
        }
        *record = state.Export((*properties)[index].name, (*properties)[index].value);
        return kOk;
    });
}

Status QzCloseHandle(QzHandle iterator) {
    return Release(__func__, [&](RuntimeState& state) {
        return state.iterators.erase(iterator) != 0 ? kOk : state.Misuse("a stale iterator was closed");
    });
}

Status I18nAddInsertionString(QzHandle set, std::uint32_t number, const char* text) {
    return AddInsertion(__func__, set, number, Value::Narrow(text));
}

Status I18nAddInsertionWideString(QzHandle set, std::uint32_t number, const char16_t* text) {
    return AddInsertion(__func__, set, number, Value::Wide(ToUtf8(text)));
}

}  // namespace qz
