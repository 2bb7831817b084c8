// What the provider imports from QzSnapSchedule.dll: the cluster nodes that host a disk group.
#pragma once

#include <cstddef>

#include "platform/Types.h"

#ifdef QZ_BUILDING_SNAP_SCHEDULE
#define QZ_SNAP_SCHEDULE QZ_EXPORT
#else
#define QZ_SNAP_SCHEDULE QZ_IMPORT
#endif

namespace QzSnapScheduleLib {

using APPID = std::int32_t;
enum class QzSnapSchdClusType : std::int32_t {};
struct SNAPDATAHANDLE;

struct NodeRecord {
    std::int32_t size;
    const char16_t* const* names;
};
static_assert(sizeof(NodeRecord) == 16 && offsetof(NodeRecord, names) == 8);

struct SnapScheduleHelper {
    QZ_SNAP_SCHEDULE static qz::Status GetClusterNodeList(APPID application, const char16_t* diskGroup,
                                                          char16_t* buffer, SNAPDATAHANDLE** handle,
                                                          QzSnapSchdClusType* clusterType, bool* flag);
};

// The record lives as long as the handle. FreeData accepts a null handle.
QZ_SNAP_SCHEDULE void GetData(SNAPDATAHANDLE* handle, const NodeRecord** record);
QZ_SNAP_SCHEDULE void FreeData(SNAPDATAHANDLE* handle);

}  // namespace QzSnapScheduleLib
