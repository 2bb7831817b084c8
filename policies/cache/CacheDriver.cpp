#include "policies/cache/CacheDriver.h"

#include <atomic>

#include "framework/Trace.h"
#include "platform/System.h"

namespace qz {
namespace {

std::atomic<std::uint32_t> g_pageSize = 8192;

}  // namespace

bool IsLumoInstalled() {
    bool installed = false;
    TryOrTrace("QZOV::VAZURI:IsLumoInstalled: Exception\n", [&] {
        const Device device(kCacheControlDevice, Device::Access::Read);
        installed = device.OpenError() == kOk;
        if (installed) {
            TraceInfo("QZOV::VAZURI:IsLumoInstalled: %S is Installed.\n", kCacheControlDevice);
        } else {
            TraceError("QZOV::VAZURI:IsLumoInstalled: Error %d opening device %S\n", device.OpenError(),
                       kCacheControlDevice);
        }
    });
    return installed;
}

bool IsOpen(const Device& device, const WideString& path) {
    if (device.OpenError() != kOk) {
        TraceError("QZOV::VAZURI: Error %d opening device %S\n", device.OpenError(), path);
    }
    return device.OpenError() == kOk;
}

std::uint32_t PageSize() {
    return g_pageSize;
}

void AdoptSystemPageSize() {
    if (const std::uint32_t size = SystemPageSize(); size != 0) {
        g_pageSize = size;
    }
}

}  // namespace qz
