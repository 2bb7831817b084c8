// Finding volumes and what belongs to them in the host's database.
//
// Nothing is cached and no lock is taken: each answer is the database as it was during the call.
// Texts are compared whole and with their case. A failure is not thrown unless it says so.
#pragma once

#include "framework/QzObject.h"

namespace qz {

inline constexpr char kVolumeType[] = "mbrk_qzvm_volume";
inline constexpr char kDiskType[] = "mbrk_qzvm_disk";
inline constexpr char kDiskGroupType[] = "mbrk_qzvm_diskgroup";
inline constexpr char kMiscType[] = "mbrk_qzvm_misc";
inline constexpr char kNtFileSystemType[] = "mbrk_fs_nt";
inline constexpr char kReplicatedVolumeType[] = "mbrk_krp_replicatedvolume";
inline constexpr char kReplicatedVolumeGroupType[] = "mbrk_krp_replicatedvolumegroup";

// No volume that is present has that name or GUID, or it lacks what was asked for.
constexpr Status kNoSuchVolume = 0xC0000003;

// Any status but 0 means that the volume is to be taken as absent.
[[nodiscard]] Status GetVMObjFromVolumeName(const WideString& name, CQzObject& volume);
[[nodiscard]] Status GetVMObjFromVolumeGUID(const WideString& guid, CQzObject& volume);
[[nodiscard]] Status GetVolumeNameFromGUID(const WideString& guid, WideString& name);
[[nodiscard]] Status GetVolumeGUIDFromName(const WideString& name, WideString& guid);
Status GetDeviceNameFromVolumeName(const WideString& name, WideString& deviceName);

// The present name of the volume that a stored record belongs to. Nothing, after `absent` is traced
// with the GUID, if the volume is not there.
inline constexpr TraceLine<WideString> kVolumeAbsent{
    TraceLevel::Info, "QZOV::VAZURI:: Volume [%S] is either off-lined or deported, so skip it."};
std::optional<WideString> PresentVolumeName(const WideString& guid,
                                            const TraceLine<WideString>& absent = kVolumeAbsent);

std::optional<CQzObject> FindPolicyForGuid(const WideString& guid, const char* policyType);
// Throws if the policy has none.
WideString GetVolumeId(const CQzObject& policy);

// Finds the objects that a parent already has for the records of one pass over the file, by their
// "VolumeGuid" as a volume key. Failures are thrown.
class ChildPolicyFinder {
public:
    ChildPolicyFinder(const CQzObject& parent, const char* type);

    // `count` is traced with the number of children.
    std::optional<CQzObject> Find(const WideString& guid, const TraceLine<std::uint32_t>& count = {});

private:
    const CQzObject m_parent;
    const char* m_type;
    bool m_hadChildren;
    std::vector<WideString> m_earlierRecords;
};

// Whether start-up found the cache driver.
bool IsLumoRunning();

bool IsVolumeInSharedDiskGroup(const CQzObject& volume);
// True if the volume's disk group is both imported and shared.
bool GetDiskGroupState(const CQzObject& volume);

struct FileSystemTexts {
    TraceLine<> enter;
    TraceLine<const char*> noneOfType;
    TraceLine<> exception;
    TraceLine<> leave;
};
// 0 or kNoFileSystem.
[[nodiscard]] Status FindFileSystem(const CQzObject& volume, CQzObject& fileSystem, const FileSystemTexts& texts);
[[nodiscard]] Status GetFileSystemObjectforVolumeId(const CQzObject& volume, CQzObject& fileSystem);

// Writes only into a key that exists.
Status SetCapmonClusterStateInRegistry(const WideString& volumeId, std::int32_t state);

void TraceTolmErrorCode(Status status);
// True, after TraceTolmErrorCode, for any status but 0.
bool TraceIfFailed(Status status);

}  // namespace qz
