#pragma once

#include "framework/QzEventListener.h"

namespace qz {

// Reacts to the file-system provider's capacity alerts with mail and growth.
//
// What keeps mail from repeating lives in three properties of the volume's policy object, which
// only these handlers write and which are not stored: "Iswarningemailsent", until the next reset or
// growth; "VolumeSize", the used space at the last error mail; and "IsFirstErrorAlert", after a
// failed growth.
class CQzCapacityEventListener final : public CQzEventListener {
public:
    using CQzEventListener::CQzEventListener;
    ~CQzCapacityEventListener() override { UnRegisterAll(); }

    void RegisterAlerts();
    // The listener may be null.
    static void UnRegisterAlerts(CQzCapacityEventListener* listener);

private:
    void OnWarningAlertHandler(const QzNotification& event);
    void OnErrorAlertHandler(const QzNotification& event);
    void OnNotifyResetEventHandler(const QzNotification& event);

    CQzCriticalSection m_handlerLock;
};

}  // namespace qz
