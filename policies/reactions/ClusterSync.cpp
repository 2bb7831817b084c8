// Bringing the other cluster nodes up to date: one volume's monitoring, or every policy there is.
//
// Monitoring belongs to the file-system provider, so its cluster state lives on the file-system
// object and in the registry. That of growth lives on the policy object and in the policy file.
#include "policies/cache/QzPolicyManagerSystemPolicies.h"
#include "policies/capacity/CapacityWriters.h"
#include "policies/capacity/ClusterCopy.h"
#include "policies/capacity/QzPolicyManagerVolumeCapacityPolicy.h"
#include "provider/core/Lookups.h"
#include "provider/core/PolicyLock.h"

namespace qz {
namespace {

constexpr PolicyKind kMonitoring = PolicyKind::QZ_CAPMON_POLICY;
constexpr PolicyKind kGrowth = PolicyKind::QZ_AUTOGROW_POLICY;
constexpr char kClusterState[] = "ClusterState";

// One run over all file systems and then all capacity policies. For each volume it reads the
// stored cluster state, copies the policy to the other nodes if it is switched on and
// GetDiskGroupState allows it, and stores the resulting state again. Failures are gathered in the
// two fields instead of ending the run, so an object is made for a single run.
class Synchronization {
public:
    Status Run() {
        // Each pass has its own guard, so an exception in the monitoring pass is noted and the
        // growth pass still runs. Within a pass, an exception that gets this far skips the volumes
        // that remain.
        if (!TryOrTrace("QZOV:VAZURI:UpgradePolicyToCluster: Exception occurred on updating FS capmon object.",
                        [this] { MonitoringPass(); })) {
            m_failed = true;
        }
        if (!TryOrTrace("QZOV:VAZURI:UpgradePolicyToCluster: Exception occurred on updating AutoGrow capmon objects.",
                        [this] { GrowthPass(); })) {
            m_failed = true;
        }
        // A failed copy outranks a failed save: the result of writing the policy file decides the
        // answer only when both passes went well.
        if (m_failed) {
            TraceError("VAZURI: Either Capmon or autogrow failed to sync up on cluster nodes. ");
            return kClusterSyncFailed;
        }
        return AnswerForSave(m_saved);
    }

private:
    void MonitoringPass() {
        TraceDebug("QZOV:VAZURI:CP: Begin updating capmon FS object.");
        std::vector<CQzObject> fileSystems;
        const Status status = CQzDatabase().GetObjects(kNtFileSystemType, fileSystems);
        // Finding no file system at all counts as a failure here, even if the lookup itself
        // succeeded. GrowthPass treats an empty result differently.
        if (TraceIfFailed(status) || fileSystems.empty()) {
            TraceError("VAZURI:DB.GetObjects(FS_NT) failed err=%x.", status);
            m_failed = true;
            return;
        }
        TraceInfo("VAZURI: # of FS objects:%d", Low32(fileSystems.size()));
        for (const CQzObject& fileSystem : fileSystems) {
            SyncMonitoring(fileSystem);
        }
        TraceDebug("QZOV:VAZURI::CP: End of update Capmon FS object.");
    }

    void SyncMonitoring(const CQzObject& fileSystem) {
        std::int32_t state = kUnknownClusterState;
        TryNamed(kClusterState, [&] { fileSystem.GetProp(kClusterState, state); });
        const std::vector<CQzObject> volumes = fileSystem.GetParentObjects(kVolumeType);
        // The switch and the GUID are read from the parent volume, so a file system with no parent
        // volume, or with several, is skipped and its stored state stays as it was.
        if (volumes.size() != 1) {
            TraceWarning("QZOV:VAZURI:volume does not have a single volume parent (%d), continue...",
                         Low32(volumes.size()));
            return;
        }
        const CQzObject& volume = volumes.front();
        const bool enabled = volume.GetOr("CAPACITY ENABLED", false);
        const auto guid = volume.GetOr<WideString>("VOLUME GUID");
        if (guid.empty()) {
            return;
        }
        if (enabled && GetDiskGroupState(volume)) {
            // The empty property set means that no settings are handed over from here; GrowthPass,
            // in contrast, hands over the properties of the policy object.
            state = AfterCopy(kMonitoring, volume, UpdateCapmonPolicOnClusterNodes(kMonitoring, volume, {}), state);
        }
        state = StoreState(fileSystem, state);
        // The registry gets the state that StoreState returned, so it agrees with the file-system
        // object and does not receive kUnknownClusterState. The GUID is put in braces for this
        // call, though the volume's property is used without them.
        SetCapmonClusterStateInRegistry(u"{" + guid + u"}", state);
    }

    // Under the policy lock throughout, the remote calls included: arrivals and removals wait.
    void GrowthPass() {
        TraceDebug("QZOV::VAZURI::CP: Begin of update autogrow object...");
        const CQzAutoLock lock(PolicyLock());
        std::vector<CQzObject> policies;
        const Status status = CQzDatabase().GetObjects(kCapacityPolicyType, policies);
        if (TraceIfFailed(status) || policies.empty()) {
            TraceError("VAZURI:DB.GetObjects(MBRK_QZ_POLICY_MANAGER_VOLUME_CAPACITY_POLICY failed err=%x.", status);
            // Having no policies is no failure, since volumes need not have one; only a failed
            // lookup is. An earlier failure from the monitoring pass is kept.
            m_failed = m_failed || status != kOk;
            return;
        }
        TraceInfo("VAZURI: # of capmon_policy object=%d.", Low32(policies.size()));
        for (const CQzObject& policy : policies) {
            if (const WideString volumeName = VolumeNameOf(policy); !volumeName.empty()) {
                SyncGrowth(policy, volumeName);
            }
        }
        TraceInfo("VAZURI: End of updating AutoGrow object. ");
    }

    // Empty for an object that is no volume's.
    static WideString VolumeNameOf(const CQzObject& policy) {
        WideString name;
        WideString volumeName;
        TryNamed("NAME", [&] { name = policy.GetName(); });
        if (name.empty()) {
            TraceInfo("VAZURI: Warning Unknow %s object...", kCapacityPolicyType);
        } else if (name == u"Noname") {
            // The policy object that belongs to no volume has no state to bring up to date, so it
            // is passed over by its name here, or below by its empty volume ID.
            TraceInfo("VAZURI: This could be a base %s object. Ignor...", kCapacityPolicyType);
        } else {
            TraceDebug("VAZURI:NAME:%S", name);
            TryNamed("VolumeId", [&] { volumeName = GetVolumeId(policy); });
            if (volumeName.empty()) {
                TraceInfo("VAZURI:Find %s base object. ignore...", kCapacityPolicyType);
            }
        }
        return volumeName;
    }

    // Brings one volume's growth policy up to date: read the object, copy if growth is on, store
    // the state, then update the policy file. If the volume cannot be found, the method ends
    // before it changes the object or the file.
    void SyncGrowth(const CQzObject& policy, const WideString& volumeName) {
        TraceDebug("VAZURI:Before Checking VOLUME ID(%S).", volumeName);
        bool enabled = false;
        TryNamed("Isgrowththresholdenabled", [&] { policy.GetProp("Isgrowththresholdenabled", enabled); });
        std::int32_t state = kUnknownClusterState;
        if (!policy.TryGetProp(kClusterState, state)) {
            TraceInfo("VAZURI: Failed to find %s property.", kClusterState);
        }
        std::optional<CQzTempPropertySet> settings;
        // This stays empty if the properties cannot be read. The copy is then replaced by
        // kUnknownException, which AfterCopy handles like any failed copy.
        TryNamed("GetProperties()", [&] { settings = policy.GetProperties(); });
        TraceDebug("VAZURI:Before Checking isGrowthEnabled(%d), ClusterState(%d).", enabled, state);

        CQzObject volume;
        if (const Status status = GetVMObjFromVolumeName(volumeName, volume); status != kOk) {
            TraceError("QZOV:VAZURI:GetVMObjFromVolumeGUID() failed err=%x.", status);
            return;
        }
        if (enabled && GetDiskGroupState(volume)) {
            TraceDebug("QZOV:VAZURI: Befor Calling UpdateCapmonPolicyOnClusterNodes(QZ_AUTOGROW_POLICY)");
            // Without the settings the command would switch growth off on the other nodes.
            const Status status =
                settings ? UpdateCapmonPolicOnClusterNodes(kGrowth, volume, *settings) : kUnknownException;
            state = AfterCopy(kGrowth, volume, status, state);
        }
        // The state must be on the object before the file is updated, because the next call is
        // given nothing but the object.
        StoreState(policy, state);
        // The call stands to the left of && so that it is made for this policy even if an earlier
        // save failed. The other way round, the first failure would stop all later writes.
        m_saved = UpdClusterStateOnPolicyFile(policy) && m_saved;
    }

    // Tells how a copy went, and answers the policy's new state.
    std::int32_t AfterCopy(PolicyKind kind, const CQzObject& volume, Status status, std::int32_t state) {
        const bool copied = !QZ_FAILED(status);
        if (!copied) {
            TraceWarning("QZOV:VAZURI: Failed to update remote %s policy settings. result=0x%x",
                         kind == kMonitoring ? "capmon" : "autogrow", status);
            m_failed = true;
        }
        RaiseClusterCopyAlert(kind, volume, copied);
        if (copied) {
            return kCopied;
        }
        // A failed copy turns an unknown state into kNotCopied and leaves a known one as it was.
        // The alert above is raised for success and failure alike.
        return state == kUnknownClusterState ? kNotCopied : state;
    }

    static std::int32_t StoreState(const CQzObject& object, std::int32_t state) {
        // The state is still unknown here if none was stored and no copy was tried, for instance
        // because the policy is off. It is then recorded as kNotClustered.
        const std::int32_t known = state == kUnknownClusterState ? kNotClustered : state;
        TryNamed(kClusterState, [&] { object.AddProp(kClusterState, known); });
        return known;
    }

    // Set by either pass and not cleared again, so one failure decides the answer while the run
    // goes on.
    bool m_failed = false;
    // Becomes false at the first policy whose state could not be written to the policy file, and
    // stays so.
    bool m_saved = true;
};

Status UpgradePolicyToCluster() {
    const TraceScope scope("QZOV::VAZURI::CP: Exiting CQzPolicyManagerVolumeCapacityPolicy::UpgradePolicyToCluster()");
    return Synchronization().Run();
}

// Finds the volume by the GUID in the input and copies its monitoring settings from that same
// input. The volume is handed back through the parameter because the caller needs it afterwards
// for the file system and the alert.
Status CopyMonitoring(const CQzPropertySet& input, CQzObject& volume) {
    const auto guid = input.GetOr<WideString>("VOLUME GUID");
    if (guid.empty()) {
        TraceError("QZOV:VAZURI:Get volume Guid input parameters FAILED.");
        return kInvalidArgument;
    }
    if (const Status status = GetVMObjFromVolumeGUID(guid, volume); status != kOk) {
        TraceError("QZOV:VAZURI:GetVMObjFromVolumeGUID() failed err=%x.", status);
        return status;
    }
    // This value is what the caller gets if the copy throws, since the assignment inside the guard
    // is then not reached.
    Status status = kUnknownException;
    TryOrTrace("QZOV:VAZURI:CP: Exception occurred on UpdateCapmonPolicyOnClusterNodes()", [&] {
        status = UpdateCapmonPolicOnClusterNodes(kMonitoring, volume, input);
        if (TraceIfFailed(status)) {
            TraceInfo("QZOV::VAZURI::CP: Failed on UpdateCapmonPolicyOnClusterNodes(QZ_CAPMON_POLICY) iRet=0x%x",
                      status);
        }
    });
    return status;
}

}  // namespace

Status CQzPolicyManagerSystemPolicies::SystemPoliciesSyncCapmonPolicies(const CQzControlRequest& /*request*/) {
    TraceInfo("QZOV::VAZURI:: Called SystemPoliciesSyncCapmonPolicies(*)\n");
    const Status status = UpgradePolicyToCluster();
    TraceInfo("QZOV::VAZURI:: Leave SystemPoliciesSyncCapmonPolicies(%d)\n", status);
    return status;
}

// In spite of its name, this writes neither the registry nor a file.
Status CQzPolicyManagerVolumeCapacityPolicy::VolumeCapacityPolicyUpdateCapmonSettingsToReg(
    const CQzControlRequest& request) {
    const TraceScope scope("QZOV::VAZURI::CP: Entering VolumeCapacityPolicyUpdateCapmonSettingsToReg",
                           "QZOV::VAZURI::CP: Exiting VolumeCapacityPolicyUpdateCapmonSettingsToReg");
    CQzObject volume;
    Status status = CopyMonitoring(request.input, volume);
    // Noted before the status is used again for the file-system lookup. If that lookup fails, the
    // caller gets its error, while the alert still tells that the copy went well.
    const bool copied = status == kOk;
    if (CQzObject fileSystem; copied) {
        status = GetFileSystemObjectforVolumeId(volume, fileSystem);
        if (!TraceIfFailed(status)) {
            TryQuietly([&] { fileSystem.AddProp(kClusterState, kCopied); });
        }
    }
    RaiseClusterCopyAlert(kMonitoring, volume, copied);
    return status;
}

}  // namespace qz
