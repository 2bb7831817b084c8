// The simulated QzSnapSchedule library. One source gives each library that the tests need: one that
// exports its functions under this compiler's names, one under the other common C++ decoration, one
// under both, one that lacks GetData, one that also exports what is no such function under their
// names, and on Windows QzSnapCore and QzHelper, which libraries of that name forward to.
#include "platform/SnapSchedule.h"

#include <cstdlib>

#include "simulator/runtime/Runtime.h"

#if QZ_SNAP_MARKS_ITS_LOAD
#include <windows.h>

#include <array>
#include <string>
#endif

#if QZ_SNAP_OWN_NAMES
#define QZ_OWN_NAME QZ_EXPORT
#else
#define QZ_OWN_NAME
#endif

#if QZ_SNAP_OWN_NAMES && !QZ_SNAP_WITHOUT_GET_DATA
#define QZ_OWN_GET_DATA QZ_EXPORT
#else
#define QZ_OWN_GET_DATA
#endif

namespace QzSnapScheduleLib {

struct SNAPDATAHANDLE {
    std::vector<qz::WideString> nodes;
    std::vector<const char16_t*> names;
    NodeRecord record{};
};

QZ_OWN_NAME qz::Status SnapScheduleHelper::GetClusterNodeList(APPID application, const char16_t* diskGroup,
                                                              char16_t* /*buffer*/, SNAPDATAHANDLE** handle,
                                                              QzSnapSchdClusType* /*clusterType*/, bool* /*flag*/) {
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

QZ_OWN_GET_DATA void GetData(SNAPDATAHANDLE* handle, const NodeRecord** record) {
    *record = handle != nullptr ? &handle->record : nullptr;
}

QZ_OWN_NAME void FreeData(SNAPDATAHANDLE* handle) {
    if (handle != nullptr) {
        std::destroy_at(handle);
        qz::_QzFree(handle, __FILE__, __LINE__);
    }
}

}  // namespace QzSnapScheduleLib

#if QZ_SNAP_FOREIGN_NAMES || QZ_SNAP_DECOYS

#ifdef _WIN32
// The compiler's own export directive would quote such a name twice.
#define QZ_FOREIGN(name) asm(".section .drectve\n.ascii \" -export:\\\"" name "\\\"\"\n.text");
#define QZ_FOREIGN_VISIBLE
#define QZ_AT "@"
#else
#define QZ_FOREIGN(name)
#define QZ_FOREIGN_VISIBLE QZ_EXPORT
// ELF's linker reads "@" as the start of a version. These names are linked with "#" in its place,
// which the build then turns back into "@" in the library's tables of names.
#define QZ_AT "#"
#endif

#define QZ_FOREIGN_GET_CLUSTER_NODE_LIST                                                   \
    "?GetClusterNodeList" QZ_AT "SnapScheduleHelper" QZ_AT "QzSnapScheduleLib" QZ_AT QZ_AT \
    "SAJHPEB_WPEA_WPEAPEAUSNAPDATAHANDLE" QZ_AT "2" QZ_AT "PEAW4QzSnapSchdClusType" QZ_AT "2" QZ_AT "PEA_N" QZ_AT "Z"
#define QZ_FOREIGN_GET_DATA                                                                                            \
    "?GetData" QZ_AT "QzSnapScheduleLib" QZ_AT QZ_AT "YAXPEAUSNAPDATAHANDLE" QZ_AT "1" QZ_AT "PEAPEBUNodeRecord" QZ_AT \
    "1" QZ_AT QZ_AT "Z"
#define QZ_FOREIGN_FREE_DATA \
    "?FreeData" QZ_AT "QzSnapScheduleLib" QZ_AT QZ_AT "YAXPEAUSNAPDATAHANDLE" QZ_AT "1" QZ_AT QZ_AT "Z"

#endif

#if QZ_SNAP_FOREIGN_NAMES

// The same functions under the names that the other decoration gives them.
namespace snap = QzSnapScheduleLib;

extern "C" {

QZ_FOREIGN_VISIBLE qz::Status ForeignGetClusterNodeList(snap::APPID application, const char16_t* diskGroup,
                                                        char16_t* buffer, snap::SNAPDATAHANDLE** handle,
                                                        snap::QzSnapSchdClusType* clusterType,
                                                        bool* flag) __asm__("\"" QZ_FOREIGN_GET_CLUSTER_NODE_LIST "\"");
QZ_FOREIGN_VISIBLE void ForeignGetData(snap::SNAPDATAHANDLE* handle,
                                       const snap::NodeRecord** record) __asm__("\"" QZ_FOREIGN_GET_DATA "\"");
QZ_FOREIGN_VISIBLE void ForeignFreeData(snap::SNAPDATAHANDLE* handle) __asm__("\"" QZ_FOREIGN_FREE_DATA "\"");

qz::Status ForeignGetClusterNodeList(snap::APPID application, const char16_t* diskGroup, char16_t* buffer,
                                     snap::SNAPDATAHANDLE** handle, snap::QzSnapSchdClusType* clusterType, bool* flag) {
    return snap::SnapScheduleHelper::GetClusterNodeList(application, diskGroup, buffer, handle, clusterType, flag);
}

#if !QZ_SNAP_WITHOUT_GET_DATA
void ForeignGetData(snap::SNAPDATAHANDLE* handle, const snap::NodeRecord** record) {
    snap::GetData(handle, record);
}
QZ_FOREIGN(QZ_FOREIGN_GET_DATA)
#endif

void ForeignFreeData(snap::SNAPDATAHANDLE* handle) {
    snap::FreeData(handle);
}

}  // extern "C"

QZ_FOREIGN(QZ_FOREIGN_GET_CLUSTER_NODE_LIST)
QZ_FOREIGN(QZ_FOREIGN_FREE_DATA)

#endif

#if QZ_SNAP_DECOYS

// Under the three qualified names, what cannot be called as those functions: data under either
// decoration, and member functions that need an object. Calling one ends the process.
#define QZ_DECOY(function, name)                                           \
    extern "C" QZ_FOREIGN_VISIBLE void function() __asm__("\"" name "\""); \
    extern "C" void function() {                                           \
        std::abort();                                                      \
    }                                                                      \
    QZ_FOREIGN(name)

QZ_DECOY(DecoyVariable, "_ZN17QzSnapScheduleLib7GetDataE")
QZ_DECOY(DecoyConstMember, "_ZNK17QzSnapScheduleLib18SnapScheduleHelper18GetClusterNodeListEv")
QZ_DECOY(DecoyForeignVariable, "?GetData" QZ_AT "QzSnapScheduleLib" QZ_AT QZ_AT "3HA")
QZ_DECOY(DecoyForeignStaticData,
         "?GetClusterNodeList" QZ_AT "SnapScheduleHelper" QZ_AT "QzSnapScheduleLib" QZ_AT QZ_AT "2HA")
QZ_DECOY(DecoyForeignMember, "?FreeData" QZ_AT "QzSnapScheduleLib" QZ_AT QZ_AT "QEAAXXZ")

#endif

#if QZ_SNAP_MARKS_ITS_LOAD

// Leaves "NAME.ran" in the current folder, NAME being the library's file name, holding the path that
// it was loaded from: a test sees by it whether, and which, library of that name ran.
BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID /*reserved*/) {
    if (reason == DLL_PROCESS_ATTACH) {
        std::array<wchar_t, 4096> path{};
        const DWORD length = GetModuleFileNameW(instance, path.data(), path.size());
        const std::wstring_view file(path.data(), length);
        const std::wstring mark = std::wstring(file.substr(file.find_last_of(L'\\') + 1)) + L".ran";
        HANDLE handle = CreateFileW(mark.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            DWORD written = 0;
            WriteFile(handle, path.data(), length * sizeof(wchar_t), &written, nullptr);
            CloseHandle(handle);
        }
    }
    return TRUE;
}

#if QZ_SNAP_HELPER
// What an unrelated export of a QzSnapSchedule library forwards to.
extern "C" QZ_EXPORT int Helper() {
    return 0;
}
#endif

#endif
