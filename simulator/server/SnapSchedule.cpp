// The simulated QzSnapSchedule library.
#include "platform/SnapSchedule.h"

#include "simulator/runtime/Runtime.h"

namespace QzSnapScheduleLib {

struct SNAPDATAHANDLE {
    std::vector<qz::WideString> nodes;
    std::vector<const char16_t*> names;
    NodeRecord record{};
};

qz::Status SnapScheduleHelper::GetClusterNodeList(APPID application, const char16_t* diskGroup, char16_t* /*buffer*/,
                                                  SNAPDATAHANDLE** handle, QzSnapSchdClusType* /*clusterType*/,
                                                  bool* /*flag*/) {
    constexpr APPID kPolicyManager = 4;
    if (application != kPolicyManager || diskGroup == nullptr) {
        return qz::kInvalidArgument;
    }
    std::vector<qz::WideString> nodes;
    if (const qz::Status status = qz::sim::Runtime::CurrentEnvironment().ClusterNodes(nodes); status != qz::kOk) {
        return status;
    }
    // From the runtime's allocator, which reports what is never freed.
    void* memory = qz::_QzAlloc(sizeof(SNAPDATAHANDLE), __FILE__, __LINE__);
    if (memory == nullptr) {
        return qz::kOutOfMemory;
    }
    auto* data = new (memory) SNAPDATAHANDLE{std::move(nodes)};
    for (const qz::WideString& node : data->nodes) {
        data->names.push_back(node.c_str());
    }
    data->record = {static_cast<std::int32_t>(data->names.size()), data->names.data()};
    *handle = data;
    return qz::kOk;
}

void GetData(SNAPDATAHANDLE* handle, const NodeRecord** record) {
    *record = handle != nullptr ? &handle->record : nullptr;
}

void FreeData(SNAPDATAHANDLE* handle) {
    if (handle != nullptr) {
        std::destroy_at(handle);
        qz::_QzFree(handle, __FILE__, __LINE__);
    }
}

}  // namespace QzSnapScheduleLib
