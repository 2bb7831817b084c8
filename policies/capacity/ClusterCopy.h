// What the capacity policy needs of the cluster. policies/reactions defines it.
#pragma once

#include "framework/QzObject.h"

namespace qz {

enum class PolicyKind : std::uint32_t { QZ_CAPMON_POLICY = 1, QZ_AUTOGROW_POLICY = 2 };

// Copies one policy of the volume to the other nodes of its cluster, and blocks until they have
// run it. Monitoring settings come from the volume's file system if `settings` has no handle.
[[nodiscard]] Status UpdateCapmonPolicOnClusterNodes(PolicyKind kind, const CQzObject& volume,
                                                     const CQzPropertySet& settings);

void RaiseClusterCopyAlert(PolicyKind kind, const CQzObject& volume, bool copied);

}  // namespace qz
