// What QzSnapSchedule.dll offers the provider: the cluster nodes that host a disk group. The provider
// imports nothing from it and finds these three functions by their qualified names while it runs.
#pragma once

#include <cstddef>

#include "platform/Types.h"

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
    static qz::Status GetClusterNodeList(APPID application, const char16_t* diskGroup, char16_t* buffer,
                                         SNAPDATAHANDLE** handle, QzSnapSchdClusType* clusterType, bool* flag);
};

// The record lives as long as the handle. FreeData accepts a null handle.
void GetData(SNAPDATAHANDLE* handle, const NodeRecord** record);
void FreeData(SNAPDATAHANDLE* handle);

// The three functions as one library exports them.
struct Functions {
    decltype(&SnapScheduleHelper::GetClusterNodeList) getClusterNodeList;
    decltype(&GetData) getData;
    decltype(&FreeData) freeData;
};

}  // namespace QzSnapScheduleLib
