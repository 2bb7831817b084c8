/*
 * Keeps one capacity policy object per volume and serves the requests that read and update it. An
 * update first identifies the volume, then reads the inputs, changes or creates the object, writes
 * its record to the policy file and, for a shared disk group, copies the policy to the other
 * cluster nodes. The order matters: the file is written from the object, and the copied state is
 * stored in a record that must already exist. Lookups go by GUID when updating and by volume name
 * when reading.
 */
#include "policies/capacity/QzPolicyManagerVolumeCapacityPolicy.h"

#include "policies/capacity/CapacityRecord.h"
#include "policies/capacity/CapacityWriters.h"
#include "policies/capacity/ClusterCopy.h"
#include "provider/core/Lookups.h"
#include "provider/core/Methods.h"
#include "provider/core/VolumeKey.h"

namespace qz {
namespace {

using enum Setting;

// Disks is declared as object ids, which is why the lists below name Disks and not DiskNames.
constexpr tolm_property kDeclaredProperties[] = {
    Declare<WideString>("VolumeId"),
    Declare<WideString>("VolumeGuid"),
    Declare<std::uint64_t>("GrowthSize"),
    Declare<std::uint64_t>("AutogrowUpperLimit"),
    Declare<WideString>("RecepientAddress"),
    Declare<WideString>("CapmonRecepientAddress"),
    Declare<WideString>("UserData2"),
    Declare<bool>("IsFirstErrorAlert"),
    Declare<std::int32_t>("AutogrowStatus"),
    Declare<std::uint64_t>("VolumeSize"),
    Declare<bool>("Iswarningnotificationenabled"),
    Declare<bool>("Isgrowththresholdenabled"),
    Declare<bool>("Isgrowthnotificatonenabled"),
    Declare<bool>("Iserrornotificatonenabled"),
    Declare<bool>("Iswarningemailsent"),
    Declare<std::vector<QzObjId>>("Disks"),
    Declare<WideString>("stripe_priority"),
    Declare<WideString>("mirror_priority"),
    Declare<WideString>("want_stripe"),
    Declare<WideString>("want_mirror"),
    Declare<bool>("Disabletrackalignment"),
    Declare<bool>("tpDiskOnly"),
    Declare<std::int32_t>("ClusterState"),
};

// clang-format off
constexpr Setting kOutputs[] = {
    GrowthSize, UpperLimit, GrowthRecipients, MonitoringRecipients, Disks, WarningMail, Growth, GrowthMail, ErrorMail,
    NoTrackAlignment, ThinDisksOnly, ClusterState, StripePriority, MirrorPriority, WantStripe, WantMirror};
// ClusterState is not among these because ReadSettings reads it for both kinds of call.
constexpr Setting kGrowthInputs[] = {
    Growth, GrowthMail, NoTrackAlignment, ThinDisksOnly, UpperLimit, GrowthRecipients, GrowthSize, Disks,
    StripePriority, MirrorPriority, WantStripe, WantMirror};
// An update of an existing object sets one of these two groups and leaves the other.
constexpr Setting kGrowthGroup[] = {
    GrowthSize, UpperLimit, Disks, Growth, GrowthMail, GrowthRecipients, StripePriority, MirrorPriority, WantStripe,
    WantMirror, NoTrackAlignment, ThinDisksOnly, ClusterState};
// ClusterState belongs to both groups, since either kind of call can change it.
constexpr Setting kMonitoringGroup[] = {WarningMail, ErrorMail, MonitoringRecipients, ClusterState};
// clang-format on

// What a call of the update method asks for.
struct Update {
    // The name comes from the request; the GUID comes from the volume if it is present, otherwise
    // from the request.
    PolicyOwner owner;
    CQzObject volume;  // null if no volume that is present has the name
    // Decides which inputs are read, which group of an existing object is written and what is sent
    // to the cluster. Stays false if the input is missing, which makes the call a monitoring call.
    bool isGrowthCall = false;
    CapacitySettings settings;
};

// False only if an input could not be read. An empty GUID still gives true, and ApplyUpdate turns
// it down later.
bool IdentifyVolume(const CQzPropertySet& input, Update& update) {
    try {
        input.GetProp("VolumeId", update.owner.name);
        if (GetVMObjFromVolumeName(update.owner.name, update.volume) == kOk) {
            // The GUID of a volume that is present wins over the one in the request, which is not
            // even read then. If the volume has none, the GUID stays empty.
            update.volume.TryGetProp("VOLUME GUID", update.owner.guid);
        } else if (input.GetProp("VolumeGuid", update.owner.guid).empty()) {
            TraceError("QZOV:VAZURI:Get volume Guid input parameters FAILED.");
        }
        return true;
    } catch (...) {
        TraceError("QZOV::VAZURI::CP: Get volume id input parameters FAILED. %S", update.owner.name);
        return false;
    }
}

void ReadSettings(const CQzPropertySet& input, Update& update) {
    ReadInputs(input, std::array{ErrorMail, WarningMail}, update.settings);
    // Has to be read before the test below, which decides whether the growth inputs are read at
    // all.
    TryNamed("GetIsautogrowcallInput", [&] { input.GetProp("Isautogrowcall", update.isGrowthCall); });
    ReadInputs(input, std::array{MonitoringRecipients, ClusterState}, update.settings);
    if (update.isGrowthCall) {
        ReadInputs(input, kGrowthInputs, update.settings);
    }
}

// A failed copy is told by its alert alone. False if the new cluster state could not be saved.
bool CopyToCluster(const CQzPropertySet& input, const Update& update, const CQzObject& policy) {
    constexpr PolicyKind kKind = PolicyKind::QZ_AUTOGROW_POLICY;
    // A monitoring call carries no growth settings, and a command without them switches growth off.
    const Status status = update.isGrowthCall
                              ? UpdateCapmonPolicOnClusterNodes(kKind, update.volume, input)
                              : UpdateCapmonPolicOnClusterNodes(kKind, update.volume, policy.GetProperties());
    bool saved = true;
    if (QZ_FAILED(status)) {
        TraceWarning("QZOV:VAZURI: Failed to update remote capmon policy settings. result=0x%x", status);
    } else if (update.settings.clusterState == kNotCopied) {
        // The object comes first because UpdClusterStateOnPolicyFile takes the new state from it.
        policy.AddProp("ClusterState", kCopied);
        saved = UpdClusterStateOnPolicyFile(policy);
    }
    RaiseClusterCopyAlert(kKind, update.volume, !QZ_FAILED(status));
    return saved;
}

Status ApplyUpdate(const CQzObject& parent, const CQzPropertySet& input, Update& update) {
    std::optional<CQzObject> policy = FindObjectByKey(kCapacityPolicyType, "VolumeGuid", update.owner.guid);
    std::int32_t previousState = kNotClustered;
    if (policy) {
        // Read before WriteProperties overwrites it below. If the read fails, the policy counts as
        // not clustered before.
        TryNamed("ClusterState", [&] { policy->GetProp("ClusterState", previousState); });
    }
    ReadSettings(input, update);
    // Both this check and the one for the GUID come before the object is touched, so a rejected
    // update leaves the policy as it was.
    if (!CanBeStored(update.owner.guid, update.settings)) {
        return kInvalidArgument;
    }
    if (update.owner.guid.empty()) {
        // An object without a GUID could never be saved, and would hide the real one of its name.
        TraceTolmErrorCode(kNoSuchVolume);
        return kNoSuchVolume;
    }

    Status status = kOk;
    if (policy) {
        TraceInfo("QZOV::VAZURI::CP: User changed the existing attributes of the capacity policy.");
        // Repeated on each update, so that a volume found by its GUID under a new name has that
        // name in its policy too.
        SetPolicyOwner(*policy, update.owner);
        // Settings outside the group were not read from this request and hold defaults; writing
        // them would reset the other half of the policy.
        WriteProperties(*policy, update.isGrowthCall ? SettingList(kGrowthGroup) : kMonitoringGroup, update.settings);
    } else {
        TraceInfo("QZOV::VAZURI::CP: Set Capacity Policy for the new volume.");
        const NewCapacityPolicy added = AddCapacityPolicy(parent, update.owner, update.settings);
        if (added.status == kPolicyNotUpdated) {
            return added.status;  // half-filled: not something to store, or to send to other nodes
        }
        policy = added.policy;
        // May be a failed GUID lookup although the object is complete. The update goes on, and
        // this status is returned at the end.
        status = added.status;
    }

    // Comes before the copy, because CopyToCluster changes the cluster state in the record written
    // here.
    bool saved = WritePolicyToFile(update.owner.guid, *policy);
    if (IsVolumeInSharedDiskGroup(update.volume) &&
        (previousState != kNotClustered || update.settings.clusterState != kNotClustered)) {
        // The copy stands on the left of && so that it is made even if the file could not be
        // saved.
        saved = CopyToCluster(input, update, *policy) && saved;
    }
    // A failed save outweighs `status`; a failed copy does not show here.
    return saved ? status : kUnknownError;
}

// Fills an object that has just been made. The GUID is looked up afresh by name, and a failed
// lookup is returned although the object is then filled with the caller's GUID.
Status CreateNewCapmonObject(const CQzObject& policy, const PolicyOwner& volume, const CapacitySettings& s) {
    PolicyOwner owner{volume.name};
    Status status = kOk;
    TryOrTrace("QZOV:VAZURI: exception occurred on retrieving GetVolumeGUIDFromName()",
               [&] { status = GetVolumeGUIDFromName(owner.name, owner.guid); });
    // The caller's GUID also stands in when the lookup broke off, so that no object is left without one.
    if (QZ_FAILED(status) || owner.guid.empty()) {
        owner.guid = volume.guid;
    }
    TraceError(
        "QZOV::VAZURI::CP Creating Volume Capacity Object [%S, %S %S %I64u %I64u %S %S %S %S %d %d %d %d %d %S %S %d "
        "%d "
        "%d]\n",
        owner.name, owner.guid, u"", s.growthSize, s.upperLimit, s.growthRecipients, s.monitoringRecipients,
        s.stripePriority, s.mirrorPriority, s.warningMail, s.warningMail, s.growth, s.growthMail, s.errorMail,
        s.wantStripe, s.wantMirror, s.noTrackAlignment, s.thinDisksOnly, s.clusterState);
    if (!TryOrTrace("QZOV::VAZURI::CP Exception in adding Volume Capmon properties to capmon object.", [&] {
            policy.SetName(owner.name);
            SetPolicyOwner(policy, owner);
            WriteProperties(policy, kObjectSettings, s);
        })) {
        // Replaces a lookup status, because callers must be able to tell an incomplete object from
        // a complete one.
        status = kPolicyNotUpdated;
    }
    TraceInfo("QZOV::VAZURI::CP Leaving CreateNewCapmonObject");
    return status;
}

}  // namespace

CQzPolicyManagerVolumeCapacityPolicy::CQzPolicyManagerVolumeCapacityPolicy()
    : CQzPolicyManagerVolumeCapacityPolicyProto(kDeclaredProperties) {
    __Initialize(0);
}

Status CQzPolicyManagerVolumeCapacityPolicy::VolumeCapacityPolicyGetCapmonSettings(const CQzControlRequest& request) {
    TraceInfo(
        "QZOV::VAZURI::CP: Called method "
        "CQzPolicyManagerVolumeCapacityPolicy::VolumeCapacityPolicyGetCapmonSettings(*)");
    WideString name;
    if (!request.input.TryGetProp("VolumeId", name)) {
        TraceError("QZOV::VAZURI::CP: Get volume id input parameters FAILED.");
        return kInvalidArgument;
    }
    const TraceScope scope(
        "QZOV::VAZURI::CP: Leaving CQzPolicyManagerVolumeCapacityPolicy::VolumeCapacityPolicyGetCapmonSettings(*)");
    // Searched by name and not by GUID, since the name is the only key this request brings.
    const std::optional<CQzObject> policy = FindObjectByKey(kType, "VolumeId", name);
    const auto copyOut = [&] {
        CapacitySettings settings;
        ForEachSetting(kOutputs, settings, [&](const CapacityField& field, auto& value) {
            // `value` gives the property its type for the read, and the copy goes straight to the
            // output. If a later property throws, those already added stay in the output although
            // the call fails.
            request.output.AddProp(field.property, policy->GetProp(field.property, value));
        });
    };
    // The test of `policy` has to come first, because copyOut dereferences it.
    return policy && TryOrTrace("QZOV::VAZURI::CP: Unable to retrieve capmon object property", copyOut)
               ? kOk
               : kInvalidArgument;
}

Status CQzPolicyManagerVolumeCapacityPolicy::VolumeCapacityPolicyUpdatecapmonsettings(
    const CQzControlRequest& request) {
    TraceInfo(
        "QZOV::VAZURI::CP: Called method "
        "CQzPolicyManagerVolumeCapacityPolicy::VolumeCapacityPolicyUpdatecapmonsettings(*)");
    Update update;
    if (!IdentifyVolume(request.input, update)) {
        return kInvalidArgument;
    }
    // This object is passed as the parent under which a new policy is linked.
    const Status status = ApplyUpdate(*this, request.input, update);
    TraceInfo("QZOV::VAZURI::CP: Leave VolumeCapacityPolicyUpdatecapmonsettings(%d)\n", status);
    return status;
}

// Writes both keys together, since a policy is looked up by either and they must name the same
// volume.
void SetPolicyOwner(const CQzObject& policy, const PolicyOwner& volume) {
    policy.AddProp("VolumeId", volume.name);
    policy.AddProp("VolumeGuid", volume.guid);
}

NewCapacityPolicy AddCapacityPolicy(const CQzObject& parent, const PolicyOwner& volume,
                                    const CapacitySettings& settings, TraceFormat<> notLinked) {
    auto& policy = NewCustomObject<CQzPolicyManagerVolumeCapacityPolicy>();
    PendingCustomObject pending(policy);
    const Status status = CreateNewCapmonObject(policy, volume, settings);
    // Any other status, a failed GUID lookup included, means that all properties were written, so
    // the object is kept.
    if (status != kPolicyNotUpdated) {
        pending.Keep();
    }
    if (!TraceIfFailed(status)) {
        // A failed link is only traced: the object stays and the status returned is that of its
        // creation.
        TryOrTrace(notLinked, [&] { parent.AddChild(policy); });
    }
    return {policy, status};
}

// An object whose property cannot be read gives an empty key instead of an exception, so it does
// not end a search over other objects.
WideString VolumeKeyOf(const CQzObject& object, const char* property) {
    WideString key;
    TryOrTrace("QZOV::VAZURI::CP: Volume_Id property not found.", [&] { object.GetProp(property, key, true); });
    return key;
}

std::optional<CQzObject> FindObjectByKey(const char* type, const char* property, WideView wanted) {
    return FindByVolumeKey(ObjectsOfType(type), wanted,
                           [property](const CQzObject& object) { return VolumeKeyOf(object, property); });
}

// Brings the stored name up to date with the volume that has this GUID now. If no present volume
// has it, the old name is kept, so the policy can still be found by it.
void UpdateDOMCapmonPolicy(const CQzObject& policy, const WideString& guid) {
    TraceInfo("QZOV::VAZURI::CP: Entering UpdateDOMCapmonPolicy [%S]", guid);
    TryOrTrace("QZOV::VAZURI::CP: Exception in  UpdateDOMCapmonPolicy", [&] {
        TraceInfo("QZOV::VAZURI:: Before reset VolumeId: %S", policy.GetOptional<WideString>("VolumeId"));
        if (const std::optional<WideString> name = PresentVolumeName(guid)) {
            policy.AddProp("VolumeId", *name, 1);
            TraceInfo("QZOV::VAZURI:: After reset VolumeId: %S", *name);
        }
    });
    TraceInfo("QZOV::VAZURI::CP: Leaving UpdateDOMCapmonPolicy");
}

}  // namespace qz
