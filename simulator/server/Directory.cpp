/*
 * Maps names to object ids and back, and prints values with those names in place of ids. Create
 * records a name in m_ids; Find looks there first and otherwise searches the runtime through
 * kKinds, and NameOf works backwards in the same order. FindByText compares printed values, so it
 * can reach NameOf through Describe. Since m_mutex is not recursive, it must be free whenever
 * Find, NameOf or Describe is called.
 */
#include "simulator/server/Directory.h"

#include <stdexcept>

namespace qz::sim {
namespace {

// Objects that are found by what they hold: "KIND:NAME" by the property, "KIND" by its being empty.
struct Kind {
    // The part of a target before its first colon.
    const char* name;
    const char* type;
    // Its printed value is compared with the rest of the target.
    const char* property;
};

constexpr Kind kKinds[] = {
    {"system", "mbrk_qz_policy_manager_system_policies", "VolumeId"},
    {"smtp", "mbrk_qz_policy_manager_smtp_user", "VolumeId"},
    {"capacity", "mbrk_qz_policy_manager_volume_capacity_policy", "VolumeId"},
    {"cache", "mbrk_qz_policy_manager_volume_cache_policy", "VolumeId"},
    {"volume", "mbrk_qzvm_volume", "volumename"},
};

}  // namespace

QzObjId Directory::Create(const std::string& target, const std::string& type, const PropertyList& properties) {
    const std::scoped_lock lock(m_mutex);
    // Checked before the runtime is asked, so a taken name leaves no stray object behind.
    if (m_ids.contains(target)) {
        throw std::invalid_argument(target + " exists already");
    }
    // The right side is evaluated first, so no name is recorded if CreateObject throws.
    return m_ids[target] = m_runtime.CreateObject(type, properties);
}

void Directory::Delete(const std::string& target) {
    // Find locks m_mutex itself and so has to finish before the lock below. An unknown target is
    // ignored.
    if (const std::optional<QzObjId> id = Find(target)) {
        const std::scoped_lock lock(m_mutex);
        // Erased by id, because Find may have reached the object by its property while m_ids holds
        // it under another name.
        std::erase_if(m_ids, [&](const auto& entry) { return entry.second == *id; });
        m_runtime.DeleteObject(*id);
    }
}

std::optional<QzObjId> Directory::Find(const std::string& target) const {
    // The lock ends with this if statement, before FindByText can lead back to NameOf.
    if (const std::scoped_lock lock(m_mutex); m_ids.contains(target)) {
        return m_ids.at(target);
    }
    // Only the first colon separates: "volume:C:" looks for the text "C:".
    const std::size_t colon = target.find(':');
    for (const Kind& kind : kKinds) {
        if (target.substr(0, colon) == kind.name) {
            return FindByText(kind.type, kind.property, colon == std::string::npos ? "" : target.substr(colon + 1));
        }
    }
    return std::nullopt;
}

QzObjId Directory::Require(const std::string& target) const {
    const std::optional<QzObjId> id = Find(target);
    if (!id) {
        throw std::invalid_argument("there is no " + target);
    }
    return *id;
}

std::optional<QzObjId> Directory::FindByText(const char* type, const char* property, const std::string& text) const {
    for (const QzObjId& id : m_runtime.Objects(type)) {
        const std::optional<Value> value = m_runtime.Get(id, property);
        // A missing property counts as empty, so plain "system" finds the first such object whose
        // VolumeId is absent or empty.
        if ((value ? Describe(*value) : "") == text) {
            return id;
        }
    }
    return std::nullopt;
}

std::string Directory::NameOf(const QzObjId& id) const {
    {
        const std::scoped_lock lock(m_mutex);
        for (const auto& [target, known] : m_ids) {
            if (known == id) {
                return target;
            }
        }
    }
    for (const Kind& kind : kKinds) {
        for (const QzObjId& known : m_runtime.Objects(kind.type)) {
            if (known == id) {
                const std::optional<Value> key = m_runtime.Get(id, kind.property);
                // Only a non-empty wide text is appended; with any other key the bare kind is the
                // name.
                return kind.name + (key && key->type == TYPE_WSTR && !key->Text().empty() ? ":" + key->Text() : "");
            }
        }
    }
    return "?";
}

std::string Directory::Describe(const Property& property) const {
    return property.name + "=" + Describe(property.value);
}

std::string Directory::Describe(const Value& value) const {
    std::string text;
    for (std::size_t index = 0; index < value.elements.size(); ++index) {
        // Three elements print as "1,2,3", and an array without any as an empty text.
        text += (index == 0 ? "" : ",") + DescribeElement(value, index);
    }
    return text;
}

std::string Directory::DescribeElement(const Value& value, std::size_t index) const {
    switch (value.ElementType()) {
        case TYPE_BOOLEAN:
            return value.As<std::uint8_t>(index) != 0 ? "true" : "false";
        case TYPE_INT32:
            // Signed numbers are read at their own width. As fills missing bytes with zeros, so -1
            // in four bytes would read as 4294967295 in a 64-bit type.
            return std::to_string(value.As<std::int32_t>(index));
        case TYPE_INT64:
            return std::to_string(value.As<std::int64_t>(index));
        case TYPE_UINT32:
        case TYPE_UINT64:
        case TYPE_TIME:
            // Here the zero filling is wanted: on a little-endian host a four-byte number widens
            // to 64 bits unchanged.
            return std::to_string(value.As<std::uint64_t>(index));
        case TYPE_GUID:
        case TYPE_QZOBJID:
            return NameOf(value.As<QzObjId>(index));
        case TYPE_I18N:
        case TYPE_I18NFORMATSTRING:
            return value.elements[index].text;
        case TYPE_PROPSET: {
            std::string text;
            // Nested sets recurse through Describe, giving for instance "{a=1 b={c=2}}".
            for (const Property& property : value.elements[index].nested) {
                text += (text.empty() ? "" : " ") + Describe(property);
            }
            return "{" + text + "}";
        }
        default:
            return value.Text(index);
    }
}

}  // namespace qz::sim
