// QzSnapSchedule.dll, which names the nodes of a cluster. The provider binds to it at the first
// request for a node list and keeps it until the provider is deleted.
#pragma once

#include "platform/SnapSchedule.h"

namespace qz {

// The library's three functions, found by their qualified names under either common C++ decoration.
// Without the library, or without exactly one export of each name, this traces why at level 6 and
// answers 0x8007007E or 0x8007007F, and the next request tries again. Any thread may call.
[[nodiscard]] Status BindSnapSchedule(const QzSnapScheduleLib::Functions*& functions);

// Lets the library go. The provider calls it as it is deleted, when no request can be running.
void ReleaseSnapSchedule();

}  // namespace qz
