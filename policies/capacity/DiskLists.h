// The disks that growth may use: object ids in memory, their "dmname"s joined by commas in the file.
#pragma once

#include <span>
#include <vector>

#include "framework/Trace.h"

namespace qz {

// Ends, after a comma, at the first disk that no longer exists.
WideString SetDisksStringFromVector(std::span<const QzObjId> disks);
WideString SetDisksStringFromVector(std::span<const std::string> names);

// Every piece between commas, empty ones too; the empty text has none.
std::vector<WideString> SplitDiskNames(WideView text);
// Names are compared without their case. The list ends at the first name that no disk has, and
// `unknown` is traced.
std::vector<QzObjId> GetDiskIdsFromDiskNames(WideView names, const TraceLine<>& unknown);

}  // namespace qz
