#include "policies/cache/QzPolicyManagerVolumeCachePolicy.h"

#include "policies/cache/CacheRecord.h"
#include "policies/cache/VolumeCacheControl.h"
#include "provider/core/Lookups.h"
#include "provider/core/PolicyLock.h"

namespace qz {
namespace {

constexpr tolm_property kDeclaredProperties[] = {
    Declare<WideString>("VolumeId"),
    Declare<WideString>("VolumeGuid"),
    Declare<bool>("IsEnabled"),
    Declare<bool>("IsKrpEnabled"),
    Declare<std::int32_t>("IoPatternInput"),
    Declare<std::uint32_t>("CacheHitsData"),
    Declare<std::uint32_t>("CacheMissData"),
    Declare<std::uint32_t>("CacheWritesData"),
    Declare<std::uint32_t>("CacheReadsData"),
    Declare<std::uint64_t>("MemoryUsageData"),
};

bool IsUnderReplicationControl(const WideString& name) {
    CQzObject volume;
    if (TraceIfFailed(GetVMObjFromVolumeName(name, volume))) {
        return false;
    }
    TraceInfo("QZOV::VAZURI: Volume: %S. \n", name);
    const std::vector<CQzObject> replicas = volume.GetChildObjects(kReplicatedVolumeType);
    if (replicas.empty()) {
        return false;
    }
    TraceInfo("QZOV::VAZURI: RepVolumes: %d. \n", Low32(replicas.size()));
    // A group without flags, or none at all, is one that controls its volumes; not worth a trace.
    std::uint32_t flags = 0;
    TryQuietly(
        [&] { replicas.front().GetParentObjects(kReplicatedVolumeGroupType).at(0).GetProp("RVG_FLAGS", flags, true); });
    const bool controlled = (flags & 1) == 0;
    TraceInfo("QZOV::VAZURI: KRPControl is : %d. \n", controlled);
    return controlled;
}

bool IsKRPEnabled(const WideString& name) {
    TraceInfo("QZOV::VAZURI: Entering IsKRPEnabled. \n");
    const bool controlled = IsUnderReplicationControl(name);
    TraceInfo("QZOV::VAZURI: Leaving IsKRPEnablea: %d.\n", controlled);
    return controlled;
}

bool IsEnabled(const CQzObject& policy) {
    bool enabled = false;
    TryOrTrace("QZOV::VAZURI:: Exception in GetIsEnabled()\n", [&] { policy.GetProp("IsEnabled", enabled); });
    return enabled;
}

void SetIsEnabled(const CQzObject& policy, bool enabled) {
    TryOrTrace("QZOV::VAZURI:: Exception in SetIsEnabled()\n", [&] { policy.AddProp("IsEnabled", enabled); });
}

void SetIsKrpEnabled(const CQzObject& policy, bool controlled) {
    TryOrTrace("QZOV::VAZURI:: Exception in SetIsKrpEnabled()\n", [&] { policy.AddProp("IsKrpEnabled", controlled); });
}

void SetIoPatternInput(const CQzObject& policy, std::int32_t pattern) {
    TryOrTrace("QZOV::VAZURI:: Exception in SetIoPatternInput()\n", [&] { policy.AddProp("IoPatternInput", pattern); });
}

Status SwitchCaching(const WideString& name, Caching caching, Alert alert) {
    const Status status = VolumeControl(name, caching, alert);
    if (caching == Caching::On) {
        TraceInfo("QZOV::VAZURI: cache enabled\n");
    } else {
        TraceInfo("QZOV::VAZURI: cache disabled\n");
    }
    return status;
}

// What the driver was asked on behalf of one policy.
struct Applied {
    Status status = kOk;
    bool switchedOn = false;  // the driver switched the volume's cache on, whatever followed
    bool patternSet = false;  // and took the policy's pattern
};

// A pattern that the driver refuses leaves the cache on: whether to switch it off again is the caller's.
Status StartWithPattern(const VolumeCacheSettings& settings, Applied& applied) {
    if (const Status status = VolumeControl(settings.name, Caching::On, Alert::Raise); status != kOk) {
        return status;
    }
    applied.switchedOn = true;
    TraceInfo("QZOV::VAZURI: cache enabled\n");
    if (const Status status = VolumeIoPattern(settings.name, settings.ioPattern); status != kOk) {
        return status;
    }
    applied.patternSet = true;
    TraceInfo("QZOV::VAZURI: cache pattern set\n");
    return kOk;
}

// A policy without its volume's GUID has no record that a removal or a write could find.
Status StoreVolumeGuid(const CQzObject& policy, const WideString& name) {
    constexpr TraceFormat<> kFailed = "QZOV::VAZURI:: Exception in SetVolumeGuid()\n";
    try {
        WideString guid;
        if (const Status status = GetVolumeGUIDFromName(name, guid); status != kOk) {
            throw QzError(status);
        }
        policy.AddProp("VolumeGuid", guid);
        return kOk;
    } catch (const QzError& error) {
        TraceError(kFailed);
        return error.Code();
    } catch (...) {
        TraceError(kFailed);
        return kUnexpected;
    }
}

// Whether a policy is new, and so must have its GUID; an existing one keeps what it has.
enum class Guid { Required, Optional };

// First the driver, and only if it agrees the object.
Applied ApplySettings(const CQzObject& policy, const VolumeCacheSettings& settings, TraceFormat<> driverException,
                      TraceFormat<WideString> applying, Guid guid) {
    Applied applied;
    const bool controlled = IsKRPEnabled(settings.name);
    if (settings.enabled && !controlled) {
        applied.status =
            StatusOf(driverException, kInvalidArgument, [&] { return StartWithPattern(settings, applied); });
        if (applied.status != kOk) {
            return applied;
        }
    }
    TraceInfo(applying, settings.name);
    TryOrTrace("QZOV::VAZURI:: Exception in SetName()\n", [&] { policy.SetName(settings.name); });
    TryOrTrace("QZOV::VAZURI:: Exception in SetVolumeID()\n", [&] { policy.AddProp("VolumeId", settings.name); });
    if (const Status status = StoreVolumeGuid(policy, settings.name); status != kOk && guid == Guid::Required) {
        applied.status = status;
        return applied;
    }
    SetIsEnabled(policy, settings.enabled);
    SetIsKrpEnabled(policy, controlled);
    SetIoPatternInput(policy, settings.ioPattern);
    return applied;
}

// Another policy of `parent` that has the volume's cache on. Then the cache is that policy's, and
// stays on when a new one for the same volume fails. If that cannot be told, it is nobody's.
std::optional<CQzObject> OwnerOfTheCache(const CQzObject& parent, const CQzObject& policy, const WideString& name) {
    std::optional<CQzObject> owner;
    TryOrTrace("QZOV::VAZURI:: Exception in finding the owner of the volume's cache.", [&] {
        for (const CQzObject& other : parent.GetChildObjects(kCachePolicyType)) {
            if (!owner && other.Id() != policy.Id() && other.GetOr<WideString>("VolumeId") == name &&
                other.GetOr("IsEnabled", false) && !other.GetOr("IsKrpEnabled", true)) {
                owner = other;
            }
        }
    });
    return owner;
}

// A new policy that is discarded leaves the driver as it found it: a cache that it switched on
// would be out of reach of every later switch-off, and one that was on before is another policy's,
// which gets back its own pattern if the failed one replaced it.
void UndoSwitchOn(const CQzObject& parent, const CQzObject& policy, const VolumeCacheSettings& settings,
                  const Applied& applied) {
    if (!applied.switchedOn) {
        return;
    }
    const std::optional<CQzObject> owner = OwnerOfTheCache(parent, policy, settings.name);
    if (!owner) {
        TraceIfFailed(VolumeControl(settings.name, Caching::Off, Alert::Raise));
        return;
    }
    if (std::int32_t pattern = 0;
        applied.patternSet && owner->TryGetProp("IoPatternInput", pattern) && pattern != settings.ioPattern) {
        TraceIfFailed(VolumeIoPattern(settings.name, pattern));
    }
}

Status SwitchOffForDrop(const CQzObject& policy, Alert alert) {
    try {
        return VolumeControl(GetVolumeId(policy), Caching::Off, alert);
    } catch (const QzError& error) {
        TraceError("QZOV::VAZURI:: Exception in VolumeCachePolicyDropCachingOnVolume Error: %d\n", error.Code());
        return error.Code();
    } catch (...) {
        TraceError("QZOV::VAZURI:: Exception in VolumeCachePolicyDropCachingOnVolume\n");
        return kInvalidArgument;
    }
}

}  // namespace

CachePolicy::CQzPolicyManagerVolumeCachePolicy() : CQzPolicyManagerVolumeCachePolicyProto(kDeclaredProperties) {
    __Initialize(0);
}

Outcome CachePolicy::InitAsChildOf(const CQzObject& parent, const VolumeCacheSettings& settings, Record record,
                                   TraceFormat<> notLinked) {
    // An arrival of the volume, which holds this lock, finds the policy either not yet begun or
    // linked or discarded, never half made: it would reset the policy from an old record, or make
    // one of its own beside it and switch the cache that this one has just switched on off again.
    const CQzAutoLock lock(PolicyLock());
    PendingCustomObject pending(*this);
    TraceInfo("CachePolicy Init : %S\n", settings.name);
    const Outcome outcome = Init(parent, settings, record);
    TraceInfo("Leaving CachePolicy Init(%d)\n", outcome.status);
    if (!TraceIfFailed(outcome.status)) {
        pending.Keep();  // applied, and the volume's cache may be on: it stays even if it cannot be linked
        TryOrTrace(notLinked, [&] { parent.AddChild(*this); });
    }
    return outcome;
}

Outcome CachePolicy::Init(const CQzObject& parent, const VolumeCacheSettings& settings, Record record) {
    const Applied applied =
        ApplySettings(*this, settings, "QZOV::VAZURI:: Exception in Setting system cache info in Init()\n",
                      "QZOV:VAZURI:: Cache Init for : %S\n", Guid::Required);
    if (applied.status != kOk) {
        UndoSwitchOn(parent, *this, settings, applied);
        return {applied.status};
    }
    // The driver has agreed by now, so whatever goes wrong from here on does not keep the object
    // from being linked: without it, no switch-off or re-size would reach the volume's cache.
    Outcome outcome{kOk, record == Record::Leave};
    TryOrTrace("QZOV::VAZURI:: Exception in qzpolicymanagersvolumecachepolicies:initialize", [&] {
        outcome.saved = outcome.saved || WritePoliciesToDisk(*this);
        if (TraceIfFailed(GetVolumeCacheStats(*this, settings.name))) {
            StoreStatistics(*this, {});
        }
        TraceInfo("QZOV::VAZURI: cache iopattern set\n");
    });
    return outcome;
}

void UpdateExistingObject(const CQzObject& policy, const VolumeCacheSettings& settings) {
    TraceInfo("QZOV::VAZURI: UpdateExistingObject -- Cache Init for %S\n", settings.name);
    ApplySettings(policy, settings,
                  "QZOV::VAZURI:: Exception in Setting system cache info in UpdateExistingObject(*)\n",
                  "QZOV:VAZURI:: Cache Update for : %S\n", Guid::Optional);
    TraceInfo("QZOV::VAZURI:: Leave UpdateExistingObject(*)");
}

// The methods that ask the driver and then store what it did hold the policy lock throughout, as
// InitAsChildOf does: an arrival of the volume, which resets the policy from its record and switches
// the cache to match, would otherwise come between the two and leave the driver at odds with both.

Status CachePolicy::VolumeCachePolicyRefresh(const CQzControlRequest& /*request*/) {
    TraceInfo("QZOV::VAZURI: Enter VolumeCachePolicyRefresh(*)");
    const CQzAutoLock lock(PolicyLock());
    return StatusOf("QZOV::VAZURI:: Exception in VolumeCachePolicyRefresh", kInvalidArgument, [&] {
        const WideString name = GetVolumeId(*this);
        if (!Get<bool>("IsEnabled")) {
            TraceInfo("QZOV::VAZURI: Cache is disabled in DOM.");
            return kOk;
        }
        if (IsDriverCacheEnabled(name)) {
            return GetVolumeCacheStats(*this, name);
        }
        // The record stays as it is, so that the next start tries again.
        TraceInfo("QZOV::VAZURI: Cache is Disabled by Driver.");
        SetIsEnabled(*this, false);
        return kOk;
    });
}

Status CachePolicy::VolumeCachePolicyStartCaching(const CQzControlRequest& request) {
    TraceInfo("QZOV::VAZURI: Enter VolumeCachePolicyStartCaching(*)");
    const CQzAutoLock lock(PolicyLock());
    const WideString name = GetVolumeId(*this);
    TraceInfo("QZOV::VAZURI: VolumeId: %S", name);
    const bool controlled = IsKRPEnabled(name);
    Status status = kOk;
    if (!controlled) {
        TraceInfo("QZOV::VAZURI: Caching Not Enabled on %S.", name);
        bool alert = false;
        TryOrTrace("QZOV::VAZURI:: Exception in GetNeedToRaiseAlertInput()\n",
                   [&] { request.input.GetProp("NeedToRaiseAlert", alert, true); });
        status = StatusOf("QZOV::VAZURI:: Exception in VolumeCachePolicyStartCaching\n", kInvalidArgument,
                          [&] { return SwitchCaching(name, Caching::On, alert ? Alert::Raise : Alert::Silent); });
    }
    if (!TraceIfFailed(status)) {
        TryOrTrace("QZOV::VAZURI:: Exception in VolumeCachePolicyStartCaching--SetIsKrpEnabled()\n",
                   [&] { AddProp("IsKrpEnabled", controlled); });
        TryOrTrace("QZOV::VAZURI:: Exception in VolumeCachePolicyStartCaching--SetIsEnabled()\n",
                   [&] { AddProp("IsEnabled", true); });
        status = AnswerForSave(WritePoliciesToDisk(*this));
    }
    TraceInfo("QZOV::VAZURI: Leave VolumeCachePolicyStartCaching: %S", name);
    return status;
}

Status CachePolicy::VolumeCachePolicyStopCaching(const CQzControlRequest& /*request*/) {
    const TraceScope scope("QZOV::VAZURI: Enter VolumeCachePolicyStopCaching(*)",
                           "QZOV::VAZURI: Leave VolumeCachePolicyStopCaching(*)");
    const CQzAutoLock lock(PolicyLock());
    if (!IsEnabled(*this)) {
        return kOk;
    }
    const Status status = StatusOf("QZOV::VAZURI:: Exception in VolumeCachePolicyStopCaching\n", kInvalidArgument,
                                   [&] { return SwitchCaching(GetVolumeId(*this), Caching::Off, Alert::Raise); });
    if (TraceIfFailed(status)) {
        return status;
    }
    SetIsEnabled(*this, false);
    const bool saved = WritePoliciesToDisk(*this);
    StoreStatistics(*this, {});
    return AnswerForSave(saved);
}

Status CachePolicy::VolumeCachePolicyChangeIoPattern(const CQzControlRequest& request) {
    const TraceScope scope("QZOV::POLMON: Enter VolumeCachePolicyChangeIoPattern(*)",
                           "QZOV::POLMON: Leave VolumeCachePolicyChangeIoPattern(*)");
    const CQzAutoLock lock(PolicyLock());
    Status status = kInvalidArgument;
    TryOrTrace("QZOV::VAZURI:: Exception in VolumeCachePolicyChangeIoPattern\n",
               [&] { status = ChangeIoPattern(request.input); });
    return status;
}

Status CachePolicy::ChangeIoPattern(const CQzPropertySet& input) {
    const WideString name = GetVolumeId(*this);
    const bool controlled = IsKRPEnabled(name);
    std::int32_t wanted = 0;
    std::int32_t present = 0;
    // An input that cannot be read leaves both at 0, and so changes nothing.
    TryNamed("GetIoPatternInput", [&] {
        input.GetProp("IoPattern", wanted, true);
        GetProp("IoPatternInput", present);
    });
    if (wanted == present) {
        return kOk;
    }
    if (!controlled) {
        const Status status = VolumeIoPattern(name, wanted);
        TraceInfo("QZOV::VAZURI: cache iopattern set\n");
        if (TraceIfFailed(status)) {
            return status;
        }
    }
    SetIoPatternInput(*this, wanted);
    return AnswerForSave(WritePoliciesToDisk(*this));
}

Status CachePolicy::VolumeCachePolicyCommitPoliciesToDisk(const CQzControlRequest& /*request*/) {
    const TraceScope scope("QZOV::VAZURI:: Enter VolumeCachePolicyCommitPoliciesToDisk(*)",
                           "QZOV::VAZURI:: Leave VolumeCachePolicyCommitPoliciesToDisk(*)");
    return AnswerForSave(WritePoliciesToDisk(*this));
}

Status CachePolicy::VolumeCachePolicyDropCachingOnVolume(const CQzControlRequest& request) {
    const TraceScope scope("QZOV::VAZURI: Enter VolumeCachePolicyDropCachingOnVolume(*)",
                           "QZOV::VAZURI: Leave VolumeCachePolicyDropCachingOnVolume(*)");
    const CQzAutoLock lock(PolicyLock());
    bool keep = false;
    TryOrTrace("QZOV::VAZURI:: Exception in GetLeaveVolumePolicyInXMLInput()\n",
               [&] { request.input.GetProp("LeaveVolumePolicyInXML", keep, true); });
    const Status status = IsEnabled(*this) ? SwitchOffForDrop(*this, keep ? Alert::Silent : Alert::Raise) : kOk;
    TraceInfo("QZOV::VAZURI: cache disabled\n");
    if (status != kOk || keep) {
        return status;
    }
    const bool saved = DeletePolicyForVolumeFromDisk(*this);
    DeleteCustomObject(*this);
    return AnswerForSave(saved);
}

Status CachePolicy::VolumeCachePolicySetKrpControl(const CQzControlRequest& request) {
    const WideString name = GetVolumeId(*this);
    TraceInfo("qzpolicymanager: Called method CQzPolicyManagerVolumeCachePolicy::VolumeCachePolicySetKrpControl(*)");
    const auto controlled = OptionalInput<bool>(request.input, "IsKrpControl", "GetIsKrpControlInput");
    const CQzAutoLock lock(PolicyLock());
    const Status status =
        StatusOf("QZOV::VAZURI:: Exception in VolumeCachePolicySetKrpControl\n", kInvalidArgument, [&] {
            return Get<bool>("IsEnabled") ? SwitchCaching(name, controlled ? Caching::Off : Caching::On, Alert::Raise)
                                          : kOk;
        });
    SetIsKrpEnabled(*this, controlled);
    return status;
}

Outcome CallCachePolicy(const CQzObject& policy, std::uint32_t minor, const CQzPropertySet& input) {
    return Outcome::OfAnswer(policy.Invoke(CachePolicy::kInterface, 0, minor, input, CQzTempPropertySet()));
}

}  // namespace qz
