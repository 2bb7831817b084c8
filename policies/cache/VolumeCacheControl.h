// The driver calls for one volume. Each opens the volume's device by its name, makes one call and
// closes it. A failure is traced and answered, and never thrown.
#pragma once

#include "framework/QzObject.h"
#include "policies/cache/CacheDriver.h"

namespace qz {

enum class Caching : std::uint8_t { Off = 0, On = 1 };
enum class Alert { Silent, Raise };

[[nodiscard]] Status VolumeControl(const WideString& name, Caching caching, Alert alert);
[[nodiscard]] Status VolumeIoPattern(const WideString& name, std::int32_t ioPattern);
bool IsDriverCacheEnabled(const WideString& name);

// Puts the driver's counters on a policy whose cache is on.
[[nodiscard]] Status GetVolumeCacheStats(const CQzObject& policy, const WideString& name);
void StoreStatistics(const CQzObject& policy, const VOLUME_CACHE_STATS& statistics);

}  // namespace qz
