// What the capacity policy asks the volume manager.
#pragma once

#include "framework/QzObject.h"

namespace qz {

inline constexpr QzGuid kVolumeOperations = MakeGuid("61678C9A-1DD2-11B2-9623-0800209EAD9C");
constexpr std::uint32_t kResizeMinor = 3011;
constexpr std::uint32_t kQueryMaximumMinor = 3025;

// Fills `answer` with the volume's monitoring switch, intervals and thresholds.
[[nodiscard]] Status QueryMonitoring(const CQzObject& volume, const CQzPropertySet& answer);

struct VolumeMonitoring {
    std::uint32_t pollInterval = 0;
    std::uint32_t triggerInterval = 0;
    bool enabled = false;
};
[[nodiscard]] Status GetVMCapmonProperties(const CQzObject& volume, VolumeMonitoring& monitoring);

// The "Results" output of the growth query.
enum class GrowthVerdict : std::uint32_t { Fits = 0, StepTooLarge = 1, LimitTooLarge = 2 };

// The volume manager answers a floating-point text. What no size can be is clamped.
std::uint64_t ParseMaximumSize(WideView text);
GrowthVerdict JudgeGrowth(std::uint64_t size, std::uint64_t growthSize, std::uint64_t upperLimit,
                          std::uint64_t maximum);

}  // namespace qz
