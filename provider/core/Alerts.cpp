#include "provider/core/Alerts.h"

#include "framework/QzPropertySet.h"
#include "framework/Runtime.h"
#include "provider/core/MessageCatalog.h"

namespace qz {
namespace {

// The two publish words mean something to the framework alone.
constexpr std::uint32_t kSuccessWord = 4;
constexpr std::uint32_t kFailureWord = 2;

struct QzAlertDefinition {
    const char* name;
    std::uint32_t message;
    std::uint32_t description;
    std::uint32_t recommendedAction;
    std::uint32_t title;
    std::uint32_t firstWord;
    std::uint32_t secondWord = 3;
    std::uint32_t alertClass = 0x690103E8;
};

constexpr QzAlertDefinition kAlertDefinitions[] = {
    {kEnableSystemCacheAlert.success, 0x690103ED, 0x690103EE, 0x690103EF, 0x690103F0, kSuccessWord},
    {kEnableSystemCacheAlert.failed, 0xE90103F2, 0xE90103F3, 0xE90103F4, 0xE90103F5, kFailureWord},
    {kDisableSystemCacheAlert.success, 0x690103F7, 0x690103F8, 0x690103F9, 0x690103FA, kSuccessWord},
    {kDisableSystemCacheAlert.failed, 0xE90103FC, 0xE90103FD, 0xE90103FE, 0xE90103FF, kFailureWord},
    {kEnableVolumeCacheAlert.success, 0x69010401, 0x69010402, 0x69010403, 0x69010404, kSuccessWord},
    {kEnableVolumeCacheAlert.failed, 0xE9010406, 0xE9010407, 0xE9010408, 0xE9010409, kFailureWord},
    {kDisableVolumeCacheAlert.success, 0x6901040B, 0x6901040C, 0x6901040D, 0x6901040E, kSuccessWord},
    {kDisableVolumeCacheAlert.failed, 0xE9010410, 0xE9010411, 0xE9010412, 0xE9010413, kFailureWord},
    {kReallocateSystemCacheAlert.success, 0x69010414, 0x69010415, 0x69010416, 0x69010417, kSuccessWord},
    {kReallocateSystemCacheAlert.failed, 0xE9010418, 0xE9010419, 0xE901041A, 0xE901041B, kFailureWord},
    {kCopyPolicyAlert.failed, 0xE901041C, 0xE901041D, 0xE901041E, 0xE901041F, kFailureWord},
    {kCopyPolicyAlert.success, 0x69010420, 0x69010421, 0x69010422, 0x69010423, kSuccessWord},
    {"event.alert.qzvm.vazuri.volnotinclusterdg.failed", 0xE9010424, 0xE9010425, 0xE9010426, 0xE9010427, kFailureWord},
    {kSendEmailAlert.failed, 0xE9010428, 0xE9010429, 0xE901042A, 0xE901042B, kFailureWord},
    {kSendEmailAlert.success, 0x6901042C, 0x6901042D, 0x6901042E, 0x6901042F, kSuccessWord},
};

Status PublishAlertObject(const QzAlertDefinition& alert) {
    const TraceScope scope("[VAZURI][CQzPolicyManager::PublishAlertObject] Enter\n",
                           "[VAZURI][CQzPolicyManager::PublishAlertObject] Exit\n");
    const QzAlertRecord record{
        .name = alert.name,
        .secondWord = alert.secondWord,
        .firstWord = alert.firstWord,
        .message = &LookupCatalogMessage(alert.message),
        .alertClass = &LookupCatalogMessage(alert.alertClass),
        .title = &LookupCatalogMessage(alert.title),
        .description = &LookupCatalogMessage(alert.description),
        .recommendedAction = &LookupCatalogMessage(alert.recommendedAction),
    };
    const Status status = ObPublishAlert(Host().database, Host().provider, &record);
    if (status == kRedefiningAlert) {
        TraceError(
            "WARNING: CQzAlertObject::Publish() Failed with error QZERROR_REDEFINING_ALERT.  The alert %s is already "
            "defined",
            alert.name);
    } else if (QZ_FAILED(status)) {
        TraceError("ERROR: CQzAlertObject::Publish() Failed with error %x", status);
        TraceError("[VAZURI][CQzPolicyManager::PublishAlertObject] Failed to publish alert.  Error: %d\n", kUnexpected);
        return kUnexpected;
    }
    return status;
}

void Raise(const char* name, std::initializer_list<WideString> inserts) {
    const CQzTempPropertySet properties;
    int number = 0;
    for (const WideString& insert : inserts) {
        TraceDebug("[VAZURI][CQzPolicyManager::RaiseAlertVar] wStr:{%S}", insert);
        properties.AddProp(("AlertMsg" + std::to_string(++number)).c_str(), insert);
    }
    ThrowIfFailed(ObRaiseAlert(Host().database, Host().provider, name, properties.Handle(), 0),
                  "ERROR: CQzAlert::Raise(%s) Failed to raise alert, did you remember to publish it? (ex: "
                  "CQzAlertTypeObject::Publish(MY_ALERT_DEF);)",
                  name);
}

}  // namespace

Status RegisterAlertObjects() {
    const TraceScope scope("[VAZURI][CQzPolicyManager::RegisterAlertObjects] Enter\n",
                           "[VAZURI][CQzPolicyManager::RegisterAlertObjects] Exit\n");
    Status status = kUnexpected;
    for (const QzAlertDefinition& alert : kAlertDefinitions) {
        status = PublishAlertObject(alert);
    }
    return status;
}

Status UnRegisterAlertObjects() {
    const TraceScope scope("[VAZURI][CQzPolicyManager::UnRegisterAlertObjects] Enter\n",
                           "[VAZURI][CQzPolicyManager::UnRegisterAlertObjects] Exit\n");
    Status lastSuccess = kUnexpected;
    for (const QzAlertDefinition& alert : kAlertDefinitions) {
        if (const Status status = ObUnpublishAlert(Host().database, Host().provider, alert.name); QZ_FAILED(status)) {
            TraceError("CQzAlertObject::UnPublish() Failed with error %x", status);
        } else {
            lastSuccess = status;
        }
    }
    return lastSuccess;
}

void RaiseAlertVar(const char* name, std::initializer_list<WideString> inserts) {
    TraceInfo("[VAZURI][CQzPolicyManager::RaiseAlertVar] Enter");
    if (name == nullptr) {
        return;
    }
    TraceDebug("[VAZURI][CQzPolicyManager::RaiseAlertVar] 0. alertName=%s", name);
    TraceDebug("[VAZURI][CQzPolicyManager::RaiseAlertVar] 1. #ofinserts=%d", Low32(inserts.size()));
    TryOrTrace("[VAZURI][CQzPolicyManager::RaiseAlertVar] Failed to raise alert with variable length arguments.",
               [&] { Raise(name, inserts); });
    TraceInfo("[VAZURI][CQzPolicyManager::RaiseAlertVar] Exit");
}

}  // namespace qz
