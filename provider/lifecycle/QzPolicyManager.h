#pragma once

#include "framework/QzProvider.h"
#include "policies/cache/QzPolicyManagerSystemPolicies.h"
#include "policies/reactions/QzCapacityEventListener.h"
#include "provider/lifecycle/QzPolicyManagerAlertHandler.h"
#include "provider/lifecycle/RefreshThread.h"

namespace qz {

// The provider. It owns its listeners, its own two controls and the refresh thread. Every policy
// object, the provider's own among them, belongs to the custom-object container.
class CQzPolicyManager final : public CQzProvider {
public:
    // Lets QzSnapSchedule.dll go, if a copy to the cluster bound it.
    ~CQzPolicyManager() override;

    Status Initialize() override;
    // Stops what runs by itself; the objects go when the provider is destroyed.
    Status Shutdown(void* argument) override;
    Status GetVersion(char16_t** version) override;

private:
    struct ScanControls {
        CQzObject systemPolicies;
        CQzControlMap map;
    };

    Status Start();
    bool CreatePolicyObjects();
    bool Listen();
    void RegisterScanControls();
    bool StartRefreshing(const std::optional<CQzObject>& misc);
    void UndoStart();

    CQzPolicyManagerSystemPolicies* m_systemPolicies = nullptr;
    std::unique_ptr<CQzCapacityEventListener> m_capacityListener;
    std::unique_ptr<CQzPolicyManagerAlertHandler> m_alertHandler;
    std::unique_ptr<ScanControls> m_scanControls;
    RefreshThread m_refreshThread;
};

}  // namespace qz
