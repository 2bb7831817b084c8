// Storing capacity policies. Each answers whether the file is now up to date; a failure is traced.
#pragma once

#include "framework/QzObject.h"

namespace qz {

// Adds or updates the record of the volume with that GUID from its object.
[[nodiscard]] bool WritePolicyToFile(const WideString& guid, const CQzObject& policy);

// Stores the object's cluster state in its record, if it has one.
[[nodiscard]] bool UpdClusterStateOnPolicyFile(const CQzObject& policy);

}  // namespace qz
