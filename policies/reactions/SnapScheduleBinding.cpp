#include "policies/reactions/SnapScheduleBinding.h"

#include <array>
#include <mutex>
#include <string>
#include <vector>

#include "framework/Trace.h"
#include "platform/Library.h"

namespace qz {
namespace {

namespace snap = QzSnapScheduleLib;

constexpr std::array<const char*, 3> kQualifiedNames = {"QzSnapScheduleLib::SnapScheduleHelper::GetClusterNodeList",
                                                        "QzSnapScheduleLib::GetData", "QzSnapScheduleLib::FreeData"};

struct Binding {
    std::unique_ptr<ServerLibrary> library;
    snap::Functions functions{};
};

std::mutex g_mutex;
std::unique_ptr<Binding> g_binding;

template <class Function>
Function As(void* address) {
    return reinterpret_cast<Function>(address);
}

// The functions that these exports lead to; one that leads nowhere it may go is traced and left out.
std::vector<void*> Resolve(ServerLibrary& library, const std::vector<std::string>& exports) {
    std::vector<void*> functions;
    for (const std::string& exported : exports) {
        if (void* function = library.FunctionNamed(exported); function != nullptr) {
            functions.push_back(function);
        } else {
            TraceError(
                "VAZURI:GetClusterNodes: QzSnapSchedule.dll forwards %s, which leads to no function in "
                "a library that it may load. Error : %x",
                exported.c_str(), kFunctionNotFound);
        }
    }
    return functions;
}

// Only the exports whose names decode to one of the three are looked at any further, so that no
// other export can lead the loader to another library.
Status FindFunctions(ServerLibrary& library, snap::Functions& functions) {
    std::array<std::vector<std::string>, kQualifiedNames.size()> named;
    library.ForEachExport([&](std::string_view exported) {
        const std::optional<std::string> name = QualifiedNameOf(exported);
        for (std::size_t index = 0; name && index < kQualifiedNames.size(); ++index) {
            if (*name == kQualifiedNames[index]) {
                named[index].emplace_back(exported);
            }
        }
    });
    std::array<std::vector<void*>, kQualifiedNames.size()> found;
    for (std::size_t index = 0; index < kQualifiedNames.size(); ++index) {
        found[index] = Resolve(library, named[index]);
        if (found[index].size() != 1) {
            TraceError("VAZURI:GetClusterNodes: QzSnapSchedule.dll exports %d functions named %s. Error : %x",
                       Low32(found[index].size()), kQualifiedNames[index], kFunctionNotFound);
            return kFunctionNotFound;
        }
    }
    functions = {As<decltype(functions.getClusterNodeList)>(found[0][0]), As<decltype(functions.getData)>(found[1][0]),
                 As<decltype(functions.freeData)>(found[2][0])};
    return kOk;
}

}  // namespace

Status BindSnapSchedule(const snap::Functions*& functions) {
    const std::scoped_lock lock(g_mutex);
    if (!g_binding) {
        auto binding = std::make_unique<Binding>();
        binding->library = ServerLibrary::Open("QzSnapSchedule");
        if (!binding->library) {
            TraceError("VAZURI:GetClusterNodes: cannot load QzSnapSchedule.dll. Error : %x", kLibraryNotFound);
            return kLibraryNotFound;
        }
        if (const Status status = FindFunctions(*binding->library, binding->functions); status != kOk) {
            return status;
        }
        g_binding = std::move(binding);
    }
    functions = &g_binding->functions;
    return kOk;
}

void ReleaseSnapSchedule() {
    const std::scoped_lock lock(g_mutex);
    g_binding.reset();
}

}  // namespace qz
