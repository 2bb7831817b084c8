// The provider's messages in English. Ids that begin with 0xE9 are errors and serve as statuses too.
// Consoles and translations know these texts as they stand, so their spelling is not to be mended.
#pragma once

#include "platform/HostRuntime.h"

namespace qz {

constexpr Status kInitializationFailed = 0xE9010001;
constexpr Status kUnknownError = 0xE9010004;
constexpr Status kNoAlertProperties = 0xE9010006;
constexpr Status kNoCapacityPolicy = 0xE9010007;
constexpr Status kPolicyNotUpdated = 0xE9010008;
constexpr Status kInsufficientMemory = 0xE901000A;
constexpr Status kInsufficientResources = 0xE901000B;
constexpr Status kDriverNotRunning = 0xE9010025;
constexpr Status kCacheNotEnabled = 0xE9010028;
constexpr Status kNoCachedVolumes = 0x69010029;
constexpr Status kCacheReleaseFailed = 0xE901002B;
constexpr Status kCacheResizeFailed = 0xE901002D;
constexpr Status kCacheTooSmallForIa64 = 0xE901002E;
constexpr Status kHmnInitializationFailed = 0xE9010030;
constexpr Status kMscsInitializationFailed = 0xE9010031;
constexpr Status kUnknownException = 0xE9010033;
constexpr Status kUnknownClusterError = 0xE9010034;
constexpr Status kNoNodeList = 0xE9010035;
constexpr Status kNoClusterNode = 0xE9010037;
constexpr Status kNoFileSystem = 0xE9010038;
constexpr Status kRemoteOperationFailed = 0xE901003B;
constexpr Status kClusterSyncFailed = 0xE9010430;

using QzCatalogEntry = QzI18NRecord;

constexpr QzCatalogEntry Message(std::uint32_t id, const char* text) {
    return {MakeGuid("F3BD31FC-8F48-4573-86D8-CC1C858D8E9F"), id, text};
}

// clang-format off
inline constexpr QzCatalogEntry kMessageCatalog[] = {
    Message(0x71110000, "OBK"),
    Message(0x79010000, "Tessel"),
    Message(0x31110000, "40"),
    Message(0x39010000, "76"),
    Message(0x29010000, "The command was successful."),
    Message(0xE9010001, "Initialization failed."),
    Message(0xE9010002, "An internal  error %1 occurred. Please retry the operation."),
    Message(0xE9010003, "The requested operation failed:  Error %1."),
    Message(0xE9010004, "An Unknown Error occured during the operation."),
    Message(0xE9010006, "Failed to get alert properties from the alert event."),
    Message(0xE9010007, "Capacity Monitoring object not found."),
    Message(0xE9010008, "Failed to update the properties for the Capacity monitoring object."),
    Message(0xE9010009, "This feature requires a PolicyVolume to be created in your diskgroup. Please create a PolicyVolume by using the diskgroup menu to enable the usage of this feature."),
    Message(0xE901000A, "Insufficient memory.  Physical memory must be at least 500MB greater than the requested buffer size."),
    Message(0xE901000B, "Insufficient system resources exist to complete the requested service."),
    Message(0x6901000C, "Orvane System Policy Data"),
    Message(0x6901000D, "Orvane Volume Cache Policies"),
    Message(0x6901000E, "Warning threshold for %1 has been reached."),
    Message(0x6901000F, "Warning Threshold = %1 %."),
    Message(0x69010010, "Current Volume usage level = %1 %."),
    Message(0x69010011, "Growth Threshold for %1 volume has been reached."),
    Message(0x69010012, "User Growth Threshold = %1 %."),
    Message(0x69010013, "Current Usage Capcity = %1 %."),
    Message(0x69010014, "%1 volume has been grown."),
    Message(0x69010015, "Old Volume Size = %1 Mb."),
    Message(0x69010016, "New Volume Size = %1 Mb."),
    Message(0xE9010017, "Failed to turn on capacity monitoring for the volume."),
    Message(0x69010018, "The Maximum Growth theshold for %1 volume has been reached."),
    Message(0x69010019, "The Maximum Growth limit for volume %1 has been reached. Please increase the Maximum Growth Limit value for this volume."),
    Message(0x6901001A, "Volume %1 has reached the %2 percent Warning Notification Threshold."),
    Message(0x6901001B, "Volume %1 was automatically extended. The new size of the volume is %2 MB."),
    Message(0x6901001C, "Error: Volume %1 could not be automatically extended."),
    Message(0x6901001D, "Recommended Action:"),
    Message(0x6901001E, "The volume cannot be extended to the specified size, because there is not enough storage space available. To resolve this issue, please add more hard disks in the disk group."),
    Message(0x6901001F, "The volume has been extended to the maximum capacity specified in the growth policies. You can change  the maximum volume size using the growth policy wizard for the volume."),
    Message(0x69010020, "Subject:"),
    Message(0x69010021, "Description:"),
    Message(0x69010022, "Auto grow is enabled for this volume. The volume will be automatically grown, by %1 below the warning threshold, when the volume reaches %2 percent full."),
    Message(0x69010023, "Automatic growth is not enabled for this volume. Manually grow the volume now or it might become full."),
    Message(0x69010024, "Automatic volume growth is disabled."),
    Message(0xE9010025, "Failed to complete the operation because VoRuvaz driver is not running."),
    Message(0x69010026, "Failed to extend volume %1 automatically. "),
    Message(0x69010027, "Automatic Volume Growth cannot be completed for volume %1 because of insufficient disk space"),
    Message(0xE9010028, "Failed to disable VoRuvaz at server level because it was not enabled before."),
    Message(0x69010029, "There are no volumes with cache setting turned on."),
    Message(0x6901002A, "Attempt to unallocate the system cache succeeded."),
    Message(0xE901002B, "Failed to complete the operation.  Attempt to unallocate the system cache failed."),
    Message(0xE901002C, "Attempt to reallocate the system cache failed."),
    Message(0xE901002D, "Failed to complete the operation.  Attempt to reallocate the system cache failed."),
    Message(0xE901002E, "The minimum requested buffer size for window IA64 is 16MB."),
    Message(0xE901002F, "There was an error in some HMN api."),
    Message(0xE9010030, "HMN initialization failed."),
    Message(0xE9010031, "MSCS initialization failed."),
    Message(0xE9010032, "There was an error in some MSCS api."),
    Message(0xE9010033, "There was some unknown exception."),
    Message(0xE9010034, "Unknown error"),
    Message(0xE9010035, "Failed to retrieve cluster nodes."),
    Message(0xE9010036, "The volume has no volume capacity policy."),
    Message(0xE9010037, "No cluster node associates with the volume."),
    Message(0xE9010038, "The volume has no file system."),
    Message(0xE9010039, "Failed to start cluster upgrade thread."),
    Message(0xE901003A, "Failed to remove autogrow policy."),
    Message(0xE901003B, "Failed to perform operation on remote cluster node."),
    Message(0x690103E8, "policy manager class"),
    Message(0x690103ED, "Successfully enabled VoRuvaz option at server level with %1Mb of cache memory."),
    Message(0x690103EE, "Cache enabled at server level. Pool of memory allocated and designated as cache memory."),
    Message(0x690103EF, "None."),
    Message(0x690103F0, "Successfully enabled cache at server level."),
    Message(0xE90103F2, "Failed to enable VoRuvaz option at server level with %1Mb of memory."),
    Message(0xE90103F3, "Failed to enable cache at server level."),
    Message(0xE90103F4, "Check for minimum cache memory requirements to enable cache at server level."),
    Message(0xE90103F5, "Enable cache at server level failed"),
    Message(0x690103F7, "Disabled VoRuvaz option successfully at server level."),
    Message(0x690103F8, "Cache disabled at server level. Designated cache memory pool has been deallocated."),
    Message(0x690103F9, "None."),
    Message(0x690103FA, "Cache disabled at server level. Designated cache memory pool has been deallocated."),
    Message(0xE90103FC, "Failed to disable cache at server level."),
    Message(0xE90103FD, "Failed to disable cache at server level."),
    Message(0xE90103FE, "None."),
    Message(0xE90103FF, "Disable cache at server level failed."),
    Message(0x69010401, "Successfully enabled VoRuvaz option on %1 volume."),
    Message(0x69010402, "Cache is enabled at volume level."),
    Message(0x69010403, "None."),
    Message(0x69010404, "Successfully enabled cache at volume level."),
    Message(0xE9010406, "Failed to enable VoRuvaz option on %1 volume."),
    Message(0xE9010407, "Failed to enable cache at volume level."),
    Message(0xE9010408, "None."),
    Message(0xE9010409, "Enable cache at volume level failed."),
    Message(0x6901040B, "Successfully disabled VoRuvaz option on %1 volume."),
    Message(0x6901040C, "Cache is disabled at volume level."),
    Message(0x6901040D, "None."),
    Message(0x6901040E, "Successfully disabled cache at volume level."),
    Message(0xE9010410, "Failed to disable VoRuvaz option on %1 volume."),
    Message(0xE9010411, "Failed to disable cache at volume level."),
    Message(0xE9010412, "None."),
    Message(0xE9010413, "Disable cache at volume level failed."),
    Message(0x69010414, "Successfully realloacated cache memory at server level with %1Mb of cache memory."),
    Message(0x69010415, "A pool of cache memory is reallocated successfully and designated as cache memory at server level."),
    Message(0x69010416, "None."),
    Message(0x69010417, "Successfully reallocated cache memory at server level."),
    Message(0xE9010418, "Failed to reallocate cache memory at server level with %1Mb of memory."),
    Message(0xE9010419, "Failed to reallocate cache memory at server level."),
    Message(0xE901041A, "Check for minimum cache memory requirements to reallocate at server level."),
    Message(0xE901041B, "Reallocation of cache memory at server level failed."),
    Message(0xE901041C, "Failed to update %1 policy for %2 to other cluster node(s)."),
    Message(0xE901041D, "Failed to update capacity monitoring or auto grow policy for a volume on other cluster node(s)."),
    Message(0xE901041E, "Try again later."),
    Message(0xE901041F, "Update policy on cluster node(s)."),
    Message(0x69010420, "Successfully updated %1 policy for %2 on other cluster node(s)."),
    Message(0x69010421, "Successfully updated capacity monitoring or auto grow policy for a volume on other cluster node(s)."),
    Message(0x69010422, "None"),
    Message(0x69010423, "Update policy on cluster node(s)."),
    Message(0xE9010424, "Volume %1 does not belong to cluster diskgroup."),
    Message(0xE9010425, "Volume does not belong to cluster diskgroup."),
    Message(0xE9010426, "None."),
    Message(0xE9010427, "Update Capmon policy."),
    Message(0xE9010428, "Failed to send email notification to %1."),
    Message(0xE9010429, "Failed to send email notification. Please check recepient email address."),
    Message(0xE901042A, "Try again later."),
    Message(0xE901042B, "Sending notification."),
    Message(0x6901042C, "Successfully sent out the email notification to %1."),
    Message(0x6901042D, "Successfully sent out the email notification to recipinet address."),
    Message(0x6901042E, "None"),
    Message(0x6901042F, "Email notification."),
    Message(0xE9010430, "Failed sync up one or more capacity monitoring and automatic volume growth on cluster nodes."),
};
// clang-format on

inline constexpr QzCatalogEntry kUnknownMessage = Message(0xFFFFFFFE, "Unknown");

constexpr const QzCatalogEntry& LookupCatalogMessage(std::uint32_t id) {
    for (const QzCatalogEntry& entry : kMessageCatalog) {
        if (entry.messageId == id) {
            return entry;
        }
    }
    return kUnknownMessage;
}

}  // namespace qz
