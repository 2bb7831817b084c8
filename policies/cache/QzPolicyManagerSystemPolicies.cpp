#include "policies/cache/QzPolicyManagerSystemPolicies.h"

#include "platform/System.h"
#include "policies/cache/QzPolicyManagerVolumeCachePolicy.h"
#include "policies/cache/SystemCacheControl.h"
#include "provider/core/Lookups.h"

namespace qz {
namespace {

constexpr tolm_property kDeclaredProperties[] = {
    Declare<bool>("IsEnabled"),
    Declare<std::uint64_t>("CacheTotalMemory"),
    Declare<std::uint32_t>("CacheThreadCount"),
    Declare<std::uint32_t>("CacheWaitCount"),
};

bool HasMemoryToSwitchOn(std::uint64_t sizeMb) {
    const bool fits = FitsInMemory(sizeMb, TotalPhysicalMemory());
    if (!fits) {
        TraceError("QZOV::VAZURI:: Does not meet the minumum memory requirement\n");
    }
    return fits;
}

bool HasMemoryToResize(std::uint64_t oldMb, std::uint64_t newMb) {
    const std::uint64_t physical = TotalPhysicalMemory();
    TraceInfo("QZOV::VAZURI:: re-allocate cache with new requested memory. Old:%I64u, New: %I64u, Available: %d\n",
              oldMb, newMb, Low32(physical));
    // A smaller cache is allowed on any machine.
    const bool fits = newMb > oldMb ? FitsInMemory(newMb, physical) : FitsInMemory(newMb);
    if (!fits) {
        TraceError(
            "QZOV::VAZURI:: Does not meet the minumum memory requirement with requested new cache buffer size\n");
    }
    return fits;
}

Status SetCachingForVolume(const CQzObject& systemPolicies, const CQzPropertySet& input) {
    VolumeCacheSettings settings;
    if (!TryNamed("GetVolumeIdInput", [&] { input.GetProp("VolumeId", settings.name, true); })) {
        return kInvalidArgument;
    }
    settings.ioPattern = OptionalInput<std::int32_t>(input, "IoPattern", "GetIoPatternInput");
    // The name will be opened as a path with the service's rights, so it has to be a volume's.
    WideString guid;
    if (const Status status = GetVolumeGUIDFromName(settings.name, guid); status != kOk) {
        return status;
    }
    TryOrTrace("QZOV::VAZURI:: Exception in GetIsEnabled()\n",
               [&] { systemPolicies.GetProp("IsEnabled", settings.enabled); });

    CachePolicy* policy = nullptr;
    if (!TryQuietly([&] { policy = &NewCustomObject<CachePolicy>(); })) {
        return kOutOfMemory;
    }
    return policy->InitAsChildOf(systemPolicies, settings, CachePolicy::Record::Write).Answer();
}

}  // namespace

CQzPolicyManagerSystemPolicies::CQzPolicyManagerSystemPolicies()
    : CQzPolicyManagerSystemPoliciesProto(kDeclaredProperties) {
    __Initialize(0);
}

Status CQzPolicyManagerSystemPolicies::SystemPoliciesRefresh(const CQzControlRequest& /*request*/) {
    TraceInfo("QZOV::VAZURI:: SystemPoliciesRefresh(*)\n");
    qz::SystemPoliciesRefresh(*this);
    return kOk;
}

Status CQzPolicyManagerSystemPolicies::SystemPoliciesRescan(const CQzControlRequest& /*request*/) {
    TraceInfo("QZOV::VAZURI:: SystemPoliciesRescan(*)\n");
    qz::SystemPoliciesRefresh(*this);
    return kOk;
}

Status CQzPolicyManagerSystemPolicies::SystemPoliciesStartCaching(const CQzControlRequest& /*request*/) {
    TraceInfo("QZOV::VAZURI:: Enter SystemPoliciesStartCaching.\n");
    if (!IsLumoRunning()) {
        TraceError("QZOV::VAZURI:SystemPoliciesStartCaching: VoRuvaz driver is NOT running\n");
        return kDriverNotRunning;
    }
    TryOrTrace("QZOV::VAZURI:: Exception in SystemPoliciesStartCaching()\n", [&] { AddProp("IsEnabled", true); });
    const Status status = AnswerForSave(UpdateSystemPolicies());
    TraceInfo("QZOV::VAZURI:: Leave SystemPoliciesStartCaching(%d)\n", status);
    return status;
}

Status CQzPolicyManagerSystemPolicies::SystemPoliciesStopCaching(const CQzControlRequest& /*request*/) {
    TraceInfo("QZOV::VAZURI: Enter SystemPoliciesStopCaching(*)\n");
    TryOrTrace("QZOV::VAZURI:: Exception in SystemPoliciesStopCaching()\n", [&] { AddProp("IsEnabled", false); });
    const Status status = AnswerForSave(UpdateSystemPolicies());
    TraceInfo("QZOV::VAZURI: Leave SystemPoliciesDisableSystemCaching(%d)\n", status);
    return status;
}

Status CQzPolicyManagerSystemPolicies::SystemPoliciesCommitPoliciesToDisk(const CQzControlRequest& /*request*/) {
    TraceInfo("QZOV::VAZURI:: Called SystemPoliciesCommitPoliciesToDisk(*)\n");
    const Status status = AnswerForSave(UpdateSystemPolicies());
    TraceInfo("QZOV::VAZURI:: Leave SystemPoliciesCommitPoliciesToDisk(%d)\n", status);
    return status;
}

// The SMTP settings are set on the SMTP user object.
Status CQzPolicyManagerSystemPolicies::SystemPoliciesCreateNewSmtpUser(const CQzControlRequest& /*request*/) {
    TraceInfo("qzpolicymanager: Called method CQzPolicyManagerSystemPolicies::SystemPoliciesCreateNewSmtpUser(*)");
    return kNotImplemented;
}

Status CQzPolicyManagerSystemPolicies::SystemPoliciesChangeCacheSettings(const CQzControlRequest& request) {
    TraceInfo("QZOV::VAZURI: Called SystemPoliciesChangeCacheSettings(*)\n");
    if (!IsLumoRunning()) {
        TraceError("QZOV::VAZURI:SystemPoliciesChangeCacheSettings: VoRuvaz driver is NOT running\n");
        return kDriverNotRunning;
    }
    const CacheSettings wanted{OptionalInput<bool>(request.input, "EnableCaching", "GetEnableCachingInput"),
                               OptionalInput<std::uint64_t>(request.input, "NewCacheSize", "GetNewCacheSizeInput"),
                               {OptionalInput<std::uint32_t>(request.input, "NewThreadCount", "GetNewThreadCountInput"),
                                OptionalInput<std::uint32_t>(request.input, "NewWaitCount", "GetNewWaitCountInput")}};
    const auto isEnabled = Get<bool>("IsEnabled");
    const auto presentMb = Get<std::uint64_t>("CacheTotalMemory");

    Status status = kOk;
    if (wanted.enabled == isEnabled && wanted.sizeMb == presentMb) {
        TraceInfo("QZOV::VAZURI:: Previous settings is unchanged. \n");
    } else if (!wanted.enabled && !isEnabled) {
        TraceError(
            "QZOV::VAZURI:SystemPoliciesChangeCacheSettings: No need to disable, because VoRuvaz was not "
            "initialized.\n");
        return kCacheNotEnabled;
    } else if (wanted.enabled &&
               !(isEnabled ? HasMemoryToResize(presentMb, wanted.sizeMb) : HasMemoryToSwitchOn(wanted.sizeMb))) {
        return kInsufficientMemory;
    } else {
        status = ApplyCacheSettings(wanted, isEnabled, presentMb).Answer();
    }
    TraceInfo("QZOV::VAZURI:: Leave SystemPoliciesChangeCacheSetting(%d)\n", status);
    return status;
}

Outcome CQzPolicyManagerSystemPolicies::ApplyCacheSettings(CacheSettings wanted, bool isEnabled,
                                                           std::uint64_t presentMb) {
    const bool resizes = wanted.enabled && isEnabled;
    if (!wanted.enabled) {
        wanted.sizeMb = presentMb;  // remembered for the next time
    }
    const Outcome outcome = resizes ? ReinitSystemCache(*this, presentMb, wanted.sizeMb, wanted.tuning)
                                    : CacheDeviceSetParameters(*this, wanted.enabled, wanted.sizeMb, wanted.tuning);
    if (TraceIfFailed(outcome.status)) {
        return {resizes ? kCacheResizeFailed : outcome.status};
    }
    TryOrTrace("QZOV::VAZURI:: Exception in SetIsEnabeld()\n", [&] { AddProp("IsEnabled", wanted.enabled); });
    StoreSize(wanted.sizeMb);
    StoreThreadCount(wanted.tuning.threadCount);
    StoreWaitCount(wanted.tuning.waitCount);
    return {kOk, UpdateSystemPolicies() && outcome.saved};
}

Status CQzPolicyManagerSystemPolicies::SystemPoliciesSetCachingForVolume(const CQzControlRequest& request) {
    TraceInfo("QZOV::VAZURI: Enter SystemPoliciesSetCachingForVolume(*)\n");
    const Status status = SetCachingForVolume(*this, request.input);
    TraceInfo("QZOV::VAZURI:: Leave SystemPoliciesSetCachingForVolume(%d)\n", status);
    return status;
}

void CQzPolicyManagerSystemPolicies::StoreSize(std::uint64_t sizeMb) const {
    TryOrTrace("QZOV::VAZURI:: Exception in SetCacheTotalMemory()\n", [&] { AddProp("CacheTotalMemory", sizeMb); });
}

void CQzPolicyManagerSystemPolicies::StoreThreadCount(std::uint32_t count) const {
    TryOrTrace("QZOV::VAZURI:: Exception in SetCacheThreadCount()\n", [&] { AddProp("CacheThreadCount", count); });
}

void CQzPolicyManagerSystemPolicies::StoreWaitCount(std::uint32_t count) const {
    TryOrTrace("QZOV::VAZURI:: Exception in SetCacheWaitCount()\n", [&] { AddProp("CacheWaitCount", count); });
}

void SystemPoliciesRefresh(const CQzObject& systemPolicies) {
    const TraceScope scope("QZOV::VAZURI:: Enter SystemPoliciesRefresh(*)",
                           "QZOV::VAZURI:: Leave SystemPoliciesRefresh(*)", TraceLevel::Debug);
    for (const CQzObject& policy : systemPolicies.GetChildObjects(kCachePolicyType)) {
        CallCachePolicy(policy, CachePolicy::kRefreshMinor, CQzTempPropertySet());
    }
}

}  // namespace qz
