/*
 * Reacts to three events about a volume's capacity: a warning, an error and a reset. The handlers
 * share one lock and fill a CapacityAlert step by step, then send mail, grow the volume or clear a
 * flag. The order matters: the policy is found by the volume name, which FindVolumeId has to fill
 * in first, and the settings are read from that policy. What must outlast one event is kept as
 * properties of the policy object: whether a warning was mailed, the use last reported, and
 * whether the next error counts as news.
 */
#include "policies/reactions/QzCapacityEventListener.h"

#include "policies/capacity/QzPolicyManagerVolumeCapacityPolicy.h"
#include "policies/capacity/VolumeQueries.h"
#include "policies/reactions/Growth.h"
#include "policies/reactions/Notification.h"
#include "provider/core/Lookups.h"
#include "provider/core/MessageCatalog.h"
#include "provider/core/VolumeKey.h"

namespace qz {
namespace {

using enum Setting;

constexpr char kWarningAlert[] = "event.alert.qzvm.fsys.capmon.warning";
constexpr char kErrorAlert[] = "event.alert.qzvm.fsys.capmon.error";
constexpr char kResetEvent[] = "event.mbrk.fsys.capmon.reset";

// Set once a warning mail has gone out. The reset event clears it, and so does a successful growth
// if growth mails are switched on.
constexpr char kWarningSent[] = "Iswarningemailsent";
// Set when a growth fails, so that a later error alert passes the duplicate filter even if the
// used space is the same.
constexpr char kNextErrorIsNew[] = "IsFirstErrorAlert";
// Holds the bytes in use at the last error alert that counted as news, not the size of the volume.
constexpr char kLastReportedUse[] = "VolumeSize";

// An alert, and what its handler has found out about the volume so far.
struct CapacityAlert {
    QzObjId volumeId;
    std::uint64_t capacity = 0;
    CQzObject volume;
    WideString volumeName;
    SmtpSettings smtp;
    CQzObject policy;
    CapacitySettings settings;
    WideString fileSystemRecipients;  // if there are any, they stand in for the policy's

    // For warning and error mails. Mails about growth go to settings.growthRecipients, whatever
    // the file system says.
    const WideString& MonitoringRecipients() const {
        return fileSystemRecipients.empty() ? settings.monitoringRecipients : fileSystemRecipients;
    }
};

// The defaults stand in when the query fails. Percent stops at 2,147,483,647 and so stays below
// 4,294,967,295: an unknown error threshold neither starts a growth nor holds back a warning mail.
struct Thresholds {
    std::uint32_t error = kUnknownThreshold;
    std::uint32_t warning = kUnknownThreshold;
};

// The event's own data, whatever its flags say.
CQzPropertySet GetEventPropertySet(const QzNotification& event) {
    return CQzPropertySet(event.properties);
}

// What the file-system provider says about the volume; a set with handle 0 if it says nothing.
CQzTempPropertySet GetUserDefinedPropset(const QzNotification& event) {
    auto details = CQzTempPropertySet::Adopt(0);
    GetEventPropertySet(event).GetProp("UserDefinedPropset", details, true);
    return details;
}

bool GetAlertProperties(const QzNotification& event, CapacityAlert& alert) {
    const TraceScope scope("QZOV::POLMON::CP: Enter GetAlertProperties(...).",
                           "QZOV::POLMON::CP: Leaving GetAlertProperties(...).");
    // If either read throws, the result is false and the callers drop the event, so no later step
    // works with an id but no capacity.
    return TryOrTrace("QZOV::POLMON::CP: Failed to  Getalert property FAILED.", [&] {
        const CQzTempPropertySet details = GetUserDefinedPropset(event);
        details.GetProp("VOLUMEOBJID", alert.volumeId);
        details.GetProp("VOLUMECAPACITY", alert.capacity);
        TraceInfo("QZOV::POLMON::CP: VOLUMECAPACITY=%I64u ", alert.capacity);
    });
}

void TakeVolume(const CQzObject& volume, CapacityAlert& alert) {
    alert.volume = volume;
    // A volume without a name is still taken and can be queried, but the policy lookup then has an
    // empty name to go by.
    if (volume.TryGetProp("volumename", alert.volumeName)) {
        TraceInfo("QZOV::POLMON::CP: Id is %S ", alert.volumeName);
    } else {
        TraceError("QZOV::POLMON::CP: VolumeObject.GetProp(%s) failed. ", "volumename");
    }
}

// False if the volumes cannot be listed. An id that no volume has is no failure: the name stays
// empty, and no policy will be found.
bool FindVolumeId(CapacityAlert& alert) {
    TraceInfo("QZOV::POLMON::CP: Entering FindVolumeId");
    std::vector<CQzObject> volumes;
    try {
        if (QZ_FAILED(CQzDatabase().GetObjects(kVolumeType, volumes)) || volumes.empty()) {
            return false;  // the query has said why
        }
        const auto volume = std::ranges::find_if(
            volumes, [&](const CQzObject& each) { return ObCompareId(&each.Id(), &alert.volumeId); });
        if (volume != volumes.end()) {
            TakeVolume(*volume, alert);
        }
    } catch (...) {
        TraceError("QZOV::POLMON::CP: Getting tolm volume Id failed. ");
        // The return value is whether the list holds anything, so emptying it is what reports the
        // exception as a failure.
        volumes.clear();
    }
    TraceInfo("QZOV::POLMON::CP: Leaving FindVolumeId");
    return !volumes.empty();
}

// By the whole name: a volume mounted in a folder of E: must not be grown under the policy of E:.
bool GetCapmonObjectforVolumeId(CapacityAlert& alert) {
    TraceInfo("QZOV::POLMON::CP: Entering GetCapmonObjectforVolumeId");
    std::vector<CQzObject> policies;
    if (QZ_FAILED(CQzDatabase().GetObjects(kCapacityPolicyType, policies))) {
        TraceError("QZOV::POLMON::CP: No Capmon objects found");
        return false;
    }
    const TraceScope scope("QZOV::POLMON::CP: Leaving GetCapmonObjectforVolumeId");
    for (const CQzObject& policy : policies) {
        // A match of another kind is passed over, and the first equal one ends the search. If
        // there is none, alert.policy stays as it was.
        if (MatchVolumeKey(VolumeKeyOf(policy, "VolumeId"), alert.volumeName) == KeyMatch::Equal) {
            alert.policy = policy;
            return true;
        }
    }
    return false;
}

// False if the volume has no file system.
bool ReadFileSystemRecipients(CapacityAlert& alert) {
    CQzObject fileSystem;
    if (GetFileSystemObjectforVolumeId(alert.volume, fileSystem) != kOk) {
        return false;
    }
    // If this test fails, the list stays empty and MonitoringRecipients falls back on the
    // policy's. The result is still true, since the file system was found.
    if (fileSystem.GetOptional<bool>("capmon email enable")) {
        fileSystem.GetProp("capmon email address", alert.fileSystemRecipients, true);
    }
    return true;
}

std::optional<Thresholds> GetCapmonThresholds(const CQzObject& volume) {
    const TraceScope scope("QzOV::Polmon:CP: Enter GetCapmonThresholds(...) .",
                           "QzOV::Polmon:CP: Leaving GetCapmonThresholds(...) .");
    const CQzTempPropertySet answer;
    // Asked afresh on each call. One error alert can bring two queries, from HandleError and from
    // ErrorAlertFilter.
    if (QueryMonitoring(volume, answer) != kOk) {
        return std::nullopt;
    }
    const Thresholds thresholds{answer.Get<std::uint32_t>("error threshold percent"),
                                answer.Get<std::uint32_t>("warning threshold percent")};
    TraceInfo("QzOV::Polmon:CP: \n             Error threshold=%d,\n             Warning threshold=%d\n",
              thresholds.error, thresholds.warning);
    return thresholds;
}

std::optional<VolumeUsage> MeasureUsage(const CapacityAlert& alert) {
    // The used space is measured now, but the percentage is of the capacity in the alert: 85 GB
    // used of an alert capacity of 100 GB is 85, even if the volume has grown since. The second
    // figure in the trace is this percentage, not a threshold.
    const std::optional<VolumeUsage> usage = GetCurrentVolumeUsedSpace(alert.volume, alert.capacity);
    if (usage) {
        TraceInfo("QZOV::POLMON::CP: current used space = %I64u, calculated error threshold = %d", usage->used,
                  usage->Percent());
    }
    return usage;
}

void ReadWarningSettings(CapacityAlert& alert) {
    if (!ReadFileSystemRecipients(alert)) {
        TraceError("QZOV::POLMON::CP: Failed to retrieve FSObject info");
    }
    if (GetCapmonObjectforVolumeId(alert)) {
        ReadProperties(alert.policy, std::array{MonitoringRecipients, WarningMail, ErrorMail}, alert.settings);
    } else {
        TraceError("QZOV::POLMON::CP: Failed to retrieve CapmonObject info");
    }
    if (!alert.fileSystemRecipients.empty()) {
        TraceError("QZOV::POLMON:new CapmonRecepientAddress=%S", alert.fileSystemRecipients);
    }
}

void MailWarning(const CapacityAlert& alert, const Thresholds& thresholds) {
    TraceInfo("QZOV::POLMON::CP: Warning notification is enabled.");
    const std::optional<VolumeUsage> usage = MeasureUsage(alert);
    // With an error threshold of 90 and 92 percent in use, the warning is dropped if error mails
    // are on. If they are off, it is sent, since no other mail would tell of it. It is also sent
    // if the usage cannot be measured, and then gives 0 percent.
    if (usage && usage->Percent() >= thresholds.error && alert.settings.errorMail) {
        TraceInfo("QZOV::POLMON::CP: Going to suppress warning e-mail");  // the error mail will speak for it
        return;
    }
    // Stays false if the property cannot be read, so that in doubt the warning is mailed.
    bool sent = false;
    TryOrTrace("QZOV::POLMON::CP: caught exception during retrieving isWarningEmailSent property.",
               [&] { alert.policy.GetProp(kWarningSent, sent); });
    if (sent) {
        TraceInfo("QZOV::POLMON::CP: Warning Notification has already been sent for this volume.");
        return;
    }
    TraceInfo("QZOV::VAZURI::CP: Email has not been sent");
    const Notice notice = WarningNotice(alert.policy, alert.volume, thresholds.warning, usage ? usage->Percent() : 0);
    // The flag is set after a successful send, so a failed one is tried again at the next warning
    // alert.
    if (Notification(alert.smtp, alert.MonitoringRecipients(), notice)) {
        alert.policy.AddProp(kWarningSent, true);
        TraceInfo("QZOV::VAZURI::CP: Email sent successfully");
    } else {
        TraceError("QZOV::POLMON::CP: Failed to send email.");
    }
}

void HandleWarning(const QzNotification& event) {
    CapacityAlert alert;
    if (!GetAlertProperties(event, alert)) {
        TraceError("QZOV::POLMON::CP: Failed to get warning alert properties.");
        return;
    }
    if (!FindVolumeId(alert)) {
        return;
    }
    if (GetSMTPInfo(alert.smtp) != kOk) {
        TraceError("QZOV::POLMON::CP: Failed to retrieve SMTP info");
        return;
    }
    // One guard covers both reads: an exception from the file system skips the policy as well.
    // ReadErrorAlert guards them apart, because growth depends on the policy but not on the
    // recipients.
    TryOrTrace("QZOV::POLMON::CP: caught exception during retrieving capmon and filesystem objects.",
               [&] { ReadWarningSettings(alert); });
    const std::optional<Thresholds> thresholds = GetCapmonThresholds(alert.volume);
    if (thresholds) {
        TraceInfo("QZOV::POLMON:Warning threshold = %d, Error threshold = %d", thresholds->warning, thresholds->error);
    } else {
        TraceError("QZOV::POLMON::CP: Failed to get both error and warning thresholds.");
    }
    if (alert.settings.warningMail) {
        // Unknown thresholds do not stop the mail; the warning threshold then shows as -1.
        MailWarning(alert, thresholds.value_or(Thresholds{}));
    }
}

// Whether an error alert is news: it is not if nothing has been written since the last one that
// was, and no growth has failed. Nothing if that cannot be told.
std::optional<bool> ErrorAlertFilter(const CapacityAlert& alert, std::uint64_t used) {
    TraceInfo("QzOV::Polmon:CP: Enter ErrorAlertFilter(...) ");
    const std::optional<Thresholds> thresholds = GetCapmonThresholds(alert.volume);
    if (!thresholds) {
        TraceError("QzOV::Polmon:CP: Failed to get thresholds.");
        return std::nullopt;
    }
    const TraceScope scope("QzOV::Polmon:CP: Leaving ErrorAlertFilter(...) ");
    try {
        const auto lastUsed = alert.policy.Get<std::uint64_t>(kLastReportedUse);
        const auto growthFailed = alert.policy.Get<bool>(kNextErrorIsNew);
        TraceInfo(
            "QzOV::Polmon:CP: \n             OldVoluneSize=%I64u\n,             NewErrorThreshold=%d\n,             "
            "NewVoluneSize=%I64u\n",
            lastUsed, thresholds->error, used);
        // If 5000 bytes were in use last time and 5000 are now, the alert is a duplicate, unless a
        // growth has failed in between. With 5001 it is news, and so it is with fewer bytes than
        // before.
        if (lastUsed == used && !growthFailed) {
            TraceInfo("QzOV::Polmon:CP: This is NOT a new alert.");
            return false;
        }
        // Recorded before the mail is sent, and the outcome of the send does not undo it.
        alert.policy.AddProp(kLastReportedUse, used);
        TraceInfo("QzOV::Polmon:CP: This is a NEW error alert.");
        return true;
    } catch (...) {
        TraceError("QzOV::Polmon:CP: FAILED to set/get tolm object properties.");
        return std::nullopt;
    }
}

void UpdateErrorAlertFilterFactor(const CQzObject& policy) {
    const TraceScope scope("QzOV::Polmon:CP: Enter UpdateErrorAlertFilterFactor(...) ",
                           "QzOV::Polmon:CP: Leaving UpdateErrorAlertFilterFactor(...) ");
    TryOrTrace("QzOV::Polmon:CPFactor: An exception to update filter factor.", [&] {
        // Read first, so that the policy is written to just when the flag is set. Once it is
        // clear, an unchanged use counts as a duplicate again.
        if (policy.Get<bool>(kNextErrorIsNew)) {
            policy.AddProp(kNextErrorIsNew, false);
        }
    });
}

// False if there is nothing to do for this alert.
bool ReadErrorAlert(const QzNotification& event, CapacityAlert& alert) {
    if (!GetAlertProperties(event, alert)) {
        TraceError("QZOV::POLMON::CP: Failed to get error alert properties.");
        return false;
    }
    TraceInfo("QZOV::POLMON::CP: Capacity in error alert = %d", Low32(alert.capacity));
    if (!FindVolumeId(alert)) {
        return false;
    }
    if (GetSMTPInfo(alert.smtp) != kOk) {
        TraceError("QZOV::POLMON::CP: Failed to retrieve SMTP info.");
        return false;
    }
    TraceInfo("QZOV::POLMON::CP: %S, %S. %S, %d", alert.smtp.senderAddress, alert.smtp.senderName, alert.smtp.server,
              alert.smtp.port);
    // Recipients that cannot be read are no reason to let the volume fill up.
    constexpr TraceFormat<> kNoRecipients = "QZOV::POLMON::CP: Failed to get recepients email address";
    TryOrTrace(kNoRecipients, [&] { ReadFileSystemRecipients(alert); });
    // Without a policy there is nothing to go on: the growth settings and the mail switches come
    // from it.
    if (!GetCapmonObjectforVolumeId(alert)) {
        TraceError("QZOV::POLMON::CP: Failed to retrieve capmonobject");
        return false;
    }
    TryOrTrace(kNoRecipients, [&] {
        ReadProperties(alert.policy, std::array{GrowthRecipients, MonitoringRecipients, GrowthMail, ErrorMail},
                       alert.settings);
    });
    return true;
}

// False if growth is switched on and failed.
bool GrowIfEnabled(CapacityAlert& alert, std::uint32_t errorThreshold) {
    CapacitySettings& settings = alert.settings;
    // Not guarded, unlike the mail settings: an exception here leaves the handler before a growth
    // is asked for with settings that were not read.
    ReadProperties(alert.policy, std::array{GrowthSize, UpperLimit, Growth}, settings);
    if (!settings.growth) {
        return true;
    }
    // Both settings are in sectors of 512 bytes. For an alert capacity of 10 GiB and a growth size
    // of 2,097,152 sectors, the plan is 11 GiB; an upper limit of 22,020,096 sectors cuts it to
    // 10.5 GiB.
    const GrowthResult result = ExtendVolumeToNewSize(alert.policy, alert.volume, alert.capacity,
                                                      {errorThreshold, settings.growthSize, settings.upperLimit});
    // This includes kInvalidArgument, which says that the volume manager was not asked. A plan
    // that offers no growth, as for a volume already at its upper limit, is thus a failure here.
    if (result.status != kOk) {
        // Written before the mail, so that it holds even if the mail cannot be sent.
        alert.policy.AddProp(kNextErrorIsNew, true);
        if (settings.growthMail &&
            !Notification(alert.smtp, settings.growthRecipients, GrowthFailedNotice(alert.policy, alert.volume))) {
            TraceError("QZOV::POLMON::CP: Failed to send email for user about volume growth failed");
        }
        // Makes HandleError stop before the error mail, so the user does not get two mails about
        // the same alert.
        return false;
    }
    if (settings.growthMail) {
        // The larger volume can fill up to its warning threshold again, and that deserves a new
        // mail. A failure to write the flag does not stop the mail about the growth.
        TryOrTrace("QZOV::VAZURI::CP: Failed to reset the isWarningEmailSent property.",
                   [&] { alert.policy.AddProp(kWarningSent, false); });
        Notification(alert.smtp, settings.growthRecipients,
                     GrownNotice(alert.policy, alert.volume, alert.capacity, result.newSize));
    }
    return true;
}

// False if the alert is not known to be news.
bool MailError(const CapacityAlert& alert, std::uint32_t errorThreshold, const VolumeUsage& usage) {
    const std::optional<bool> isNew = ErrorAlertFilter(alert, usage.used);
    if (!isNew) {
        TraceError("QZOV::POLMON::CP: Failed to filter error alert.");
    } else if (!*isNew) {
        TraceError("QZOV::POLMON::CP: This is a duplicate alert");
    } else {
        Notification(alert.smtp, alert.MonitoringRecipients(),
                     ErrorNotice(alert.policy, alert.volume, errorThreshold, usage.Percent()));
    }
    // Tells what the filter found, not whether the mail went out: a new alert whose mail failed
    // still gives true.
    return isNew.value_or(false);
}

// An alert with nothing to do and a failed growth both give kOk. Another status means that the
// monitoring state could not be read, and its one effect is that the caller leaves out its closing
// trace.
Status HandleError(const QzNotification& event) {
    CapacityAlert alert;
    if (!ReadErrorAlert(event, alert)) {
        return kOk;
    }
    const std::optional<Thresholds> thresholds = GetCapmonThresholds(alert.volume);
    if (thresholds) {
        TraceInfo("QZOV::POLMON::CP: Error threshold: % d", thresholds->error);
    } else {
        TraceError("QZOV::POLMON::CP: Failed to get thresholds.");
    }
    const std::uint32_t threshold = thresholds.value_or(Thresholds{}).error;
    // Measured before any growth, so the error mail shows the percentage from before it. If
    // measuring fails, the used space counts as 0, and a second such alert in a row is taken for a
    // duplicate unless a growth has failed.
    const VolumeUsage usage = MeasureUsage(alert).value_or(VolumeUsage{});
    VolumeMonitoring monitoring;
    // Has to come before the growth, which depends on monitoring.enabled. On failure there is
    // neither growth nor error mail.
    if (const Status status = GetVMCapmonProperties(alert.volume, monitoring); status != kOk) {
        TraceInfo("QZOV::VAZURI::CP: GetVMCapmonProperties failed");
        return status;
    }
    // Growth comes before the duplicate filter, which guards the mail alone.
    if (monitoring.enabled && !GrowIfEnabled(alert, threshold)) {
        return kOk;
    }
    // With error mails off the filter is not run and the last reported use stays as it was, but
    // the flag is still cleared. A duplicate, or an alert that could not be judged, leaves the
    // flag set.
    if (!alert.settings.errorMail || MailError(alert, threshold, usage)) {
        UpdateErrorAlertFilterFactor(alert.policy);
    }
    return kOk;
}

void HandleReset(const QzNotification& event) {
    CapacityAlert alert;
    // The id is in the event's own properties here, while the two alerts carry it in the nested
    // set that GetUserDefinedPropset reads.
    if (!GetEventPropertySet(event).TryGetProp("VOLUMEOBJID", alert.volumeId)) {
        TraceError(
            "QZOV::VAZURI::CP:OnNotifyResetEventHandler(): Failed to GetProp property QZATTR_MEMBERID_ID FAILED.");
        return;
    }
    if (!FindVolumeId(alert)) {
        return;
    }
    if (!GetCapmonObjectforVolumeId(alert)) {
        TraceError("QZOV::POLMON::CP:OnNotifyResetEventHandler(): Failed to retrieve capmon object by voluem ID.");
    } else if (alert.policy.Get<bool>(kWarningSent)) {
        alert.policy.AddProp(kWarningSent, false);
        TraceInfo("QZOV::VAZURI::CP:OnNotifyResetEventHandler(): reset IsWarningEmailSent to FALSE.");
    }
}

}  // namespace

// The three names must match the list in UnRegisterAlerts: a handler added here alone would stay
// registered.
void CQzCapacityEventListener::RegisterAlerts() {
    using Self = CQzCapacityEventListener;
    const TraceScope scope("QZOV::POLMON::CP: Entering RegisterAlerts", "QZOV::POLMON::CP: Leaving RegisterAlerts");
    Register<Self, &Self::OnWarningAlertHandler>(kWarningAlert);
    Register<Self, &Self::OnErrorAlertHandler>(kErrorAlert);
    Register<Self, &Self::OnNotifyResetEventHandler>(kResetEvent);
}

void CQzCapacityEventListener::UnRegisterAlerts(CQzCapacityEventListener* listener) {
    const TraceScope scope("QZOV::POLMON::CP: Entering UnRegisterAlerts", "QZOV::POLMON::CP: Leaving UnRegisterAlerts");
    // A null listener is accepted and leaves nothing to do.
    if (listener != nullptr) {
        for (const char* name : {kWarningAlert, kErrorAlert, kResetEvent}) {
            listener->UnRegister(name);
        }
    }
}

void CQzCapacityEventListener::OnWarningAlertHandler(const QzNotification& event) {
    const TraceScope scope("QZOV::POLMON::CP: Entering OnWarningAlertHandler().",
                           "QZOV::POLMON::CP: Leaving OnWarningAlertHandler().");
    // Held for the whole handling, because the flags on the policy are read first and written
    // later: two warnings at once could both find no mail sent and both send one. Sending blocks
    // until the server answers, so other events for this listener wait that long.
    const CQzAutoLock lock(m_handlerLock);
    HandleWarning(event);
}

void CQzCapacityEventListener::OnErrorAlertHandler(const QzNotification& event) {
    TraceInfo("QZOV::POLMON::CP: Entering OnErrorAlertHandler().");
    // The lock lives until the end of the if statement. It covers HandleError and is released
    // before the closing trace.
    if (const CQzAutoLock lock(m_handlerLock); HandleError(event) != kOk) {
        return;
    }
    TraceInfo("QZOV::POLMON::CP: Leaving OnErrorAlertHandler().");
}

void CQzCapacityEventListener::OnNotifyResetEventHandler(const QzNotification& event) {
    const TraceScope scope("QZOV::POLMON::CP: Entering OnNotifyResetEventHandler().",
                           "QZOV::POLMON::CP: Leaving OnNotifyResetEventHandler().");
    // The same lock as for the alerts, so a reset cannot fall between a warning's look at the flag
    // and its setting of it after the mail.
    const CQzAutoLock lock(m_handlerLock);
    HandleReset(event);
}

}  // namespace qz
