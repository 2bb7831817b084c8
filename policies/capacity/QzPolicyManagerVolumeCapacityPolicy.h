#pragma once

#include "policies/capacity/CapacitySettings.h"
#include "provider/core/PolicyClasses.h"

namespace qz {

// Each volume with a capacity policy has one of these, which holds the settings as its properties.
// The provider has one more that belongs to no volume, for consoles to call. Whichever object a
// method is called on, it works on the volume that its inputs name.
class CQzPolicyManagerVolumeCapacityPolicy final : public CQzPolicyManagerVolumeCapacityPolicyProto {
public:
    CQzPolicyManagerVolumeCapacityPolicy();

    Status VolumeCapacityPolicyGetCapmonSettings(const CQzControlRequest& request) override;
    Status VolumeCapacityPolicyUpdatecapmonsettings(const CQzControlRequest& request) override;
    // In VolumeQueries.cpp.
    Status VolumeCapacityPolicyQueryvolumeautogrow(const CQzControlRequest& request) override;
    // In CapacityWriters.cpp.
    Status VolumeCapacityPolicyUpdateAutoGrowSettingsToXML(const CQzControlRequest& request) override;
    Status VolumeCapacityPolicyDelAutoGrowSettingsInXML(const CQzControlRequest& request) override;
    // In policies/reactions/ClusterSync.cpp.
    Status VolumeCapacityPolicyUpdateCapmonSettingsToReg(const CQzControlRequest& request) override;
};

// Every setting that an object holds, in the order in which a new object is filled.
inline constexpr Setting kObjectSettings[] = {
    Setting::GrowthSize, Setting::UpperLimit,       Setting::GrowthRecipients, Setting::MonitoringRecipients,
    Setting::Disks,      Setting::WarningMail,      Setting::Growth,           Setting::GrowthMail,
    Setting::ErrorMail,  Setting::StripePriority,   Setting::MirrorPriority,   Setting::WantStripe,
    Setting::WantMirror, Setting::NoTrackAlignment, Setting::ThinDisksOnly,    Setting::ClusterState};

struct PolicyOwner {
    WideString name;
    WideString guid;
};

void SetPolicyOwner(const CQzObject& policy, const PolicyOwner& volume);

// Makes and fills a volume's object, and links it to `parent` if that went well. The status is that
// of looking the GUID up by the name (`volume.guid` stands in if that fails), or kPolicyNotUpdated.
// A half-filled object is discarded. A whole one stays also without a parent, since lookups by
// the GUID find it.
struct NewCapacityPolicy {
    CQzObject policy;
    Status status;
};
NewCapacityPolicy AddCapacityPolicy(
    const CQzObject& parent, const PolicyOwner& volume, const CapacitySettings& settings,
    TraceFormat<> notLinked = "QZOV::VAZURI::CP: Exception while adding Volume Capmon TOLM Child.");

// The object of that type whose property matches `wanted` as a volume key.
std::optional<CQzObject> FindObjectByKey(const char* type, const char* property, WideView wanted);
// Empty, after a trace, if it cannot be read.
WideString VolumeKeyOf(const CQzObject& object, const char* property);

// Gives the object of a volume that has arrived the volume's present name.
void UpdateDOMCapmonPolicy(const CQzObject& policy, const WideString& guid);

}  // namespace qz
