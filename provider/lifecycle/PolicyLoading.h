#pragma once

#include "framework/QzObject.h"

namespace qz {

// Makes the policy objects of one volume from its records. The caller holds the policy lock.
void CreateNewVolumePolicyObjectsFromXML(const CQzObject& systemPolicies, const WideString& guid);

}  // namespace qz
