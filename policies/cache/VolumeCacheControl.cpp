#include "policies/cache/VolumeCacheControl.h"

#include "provider/core/Alerts.h"
#include "provider/core/Lookups.h"

namespace qz {
namespace {

using enum TraceLevel;

constexpr std::size_t kLongestDevicePath = 255;
constexpr std::uint32_t kPlainFlags = 0x04;
constexpr std::uint32_t kPatternFlags = 0x24;

struct VolumeCall {
    std::uint32_t code;
    TraceLine<WideString, Status> failed;
    TraceFormat<> exception;
    TraceLine<> succeeded;
};

constexpr VolumeCall kEnable{IOCTL_VOLUME_CACHEENABLE,
                             {Error, "QZOV::VAZURI: IOCTL_VOLUME_CACHEENABLE Failed.  VolumeId [%S] Error:%d \n"},
                             "QZOV::VAZURI:: Exception in VolumeControl.\n",
                             {Info, "QZOV::VAZURI: cache control success\n"}};
constexpr VolumeCall kDisable{IOCTL_VOLUME_CACHEDISABLE,
                              {Error, "QZOV::VAZURI: IOCTL_VOLUME_CACHEDISABLE Failed. VolumeId [%S] Error:%d \n"},
                              kEnable.exception,
                              kEnable.succeeded};
constexpr VolumeCall kSetPattern{IOCTL_VOLUME_SETCACHEPROP,
                                 {Error, "QZOV::VAZURI: IOCTL_VOLUME_SETCACHEPROP failed.  VolumeId [%S] Error:%d \n"},
                                 "QZOV::VAZURI:: Exception in VolumeIoPattern\n",
                                 kEnable.succeeded};
constexpr VolumeCall kGetStatus{IOCTL_VOLUME_CACHESTATUS,
                                {Error, "QZOV::VAZURI: IOCTL_VOLUME_CACHESTATUS failed.  VolumeId [%S] Error:%d \n"},
                                "QZOV::VAZURI:: Exception in IsDriverCacheEnabled\n"};

template <class Record, class OnError>
Status CallVolume(const WideString& name, std::uint32_t code, Record& record, OnError onError) {
    const WideString path = name.substr(0, kLongestDevicePath);
    const Device device(path);
    if (!IsOpen(device, path)) {
        return kDeviceNotOpened;
    }
    if (const Status error = device.Control(code, record); error != kOk) {
        onError(error);
        return kControlCallFailed;
    }
    return kOk;
}

template <class Record>
Status CallVolume(const WideString& name, const VolumeCall& call, Record& record) {
    const Status status = StatusOf(call.exception, kInvalidArgument, [&] {
        return CallVolume(name, call.code, record, [&](Status error) { call.failed(name, error); });
    });
    if (status == kOk) {
        call.succeeded();
    }
    return status;
}

Status FetchStatistics(const CQzObject& policy, const WideString& name) {
    if (!policy.Get<bool>("IsEnabled")) {
        return kOk;
    }
    VOLUME_CACHE_STATS counters;
    const Status status = CallVolume(name, IOCTL_GETVOLUME_CACHESTATS, counters, [](Status error) {
        TraceError("QZOV::VAZURI: IOCTL_GETVOLUME_CACHESTATS failed.  Error:%d \n", error);
    });
    if (status == kOk) {
        TraceInfo("QZOV::VAZURI: cache hit: 0x%x,miss: 0x%x,nreads: 0x%x,nwrites: 0x%x,ratio: %d,", counters.hits,
                  counters.misses, counters.reads, counters.writes,
                  counters.hits > 1 ? counters.misses / counters.hits : 0);
        StoreStatistics(policy, counters);
    }
    return status;
}

}  // namespace

Status VolumeControl(const WideString& name, Caching caching, Alert alert) {
    const bool on = caching == Caching::On;
    const Status status = CallVolume(name, on ? kEnable : kDisable, caching);
    // Only what the driver has answered is worth an alert.
    if (alert == Alert::Raise && (status == kOk || status == kControlCallFailed)) {
        WideString deviceName;
        GetDeviceNameFromVolumeName(name, deviceName);
        RaiseAlertVar((on ? kEnableVolumeCacheAlert : kDisableVolumeCacheAlert).For(status == kOk), {deviceName});
    }
    return status;
}

Status VolumeIoPattern(const WideString& name, std::int32_t ioPattern) {
    std::uint32_t flags = ioPattern != 0 ? kPatternFlags : kPlainFlags;
    return CallVolume(name, kSetPattern, flags);
}

bool IsDriverCacheEnabled(const WideString& name) {
    std::uint32_t state = 0;
    const Status status = CallVolume(name, kGetStatus, state);
    if (status == kDeviceNotOpened || status == kControlCallFailed) {
        TraceError(kGetStatus.exception);
    }
    const bool enabled = status == kOk && state == 1;
    TraceInfo("QZOV::VAZURI:: IsDriverCacheEnabled %d", enabled);
    return enabled;
}

Status GetVolumeCacheStats(const CQzObject& policy, const WideString& name) {
    Status status = kInvalidArgument;
    TryOrTrace("QZOV::VAZURI:: Exception in Setting system cache info\n",
               [&] { status = FetchStatistics(policy, name); });
    return status;
}

void StoreStatistics(const CQzObject& policy, const VOLUME_CACHE_STATS& statistics) {
    const auto store = [&](const char* property, auto value) {
        if (!TryQuietly([&] { policy.AddProp(property, value); })) {
            TraceError("QZOV::VAZURI:: Exception in Set%s()\n", property);
        }
    };
    store("CacheHitsData", statistics.hits);
    store("CacheMissData", statistics.misses);
    store("CacheWritesData", statistics.writes);
    store("CacheReadsData", statistics.reads);
    store("MemoryUsageData", std::uint64_t{PageSize()} * statistics.pages / 1024);
}

}  // namespace qz
