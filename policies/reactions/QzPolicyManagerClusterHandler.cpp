// One copy of one policy to the other cluster nodes. Nothing outlives the copy, the node list included.
#include <algorithm>
#include <memory>

#include "framework/Text.h"
#include "platform/Com.h"
#include "platform/RemoteCommand.h"
#include "platform/SnapSchedule.h"
#include "policies/capacity/ClusterCopy.h"
#include "policies/reactions/ClusterCommand.h"
#include "policies/reactions/SnapScheduleBinding.h"
#include "provider/core/Alerts.h"
#include "provider/core/Lookups.h"
#include "provider/core/MessageCatalog.h"

namespace qz {
namespace {

using enum TraceLevel;
namespace snap = QzSnapScheduleLib;

constexpr snap::APPID kApplicationId = 4;
constexpr std::uint32_t kClusterDiskGroupType = 2;

// A request and a file-system object have different names for the monitoring settings.
struct MonitoringNames {
    const char* enabled;
    const char* pollInterval;
    const char* messageInterval;
    const char* mailEnabled;
    const char* mailAddress;
};

constexpr MonitoringNames kInputNames{"enable", "poll interval in secs", "trigger interval in secs", "email enable",
                                      "email address"};
constexpr MonitoringNames kFileSystemNames{"capacity alert enabled", "capmon poll interval in secs",
                                           "time between triggers in secs", "capmon email enable",
                                           "capmon email address"};

constexpr FileSystemTexts kFileSystemTexts{
    .enter = {Info, "POLMON::CP: Entering pGetFileSystemObjectforVolume"},
    .noneOfType = {Warning, "POLMON::pGetFileSystemObjectforVolume: No %s objects found"},
    .exception = {Error, "POLMON::pGetFileSystemObjectforVolume: catch exception in reteriving FS object."},
    .leave = {Info, "POLMON::pGetFileSystemObjectforVolume: Leaving pGetFileSystemObjectforVolumeId"},
};

void ReadMonitoring(const CQzPropertySetBase& source, const MonitoringNames& names, MonitoringSettings& settings) {
    source.TryGetProp(names.enabled, settings.enabled);
    source.TryGetProp(names.pollInterval, settings.pollInterval);
    source.TryGetProp(names.messageInterval, settings.messageInterval);
    source.TryGetProp(names.mailEnabled, settings.mailEnabled);
    source.TryGetProp(names.mailAddress, settings.mailAddress);
}

void ReadThreshold(const CQzObject& fileSystem, const char* index, std::uint32_t& percent) {
    TryQuietly([&] {
        fileSystem.Get<CQzTempPropertySet>("capmon threshold")
            .Get<CQzTempPropertySet>(index)
            .GetProp("capmon threshold percent", percent);
    });
}

MonitoringSettings GetCapmonProperties(const CQzObject& volume, const CQzPropertySet& input) {
    MonitoringSettings settings;
    if (input.Handle() != 0) {
        TraceDebug("VAZURI:CQzPolicyClusterHandler:GetCapmonProperties:From FS input propset.");
        ReadMonitoring(input, kInputNames, settings);
        input.TryGetProp("error threshold percent", settings.errorThreshold);
        input.TryGetProp("warning threshold percent", settings.warningThreshold);
        input.TryGetProp("ClusterState", settings.clusterState);
        return settings;
    }
    TraceDebug("VAZURI:CQzPolicyClusterHandler:GetCapmonProperties:From FS object");
    CQzObject fileSystem;
    if (const Status status = FindFileSystem(volume, fileSystem, kFileSystemTexts); status != kOk) {
        TraceWarning("VAZURI:CQzPolicyClusterHandandler::GetCapmonProperties:Failed to retrieve FS. iRet=%x", status);
        return settings;
    }
    ReadMonitoring(fileSystem, kFileSystemNames, settings);
    fileSystem.TryGetProp("ClusterState", settings.clusterState);
    ReadThreshold(fileSystem, "0", settings.errorThreshold);
    ReadThreshold(fileSystem, "1", settings.warningThreshold);
    return settings;
}

WideString MonitoringOptionsOf(const CQzObject& volume, const VolumeAddress& address, const CQzPropertySet& input) {
    const MonitoringSettings s = GetCapmonProperties(volume, input);
    TraceWarning(
        "VAZURI:UpdateCapMonPolicyOnClusterNodes: enable=%d, poll=%u, message=%u, mail=%d, address=%S, error=%u, "
        "warning=%u, ClusterState=%d",
        s.enabled, s.pollInterval, s.messageInterval, s.mailEnabled, s.mailAddress, s.errorThreshold,
        s.warningThreshold, s.clusterState);
    return MonitoringOptions(address, s);
}

std::vector<CQzObject> ObjectIdsToObjects(std::span<const QzObjId> ids) {
    return {ids.begin(), ids.end()};
}

WideString GrowthOptionsOf(const CQzObject& /*volume*/, const VolumeAddress& address, const CQzPropertySet& input) {
    using enum Setting;
    static constexpr Setting kSettings[] = {
        Growth,     GrowthSize, UpperLimit, NoTrackAlignment, ThinDisksOnly, MirrorPriority, StripePriority,
        WantMirror, WantStripe, GrowthMail, GrowthRecipients, ClusterState,  Disks};
    CapacitySettings settings{.clusterState = kNotCopied};
    ForEachSetting(kSettings, settings,
                   [&](const CapacityField& field, auto& value) { input.TryGetProp(field.property, value); });
    std::vector<WideString> diskNames;
    for (const CQzObject& disk : ObjectIdsToObjects(settings.disks)) {
        diskNames.push_back(ToWideString(disk.GetOr<std::string>("dmname")));
    }
    return GrowthOptions(address, settings, diskNames);
}

// All that differs between the two kinds of policy.
struct CopyKind {
    const char* name;
    const char16_t* subCommand;
    WideString (*options)(const CQzObject& volume, const VolumeAddress& address, const CQzPropertySet& input);
};

constexpr CopyKind kMonitoringCopy{"UpdateCapMonPolicyOnClusterNodes", u" capmon", MonitoringOptionsOf};
constexpr CopyKind kGrowthCopy{"UpdateAutoGrowPolicyOnClusterNodes", u" autogrow", GrowthOptionsOf};

WideString BuildCommandStr(const CopyKind& kind, const WideString& options) {
    const TraceScope scope("VAZURI:Entering - BuildCommandStr()", "VAZURI:Exiting - BuildCommandStr()");
    WideString command = u"qzvol" + (kind.subCommand + options);
    TraceInfo("VAZURI:BuildCommandStr(): wscmd(%S)", command);
    return command;
}

// A disk group that does not say counts as a cluster's.
bool IsClusterDiskGroup(const CQzObject& diskGroup) {
    return diskGroup.GetOr("LDM DG TYPE", kClusterDiskGroupType) == kClusterDiskGroupType;
}

// Whether the volume's disk group is a cluster's.
bool GetClusterInfo(const CQzObject& volume, WideString& diskGroup) {
    const TraceScope scope("VAZURI:Entering - GetClusterInfo()", "VAZURI:Exiting - GetClusterInfo()");
    const std::vector<CQzObject> groups = volume.GetParentObjects(kDiskGroupType);
    if (groups.empty()) {
        return false;
    }
    TraceInfo("VAZURI: # of DG:%d, dgname=%S.", Low32(groups.size()), diskGroup);
    diskGroup = groups.front().DisplayName();
    return IsClusterDiskGroup(groups.front());
}

Status MessageForNodeListFailure(Status failure) {
    constexpr std::pair<Status, Status> kKnown[] = {{0x80040500, kUnknownClusterError},
                                                    {0x8004050F, kHmnInitializationFailed},
                                                    {0x80040511, kMscsInitializationFailed},
                                                    {0x80040514, kUnknownException}};
    const auto* known = std::ranges::find(kKnown, failure, &std::pair<Status, Status>::first);
    const bool isKnown = known != std::end(kKnown);
    TraceError("VAZURI:GetClusterNodes: failed to get node list for cluster. Error : %x",
               isKnown ? known->second : failure);
    return isKnown ? known->second : kNoNodeList;
}

// The library's data, for as long as the node list is being read.
struct SnapData : Pinned {
    ~SnapData() {
        if (library != nullptr) {
            library->freeData(handle);
        }
    }
    const snap::Functions* library = nullptr;
    snap::SNAPDATAHANDLE* handle = nullptr;
};

// What each node answered is kept, but not looked at.
struct ClusterNodeList {
    std::vector<WideString> names;
    std::vector<std::uint32_t> results;
};

class CQzPolicyManagerClusterHandler : Pinned {
public:
    CQzPolicyManagerClusterHandler() { TraceInfo("VAZURI:CQzPolicyManagerClusterHandandler: Entering "); }
    ~CQzPolicyManagerClusterHandler() { ReleaseConnection(); }

    Status Init() {
        TraceInfo("VAZURI:CQzPolicyManagerClusterHandandler: Entering Init()");
        Status status = m_apartment.emplace(ComApartment::Model::SingleThreaded).Error();
        if (status == kOk || status == kOtherApartment) {
            status = m_service.Connect();
        }
        TraceInfo("VAZURI:CQzPolicyManagerClusterHandandler: Exiting Init() with %x", status);
        return status;
    }

    Status Copy(const CopyKind& kind, const CQzObject& volume, const CQzPropertySet& input) {
        TraceInfo("VAZURI:Entering - %s()", kind.name);
        WideString diskGroup;
        Status status = GetClusterNodes(volume, diskGroup);
        if (QZ_FAILED(status)) {
            TraceError("VAZURI:%s: Failed to GetClusterNodes()", kind.name);
        } else {
            const auto name = volume.GetOr<WideString>("vmvolumename");
            const VolumeAddress address{volume.GetOr<WideString>("VOLUME GUID"), diskGroup, name};
            status = BuildAndExecute(kind, volume, address, input);
        }
        TraceInfo("VAZURI:Exiting - %s() Error=0x%x", kind.name, status);
        return status;
    }

private:
    void ReleaseConnection() {
        const TraceScope scope("VAZURI:Entering - ReleaseConnection()", "VAZURI:Exiting - ReleaseConnection()");
        m_service.Release();
        m_apartment.reset();
    }

    // A volume outside a cluster is no failure here; it has no nodes.
    Status GetClusterNodes(const CQzObject& volume, WideString& diskGroup) {
        const TraceScope scope("Entering - GetClusterNodes()", "VAZURI:Exiting - GetClusterNodes()");
        SnapData data;
        if (!GetClusterInfo(volume, diskGroup)) {
            return kOk;
        }
        TraceInfo("VAZURI:GetClusterNodes(): sending param to GetClusterNodeList, AppId:%d, dgNam:%S.", kApplicationId,
                  diskGroup);
        Status status = kNoNodeList;
        TryQuietly([&] {
            const Status bound = BindSnapSchedule(data.library);
            status = bound != kOk ? bound
                                  : data.library->getClusterNodeList(kApplicationId, diskGroup.c_str(), nullptr,
                                                                     &data.handle, nullptr, nullptr);
        });
        if (QZ_FAILED(status)) {
            return MessageForNodeListFailure(status);
        }
        const snap::NodeRecord* record = nullptr;
        data.library->getData(data.handle, &record);
        if (record != nullptr) {
            TraceInfo("VAZURI:GetClusterNodes(): pNodeRec->size=%d,", record->size);
            if (record->size > 0) {
                m_nodes = std::make_unique<ClusterNodeList>(
                    ClusterNodeList{.names = {record->names, record->names + record->size},
                                    .results = std::vector<std::uint32_t>(static_cast<std::size_t>(record->size))});
            }
        }
        return status;
    }

    Status BuildAndExecute(const CopyKind& kind, const CQzObject& volume, const VolumeAddress& address,
                           const CQzPropertySet& input) {
        WideString options;
        try {
            options = kind.options(volume, address, input);
        } catch (const QzError& refusal) {
            return refusal.Code();
        }
        TraceInfo("VAZURI:%s: CMD( %S )", kind.name, options);
        const WideString command = BuildCommandStr(kind, options);
        TraceInfo("VAZURI:%s: 2.CMD( %S )", kind.name, command);
        const Status status = ExecuteOperationOnMultNodes(command);
        if (QZ_FAILED(status)) {
            TraceError("VAZURI:%s: Failed on ExecuteOperationOnMultNodes() ret=0x%x", kind.name, status);
        }
        return status;
    }

    // The service's status decides; what it says of each node is not looked at.
    Status ExecuteOperationOnMultNodes(const WideString& command) {
        TraceInfo("VAZURI:Entering - ExecuteOperationOnMultNodes()");
        if (!m_nodes) {
            TraceError("VAZURI:ExecuteOperationOnMultNodes: No cluster node assicate with volume.");
            return kNoClusterNode;
        }
        Status status = kRemoteOperationFailed;
        TryOrTrace("VAZURI:ExecuteOperationOnMultNodes: caught exception on PerformOperationOnNodes().", [&] {
            status = m_service.PerformOperationOnNodes(command, m_nodes->names, m_nodes->results);
            if (QZ_FAILED(status)) {
                TraceInfo("VAZURI:ExecuteOperationOnMultNodes: Failed to PerformOperationOnNodes() result=%x", status);
            }
        });
        TraceInfo("VAZURI:Exiting - ExecuteOperationOnMultNodes() result=0x%x", status);
        return status;
    }

    std::optional<ComApartment> m_apartment;
    RemoteCommandService m_service;
    std::unique_ptr<ClusterNodeList> m_nodes;  // none until fetched, and none for an empty list
};

Status CopyPolicy(PolicyKind kind, const CQzObject& volume, const CQzPropertySet& settings) {
    CQzPolicyManagerClusterHandler handler;
    Status status = handler.Init();
    if (status != kOk) {
        TraceInfo("VAZURI:Failed to InitConnection() ret=0x%x", status);
        return status;
    }
    switch (kind) {
        case PolicyKind::QZ_CAPMON_POLICY:
            TraceInfo("VAZURI:Updating Capmon policy On other Cluster Nodes.");
            status = handler.Copy(kMonitoringCopy, volume, settings);
            break;
        case PolicyKind::QZ_AUTOGROW_POLICY:
            status = handler.Copy(kGrowthCopy, volume, settings);
            break;
        default:
            TraceInfo("VAZURI:Not supported option Type(%d)", static_cast<std::uint32_t>(kind));
    }
    if (status != kOk) {
        TraceError("VAZURI: Failed to execute UpdateCapMonPolicyOnClusterNodes() ret=0x%x", status);
    }
    return status;
}

}  // namespace

Status UpdateCapmonPolicOnClusterNodes(PolicyKind kind, const CQzObject& volume, const CQzPropertySet& settings) {
    TraceInfo("VAZURI:Entering - UpdateCapmonPolicOnClusterNodes()");
    const Status status = CopyPolicy(kind, volume, settings);
    TraceInfo("VAZURI:Exiting UpdateCapmonPolicOnClusterNodes() with ret=0x%x", status);
    return status;
}

void RaiseClusterCopyAlert(PolicyKind kind, const CQzObject& volume, bool copied) {
    RaiseAlertVar(kCopyPolicyAlert.For(copied),
                  {kind == PolicyKind::QZ_CAPMON_POLICY ? u"capacity monitoring" : u"automatic volume growth",
                   volume.DisplayName()});
}

}  // namespace qz
