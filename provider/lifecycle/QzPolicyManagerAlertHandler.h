#pragma once

#include "framework/QzEventListener.h"
#include "framework/QzObject.h"

namespace qz {

// Makes a volume's policy objects follow the volume as it comes and goes. Its records stay in the
// file meanwhile, which is how a volume that returns gets its policies back.
class CQzPolicyManagerAlertHandler final : public CQzEventListener {
public:
    // Subscribes at once.
    explicit CQzPolicyManagerAlertHandler(const CQzObject& systemPolicies);
    ~CQzPolicyManagerAlertHandler() override { UnRegisterAll(); }

private:
    void OnDeviceArrival(const QzNotification& event);
    void OnDeviceRemoval(const QzNotification& event);

    const CQzObject m_systemPolicies;
};

}  // namespace qz
