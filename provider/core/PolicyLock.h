#pragma once

#include "framework/Runtime.h"

namespace qz {

// Held for each load, change and save of a policy file, and while a volume's arrival or removal is
// handled. Its holder may not send a request to this provider unless it is serving one already.
const CQzCriticalSection& PolicyLock();

// First thing at start-up. The framework ends it through DeletePolicyLock.
void CreatePolicyLock();

}  // namespace qz
