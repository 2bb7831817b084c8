#include "policies/cache/SystemCacheControl.h"

#include "framework/Text.h"
#include "platform/System.h"
#include "policies/cache/CacheLoaders.h"
#include "policies/cache/QzPolicyManagerVolumeCachePolicy.h"
#include "provider/core/Alerts.h"
#include "provider/core/Lookups.h"
#include "provider/core/PolicyFile.h"

namespace qz {
namespace {

using enum TraceLevel;

constexpr int kMegabyteShift = 20;
constexpr std::uint64_t kMemoryReserveMb = 500;
constexpr std::uint64_t kLeastIa64SizeMb = 16;
constexpr Status kErrorInvalidParameter = 87;
constexpr Status kErrorNoSystemResources = 1450;

// Switching on and re-sizing make the same driver calls, and tell of them in their own words.
struct DriverTexts {
    TraceLine<std::uint32_t> tooSmall;
    TraceLine<std::uint32_t, std::uint32_t> size;
    TraceLine<std::uint32_t> bytes;
    TraceLine<std::uint32_t> pages;
    TraceLine<Status> initFailed;
    TraceLine<std::uint32_t, std::uint32_t> initialized;
    TraceLine<Status> tuneFailed;
    TraceLine<Status> releaseFailed;
    // Re-sizing shows the size in MB at each step of the page count, not the step's value.
    bool stepsShowSize = false;
};

constexpr DriverTexts kSwitchTexts{
    {Error, "QZOV::VAZURI: uiCacheMemory(%u) is too small for IA64.\n"},
    {Debug, "QZOV::VAZURI::CacheDeviceSetParameters: uiCacheMemory=%u, ccontrol.npages=%u\n"},
    {Debug, "QZOV::VAZURI::CacheDeviceSetParameters: ccontrol.npages=%u\n"},
    {Debug, "QZOV::VAZURI::CacheDeviceSetParameters: ccontrol.npages=%u\n"},
    {Error, "QZOV::VAZURI: IOCTL_INIT_CACHE failed.  Error: %d \n"},
    {Debug, "QZOV::VAZURI: cache initialized %d pages (%dMB)\n"},
    {Error, "QZOV::VAZURI: IOCTL_TUNE_THREAD failed.  Error:%d \n"},
    {Error, "QZOV::VAZURI: IOCTL_DEINIT_CACHE failed. Error:%d \n"},
};

constexpr DriverTexts kResizeTexts{
    {Error, "QZOV::VAZURI: DeinitAndInitSystemCache: uiCacheMemory(%u) is too small for IA64.\n"},
    {Debug, "QZOV::VAZURI::DeinitAndInitSystemCache: uiNewMemory=%u, ccontrol.npages=%u\n"},
    {Debug, "QZOV::VAZURI::DeinitAndInitSystemCache: 2.ccontrol.npages=%u\n"},
    {Debug, "QZOV::VAZURI::DeinitAndInitSystemCache: 3.ccontrol.npages=%u\n"},
    {Error, "QZOV::VAZURI::DeinitAndInitSystemCache: IOCTL_INIT_CACHE failed.  Error: %d \n"},
    {Debug, "QZOV::VAZURI::DeinitAndInitSystemCache: cache is re-initialized with %d pages (%dMB)\n"},
    {Error, "QZOV::VAZURI::DeinitAndInitSystemCache: IOCTL_TUNE_THREAD failed.  Error:%d \n"},
    {Error, "QZOV::VAZURI::DeinitAndInitSystemCache: IOCTL_DEINIT_CACHE failed.  Error:%d \n"},
    true,
};

constexpr PolicyFileTexts kReenableTexts{
    {Error, "QZOV::VAZURI:ReenableVolumeCacheSetting: CoInitializeEx() failed.err(0x%x)"},
    {Error, "QZOV::VAZURI:ReenableVolumeCacheSetting: PDoc.createInstance failed.err(0x%x)"},
    {Error, "QZOV::VAZURI:ReenableVolumeCacheSetting: pDoc->load(%S) failed. err(0x%x)"},
    {Error, "QZOV::VAZURI::ReenableVolumeCacheSetting:Exception."},
};

bool IsTooSmall(std::uint64_t sizeMb, const DriverTexts& texts) {
    const std::uint32_t architecture = NativeProcessorArchitecture();
    TraceInfo("QZOV::VAZURI: SystemInfo.wProcessorArchitecture=%d, PROCESSOR_ARCHITECTURE_IA64=%d", architecture,
              kArchitectureIa64);
    const bool tooSmall = architecture == kArchitectureIa64 && sizeMb != 0 && sizeMb < kLeastIa64SizeMb;
    if (tooSmall) {
        texts.tooSmall(Low32(sizeMb));
    }
    return tooSmall;
}

Status InitializeCache(const Device& device, std::uint64_t sizeMb, const DriverTexts& texts) {
    // A size from the file has passed no memory test.
    if (!FitsInMemory(sizeMb)) {
        TraceError("QZOV::VAZURI: uiCacheMemory(%I64u) is more than any system can hold.\n", sizeMb);
        return kInvalidArgument;
    }
    CACHE_CONTROL control{.operation = CACHE_CONTROL::Operation::Initialize,
                          .npages = (sizeMb << kMegabyteShift) / PageSize()};
    texts.size(Low32(sizeMb), Low32(sizeMb));
    texts.bytes(Low32(texts.stepsShowSize ? sizeMb : sizeMb << kMegabyteShift));
    texts.pages(Low32(texts.stepsShowSize ? sizeMb : control.npages));
    const Status error = device.Control(IOCTL_INIT_CACHE, control);
    if (error == kOk) {
        texts.initialized(Low32(control.npages), Low32(control.npages * PageSize() >> kMegabyteShift));
        return kOk;
    }
    texts.initFailed(error);
    if (error == kErrorNoSystemResources) {
        return kInsufficientResources;
    }
    return error == kErrorInvalidParameter ? kInvalidArgument : kControlCallFailed;
}

Status TuneCache(const Device& device, CACHE_TUNE& tuning, const DriverTexts& texts) {
    CACHE_TUNE record = tuning;
    if (const Status error = device.Control(IOCTL_TUNE_THREAD, record); error != kOk) {
        texts.tuneFailed(error);
        return kControlCallFailed;
    }
    tuning = record;
    return kOk;
}

bool ReleaseCache(const Device& device, const DriverTexts& texts) {
    CACHE_CONTROL control{CACHE_CONTROL::Operation::Release};
    const Status error = device.Control(IOCTL_DEINIT_CACHE, control);
    if (error != kOk) {
        texts.releaseFailed(error);
    }
    return error == kOk;
}

// Visits every policy, also after one has failed.
Outcome DropVolumePolicies(const CQzObject& systemPolicies) {
    Outcome outcome;
    for (const CQzObject& policy : systemPolicies.GetChildObjects(kCachePolicyType)) {
        const Outcome dropped = CallCachePolicy(policy, CachePolicy::kDropCachingMinor, CQzTempPropertySet());
        outcome.saved = outcome.saved && dropped.saved;
        if (dropped.status != kOk) {
            TraceError("QZOV::VAZURI: De-init volume failed with err: %x", dropped.status);
            outcome.status = kControlCallFailed;
        }
    }
    return outcome;
}

// What a switch has come to so far. It is told also if an exception cuts the switch short.
struct SwitchReport {
    const AlertPair* alert = nullptr;
    bool succeeded = false;
    bool saved = true;
};

Status SwitchCache(const CQzObject& systemPolicies, bool enable, std::uint64_t sizeMb, CACHE_TUNE& tuning,
                   SwitchReport& report) {
    if (IsTooSmall(sizeMb, kSwitchTexts)) {
        report.alert = &kEnableSystemCacheAlert;
        return kCacheTooSmallForIa64;
    }
    const Device device(kCacheControlDevice);
    if (!IsOpen(device, kCacheControlDevice)) {
        return kDeviceNotOpened;
    }
    if (enable && sizeMb != 0) {
        // The cache is on even if the tuning then fails, and the alert says so.
        const Status status = InitializeCache(device, sizeMb, kSwitchTexts);
        report = {&kEnableSystemCacheAlert, status == kOk};
        return status == kOk ? TuneCache(device, tuning, kSwitchTexts) : status;
    }
    const Outcome dropped = DropVolumePolicies(systemPolicies);
    if (dropped.status != kOk) {
        return dropped.status;
    }
    report = {&kDisableSystemCacheAlert, ReleaseCache(device, kSwitchTexts), dropped.saved};
    return report.succeeded ? kOk : kControlCallFailed;
}

Status Reallocate(std::uint64_t oldMb, std::uint64_t newMb, CACHE_TUNE& tuning) {
    const Device device(kCacheControlDevice);
    if (device.OpenError() != kOk) {
        TraceError("QZOV::VAZURI::DeinitAndInitSystemCache: Error %d opening device %S.  Ret: %d\n", device.OpenError(),
                   kCacheControlDevice, kDeviceNotOpened);
        return kDeviceNotOpened;
    }
    if (!ReleaseCache(device, kResizeTexts)) {
        return kCacheReleaseFailed;
    }
    const auto allocate = [&](std::uint64_t sizeMb) {
        const Status status =
            IsTooSmall(sizeMb, kResizeTexts) ? kCacheTooSmallForIa64 : InitializeCache(device, sizeMb, kResizeTexts);
        return status == kOk ? TuneCache(device, tuning, kResizeTexts) : status;
    };
    const Status status = allocate(newMb);
    if (status != kInsufficientResources) {
        return status;
    }
    allocate(oldMb);
    return kCacheResizeFailed;
}

Status DeinitAndInitSystemCache(std::uint64_t oldMb, std::uint64_t newMb, CACHE_TUNE& tuning) {
    TraceInfo("QZOV::VAZURI::DeinitAndInitSystemCache: Enter");
    const Status status = Reallocate(oldMb, newMb, tuning);
    TraceInfo("QZOV::VAZURI::DeinitAndInitSystemCache: Leave.  Ret: %d", status);
    return status;
}

Status SuspendVolumeCaches(const CQzObject& systemPolicies) {
    const std::vector<CQzObject> policies = systemPolicies.GetChildObjects(kCachePolicyType);
    if (policies.empty()) {
        TraceInfo("QZOV::VAZURI::DropVolumeCacheSetting: No volume found with cache setting");
        return kNoCachedVolumes;
    }
    const CQzTempPropertySet input;
    input.AddProp("LeaveVolumePolicyInXML", true);
    for (const CQzObject& policy : policies) {
        if (const Status status = CallCachePolicy(policy, CachePolicy::kDropCachingMinor, input).Answer();
            TraceIfFailed(status)) {
            TraceError("QZOV::VAZURI::DropVolumeCacheSetting: Disable volume failed with err: %x", status);
            return status;
        }
    }
    return kOk;
}

// Switches the volume caches off, up to the first that fails, and keeps their objects and records.
Status DropVolumeCacheSetting(const CQzObject& systemPolicies) {
    TraceInfo("QZOV::VAZURI::DropVolumeCacheSetting:Enter");
    Status status = kInvalidArgument;
    if (!TryQuietly([&] { status = SuspendVolumeCaches(systemPolicies); })) {
        TraceError("QZOV::VAZURI::DropVolumeCacheSetting:Exception. Ret: %d", status);
    }
    TraceInfo("QZOV::VAZURI::DropVolumeCacheSetting:Leave Ret: %d", status);
    return status;
}

// Switches on again what the records say. False if a record could not be written back.
bool ReenableVolumeCacheSetting(const CQzObject& systemPolicies) {
    const TraceScope scope("QZOV::VAZURI::ReenableVolumeCacheSetting:Enter",
                           "QZOV::VAZURI::ReenableVolumeCacheSetting:Leave");
    bool saved = true;
    ReadPolicyFile(kVolumePolicyFile.Path(), kReenableTexts, [&](const PolicyDocument& document) {
        saved = !document.loaded || CreateTolmCacheObjects(systemPolicies, document.xml, false);
    });
    return saved;
}

}  // namespace

bool FitsInMemory(std::uint64_t sizeMb, std::uint64_t physicalBytes) {
    const std::uint64_t physicalMb = physicalBytes >> kMegabyteShift;
    return physicalMb >= kMemoryReserveMb && sizeMb <= physicalMb - kMemoryReserveMb;
}

Outcome CacheDeviceSetParameters(const CQzObject& systemPolicies, bool enable, std::uint64_t sizeMb,
                                 CACHE_TUNE& tuning) {
    TraceInfo("QZOV::VAZURI:: Entering CacheDeviceSetParameters.");
    SwitchReport report;
    const Status status = StatusOf("QZOV::VAZURI:: Exception in CacheDeviceSetParameters\n", kInvalidArgument,
                                   [&] { return SwitchCache(systemPolicies, enable, sizeMb, tuning, report); });
    if (report.alert == &kEnableSystemCacheAlert) {
        RaiseAlertVar(report.alert->For(report.succeeded), {ToDecimal(sizeMb)});
    } else if (report.alert != nullptr) {
        RaiseAlertVar(report.alert->For(report.succeeded));
    }
    TraceInfo("QZOV::VAZURI:: Leaving CacheDeviceSetParameters. %d", status);
    return {status, report.saved};
}

Outcome ReinitSystemCache(const CQzObject& systemPolicies, std::uint64_t oldMb, std::uint64_t newMb,
                          CACHE_TUNE& tuning) {
    TraceInfo("QZOV::VAZURI::ReinitSystemCache: Enter");
    Outcome outcome;
    outcome.status = StatusOf("QZOV::VAZURI::ReinitSystemCache: Exception.", kInvalidArgument, [&] {
        const Status dropped = DropVolumeCacheSetting(systemPolicies);
        if (dropped != kNoCachedVolumes && TraceIfFailed(dropped)) {
            TraceError("QZOV::VAZURI::ReinitSystemCache: Drop cache setting failed.  Roll-back ...");
            ReenableVolumeCacheSetting(systemPolicies);
            return kCacheResizeFailed;
        }
        const Status status = DeinitAndInitSystemCache(oldMb, newMb, tuning);
        TraceIfFailed(status);
        outcome.saved = dropped == kNoCachedVolumes || ReenableVolumeCacheSetting(systemPolicies);
        RaiseAlertVar(kReallocateSystemCacheAlert.For(status == kOk), {ToDecimal(newMb)});
        return status;
    });
    TraceInfo("QZOV::VAZURI::ReinitSystemCache: Leave.  Ret: %d", outcome.status);
    return outcome;
}

}  // namespace qz
