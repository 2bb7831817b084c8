// The arithmetic of growth. Nothing here wraps: what does not fit becomes the largest value that does.
#pragma once

#include <cstdint>

namespace qz {

// What a threshold is when it could not be read. No percentage reaches it.
constexpr std::uint32_t kUnknownThreshold = UINT32_MAX;

// In bytes.
struct VolumeUsage {
    std::uint64_t capacity = 0;        // as the alert has it
    std::uint64_t fileSystemSize = 0;  // as it is now, which is more if the alert is stale
    std::uint64_t used = 0;

    // Of the capacity, rounded down; 0 if that is 0.
    std::uint32_t Percent() const;
};

struct GrowthLimits {
    std::uint32_t errorThreshold = kUnknownThreshold;
    std::uint64_t growBySectors = 0;
    std::uint64_t upperLimitSectors = 0;  // 0 for none
};

struct GrowthPlan {
    std::uint64_t wantedSize = 0;  // before the limit; 0 below the threshold
    bool limitReached = false;
    std::uint64_t newSize = 0;  // what to ask for; 0 if that would not be growth

    friend bool operator==(const GrowthPlan&, const GrowthPlan&) = default;
};

GrowthPlan PlanGrowth(VolumeUsage usage, GrowthLimits limits);

// Rounded up.
std::uint64_t SizeToBlocks(std::uint64_t bytes, std::uint64_t blockSize);

}  // namespace qz
