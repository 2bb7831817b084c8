#include "provider/core/Lookups.h"

#include <functional>

#include "framework/QzRegistry.h"
#include "framework/Text.h"
#include "provider/core/MessageCatalog.h"
#include "provider/core/VolumeKey.h"

namespace qz {
namespace {

using enum TraceLevel;

struct VolumeLookup {
    const char* name;
    const char* key;    // the property that is compared
    const char* value;  // the property that is answered; null if the object is
    TraceLine<> noKey;
    TraceLine<> noValue;
    TraceLine<> emptyValue;
    TraceLine<WideString> found;
    TraceLine<> exception;
};

constexpr VolumeLookup kObjectByName{
    .name = "GetVMObjFromVolumeName",
    .key = "volumename",
    .noKey = {Error, "QZOV::VAZURI: no pnpdevice id"},
    .found = {Info, "QZOV::VAZURI: Found Volume object"},
    .exception = {Error, "QZOV::VAZURI: An exception for FindPNPDeviceId"},
};
constexpr VolumeLookup kObjectByGuid{
    .name = "GetVMObjFromVolumeGUID",
    .key = "VOLUME GUID",
    .noKey = {Info, "QZOV::VAZURI: no volumeguid in DOM"},
    .found = {Error, "QZOV::VAZURI: Found Volume object"},
    .exception = {Error, "QZOV::VAZURI: An exception for FindTolmVolumeGUID"},
};
constexpr VolumeLookup kNameByGuid{
    .name = "GetVolumeNameFromGUID",
    .key = "VOLUME GUID",
    .value = "volumename",
    .noKey = {Info, "QZOV::VAZURI: Can't find volumeguid in DOM"},
    .noValue = {Info, "QZOV::VAZURI: no volumename"},
    .found = {Error, "QZOV::VAZURI: Found Volume Name: %S"},
    .exception = {Error, "QZOV::VAZURI: An exception for GetVolumeNameFromGUID"},
};
constexpr VolumeLookup kGuidByName{
    .name = "GetVolumeGUIDFromName",
    .key = "volumename",
    .value = "VOLUME GUID",
    .noKey = {Info, "QZOV::VAZURI: Can't find Volume Name Attribute."},
    .noValue = {Info, "QZOV::VAZURI: no volumeguid"},
    .found = {Error, "QZOV::VAZURI: Found Volume object and volumeguid"},
    .exception = {Error, "QZOV::VAZURI: An exception for GetVolumeGUIDFromName"},
};
constexpr VolumeLookup kDeviceByName{
    .name = "GetDeviceNameFromVolumeName",
    .key = "volumename",
    .value = "DEVICE NAME",
    .noKey = {Info, "QZOV::VAZURI: Can't find volumename in DOM"},
    .noValue = {Info, "QZOV::VAZURI: no DEVICE NAME"},
    .emptyValue = {Error, "QZOV::VAZURI: Can not find volume DEVICE NAME"},
    .found = {Info, "QZOV::VAZURI: Found Volume Device Name: %S"},
    .exception = {Error, "QZOV::VAZURI: An exception for GetDeviceNameFromVolumeName"},
};

bool Take(const VolumeLookup& lookup, const CQzObject& volume, CQzObject& result) {
    result = volume;
    lookup.found({});
    return true;
}

bool Take(const VolumeLookup& lookup, const CQzObject& volume, WideString& result) {
    result.clear();
    if (!volume.TryGetProp(lookup.value, result)) {
        lookup.noValue();
    }
    if (result.empty()) {
        lookup.emptyValue();
        return false;
    }
    lookup.found(result);
    return true;
}

template <class Result>
Status WalkVolumes(const VolumeLookup& lookup, const WideString& wanted, Result& result) {
    std::vector<QzObjId> volumes;
    if (const Status status = CQzDatabase().GetIds(kVolumeType, volumes); QZ_FAILED(status)) {
        TraceTolmErrorCode(status);
        return status;
    }
    for (const QzObjId& id : volumes) {
        const CQzObject volume(id);
        bool matches = false;
        if (!TryQuietly([&] { matches = volume.HasText(lookup.key, wanted); })) {
            lookup.noKey();
        } else if (matches) {
            if (Take(lookup, volume, result)) {
                return kOk;
            }
            break;
        }
    }
    TraceTolmErrorCode(kUnexpected);
    return kNoSuchVolume;
}

template <class Result>
Status LookUp(const VolumeLookup& lookup, const WideString& wanted, Result& result) {
    TraceInfo("QZOV::VAZURI: Enter %s [%S]\n", lookup.name, wanted);
    Status status = kUnknownError;
    if (!TryQuietly([&] { status = WalkVolumes(lookup, wanted, result); })) {
        lookup.exception();
    }
    TraceInfo("QZOV::VAZURI: Leaving %s", lookup.name);
    return status;
}

std::optional<CQzObject> SoleDiskGroup(const CQzObject& volume) {
    std::vector<CQzObject> groups;
    TryQuietly([&] { groups = volume.GetParentObjects(kDiskGroupType); });
    if (groups.size() != 1) {
        TraceWarning("QZOV:VAZURI:volume does not have a single DG parent (%d), continue...", Low32(groups.size()));
        return std::nullopt;
    }
    return groups.front();
}

bool IsShared(const CQzObject& diskGroup) {
    const bool shared = diskGroup.GetOr("shared", false);
    TraceInfo("QZOV:VAZURI:QZATTR_DG_SHARED_BOOL:%d\n", shared);
    return shared;
}

Status WriteClusterState(const WideString& volumeId, std::int32_t state) {
    CQzRegistry monitoring;
    CQzRegistry volumes;
    CQzRegistry volume;
    const auto open = [](CQzRegistry& key, QzHandle parent, const std::string& name) {
        const Status status = key.Open(parent, ToWideString(name));
        if (QZ_FAILED(status)) {
            TraceInfo("QZOV:VAZURI:Failed to QzRegOpenKeyEx(%s). err:%x ", name, status);
        }
        return status;
    };
    if (const Status status = open(monitoring, HkeyTolmRoot(), R"(Providers\fsys\capmon)"); QZ_FAILED(status)) {
        return status;
    }
    if (const Status status = open(volumes, monitoring.Key(), "volume"); QZ_FAILED(status)) {
        return status;
    }
    if (const Status status = volume.Open(volumes.Key(), volumeId); QZ_FAILED(status)) {
        TraceInfo("QZOV:VAZURI:Failed to QzRegOpenKeyEx(%S). err:%x ", volumeId, status);
        return status;
    }
    const WideString text = ToDecimal(state);
    TraceInfo("QZOV:VAZURI:capmon:clusterstate %S", text);
    volume.SetValue(u"CusterState", text);  // the file-system provider reads it under this name
    return kOk;
}

}  // namespace

Status GetVMObjFromVolumeName(const WideString& name, CQzObject& volume) {
    return LookUp(kObjectByName, name, volume);
}

Status GetVMObjFromVolumeGUID(const WideString& guid, CQzObject& volume) {
    return LookUp(kObjectByGuid, guid, volume);
}

Status GetVolumeNameFromGUID(const WideString& guid, WideString& name) {
    return LookUp(kNameByGuid, guid, name);
}

Status GetVolumeGUIDFromName(const WideString& name, WideString& guid) {
    return LookUp(kGuidByName, name, guid);
}

Status GetDeviceNameFromVolumeName(const WideString& name, WideString& deviceName) {
    return LookUp(kDeviceByName, name, deviceName);
}

std::optional<WideString> PresentVolumeName(const WideString& guid, const TraceLine<WideString>& absent) {
    // A record without a GUID is nobody's, not even that of a volume without one.
    if (WideString name; !guid.empty() && GetVolumeNameFromGUID(guid, name) == kOk) {
        return name;
    }
    absent(guid);
    return std::nullopt;
}

std::optional<CQzObject> FindPolicyForGuid(const WideString& guid, const char* policyType) {
    TraceInfo("QZOV::VAZURI:: Enter FindPolicyForGuid Volume GUID:%S PolicyType: %s", guid, policyType);
    const TraceScope scope("QZOV::VAZURI:: Leaving FindPolicyForGuid");
    WideString stored;
    for (const CQzObject& policy : ObjectsOfType(policyType)) {
        if (policy.TryGetProp("VolumeGuid", stored) && MatchVolumeKey(stored, guid) == KeyMatch::Equal) {
            TraceInfo("QZOV::VAZURI:: Found VolumeGuid:%S Temp. Volume Guid: %S", guid, stored);
            return policy;
        }
    }
    return std::nullopt;
}

ChildPolicyFinder::ChildPolicyFinder(const CQzObject& parent, const char* type)
    : m_parent(parent), m_type(type), m_hadChildren(!parent.GetChildObjects(type).empty()) {}

std::optional<CQzObject> ChildPolicyFinder::Find(const WideString& guid, const TraceLine<std::uint32_t>& count) {
    const std::vector<QzObjId> children = m_parent.GetChildIds(m_type);
    count(Low32(children.size()));
    // At start-up the only children are those of earlier records, so they need asking only about a
    // volume that the file names twice.
    const bool mayExist = m_hadChildren || FindByVolumeKey(m_earlierRecords, guid, std::identity());
    m_earlierRecords.push_back(guid);
    const auto guidOf = [](const QzObjId& child) { return CQzObject(child).GetOptional<WideString>("VolumeGuid"); };
    const std::optional<QzObjId> found = mayExist ? FindByVolumeKey(children, guid, guidOf) : std::nullopt;
    return found ? std::optional<CQzObject>(std::in_place, *found) : std::nullopt;
}

WideString GetVolumeId(const CQzObject& policy) {
    return policy.Get<WideString>("VolumeId");
}

bool IsLumoRunning() {
    const std::optional<CQzObject> misc = FirstOf(ObjectsOfType(kMiscType));
    if (!misc) {
        TraceError(
            "QZOV:VAZURI:IsLumoRunning: Failed to find mbrk_qzvm_misc object to read CacheDriverInstalled attribute\n");
        return false;
    }
    const bool running = misc->GetOr("CacheDriverInstalled", false);
    TraceInfo("QZOV:VAZURI:Initialize: Cache driver is up and running. bIsLumoRunning:%d\n", running);
    return running;
}

bool IsVolumeInSharedDiskGroup(const CQzObject& volume) {
    const std::optional<CQzObject> group = SoleDiskGroup(volume);
    return group && IsShared(*group);
}

bool GetDiskGroupState(const CQzObject& volume) {
    const std::optional<CQzObject> group = SoleDiskGroup(volume);
    if (!group) {
        return false;
    }
    const bool imported = group->GetOr("imported", true);
    TraceInfo("QZOV:VAZURI:QZATTR_DG_IMPORTED_BOOL:%d\n", imported);
    return IsShared(*group) && imported;
}

Status FindFileSystem(const CQzObject& volume, CQzObject& fileSystem, const FileSystemTexts& texts) {
    texts.enter();
    Status status = kNoFileSystem;
    try {
        for (const char* type : {kNtFileSystemType, "mbrk_fs_basic"}) {
            if (const std::optional<CQzObject> child = FirstOf(volume.GetChildObjects(type))) {
                fileSystem = *child;
                status = kOk;
                break;
            }
            texts.noneOfType(type);
        }
    } catch (...) {
        texts.exception();
    }
    texts.leave();
    return status;
}

Status GetFileSystemObjectforVolumeId(const CQzObject& volume, CQzObject& fileSystem) {
    static constexpr FileSystemTexts kTexts{
        .enter = {Info, "QZOV::POLMON::CP: Entering CQzPolicyManagerUtil::GetFileSystemObjectforVolumeId"},
        .noneOfType = {Error, "QZOV::POLMON::CP: No %s objects found"},
        .exception = {Error, "QZOV::POLMON::CP: catch exception in reteriving FS object."},
        .leave = {Info, "QZOV::POLMON::CP: Leaving CQzPolicyManagerUtil::GetFileSystemObjectforVolumeId"},
    };
    return FindFileSystem(volume, fileSystem, kTexts);
}

Status SetCapmonClusterStateInRegistry(const WideString& volumeId, std::int32_t state) {
    TraceInfo("QZOV:VAZURI:Entering SetCapmonClusterStateInRegistry. volume_id(%S)", volumeId);
    const TraceScope scope("QZOV:VAZURI:Exiting SetCapmonClusterStateInRegistry");
    return WriteClusterState(volumeId, state);
}

void TraceTolmErrorCode(Status status) {
    TraceError("QzOV:VAZURI:: TOLM Error Code: %d", status);
}

bool TraceIfFailed(Status status) {
    if (status != kOk) {
        TraceTolmErrorCode(status);
    }
    return status != kOk;
}

}  // namespace qz
