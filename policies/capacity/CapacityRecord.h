// A volume's record in the capacity section of the volume policy file.
#pragma once

#include "platform/Xml.h"
#include "policies/capacity/CapacitySettings.h"

namespace qz {

inline constexpr char16_t kCapacitySection[] = u"CapmonPolicies";

// The children of a new record after its key, in their order.
inline constexpr Setting kRecordSettings[] = {
    Setting::GrowthSize,     Setting::UpperLimit,       Setting::GrowthRecipients, Setting::MonitoringRecipients,
    Setting::DiskNames,      Setting::WarningMail,      Setting::Growth,           Setting::GrowthMail,
    Setting::ErrorMail,      Setting::NoTrackAlignment, Setting::ThinDisksOnly,    Setting::ClusterState,
    Setting::StripePriority, Setting::MirrorPriority,   Setting::WantStripe,       Setting::WantMirror};

// False if a text has a character that the file cannot hold.
bool CanBeStored(WideView guid, const CapacitySettings& settings);

// `clusterState` is traced with the state and its text before that child is written.
using ClusterStateTrace = TraceLine<std::int32_t, WideString>;
void AppendCapacityRecord(const XmlElement& section, WideView guid, const CapacitySettings& settings,
                          const ClusterStateTrace& clusterState);
// Numbers and flags keep their places and the texts move to the end. A missing child is added.
void RewriteCapacityRecord(const XmlElement& record, const CapacitySettings& settings,
                           const ClusterStateTrace& clusterState);

// A child that is missing or unreadable leaves its setting as it is. `clusterState` is traced with
// that child's text if it has one.
void ReadCapacityRecord(const XmlElement& record, SettingList list, CapacitySettings& settings,
                        const TraceLine<WideString>& clusterState);

}  // namespace qz
