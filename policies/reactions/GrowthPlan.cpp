#include "policies/reactions/GrowthPlan.h"

#include <algorithm>

namespace qz {
namespace {

constexpr std::uint64_t kSectorSize = 512;

std::uint64_t SectorsToBytes(std::uint64_t sectors) {
    return sectors > UINT64_MAX / kSectorSize ? UINT64_MAX : sectors * kSectorSize;
}

}  // namespace

std::uint32_t VolumeUsage::Percent() const {
    if (capacity == 0) {
        return 0;
    }
    // Where the product would not fit, the sizes are so large that dividing first loses nothing that shows.
    const std::uint64_t percent =
        used <= UINT64_MAX / 100 ? used * 100 / capacity : used / std::max<std::uint64_t>(capacity / 100, 1);
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(percent, INT32_MAX));
}

GrowthPlan PlanGrowth(VolumeUsage usage, GrowthLimits limits) {
    if (usage.Percent() < limits.errorThreshold) {
        return {};
    }
    const std::uint64_t wanted =
        usage.capacity + std::min(SectorsToBytes(limits.growBySectors), UINT64_MAX - usage.capacity);
    const std::uint64_t limit = SectorsToBytes(limits.upperLimitSectors);
    const bool limitReached = limit != 0 && wanted >= limit;
    const std::uint64_t size = limitReached ? limit : wanted;
    // The volume manager obeys a smaller size too, and the data beyond it would be gone.
    const bool grows = size > usage.capacity && size >= usage.fileSystemSize;
    return {wanted, limitReached, grows ? size : 0};
}

std::uint64_t SizeToBlocks(std::uint64_t bytes, std::uint64_t blockSize) {
    return bytes / blockSize + (bytes % blockSize != 0 ? 1 : 0);
}

}  // namespace qz
