/*
 * Adds, rewrites and deletes the records of capacity policies in the volume policy file. Each
 * operation passes a constant PolicyWriter, which holds the way into the file and the trace texts,
 * to EditPolicyFile together with a callback that changes the document and answers whether to save
 * it. Adding and updating share AddOrUpdateRecord, which asks its caller for the settings only
 * once it knows whether the volume has a record. Records are found by volume GUID, so an operation
 * without one has nothing to work on.
 */
#include "policies/capacity/CapacityWriters.h"

#include "framework/Text.h"
#include "policies/capacity/CapacityRecord.h"
#include "policies/capacity/DiskLists.h"
#include "policies/capacity/QzPolicyManagerVolumeCapacityPolicy.h"
#include "provider/core/Methods.h"
#include "provider/core/PolicyFile.h"

namespace qz {
namespace {

using enum TraceLevel;

// A record is written from an object or from a request's inputs. The two differ only in their traces.
struct RecordWriter {
    // Handed to EditPolicyFile as it is; the members below are used inside the callback.
    PolicyWriter frame;
    // Names the step around the search; `add` or `update` then names the step nested in it.
    const char* addOrUpdate;
    const char* add;
    const char* update;
    // Traced with the GUID before the search. The object writer gives no text for this line or for
    // clusterState.
    TraceLine<WideString> key;
    ClusterStateTrace clusterState;
};

constexpr RecordWriter kObjectWriter{
    .frame = {.file = kVolumePolicyFile,
              .entry = PolicyWriter::Entry::ApartmentThenLock,
              .buildsRoot = true,
              .texts = {{Error, "QZOV::VAZURI:WritePolicyToFile: CoInitializeEx() failed. err(0x%x)"},
                        {Warning, "QZOV::VAZURI:WritePolicyToFile: PDoc.createInstance failed. error=0x%x"},
                        {Error, "QZOV::VAZURI:WritePolicyToFile: PDoc->load(%S) error=0x%x."},
                        {Error, "QZOV::VAZURI::CP: Exception in WritePolicyToFile"}},
              .changeFailed = {Error, "QZOV::VAZURI::CP Exception in UpdateCapmonPolicies"},
              .saveFailed = {Error, "QZOV::VAZURI::CP Exception in UpdateCapmonPolicies"}},
    .addOrUpdate = "AddorUpdateVolumeCapmonPolicies",
    .add = "AddNewVolumeCapmonPolicies",
    .update = "UpdateVolumeCapmonPolicy",
};

// clang-format off
constexpr RecordWriter kInputWriter{
    .frame = {.file = kVolumePolicyFile,
              .entry = PolicyWriter::Entry::ApartmentThenLock,
              .buildsRoot = true,
              .texts = {{Error, "QZOV::VAZURI:VolumeCapacityPolicyUpdateAutoGrowSettingsToXML: CoInitializeEx() failed. err(0x%x)"},
                        {Warning, "QZOV::VAZURI:UpdateCapmonPolicyToXMLFile: PDoc.createInstance failed. error=0x%x"},
                        {Error, "QZOV::VAZURI:VolumeCapacityPolicyUpdateAutoGrowSettingsToXML: PDoc->load(%S) error=0x%x."},
                        {Error, "QZOV::VAZURI::CP: Exception in VolumeCapacityPolicyUpdateAutoGrowSettingsToXML"}},
              .changeFailed = {Error, "QZOV::VAZURI::CP Exception in VolumeCapacityPolicyUpdateAutoGrowSettingsToXML"},
              .saveFailed = {Error, "QZOV::VAZURI::CP Exception in VolumeCapacityPolicyUpdateAutoGrowSettingsToXML"}},
    .addOrUpdate = "AddorUpdateVolumeAutoGrowSettingsToXML",
    .add = "AddNewVolumeAutoGrowSettingsToXML",
    .update = "UpdateVolumeAutoGrowSettingsToXML",
    .key = {Info, "QZOV::VAZURI::Volume GUID=(%S)."},
    .clusterState = {Info, "QZOV::VAZURI::CP ClusterState=%d ClusterStateStr=%S"},
};

// DiskNames stands here instead of Disks because a request brings names and the file keeps names,
// so no disk object has to be looked up.
constexpr Setting kInputs[] = {
    Setting::GrowthSize, Setting::UpperLimit, Setting::GrowthRecipients, Setting::MonitoringRecipients,
    Setting::DiskNames, Setting::WarningMail, Setting::Growth, Setting::GrowthMail, Setting::ErrorMail,
    Setting::StripePriority, Setting::MirrorPriority, Setting::WantStripe, Setting::WantMirror,
    Setting::NoTrackAlignment, Setting::ThinDisksOnly, Setting::ClusterState};
// clang-format on

constexpr PolicyWriter kDeleter{
    .file = kVolumePolicyFile,
    .entry = PolicyWriter::Entry::LockOnly,
    .buildsRoot = false,
};

// Only changes a record that is already there, so it does not ask for a root to be built; the
// callback handles a document without one.
constexpr PolicyWriter kClusterStateWriter{
    .file = kVolumePolicyFile,
    .entry = PolicyWriter::Entry::ApartmentThenLock,
    .buildsRoot = false,
    .texts = {{Error, "QZOV:VAZURI:UpdClusterStateOnPolicyFile: CoInitializeEx() failed. err(0x%x)"},
              {Warning, "QZOV:VAZURI:PDoc.createInstance failed. error=0x%x"},
              {Error, "QZOV:VAZURI:PDoc->load(%S) error=0x%x."},
              {Error, "QZOV::VAZURI::CP: Exception in UpdClusterStateOnPolicyFile"}},
    .changeFailed = {Error, "QZOV::VAZURI:Exception in UpdClusterStateOnPolicyFile"},
};

// The second line is not reached if `body` throws, so a step that broke off shows in the trace as
// entered but not left.
template <class Body>
void TracedStep(const char* name, Body body) {
    TraceInfo("QZOV::VAZURI::CP: Entering %s", name);
    body();
    TraceInfo("QZOV::VAZURI::CP: Leaving %s", name);
}

// `settingsFor` is told whether the record is a new one.
Status AddOrUpdateRecord(const RecordWriter& writer, const WideString& guid,
                         const std::function<CapacitySettings(bool isNew)>& settingsFor) {
    return EditPolicyFile(writer.frame, [&](const PolicyDocument& document) {
        // Comes before the search so that a new record has a parent to be appended to, even in a
        // file that had no capacity section.
        const XmlElement section = document.FindOrCreateSection(kCapacitySection);
        TracedStep(writer.addOrUpdate, [&] {
            writer.key(guid);
            // Limited to the capacity section: a record with the same GUID in another section must
            // neither count as a hit nor be rewritten.
            const std::vector<XmlElement> hits = FindRecords(document.xml, kCapacitySection, guid);
            TraceInfo("QZOV::VAZURI::CP: Number of nodes found = %d volumename in xml file = %S", Low32(hits.size()),
                      guid);
            if (hits.empty()) {
                // settingsFor runs as an argument, before AppendCapacityRecord starts. If it
                // throws, no part of a new record has been appended.
                TracedStep(writer.add,
                           [&] { AppendCapacityRecord(section, guid, settingsFor(true), writer.clusterState); });
            } else {
                TraceError("QZOV::VAZURI::CP: Node found so we will call update");
                // If several records carry the GUID, the first one is rewritten and the others
                // stay as they are.
                TracedStep(writer.update,
                           [&] { RewriteCapacityRecord(hits.front(), settingsFor(false), writer.clusterState); });
            }
        });
        // Reached only when the record is complete; an exception from settingsFor leaves the
        // callback before this answer is given.
        return Edit::Save;
    });
}

// Takes the records of each GUID out of the document in memory; the file changes with the one save
// at the end, not once per volume.
Edit DeleteRecords(const PolicyDocument& document, const std::vector<WideString>& guids) {
    for (const WideString& guid : guids) {
        TraceInfo("QZOV::VAZURI: Node Query : %S", RecordQuery(kEverySection, guid));
        // In every section: a volume that is given up loses its cache record too.
        const std::vector<XmlElement> hits = FindRecords(document.xml, kEverySection, guid);
        TraceInfo("QZOV::VAZURI: Nodes found : %d", Low32(hits.size()));
        // One record that will not go keeps neither the others nor the other volumes' from going.
        for (const XmlElement& record : hits) {
            TryQuietly([&] { record.RemoveFromParent(); });
        }
    }
    // Also the answer when no record was found or a removal failed, so deleting a volume that has
    // no record is not an error here.
    return Edit::Save;
}

}  // namespace

// An existing record is rewritten from `policy` itself. For a new one the object is looked up
// again by GUID, so the object must already be in the database with its VolumeGuid set when this
// is called.
bool WritePolicyToFile(const WideString& guid, const CQzObject& policy) {
    TraceError("QZOV::VAZURI::CP: Entering WritePolicyToFile");
    const TraceScope scope("QZOV::VAZURI::CP: Leaving WritePolicyToFile");
    return kOk == AddOrUpdateRecord(kObjectWriter, guid, [&](bool isNew) {
               // A new record is made from the object that later lookups will find for the GUID.
               const std::optional<CQzObject> source =
                   isNew ? FindObjectByKey(kCapacityPolicyType, "VolumeGuid", guid) : policy;
               if (!source) {
                   TraceError("QZOV::VAZURI::CP: Object not found with the same volume Id: %S", guid);
                   // The callback can only return settings, so a missing object has to be told by
                   // an exception, which also keeps an empty record from being appended.
                   throw QzError(kNoCapacityPolicy);
               }
               CapacitySettings settings;
               // Throws at the first property that is absent or of another type, so a record is
               // not written from a half-read object.
               ReadProperties(*source, kObjectSettings, settings);
               // The object holds disk ids and the file holds names, so the text is derived here,
               // after the ids have been read.
               settings.diskNames = SetDisksStringFromVector(settings.disks);
               return settings;
           });
}

// Works from the request alone and does not consult the policy object. The GUID is the one input
// that must be there, since the record is found by it.
Status CQzPolicyManagerVolumeCapacityPolicy::VolumeCapacityPolicyUpdateAutoGrowSettingsToXML(
    const CQzControlRequest& request) {
    const TraceScope scope("QZOV::VAZURI::CP: Entering VolumeCapacityPolicyUpdateAutoGrowSettingsToXML",
                           "QZOV::VAZURI::CP: Leaving VolumeCapacityPolicyUpdateAutoGrowSettingsToXML");
    WideString guid;
    TryNamed("GetVolumeGuidInput", [&] { request.input.GetProp("VolumeGuid", guid); });
    if (guid.empty()) {
        TraceError("QZOV:VAZURI:Get volume Guid input parameters FAILED.");
        return kInvalidArgument;
    }
    // Starts from defaults, not from the stored record: an input left out is handed on as 0, false
    // or empty text, so a caller has to send every setting it wants kept.
    CapacitySettings settings;
    ReadInputs(request.input, kInputs, settings);
    // Checked before the file is opened, so values that cannot be stored leave it untouched.
    if (!CanBeStored(guid, settings)) {
        return kInvalidArgument;
    }
    // The same settings serve a new and an existing record, as there is no object to choose
    // between.
    return AddOrUpdateRecord(kInputWriter, guid, [&](bool /*isNew*/) { return settings; });
}

Status CQzPolicyManagerVolumeCapacityPolicy::VolumeCapacityPolicyDelAutoGrowSettingsInXML(
    const CQzControlRequest& request) {
    TraceInfo(
        "QZOV::VAZURI::CP: Called method "
        "CQzPolicyManagerVolumeCapacityPolicy::VolumeCapacityPolicyDelAutoGrowSettingsInXML(*)");
    std::vector<WideString> guids;
    // This status stands only if no GUID was read: kInvalidArgument after a failed read, kOk for a
    // list that is present but empty. Otherwise the result of the edit replaces it.
    Status status = TryQuietly([&] { request.input.GetProp("VolumeGuid", guids, true); }) ? kOk : kInvalidArgument;
    if (!guids.empty()) {
        status =
            EditPolicyFile(kDeleter, [&](const PolicyDocument& document) { return DeleteRecords(document, guids); });
        if (status != kOk) {
            TraceError("QZOV::VAZURI: Exception VolumeCapacityPolicyDelAutoGrowSettingsInXML");
        }
    }
    TraceInfo("QZOV::VAZURI::CP: Leave VolumeCapacityPolicyDelAutoGrowSettingsInXML(%d)\n", status);
    return status;
}

bool UpdClusterStateOnPolicyFile(const CQzObject& policy) {
    const TraceScope scope("QZOV:VAZURI: Entering UpdClusterStateOnPolicyFile",
                           "QZOV::VAZURI::CP: Leaving UpdClusterStateOnPolicyFile");
    // Changes one element of the record and leaves the rest, unlike WritePolicyToFile, which goes
    // through all the settings of the object.
    return kOk == EditPolicyFile(kClusterStateWriter, [&](const PolicyDocument& document) {
               const std::optional<XmlElement> root = document.xml.FindElement(kVolumePolicyFile.root);
               if (!root) {
                   TraceInfo("QZOV:VAZURI: XML(%S) file does not exist or empty.", document.path);
                   return Edit::Leave;
               }
               if (!root->FindElement(kCapacitySection)) {
                   TraceInfo("QZOV:VAZURI: XML(%S) node list is empty.", document.path);
                   return Edit::Leave;
               }
               // Read only once there is a section to search. Get throws if the property is
               // absent, which ends the edit before it can answer Save.
               const auto guid = policy.Get<WideString>("VolumeGuid");
               const std::vector<XmlElement> hits = FindRecords(document.xml, kCapacitySection, guid);
               TraceDebug("QZOV::VAZURI:# of nodes found = %d volumename in xml file = %S", Low32(hits.size()), guid);
               // A volume without a record is passed over; none is added, because the object's
               // other settings are not read here.
               if (!hits.empty()) {
                   TraceInfo("QZOV::VAZURI:Node found so we will call update");
                   // Stored as decimal text, so kCopied is written as "2".
                   UpdateNodeValueString(hits.front(), u"ClusterState",
                                         ToDecimal(policy.Get<std::int32_t>("ClusterState")));
               }
               return Edit::Save;
           });
}

}  // namespace qz
