/*
 * Starts and stops the provider. Initialize runs Start, which creates the lock and the system
 * policy file, then the policy objects, then the listeners and scan controls, and last the refresh
 * thread; if any of it reports failure, UndoStart takes the running parts down again. The steps
 * share m_systemPolicies, which the alert handler, the controls and the thread all work with, so
 * it has to be made before them. Creating, loading and deleting that object happens while requests
 * are held back. Shutdown stops the thread and withdraws the alerts, but deletes no policy object.
 */
#include "provider/lifecycle/QzPolicyManager.h"

#include <algorithm>
#include <new>

#include "framework/QzControlManager.h"
#include "platform/File.h"
#include "policies/cache/QzPolicyManagerVolumeCachePolicy.h"
#include "policies/capacity/QzPolicyManagerVolumeCapacityPolicy.h"
#include "policies/reactions/QzPolicyManagerSmtpUser.h"
#include "policies/reactions/SnapScheduleBinding.h"
#include "provider/core/Alerts.h"
#include "provider/core/Lookups.h"
#include "provider/core/PolicyFile.h"
#include "provider/core/PolicyLock.h"
#include "provider/lifecycle/Version.h"

namespace qz {
namespace {

constexpr QzGuid kProviderInterface = MakeGuid("03d5a73a-4943-4cd7-b932-7905415294ec");
constexpr QzGuid kScanInterface = MakeGuid("e89e2fd0-07fb-11d2-a7c4-00a0c9249029");
// The two minors tell the two controls on kScanInterface apart, so they must differ.
constexpr std::uint32_t kRefreshMinor = 1;
constexpr std::uint32_t kRescanMinor = 2;
constexpr char kSystemGroupType[] = "MBRK_SystemGroup";

// False, after a trace, if there is no memory. Any other exception ends the start-up.
template <class Create>
bool TryCreate(const char* what, Create create) {
    try {
        create();
        return true;
    } catch (const std::bad_alloc&) {
        TraceError("QZOV:VAZURI: Failed to create %s\n", what);
        TraceError("QZOV:VAZURI: Out of Memory\n");
        return false;
    }
}

// Tells consoles, and the rest of the provider, whether the cache driver is there.
std::optional<CQzObject> AnnounceCacheDriver() {
    const bool installed = IsLumoInstalled();
    // Handed back to Start, because StartRefreshing needs the same object. Its absence is just
    // traced here, and fails the start-up there.
    std::optional<CQzObject> misc = FirstOf(ObjectsOfType(kMiscType));
    if (misc) {
        TryQuietly([&] { misc->AddProp("CacheDriverInstalled", installed); });
    } else {
        TraceError(
            "QZOV:VAZURI:Initialize: Failed to find mbrk_qzvm_misc object to set CacheDriverInstalled attribute\n");
    }
    return misc;
}

Status CreateSystemPolicyFile() {
    TraceDetail("QZOV::VAZURI: Enter CreateSystemPolicyFile");
    const WideString path = kSystemPolicyFile.Path();
    Status status = kOk;
    // Whatever goes wrong is reported as kUnknownError; the trace names the path. Start gives up
    // on it before any policy object exists.
    if (!TryQuietly([&] { EnsureFileExists(path); })) {
        TraceError("QZOV::VAZURI: Failed to Create SYSTEM Policy File %S", path);
        status = kUnknownError;
    }
    TraceDetail("QZOV::VAZURI: Leave CreateSystemPolicyFile [%d]", status);
    return status;
}

Status AddSystemPoliciesToSystemGroups(const CQzObject& systemPolicies) {
    std::vector<CQzObject> groups;
    // Without groups the loop does nothing and the answer is kOk. The first group that cannot be
    // linked ends the work, and those linked before it stay linked.
    if (const Status status = CQzDatabase().GetObjects(kSystemGroupType, groups); TraceIfFailed(status)) {
        return status;
    }
    for (const CQzObject& group : groups) {
        if (const Status status = ObAddChildObject(Host().database, &group.Id(), &systemPolicies.Id());
            TraceIfFailed(status)) {
            return status;
        }
    }
    return kOk;
}

void RegisterInterfaceOnTypes() {
    for (const char* type : {kSystemGroupType, "EventLogObject", "MBRK_GenericGroup", kDiskType, "mbrk_qzvm_cdrom",
                             kDiskGroupType, kVolumeType}) {
        // The answer is not looked at, so it has no influence on the status of the start-up.
        ObRegisterInterfaceOnType(Host().database, type, Host().provider, &kProviderInterface);
    }
}

// Does the same as SystemRefreshControl but for the trace. The request is unnamed because nothing
// in it is needed; the signature is the one that the control map takes.
Status SystemRescanControl(CQzObject& systemPolicies, const CQzControlRequest& /*request*/) {
    TraceInfo("QZPOL::BrisaScan:: System Rescan Called.");
    SystemPoliciesRefresh(systemPolicies);
    return kOk;
}

Status SystemRefreshControl(CQzObject& systemPolicies, const CQzControlRequest& /*request*/) {
    TraceInfo("QZPOL::BrisaScan:: System Refresh Called.");
    SystemPoliciesRefresh(systemPolicies);
    return kOk;
}

}  // namespace

CQzPolicyManager::~CQzPolicyManager() {
    ReleaseSnapSchedule();
}

Status CQzPolicyManager::GetVersion(char16_t** version) {
    // The plain literal joins the char16_t one to give "WINNT.6.0.0.362": 15 characters and the
    // final zero. std::size counts all 16, so the allocation and the copy below include the
    // terminator.
    constexpr char16_t kText[] = u"WINNT." QZ_VERSION_TEXT;
    if (version == nullptr) {
        return kInvalidArgument;
    }
    *version = AllocateFromRuntime<char16_t>(std::size(kText)).release();
    // On this path the caller's pointer is null. On success the buffer belongs to the caller,
    // which has to free it.
    if (*version == nullptr) {
        return kOutOfMemory;
    }
    std::ranges::copy(kText, *version);
    return kOk;
}

Status CQzPolicyManager::Initialize() {
    TraceInfo("qzpolicymanager: Provider initialize\n");
    if (char16_t* text = nullptr; GetVersion(&text) == kOk) {
        // Takes over the text that GetVersion released, and frees it at the end of this block.
        const RuntimeBuffer<char16_t> version(text);
        TraceInfo("qzpolicymanager: Version %S\n", version.get());
    }
    UndoStart();  // nothing, unless the host initialises a second time
    const Status status = Start();
    if (status != kOk) {
        TraceError("QZOV:VAZURI: Provider Initialization failed.\n");
        // Start may have stopped at any step. UndoStart checks or resets each part by itself, so
        // it works from every one of them.
        UndoStart();
    }
    return status;
}

// Once the system policies object exists, a failure is remembered and the start-up runs to its end.
Status CQzPolicyManager::Start() {
    // Has to come before Listen: the alert handler subscribes in its constructor, and its events
    // take this lock.
    CreatePolicyLock();
    const std::optional<CQzObject> misc = AnnounceCacheDriver();
    AdoptSystemPageSize();
    if (const Status status = CreateSystemPolicyFile(); TraceIfFailed(status)) {
        return status;
    }
    // Before the stored settings are applied, so that the alerts they raise can be seen.
    RegisterAlertObjects();
    if (!CreatePolicyObjects()) {
        return kInitializationFailed;
    }
    // A failure here skips the interface registration but not the rest. It is kept in `linked` and
    // becomes the answer if listening and refreshing both succeed.
    const Status linked = AddSystemPoliciesToSystemGroups(*m_systemPolicies);
    if (!TraceIfFailed(linked)) {
        RegisterInterfaceOnTypes();
    }
    // One of each for no volume, so that consoles have something to call.
    NewCustomObject<CQzPolicyManagerVolumeCachePolicy>();
    NewCustomObject<CQzPolicyManagerVolumeCapacityPolicy>();

    const bool listening = Listen();
    if (listening) {
        RegisterScanControls();
    }
    // StartRefreshing stands first so that it runs even when listening failed; with the operands
    // swapped, && would skip it. If listening is false, the thread starts, kInitializationFailed
    // is returned, and Initialize stops the thread again.
    return StartRefreshing(misc) && listening ? linked : kInitializationFailed;
}

bool CQzPolicyManager::CreatePolicyObjects() {
    // Their methods can be reached as soon as they exist, but must not run on half-loaded settings.
    const CQzAutoLock noRequests = CQzControlManager::Instance().HoldRequests();
    // The container owns the object; the member is a plain pointer to it, which UndoStart must
    // clear when it deletes the object.
    if (!TryCreate("Scan Thread", [this] { m_systemPolicies = &NewCustomObject<CQzPolicyManagerSystemPolicies>(); })) {
        return false;
    }
    NewCustomObject<CQzPolicyManagerSmtpUser>();
    // A failed Init is traced and the object stays, so consoles can still reach the system
    // policies. True therefore means that the object exists, not that all settings were loaded.
    TryOrTrace("QZOV::VAZURI:: Exception in System Policy Initialization()\n", [this] { m_systemPolicies->Init(); });
    return true;
}

bool CQzPolicyManager::Listen() {
    // The capacity listener is optional: if it fails, the provider runs without its alerts. The
    // answer depends on the alert handler alone.
    TryQuietly([this] {
        m_capacityListener = std::make_unique<CQzCapacityEventListener>(Host());
        m_capacityListener->RegisterAlerts();
    });
    return TryCreate("Alert Handler",
                     [this] { m_alertHandler = std::make_unique<CQzPolicyManagerAlertHandler>(*m_systemPolicies); });
}

// Without an object id, so that a console can send them to any object.
void CQzPolicyManager::RegisterScanControls() {
    // The result is dropped, so a provider without these two controls still counts as started.
    TryCreate("Scan Thread", [this] {
        m_scanControls = std::make_unique<ScanControls>(*m_systemPolicies);
        // The reference binds to the members themselves, so what is registered lasts as long as
        // m_scanControls and not just as long as this lambda.
        auto& [systemPolicies, map] = *m_scanControls;
        map.Register({kScanInterface, 0, kRescanMinor}, systemPolicies, SystemRescanControl);
        map.Register({kScanInterface, 0, kRefreshMinor}, systemPolicies, SystemRefreshControl);
    });
}

bool CQzPolicyManager::StartRefreshing(const std::optional<CQzObject>& misc) {
    if (!misc) {
        TraceError("QZOV:VAZURI: Failed to find mbrk_qzvm_misc object\n");
        return false;
    }
    TryQuietly([&] { misc->AddProp("policy_provider", true); });
    // Reached only with a misc object, so without one the thread is not even tried.
    const bool started = m_refreshThread.CreateRefreshThread(*m_systemPolicies) == kOk;
    if (!started) {
        TraceError("QZOV:VAZURI: Failed to create Refresh Thread\n");
    }
    // Nothing stands between these two: policies are copied to the cluster only when a console asks.
    TraceInfo("PLMAN:Enter CQzPolicyManager::UpgradePolicyToCluster() thread..\n");
    TraceInfo("VAZURI:Exit CQzPolicyManager::UpgradePolicyToCluster() thread..\n");
    return started;
}

// The other policy objects, the alert definitions and the policy lock stay until the shutdown.
void CQzPolicyManager::UndoStart() {
    const CQzControlManager& controls = CQzControlManager::Instance();
    // The thread goes first, because it refreshes the object that is deleted next. The check
    // spares a start-up that got no thread the traces of ending one.
    if (m_refreshThread.IsStarted()) {
        m_refreshThread.ShutdownRefreshThread();
    }
    // The lock lives in the if statement, so requests are held until the object is gone and let in
    // again right after. The exchange clears the member before the deletion, so that a second
    // UndoStart finds nothing to delete.
    if (const CQzAutoLock noRequests = controls.HoldRequests(); m_systemPolicies != nullptr) {
        DeleteCustomObject(*std::exchange(m_systemPolicies, nullptr));
    }
    m_alertHandler.reset();
    // Held for the same reason: no request may be running in a control while its map is destroyed.
    if (const CQzAutoLock noRequests = controls.HoldRequests(); m_scanControls) {
        m_scanControls.reset();
    }
    m_capacityListener.reset();
}

Status CQzPolicyManager::Shutdown(void* /*argument*/) {
    // First, so that no refresh starts while the alerts are being withdrawn.
    m_refreshThread.ShutdownRefreshThread();
    CQzCapacityEventListener::UnRegisterAlerts(m_capacityListener.get());
    UnRegisterAlertObjects();
    return kOk;
}

}  // namespace qz
