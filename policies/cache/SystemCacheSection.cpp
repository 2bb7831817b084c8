// The SystemCachePolicy section of the system policy file.
#include "framework/Text.h"
#include "policies/cache/CacheRecord.h"
#include "policies/cache/QzPolicyManagerSystemPolicies.h"
#include "policies/cache/SystemCacheControl.h"
#include "provider/core/Lookups.h"
#include "provider/core/PolicyFile.h"

namespace qz {
namespace {

using enum TraceLevel;

constexpr char16_t kSection[] = u"SystemCachePolicy";

constexpr PolicyFileTexts kReaderTexts{
    {Error, "QZOV::VAZURI:RefreshSystemPolicyAttributes: CoInitializeEx() failed. err(0x%x)"},
    {Error, "QZOV::VAZURI:RefreshSystemPolicyAttributes: PDoc.createInstance failed. err(0x%x)"},
    {Error, "QZOV::VAZURI:RefreshSystemPolicyAttributes: pDoc->load(%S) failed. err(0x%x)"},
    {Error, "QZOV::VAZURI:: Exception in RefreshSystemPolicyAttributes"},
};

constexpr PolicyWriter kWriter{
    .file = kSystemPolicyFile,
    .entry = PolicyWriter::Entry::ApartmentThenLock,
    .buildsRoot = true,
    .texts = {{Error, "QZOV::VAZURI:UpdateSystemPolicies: CoInitializeEx() failed. err(0x%x)"},
              {Warning, "QZOV::VAZURI:UpdateSystemPolicies: PDoc.createInstance failed. err(0x%x)"},
              {Warning, "QZOV::VAZURI:UpdateSystemPolicies: pDoc->load(%S) failed."},
              {Error, "QZOV::VAZURI:: Exception in UpdateSystemPolicies"}},
    .changeFailed = {Error, "QZOV::VAZURI:: Exception in Updating System Policy."},
};

template <class Number>
Number RequiredNumber(const XmlElement& section, WideView name) {
    return ParseDecimal<Number>(RequiredValue(section, name)).value_or(0);
}

Edit WriteSystemCachePolicy(const CQzObject& policies, const PolicyDocument& document) {
    const XmlElement section = document.ReplaceSection(kSection);
    CreateTextElement(section, kCacheEnabledElement, CacheEnabledText(policies.Get<bool>("IsEnabled")));
    CreateTextElement(section, u"TotalMemory", ToDecimal(policies.Get<std::uint64_t>("CacheTotalMemory")));
    CreateTextElement(section, u"ThreadCount", ToDecimal(policies.Get<std::uint32_t>("CacheThreadCount")));
    CreateTextElement(section, u"WaitCount", ToDecimal(policies.Get<std::uint32_t>("CacheWaitCount")));
    return Edit::Save;
}

}  // namespace

Status CQzPolicyManagerSystemPolicies::RefreshSystemPolicyAttributes() const {
    const TraceScope scope("QZOV::VAZURI:: Entering RefreshSystemPolicyAttributes",
                           "QZOV::VAZURI:: Leaving RefreshSystemPolicyAttributes");
    if (!IsLumoRunning()) {
        TraceError("QZOV::VAZURI:RefreshSystemPolicyAttributes: VoRuvaz driver is NOT running\n");
        return kDriverNotRunning;
    }
    CacheSettings stored;
    const Status read = ReadPolicyFile(m_policyFilePath, kReaderTexts, [&](const PolicyDocument& document) {
        // Each value is stored as it is read, so that a damaged one does not cost those before it.
        if (const std::optional<XmlElement> section = RequiredRoot(document.xml).FindElement(kSection)) {
            stored.enabled = ReadCacheEnabled(*section);
            TryOrTrace("QZOV::VAZURI:: Exception in SetEnableCache()\n", [&] { AddProp("IsEnabled", stored.enabled); });
            stored.sizeMb = RequiredNumber<std::uint64_t>(*section, u"TotalMemory");
            StoreSize(stored.sizeMb);
            stored.tuning.threadCount = RequiredNumber<std::uint32_t>(*section, u"ThreadCount");
            StoreThreadCount(stored.tuning.threadCount);
            stored.tuning.waitCount = RequiredNumber<std::uint32_t>(*section, u"WaitCount");
            StoreWaitCount(stored.tuning.waitCount);
        }
    });
    if (read != kOk) {
        return read;
    }
    const Status status = CacheDeviceSetParameters(*this, stored.enabled, stored.sizeMb, stored.tuning).status;
    if (status == kOk) {
        StoreThreadCount(stored.tuning.threadCount);
        StoreWaitCount(stored.tuning.waitCount);
    }
    return status;
}

bool CQzPolicyManagerSystemPolicies::UpdateSystemPolicies() const {
    const TraceScope scope("QZOV::VAZURI:: Entering UpdateSystemPolicies",
                           "QZOV::VAZURI:: Leaving UpdateSystemPolicies");
    return kOk == EditPolicyFile(kWriter, m_policyFilePath, [this](const PolicyDocument& document) {
               return WriteSystemCachePolicy(*this, document);
           });
}

}  // namespace qz
