#pragma once

#include "policies/cache/CacheDriver.h"
#include "provider/core/Methods.h"
#include "provider/core/PolicyClasses.h"

namespace qz {

// The server's cache as consoles see it, and the parent of the volumes' policy objects. There is one.
class CQzPolicyManagerSystemPolicies final : public CQzPolicyManagerSystemPoliciesProto {
public:
    CQzPolicyManagerSystemPolicies();

    // Loads every stored policy at start-up. In provider/lifecycle/PolicyLoading.cpp.
    void Init();

    Status SystemPoliciesRefresh(const CQzControlRequest& request) override;
    Status SystemPoliciesRescan(const CQzControlRequest& request) override;
    // These two change the stored switch alone; the driver learns of it at the next start.
    Status SystemPoliciesStartCaching(const CQzControlRequest& request) override;
    Status SystemPoliciesStopCaching(const CQzControlRequest& request) override;
    Status SystemPoliciesChangeCacheSettings(const CQzControlRequest& request) override;
    Status SystemPoliciesCommitPoliciesToDisk(const CQzControlRequest& request) override;
    Status SystemPoliciesCreateNewSmtpUser(const CQzControlRequest& request) override;
    Status SystemPoliciesSetCachingForVolume(const CQzControlRequest& request) override;
    // In policies/reactions/ClusterSync.cpp.
    Status SystemPoliciesSyncCapmonPolicies(const CQzControlRequest& request) override;

private:
    struct CacheSettings {
        bool enabled = false;
        std::uint64_t sizeMb = 0;
        CACHE_TUNE tuning;
    };

    // The properties follow the driver, and the file follows the properties.
    Outcome ApplyCacheSettings(CacheSettings wanted, bool isEnabled, std::uint64_t presentMb);
    void StoreSize(std::uint64_t sizeMb) const;
    void StoreThreadCount(std::uint32_t count) const;
    void StoreWaitCount(std::uint32_t count) const;

    // In SystemCacheSection.cpp: from the file to the properties and the driver, and back to the file.
    Status RefreshSystemPolicyAttributes() const;
    [[nodiscard]] bool UpdateSystemPolicies() const;

    WideString m_policyFilePath;
};

// Asks each volume cache policy to fetch its statistics. It goes by requests, so any thread may call it.
void SystemPoliciesRefresh(const CQzObject& systemPolicies);

}  // namespace qz
