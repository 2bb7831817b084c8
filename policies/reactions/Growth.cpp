/*
 * Measures how full a volume is, plans a new size and has the volume grown to it.
 * ExtendVolumeToNewSize leads: it takes the usage from the file system, gets a plan, mails a
 * notice if the upper limit was reached, and reads layout and disks from the policy object.
 * GrowVolume then turns bytes into blocks and chooses the way: a replicated volume grows through
 * its data set, any other by a direct request to the volume.
 */
#include "policies/reactions/Growth.h"

#include "framework/Text.h"
#include "policies/capacity/CapacitySettings.h"
#include "policies/capacity/DiskLists.h"
#include "policies/capacity/VolumeQueries.h"
#include "policies/reactions/Notification.h"
#include "provider/core/Lookups.h"

namespace qz {
namespace {

using enum Setting;

constexpr QzGuid kDataSetOperations = MakeGuid("93E23FB3-ABDA-4CDF-8DAA-302541A418A2");
constexpr std::uint32_t kDataSetMajor = 101;
constexpr std::uint32_t kDataSetResizeMinor = 15;

// Handed to the volume manager under their own names.
constexpr Setting kLayout[] = {StripePriority, MirrorPriority, WantStripe, WantMirror, NoTrackAlignment, ThinDisksOnly};

// Both ways of growing end here, with their own target, interface and input. The output set is
// dropped, so the status is all that callers learn.
Status RequestResize(const CQzObject& target, const WideString& name, const QzGuid& interfaceId, std::uint32_t major,
                     std::uint32_t minor, const CQzPropertySet& input) {
    TraceInfo("QzOV::Polmon:CP: - Doing operation VOLOP_RESIZE on '%S'", name);
    const Status status = target.Invoke(interfaceId, major, minor, input, CQzTempPropertySet());
    if (status == kOk) {
        TraceInfo("QzOV::Polmon:CP: - Worked");
    } else {
        TraceError("QzOV::Polmon:CP: - Failed, Error: %x", status);
    }
    return status;
}

// Looks for replication networks first and asks for the volume's replica children only if there
// are some. A lookup that throws counts as having found nothing, and GrowVolume then takes the
// direct way.
std::optional<CQzObject> ReplicatedVolumeOf(const CQzObject& volume) {
    std::vector<CQzObject> networks;
    TryOrTrace("QzOV::Polmon:CP: Exception: Unable to get relication network object",
               [&] { CQzDatabase().GetObjects("mbrk_krp_replicationnetwork", networks); });
    std::vector<CQzObject> replicas;
    if (!networks.empty()) {
        TryOrTrace("QzOV::Polmon:CP: - Volume is not replicated as it does not have KRP child objects",
                   [&] { replicas = volume.GetChildObjects(kReplicatedVolumeType); });
    }
    if (!replicas.empty()) {
        TraceInfo("QzOV::Polmon:CP: - Volume is replicated as it does have KRP child objects with children %d ",
                  Low32(replicas.size()));
    }
    return FirstOf(replicas);
}

// Through its data set, so that the replicas grow with it. Nothing if the data set was not asked.
std::optional<Status> GrowReplicated(const CQzObject& replica, std::uint64_t blocks) {
    // The way up is from the replica to its group and from there to the data set, with the first
    // parent taken at each step. If either is missing, the empty result tells GrowVolume that no
    // request was made.
    const std::vector<CQzObject> groups = replica.GetParentObjects(kReplicatedVolumeGroupType);
    if (groups.empty()) {
        TraceError("QzOV::Polmon:CP: - Failed to find RVG for RV found size is %d", 0);
        return std::nullopt;
    }
    TraceInfo("QzOV::Polmon:CP: - Successful to find RVG for RV found size is %d", Low32(groups.size()));
    const std::vector<CQzObject> dataSets = groups.front().GetParentObjects("mbrk_krp_replicateddataset");
    if (dataSets.empty()) {
        TraceError("QzOV::Polmon:CP: - Failed to find RDS for RVG found size is %d", 0);
        return std::nullopt;
    }
    TraceInfo("QzOV::Polmon:CP: - Succesful to find RDS for RVG found size is %d", Low32(dataSets.size()));

    const auto name = replica.GetOr<WideString>("RV_PRI_VOL_NAME");
    // Filled only when the request returns, so an exception while the input is built or sent
    // leaves it empty, and GrowVolume answers kInvalidArgument.
    std::optional<Status> status;
    TryOrTrace("QzOV::Polmon:CP: - Error in getting replication information", [&] {
        const CQzTempPropertySet input;
        input.AddProp("DATA_VOLUME_NAMES", name);
        // The size goes in as a number of blocks, while GrowDirectly passes the same count as
        // decimal text. Disks and layout settings are not part of this request.
        input.AddProp("RV_SIZE", blocks);
        status = RequestResize(dataSets.front(), name, kDataSetOperations, kDataSetMajor, kDataSetResizeMinor, input);
    });
    return status;
}

// Used for a volume without a replica. The request carries the size, the layout settings from the
// policy, a mark that this is automatic growth, and the disks if there are any left to name.
Status GrowDirectly(const CQzObject& volume, std::uint64_t blocks, const CapacitySettings& settings) {
    TraceInfo("QzOV::Polmon:CP: - Calling VM API to grow Directly no KRP set-up");
    const CQzTempPropertySet input;
    input.AddProp("newsize", ToDecimal(blocks));
    WriteProperties(input, kLayout, settings);
    input.AddProp("isAutoGrow", true);
    TraceInfo("StripPriority :: %S ", settings.stripePriority);
    TraceInfo("MirrorPriority :: %S ", settings.mirrorPriority);
    TraceInfo("WantStripe :: %S ", settings.wantStripe);
    TraceInfo("WantMirror :: %S ", settings.wantMirror);
    TraceInfo("isDisableTrackAlignment :: %d ", settings.noTrackAlignment);
    TraceInfo("isTpDiskOnly :: %d ", settings.thinDisksOnly);

    // By way of their names, which keeps only disks that the volume manager still knows.
    const WideString names = SetDisksStringFromVector(settings.disks);
    TraceInfo("AutoGrow:GrowVolume :: %S ", names);
    const std::vector<QzObjId> disks =
        GetDiskIdsFromDiskNames(names, {TraceLevel::Info, "QzOV::Polmon:CP: Failed get DiskIds from DiskNames"});
    // With no disks set, or none left after the lookup, the property is left out altogether
    // instead of being sent as an empty list.
    if (!disks.empty()) {
        input.AddProp("disks", disks);
    }
    return RequestResize(volume, volume.DisplayName(), kVolumeOperations, 0, kResizeMinor, input);
}

Status GrowVolume(const CQzObject& volume, std::uint64_t newSize, const CapacitySettings& settings) {
    TraceInfo("QzOV::Polmon:CP: Entering GrowVolume");
    const std::optional<CQzObject> misc = FirstOf(ObjectsOfType(kMiscType));
    const std::int32_t blockSize = misc ? misc->GetOr<std::int32_t>("blocksize") : 0;
    // A missing object or property gives 0 here. Zero cannot serve as a block size, and a negative
    // number would become a huge one in the cast to unsigned below, so both end the growth before
    // anything is requested.
    if (blockSize <= 0) {
        TraceError("QzOV::Polmon:CP: Exception: Unable to determine new volume Size");
        return kInvalidArgument;
    }
    if (newSize == 0) {
        return kInvalidArgument;
    }
    TraceInfo("QzOV::Polmon:CP: - Volume size %I64u", newSize);
    // With blocks of 512 bytes, for example, 1048576 bytes are 2048 blocks. Both ways of growing
    // take this count, not bytes.
    const std::uint64_t blocks = SizeToBlocks(newSize, static_cast<std::uint64_t>(blockSize));
    const std::optional<CQzObject> replica = ReplicatedVolumeOf(volume);
    // The direct way always yields a status, and wrapping it gives both branches the same type.
    // Only the replicated way can come out empty.
    const std::optional<Status> status =
        replica ? GrowReplicated(*replica, blocks) : std::optional(GrowDirectly(volume, blocks, settings));
    if (!status) {
        return kInvalidArgument;
    }
    TraceInfo("QzOV::Polmon:CP: Leaving GrowVolume %x", *status);
    return *status;
}

// Missing recipients and a failed send are only traced and not returned, so neither keeps the
// volume from growing.
void MailLimitReached(const CQzObject& policy, const CQzObject& volume) {
    SmtpSettings smtp;
    GetSMTPInfo(smtp);
    WideString recipients;
    if (!policy.TryGetProp("RecepientAddress", recipients)) {
        TraceError("QZOV::POLMON::CP: Failed to get recepients/smtp info email address");
    } else if (!Notification(smtp, recipients, LimitNotice(policy, volume))) {
        TraceError("QZOV::POLMON::CP: Failed to send email for user growth thrshold being reached");
    }
}

}  // namespace

std::optional<VolumeUsage> GetCurrentVolumeUsedSpace(const CQzObject& volume, std::uint64_t capacity) {
    TraceInfo("QzOV::Polmon:CP:GrowthRate: Enter GetCurrentVolumeUsedSpace(...) ");
    try {
        // A volume without a file system makes at() throw. The handler below turns that, like an
        // unreadable property, into an empty result.
        const CQzObject fileSystem = volume.GetChildObjects(kNtFileSystemType).at(0);
        const auto size = fileSystem.Get<std::uint64_t>("size in bytes");
        TraceInfo("QzOV::Polmon:CP:GrowthRate: Total Space %I64u", size);
        const auto free = fileSystem.Get<std::uint64_t>("free space in bytes");
        TraceInfo("QzOV::Polmon:CP:GrowthRate: Free Space %I64u", free);
        // Guards the unsigned subtraction: with a size of 1000 and 1200 reported free, the result
        // is 0 and not a number near 2^64.
        const std::uint64_t used = size > free ? size - free : 0;
        TraceInfo("QzOV::Polmon:CP:GrowthRate: Used Space %I64u", used);
        TraceInfo(
            "QzOV::Polmon:CP:GrowthRate: Leaving GetCurrentVolumeUsedSpace(...) for \n         VolumeName=%S, \n       "
            "  "
            "UsedSpace=%I64u",
            volume.DisplayName(), used);
        // The caller's capacity and the file system's own size are kept apart, since they come
        // from different sources.
        return VolumeUsage{capacity, size, used};
    } catch (...) {
        TraceError("QzOV::Polmon:CP:GrowthRate: Error getting file system properties for volumeName=%S",
                   volume.DisplayName());
        TraceError("QZOV::POLMON::CP: Failed to retrieve used space info");
        return std::nullopt;
    }
}

GrowthResult ExtendVolumeToNewSize(const CQzObject& policy, const CQzObject& volume, std::uint64_t capacity,
                                   const GrowthLimits& limits) {
    const TraceScope scope("QzOV::Polmon:CP: Enter ExtendVolumeToNewSize(...).",
                           "QzOV::Polmon:CP: leaving ExtendVolumeToNewSize(...).");
    // Without usage figures the plan keeps its initial values, and the rest still runs. GrowVolume
    // refuses a new size of 0.
    GrowthPlan plan;
    if (const std::optional<VolumeUsage> usage = GetCurrentVolumeUsedSpace(volume, capacity)) {
        TraceInfo("QZOV::POLMON::CP: current used space = %I64u", usage->used);
        TraceInfo("QZOV::POLMON::CP: calculated error threshold = %d user error threshold= %d", usage->Percent(),
                  limits.errorThreshold);
        plan = PlanGrowth(*usage, limits);
    }
    TraceInfo("QzOV::Polmon:CP: new size in bytes = %I64u", plan.wantedSize);
    // A limit of 0 means none, so it is tested first and no mail is sent in that case. Otherwise
    // the mail goes out before growth is tried and says nothing of how that ended.
    if (limits.upperLimitSectors == 0) {
        TraceInfo("QzOV::Polmon:CP: User has placed no restriction on growth. No upper growth limit.");
    } else if (plan.limitReached) {
        MailLimitReached(policy, volume);
        TraceInfo("QzOV::Polmon:CP: New size is greater that the maximum limit so we grow to maximum limit");
    }

    CapacitySettings settings;
    ReadProperties(policy, std::array{Disks}, settings);
    ReadProperties(policy, kLayout, settings);
    const Status status = GrowVolume(volume, plan.newSize, settings);
    if (status != kOk) {
        TraceError("QzOV::Polmon:CP: VM AUTOGROW FAILED. %x", status);
    }
    // The planned size is returned with a failure too, so callers must check the status before
    // they take it for the volume's size.
    return {status, plan.newSize};
}

}  // namespace qz
