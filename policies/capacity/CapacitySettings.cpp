/*
 * Moves capacity settings between a CapacitySettings value and a property set, driven by one
 * constant table. ForEachSetting takes a list of settings, finds each row through FieldOf and
 * hands it with the typed member to a lambda, so objects and request inputs share one loop. Object
 * properties are read strictly, while request inputs are read one by one and may fail singly.
 */
#include "policies/capacity/CapacitySettings.h"

#include <algorithm>

#include "policies/capacity/DiskLists.h"
#include "provider/core/Methods.h"

namespace qz {
namespace {

using enum Setting;
using S = CapacitySettings;

// clang-format off
constexpr CapacityField kFields[] = {
    {GrowthSize,           &S::growthSize,           "GrowthSize",                   u"GrowthBy",                   "GetGrowthSizeInput"},
    {UpperLimit,           &S::upperLimit,           "AutogrowUpperLimit",           u"AutogrowUpperLimit",         "GetAutogrowUpperLimitInput"},
    {GrowthRecipients,     &S::growthRecipients,     "RecepientAddress",             u"RecepientAddress",           "GetRecepientAddressInput"},
    {MonitoringRecipients, &S::monitoringRecipients, "CapmonRecepientAddress",       u"CapmonRecepientAddress",     "GetCapmonRecepientAddressInput"},
    {Disks,                &S::disks,                "Disks",                        nullptr,                       "GetDisksInput"},
    {DiskNames,            &S::diskNames,            "Disks",                        u"Disks",                      "GetDisksInput"},
    {WarningMail,          &S::warningMail,          "Iswarningnotificationenabled", u"WarningNotificationEnabled", "GetIswarningnotificationenabledInput"},
    {Growth,               &S::growth,               "Isgrowththresholdenabled",     u"GrowthEnabled",              "GetIsgrowththresholdenabledInput"},
    {GrowthMail,           &S::growthMail,           "Isgrowthnotificatonenabled",   u"GrowthNotificationEnabled",  "GetIsgrowthnotificatonenabledInput"},
    {ErrorMail,            &S::errorMail,            "Iserrornotificatonenabled",    u"ErrorNotificationEnabled",   "GetIserrornotificatonenabledInput"},
    {NoTrackAlignment,     &S::noTrackAlignment,     "Disabletrackalignment",        u"Disabletrackalignment",      "GetIsDisableTrackAlignmentInput"},
    {ThinDisksOnly,        &S::thinDisksOnly,        "tpDiskOnly",                   u"TpDiskOnly",                 "GetIsTpDiskOnlyInput"},
    {ClusterState,         &S::clusterState,         "ClusterState",                 u"ClusterState",               "GetClusterStateInput"},
    {StripePriority,       &S::stripePriority,       "stripe_priority",              u"stripe_priority",            "GetStripPriorityInput"},
    {MirrorPriority,       &S::mirrorPriority,       "mirror_priority",              u"mirror_priority",            "GetMirrorPriorityInput"},
    {WantStripe,           &S::wantStripe,           "want_stripe",                  u"want_stripe",                "GetWantStripeInput"},
    {WantMirror,           &S::wantMirror,           "want_mirror",                  u"want_mirror",                "GetWantMirrorInput"},
};
// clang-format on
static_assert(std::ranges::is_sorted(kFields, {}, &CapacityField::setting) &&
              std::size(kFields) == static_cast<std::size_t>(WantMirror) + 1);

}  // namespace

// The enum value is the row index, with no search and no range check: Growth has the value 7 and
// takes the eighth row. A new setting needs its row at the same place in kFields as in the enum.
const CapacityField& FieldOf(Setting setting) {
    return kFields[static_cast<std::size_t>(setting)];
}

void ReadProperties(const CQzPropertySetBase& source, SettingList list, CapacitySettings& settings) {
    // Disks and DiskNames share the property "Disks", once as object ids and once as text, so a
    // list has to name the one whose type the source holds.
    ForEachSetting(list, settings,
                   [&](const CapacityField& field, auto& value) { source.GetProp(field.property, value); });
}

void WriteProperties(const CQzPropertySetBase& target, SettingList list, const CapacitySettings& settings) {
    ForEachSetting(list, settings,
                   [&](const CapacityField& field, const auto& value) { target.AddProp(field.property, value); });
}

void ReadInputs(const CQzPropertySet& input, SettingList list, CapacitySettings& settings) {
    ForEachSetting(list, settings, [&](const CapacityField& field, auto& value) {
        // Each input has its own TryNamed, so one failed read does not keep the later settings
        // from being read.
        TryNamed(field.getter, [&] {
            if (field.setting == DiskNames) {
                // The input is a vector of narrow names but the setting is one wide text: {"sda",
                // "sdb"} becomes "sda,sdb". The member is assigned after the read and the join, so
                // a throw from either leaves it unchanged.
                settings.diskNames = SetDisksStringFromVector(input.Get<std::vector<std::string>>(field.property));
            } else {
                input.GetProp(field.property, value);
            }
        });
    });
}

}  // namespace qz
