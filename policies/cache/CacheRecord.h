// A volume's record in the cache section of the volume policy file.
#pragma once

#include "framework/QzObject.h"
#include "platform/Xml.h"

namespace qz {

inline constexpr char16_t kCacheSection[] = u"VolumeCachePolicies";
inline constexpr char16_t kCacheEnabledElement[] = u"CacheEnabled";

constexpr WideView CacheEnabledText(bool enabled) {
    return enabled ? u"true" : u"false";
}

// Each is the value of the child's first node. A child that is missing or empty makes the record a
// damaged one, and these two throw.
bool ReadCacheEnabled(const XmlElement& record);
std::int32_t ReadIoPattern(const XmlElement& record);

// Each answers whether the file is now up to date; a failure is traced. The record is found by the
// GUID of the volume that has the policy's name, so that volume must be present.
[[nodiscard]] bool WritePoliciesToDisk(const CQzObject& policy);
[[nodiscard]] bool DeletePolicyForVolumeFromDisk(const CQzObject& policy);

}  // namespace qz
