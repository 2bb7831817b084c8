#include "policies/capacity/CapacityLoaders.h"

#include <new>

#include "policies/capacity/CapacityRecord.h"
#include "policies/capacity/DiskLists.h"
#include "policies/capacity/QzPolicyManagerVolumeCapacityPolicy.h"
#include "provider/core/Lookups.h"
#include "provider/core/PolicyFile.h"
#include "provider/core/VolumeKey.h"

namespace qz {
namespace {

using enum Setting;
using enum TraceLevel;

// clang-format off
constexpr Setting kStartUpOrder[] = {
    Growth, GrowthMail, ErrorMail, WarningMail, NoTrackAlignment, ThinDisksOnly, GrowthSize, UpperLimit, ClusterState,
    GrowthRecipients, MonitoringRecipients, DiskNames, StripePriority, MirrorPriority, WantMirror, WantStripe};
constexpr Setting kArrivalOrder[] = {
    Growth, WarningMail, GrowthMail, ErrorMail, NoTrackAlignment, ThinDisksOnly, GrowthSize, UpperLimit,
    GrowthRecipients, MonitoringRecipients, StripePriority, MirrorPriority, WantStripe, WantMirror, ClusterState,
    DiskNames};
constexpr Setting kReloadOrder[] = {
    GrowthSize, UpperLimit, GrowthRecipients, MonitoringRecipients, Disks, Growth, GrowthMail, WarningMail, ErrorMail,
    StripePriority, MirrorPriority, WantStripe, WantMirror, NoTrackAlignment, ThinDisksOnly, ClusterState};
// clang-format on

constexpr TraceLine<> kUnknownDisk{Error, "QzOV::Polmon:CP: Failed get DiskIds from DiskNames"};

// The two loaders for an arriving volume find and read its record alike, in their own words.
struct ArrivalTexts {
    TraceLine<WideString> recordKey;
    TraceLine<WideString> match;
    TraceLine<WideString> volumeAbsent;
    TraceLine<> unknownDisk;
    const char* valuesPrefix;
};

constexpr ArrivalTexts kCreateTexts{
    .recordKey = {Debug, "QZOV::VAZURI::CP: XML Guid[%S]"},
    .match = {Info, "QZOV::VAZURI::CP: Match Found for [%S]."},
    .volumeAbsent = kVolumeAbsent,
    .unknownDisk = kUnknownDisk,
    .valuesPrefix = "QZOV::VAZURI::CP",
};

constexpr ArrivalTexts kReloadTexts{
    .recordKey = {Debug, "VAZURI:UpdDOMCapmonObjectsFromXML:XML Guid[%S]"},
    .match = {Debug, "QZOV::VAZURI::CP: Match Found for [%S]."},
    .volumeAbsent = {Info,
                     "VAZURI:UpdDOMCapmonObjectsFromXML: Volume [%S] is either off-lined or deported, so skip it."},
    .unknownDisk = {Error, "VAZURI:UpdDOMCapmonObjectsFromXML: Failed get DiskIds from DiskNames"},
    .valuesPrefix = "VAZURI:UpdDOMCapmonObjectsFromXML:",
};

constexpr PolicyFileTexts kReloadFileTexts{
    {Error, "VAZURI:UpdDOMCapmonObject:-CoInitializeEx() failed.err(0x%x)"},
    {Error, "VAZURI:UpdDOMCapmonObject:-PDoc.createInstance failed.err(0x%x)"},
    {Error, "VAZURI:UpdDOMCapmonObject:pDoc->load(%S) failed.err(0x%x)"},
    {Error, "VAZURI:UpdDOMCapmonObjectsFromXML:Exception in CreateVolumePolicyObjectsFromPolicyFile"},
};

WideString KeyOf(const XmlElement& record) {
    WideString key;
    GetNodeValueStringforVolume(record, kRecordKeyElement, key);
    return key;
}

CapacitySettings ReadAtStartUp(const XmlElement& record, const PolicyOwner& volume) {
    CapacitySettings s{.clusterState = kUnknownClusterState};
    ReadCapacityRecord(record, kStartUpOrder, s, {Debug, "QZOV::VAZURI:: ClusterState isnot null, tempstring(%S)."});
    s.disks = GetDiskIdsFromDiskNames(s.diskNames, kUnknownDisk);
    TraceInfo("QZOV::VAZURI::CP Volume Capacity Object [%S, %S, %I64u %I64u %S %S %d %d %d %d %d %S %S %S %S %S %d %d]",
              volume.name, volume.guid, s.growthSize, s.upperLimit, s.growthRecipients, s.monitoringRecipients,
              s.warningMail, s.growth, s.growthMail, s.errorMail, s.clusterState, s.diskNames, s.stripePriority,
              s.mirrorPriority, s.wantStripe, s.wantMirror, s.noTrackAlignment, s.thinDisksOnly);
    return s;
}

CapacitySettings ReadOnArrival(const XmlElement& record, const PolicyOwner& volume, const ArrivalTexts& texts) {
    CapacitySettings s{.warningMail = true};
    ReadCapacityRecord(record, kArrivalOrder, s, {});
    s.disks = GetDiskIdsFromDiskNames(s.diskNames, texts.unknownDisk);
    TraceInfo("%s XML Volume Capacity Object [%S, %S, %I64u %I64u %S %S %S %S %d %d %d %d %d %S %S %S %d]",
              texts.valuesPrefix, volume.name, volume.guid, s.growthSize, s.upperLimit, s.growthRecipients,
              s.monitoringRecipients, s.stripePriority, s.mirrorPriority, s.warningMail, s.growth, s.growthMail,
              s.errorMail, s.noTrackAlignment, s.wantStripe, s.wantMirror, s.diskNames, s.clusterState);
    return s;
}

std::optional<XmlElement> FindArrivalRecord(const XmlDocument& document, const WideString& guid,
                                            const ArrivalTexts& texts) {
    std::optional<XmlElement> found =
        FindByVolumeKey(SectionRecords(document, kCapacitySection), guid, [&](const XmlElement& record) {
            WideString key = KeyOf(record);
            texts.recordKey(key);
            if (MatchVolumeKey(key, guid) == KeyMatch::None) {
                TraceInfo("QZOV::VAZURI::CP: Match not found, skip to next policy");
            }
            return key;
        });
    if (found) {
        texts.match(guid);
    }
    return found;
}

void LoadAtStartUp(const CQzObject& parent, ChildPolicyFinder& existing, const XmlElement& record,
                   const PolicyOwner& volume) {
    const CapacitySettings settings = ReadAtStartUp(record, volume);
    if (const auto policy = existing.Find(volume.guid, {Debug, "QZOV::VAZURI:: # of capacity objects %d"})) {
        TraceDebug("QZOV::VAZURI::CP: Update existing capmon attributes.");
        SetPolicyOwner(*policy, volume);
        WriteProperties(*policy, kObjectSettings, settings);
        return;
    }
    TraceDebug("QZOV::VAZURI::CP: NEW capmon Policy.");
    try {
        AddCapacityPolicy(parent, volume, settings);
    } catch (const std::bad_alloc&) {
        TraceError("QZOV::VAZURI::CP: Object Creation failed. Possible out of memory.");
    }
}

void CreateOnArrival(const CQzObject& parent, const XmlElement& record) {
    const WideString guid = KeyOf(record);
    const std::optional<WideString> name = PresentVolumeName(guid, kCreateTexts.volumeAbsent);
    if (!name) {
        return;
    }
    const CapacitySettings settings = ReadOnArrival(record, {*name, guid}, kCreateTexts);
    TraceDebug("QZOV::VAZURI::CP: NEW capmon Policy from XML.");
    try {
        AddCapacityPolicy(parent, {*name, guid}, settings,
                          "QZOV::VAZURI::CP: Exception while adding XML Volume Capmon TOLM Child.");
    } catch (const std::bad_alloc&) {
        TraceError("QZOV::VAZURI::CP: XML Object Creation failed. Possible out of memory.");
    }
}

void UpdDOMCapmonObjectsFromXML(const XmlDocument& document, const CQzObject& policy, const WideString& guid) {
    TraceInfo("VAZURI: Entering UpdDOMCapmonObjectsFromXML: Guid: [%S].", guid);
    TryOrTrace("VAZURI:UpdDOMCapmonObjectsFromXML: No Capacity Policy in XML.", [&] {
        const std::optional<XmlElement> record = FindArrivalRecord(document, guid, kReloadTexts);
        if (const auto name = record ? PresentVolumeName(guid, kReloadTexts.volumeAbsent) : std::nullopt) {
            const CapacitySettings settings = ReadOnArrival(*record, {*name, guid}, kReloadTexts);
            TraceDebug("VAZURI:UpdDOMCapmonObjectsFromXML:update capmon Policy from XML.");
            WriteProperties(policy, kReloadOrder, settings);
            policy.AddProp("VolumeGuid", guid);
        }
    });
    TraceInfo("VAZURI:Leaving UpdDOMCapmonObjectsFromXML.");
}

}  // namespace

void CreateTolmCapmonObjects(const CQzObject& parent, const XmlDocument& document) {
    const TraceScope scope("QZOV::VAZURI::CP: Entering CreateTolmCapmonObjects.",
                           "QZOV::VAZURI::CP: Leaving CreateTolmCapmonObjects.");
    ChildPolicyFinder existing(parent, kCapacityPolicyType);
    for (const XmlElement& record : SectionRecords(document, kCapacitySection)) {
        const WideString guid = KeyOf(record);
        if (const std::optional<WideString> name = PresentVolumeName(guid)) {
            LoadAtStartUp(parent, existing, record, {*name, guid});
        }
    }
}

void CreateCapmonObjectsFromXML(const CQzObject& parent, const XmlDocument& document, const WideString& guid) {
    TraceInfo("QZOV::VAZURI::CP: Entering CreateCapmonObjectsFromXML New Guid: [%S].", guid);
    TryOrTrace("QZOV::VAZURI::CP: No Capacity Policy in XML.", [&] {
        if (const std::optional<XmlElement> record = FindArrivalRecord(document, guid, kCreateTexts)) {
            CreateOnArrival(parent, *record);
        }
    });
    TraceInfo("QZOV::VAZURI::CP: Leaving CreateCapmonObjectsFromXML.");
}

void UpdDOMCapmonObjects(const CQzObject& policy, const WideString& guid) {
    const TraceScope scope("QZOV::VAZURI:: Enter UpdDOMCapmonObjects",
                           "VAZURI:UpdDOMCapmonObject:Leave CreateVolumePolicyObjectsFromPolicyFile");
    ReadPolicyFile(kVolumePolicyFile.Path(), kReloadFileTexts, [&](const PolicyDocument& document) {
        if (document.loaded) {
            TryOrTrace("VAZURI:UpdDOMCapmonObject: Exception in CreateTolmCapmonObjects",
                       [&] { UpdDOMCapmonObjectsFromXML(document.xml, policy, guid); });
        }
    });
}

}  // namespace qz
