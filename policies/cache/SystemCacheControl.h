// Switching the server's cache on and off, and re-sizing it, through the driver's control device.
//
// The volume caches are reached by requests to the children of `systemPolicies`, so callers either
// serve a request or are starting the provider, and do not hold the policy lock.
#pragma once

#include "framework/QzObject.h"
#include "policies/cache/CacheDriver.h"
#include "provider/core/Methods.h"

namespace qz {

// Whether the machine has 500 MB more than the cache. False for a size that no 64-bit byte count can hold.
bool FitsInMemory(std::uint64_t sizeMb, std::uint64_t physicalBytes = UINT64_MAX);

// On with that size, or off if `enable` is false or the size is 0. Switching off drops every volume
// cache policy for good. `tuning` comes back as the driver has set it.
Outcome CacheDeviceSetParameters(const CQzObject& systemPolicies, bool enable, std::uint64_t sizeMb,
                                 CACHE_TUNE& tuning);

// Re-sizes a cache that is on, with the volume caches off meanwhile. If the system lacks the
// resources for the new size the old one is tried again; should that fail too, the cache is off.
Outcome ReinitSystemCache(const CQzObject& systemPolicies, std::uint64_t oldMb, std::uint64_t newMb,
                          CACHE_TUNE& tuning);

}  // namespace qz
