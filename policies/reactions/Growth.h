// Growing a volume that has filled up. It keeps no state: everything is read afresh each time.
#pragma once

#include "framework/QzObject.h"
#include "policies/reactions/GrowthPlan.h"

namespace qz {

// Nothing, after a trace, if the volume's file system cannot be read.
std::optional<VolumeUsage> GetCurrentVolumeUsedSpace(const CQzObject& volume, std::uint64_t capacity);

struct GrowthResult {
    Status status;  // the volume manager's, or kInvalidArgument if it was not asked
    std::uint64_t newSize;
};

// Grows the volume by one step if it has reached its error threshold, and mails the policy's
// recipients if that step reaches the upper limit. It never asks for a smaller size. A policy that
// lacks one of its settings throws.
GrowthResult ExtendVolumeToNewSize(const CQzObject& policy, const CQzObject& volume, std::uint64_t capacity,
                                   const GrowthLimits& limits);

}  // namespace qz
