// The options of the qzvol command lines that copy a policy to other nodes.
//
// These lines run with full rights on other machines. A value that could end its argument or mean
// something to a command interpreter, and a name that could be taken for an option (one that begins with '-' or holds
// '='), make the builders throw QzError(kInvalidArgument).
#pragma once

#include "policies/capacity/CapacitySettings.h"

namespace qz {

// The GUID names the volume if it has one; otherwise the other two do.
struct VolumeAddress {
    WideString guid;
    WideString diskGroup;
    WideString name;
};

// A setting that has its default is left out of the command.
struct MonitoringSettings {
    bool enabled = false;
    std::uint32_t pollInterval = 20;
    std::uint32_t messageInterval = 100;
    bool mailEnabled = false;
    WideString mailAddress;
    std::uint32_t errorThreshold = 90;
    std::uint32_t warningThreshold = 80;
    std::int32_t clusterState = kNotClustered;
};

// Each option begins with its blank.
WideString MonitoringOptions(const VolumeAddress& volume, const MonitoringSettings& settings);
WideString GrowthOptions(const VolumeAddress& volume, const CapacitySettings& settings,
                         std::span<const WideString> diskNames);

}  // namespace qz
