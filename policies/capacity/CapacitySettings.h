// A volume's capacity policy as a value, and the one table that ties each of its settings to a
// method input, an object property and an element of the file's record.
#pragma once

#include <variant>

#include "framework/QzPropertySet.h"

namespace qz {

// How far a policy has come on its way to the other cluster nodes.
constexpr std::int32_t kNotClustered = 0;
constexpr std::int32_t kNotCopied = 1;
constexpr std::int32_t kCopied = 2;
constexpr std::int32_t kUnknownClusterState = 9999;

struct CapacitySettings {
    std::uint64_t growthSize = 0;  // in 512-byte sectors
    std::uint64_t upperLimit = 0;  // likewise; 0 for none
    WideString growthRecipients;
    WideString monitoringRecipients;
    std::vector<QzObjId> disks;  // as an object holds them
    WideString diskNames;        // as the file holds them; see DiskLists.h
    bool warningMail = false;
    bool growth = false;
    bool growthMail = false;
    bool errorMail = false;
    bool noTrackAlignment = false;
    bool thinDisksOnly = false;
    std::int32_t clusterState = kNotClustered;
    WideString stripePriority;
    WideString mirrorPriority;
    WideString wantStripe;
    WideString wantMirror;
};

enum class Setting {
    GrowthSize,
    UpperLimit,
    GrowthRecipients,
    MonitoringRecipients,
    Disks,
    DiskNames,
    WarningMail,
    Growth,
    GrowthMail,
    ErrorMail,
    NoTrackAlignment,
    ThinDisksOnly,
    ClusterState,
    StripePriority,
    MirrorPriority,
    WantStripe,
    WantMirror,
};

// Some settings, in the order in which an operation goes through them.
using SettingList = std::span<const Setting>;

struct CapacityField {
    template <class... Types>
    using MemberOf = std::variant<Types CapacitySettings::*...>;

    Setting setting;
    MemberOf<bool, std::int32_t, std::uint64_t, WideString, std::vector<QzObjId>> member;
    const char* property;     // also the name of the input
    const char16_t* element;  // in the record
    const char* getter;       // what a failed read of the input is traced as
};

const CapacityField& FieldOf(Setting setting);

// Calls visit(field, value) for each setting, with the value in its own type.
template <class Settings, class Visit>
void ForEachSetting(SettingList list, Settings& settings, Visit visit) {
    for (const Setting setting : list) {
        const CapacityField& field = FieldOf(setting);
        std::visit([&](auto member) { visit(field, settings.*member); }, field.member);
    }
}

// A property that is absent or of another type throws; those before it have been done.
void ReadProperties(const CQzPropertySetBase& source, SettingList list, CapacitySettings& settings);
void WriteProperties(const CQzPropertySetBase& target, SettingList list, const CapacitySettings& settings);
// An input that is absent or of another type is traced, and its setting stays as it is.
void ReadInputs(const CQzPropertySet& input, SettingList list, CapacitySettings& settings);

}  // namespace qz
