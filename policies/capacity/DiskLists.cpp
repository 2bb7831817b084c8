/*
 * Converts the disks of a policy between object ids and one comma-separated text of their names.
 * Both ways stop at the first disk that cannot be resolved, and the writing side marks the cut
 * with a trailing comma that the reading side recognises as an unknown name.
 */
#include "policies/capacity/DiskLists.h"

#include <algorithm>

#include "framework/Text.h"
#include "provider/core/Lookups.h"

namespace qz {
namespace {

// Empty optional if the object or its property cannot be read; a disk whose name is empty still
// gives a value, so callers can tell the two apart.
std::optional<WideString> DmNameOf(const CQzObject& disk) {
    std::optional<WideString> name;
    TryQuietly([&] { name = ToWideString(disk.Get<std::string>("dmname")); });
    return name;
}

template <class Disk, class NameOf>
WideString JoinNames(std::span<const Disk> disks, NameOf nameOf) {
    const TraceScope scope("QZOV::VAZURI::CP: Enter SetDisksStringFromVector",
                           "QZOV::VAZURI::CP: Leave SetDisksStringFromVector");
    std::vector<WideString> names;
    for (const Disk& disk : disks) {
        const std::optional<WideString> name = nameOf(disk);
        // The missing name goes in as an empty piece before the loop ends. With the second of
        // three disks gone, the names are "a" and "", and the text is "a,".
        names.push_back(name.value_or(u""));
        if (!name) {
            break;
        }
    }
    WideString text = Join(names, u',');
    TraceInfo("QZOV::VAZURI::CP: Disks: %S", text);
    return text;
}

// No disk has the empty name, not even one whose "dmname" is empty: that is what a list cut short
// ends with.
bool IsDiskDmNameEqual(const CQzObject& disk, WideView wanted) {
    if (wanted.empty()) {
        return false;
    }
    const std::optional<WideString> name = DmNameOf(disk);
    return name && EqualsIgnoringCase(*name, wanted);
}

// The first disk of that name in database order.
std::optional<QzObjId> FindDiskIdByDmName(WideView wanted) {
    std::vector<CQzObject> disks;
    TryOrTrace(" Unable to find DISK object", [&] { CQzDatabase().GetObjects(kDiskType, disks); });
    const auto disk =
        std::ranges::find_if(disks, [&](const CQzObject& each) { return IsDiskDmNameEqual(each, wanted); });
    return disk != disks.end() ? std::optional(disk->Id()) : std::nullopt;
}

}  // namespace

WideString SetDisksStringFromVector(std::span<const QzObjId> disks) {
    return JoinNames(disks, [](const QzObjId& id) { return DmNameOf(CQzObject(id)); });
}

WideString SetDisksStringFromVector(std::span<const std::string> names) {
    return JoinNames(names, ToWideString);
}

std::vector<WideString> SplitDiskNames(WideView text) {
    return Split(text, u',');
}

std::vector<QzObjId> GetDiskIdsFromDiskNames(WideView names, const TraceLine<>& unknown) {
    std::vector<QzObjId> ids;
    // "a," splits into "a" and "", and no disk matches the empty piece, so the result is the id of
    // "a" and `unknown` is traced.
    for (const WideString& name : SplitDiskNames(names)) {
        const std::optional<QzObjId> id = FindDiskIdByDmName(name);
        if (!id) {
            unknown();
            break;
        }
        ids.push_back(*id);
    }
    return ids;
}

}  // namespace qz
