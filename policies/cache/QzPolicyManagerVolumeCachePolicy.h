#pragma once

#include "provider/core/Methods.h"
#include "provider/core/PolicyClasses.h"

namespace qz {

struct VolumeCacheSettings {
    WideString name;
    bool enabled = false;
    std::int32_t ioPattern = 0;
};

// One volume's cache. The driver is not asked to cache a volume that is under replication control.
// A failed driver call leaves the properties and the record as they were.
class CQzPolicyManagerVolumeCachePolicy final : public CQzPolicyManagerVolumeCachePolicyProto {
public:
    enum class Record { Write, Leave };

    CQzPolicyManagerVolumeCachePolicy();

    // Applies the settings to the driver and to this new object, and links it unless that fails.
    // An object whose settings the driver refused is discarded, and the driver left as it was for
    // the volume's other policies. All this is one step under the policy lock.
    Outcome InitAsChildOf(const CQzObject& parent, const VolumeCacheSettings& settings, Record record,
                          TraceFormat<> notLinked = "QZOV::VAZURI:: Exception while adding Volume Cache TOLM Child.");

    Status VolumeCachePolicyRefresh(const CQzControlRequest& request) override;
    Status VolumeCachePolicyStartCaching(const CQzControlRequest& request) override;
    Status VolumeCachePolicyStopCaching(const CQzControlRequest& request) override;
    Status VolumeCachePolicyChangeIoPattern(const CQzControlRequest& request) override;
    Status VolumeCachePolicyCommitPoliciesToDisk(const CQzControlRequest& request) override;
    // Deletes this object, unless the request says to leave the policy in the file.
    Status VolumeCachePolicyDropCachingOnVolume(const CQzControlRequest& request) override;
    Status VolumeCachePolicySetKrpControl(const CQzControlRequest& request) override;

private:
    Outcome Init(const CQzObject& parent, const VolumeCacheSettings& settings, Record record);
    Status ChangeIoPattern(const CQzPropertySet& input);
};

using CachePolicy = CQzPolicyManagerVolumeCachePolicy;

// Applies stored settings to the driver and to the object of a volume that has arrived.
void UpdateExistingObject(const CQzObject& policy, const VolumeCacheSettings& settings);

// Calls a method of a policy the way a console does, through the runtime.
Outcome CallCachePolicy(const CQzObject& policy, std::uint32_t minor, const CQzPropertySet& input);

}  // namespace qz
