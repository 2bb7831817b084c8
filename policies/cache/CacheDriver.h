// The cache driver's protocol. Each control code takes one record, which the driver answers in.
#pragma once

#include <cstddef>

#include "platform/Device.h"

namespace qz {

inline constexpr char16_t kCacheControlDevice[] = uR"(\\.\VoRuvaz)";

// On the control device.
constexpr std::uint32_t IOCTL_INIT_CACHE = 0x80E8E004;    // CACHE_CONTROL
constexpr std::uint32_t IOCTL_DEINIT_CACHE = 0x80E8E00C;  // CACHE_CONTROL
constexpr std::uint32_t IOCTL_TUNE_THREAD = 0x80E8E030;   // CACHE_TUNE
// On a volume's device.
constexpr std::uint32_t IOCTL_VOLUME_CACHEENABLE = 0x80E8E014;    // one byte, 1
constexpr std::uint32_t IOCTL_VOLUME_CACHEDISABLE = 0x80E8E018;   // one byte, 0
constexpr std::uint32_t IOCTL_VOLUME_CACHESTATUS = 0x80E8E01C;    // 32 bits, 1 if caching is on
constexpr std::uint32_t IOCTL_VOLUME_SETCACHEPROP = 0x80E8E020;   // 32 bits of flags
constexpr std::uint32_t IOCTL_GETVOLUME_CACHESTATS = 0x80E8E028;  // VOLUME_CACHE_STATS

struct CACHE_CONTROL {
    enum class Operation : std::uint8_t { Initialize = 1, Release = 2 };

    Operation operation;
    std::array<std::uint8_t, 7> reserved{};
    std::uint64_t npages = 0;
};
static_assert(sizeof(CACHE_CONTROL) == 16 && offsetof(CACHE_CONTROL, npages) == 8);

struct CACHE_TUNE {
    std::uint32_t threadCount = 0;
    std::uint32_t waitCount = 0;
};
static_assert(sizeof(CACHE_TUNE) == 8);

struct VOLUME_CACHE_STATS {
    std::uint32_t hits = 0;
    std::uint32_t misses = 0;
    std::uint32_t reads = 0;
    std::uint32_t writes = 0;
    std::uint32_t pages = 0;
};
static_assert(sizeof(VOLUME_CACHE_STATS) == 20);

constexpr Status kDeviceNotOpened = 0xC1000027;
constexpr Status kControlCallFailed = 0xC1000028;

// Whether the control device opens.
bool IsLumoInstalled();
// False, after a trace, if the device did not open.
bool IsOpen(const Device& device, const WideString& path);

// The driver counts in pages: 8,192 bytes until start-up has asked the system.
std::uint32_t PageSize();
void AdoptSystemPageSize();

}  // namespace qz
