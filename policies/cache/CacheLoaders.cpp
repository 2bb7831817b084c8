#include "policies/cache/CacheLoaders.h"

#include "policies/cache/CacheRecord.h"
#include "policies/cache/QzPolicyManagerVolumeCachePolicy.h"
#include "provider/core/Lookups.h"
#include "provider/core/PolicyFile.h"
#include "provider/core/PolicyLock.h"
#include "provider/core/VolumeKey.h"

namespace qz {
namespace {

using enum TraceLevel;

constexpr TraceFormat<> kUpdateFailed = "QZOV::VAZURI::Exception in  UpdateDOMCachePolicy";

constexpr PolicyFileTexts kUpdateTexts{
    {Error, "QZOV::VAZURI:UpdateDOMCachePolicy: CoInitializeEx() failed. err(0x%x)"},
    {Error, "QZOV::VAZURI:UpdateDOMCachePolicy: PDoc.createInstance failed. err(0x%x)"},
    {Error, "QZOV::VAZURI:UpdateDOMCachePolicy: PDoc.load(%S) failed. err(0x%x)"},
    {Error, kUpdateFailed.text},
};

struct StoredPolicy {
    WideString guid;
    bool enabled;
    std::int32_t ioPattern;
};

std::vector<XmlElement> CacheRecords(const XmlDocument& document, TraceLevel level) {
    std::vector<XmlElement> records = SectionRecords(document, kCacheSection);
    if (!records.empty()) {
        Trace(level, "QZOV::VAZURI:: Found %d Cache Nodes.", Low32(records.size()));
    }
    return records;
}

// Nothing for a damaged record.
std::optional<StoredPolicy> GetVolumeCachePoliciesForElement(const XmlElement& record, std::uint32_t index) {
    try {
        const TraceScope scope("QZOV::VAZURI:: Entering GetVolumeCachePoliciesForElement",
                               "QZOV::VAZURI:: Leaving GetVolumeCachePoliciesForElement");
        return StoredPolicy{RequiredText(record, kRecordKeyElement), ReadCacheEnabled(record), ReadIoPattern(record)};
    } catch (const QzError&) {
        TraceError("QZOV::VAZURI:: Cache Node [%d] is damaged, so skip it.", index);
        return std::nullopt;
    }
}

// Nothing if the volume is not present.
std::optional<VolumeCacheSettings> SettingsOf(const StoredPolicy& stored) {
    const std::optional<WideString> name = PresentVolumeName(stored.guid);
    if (!name) {
        return std::nullopt;
    }
    TraceInfo("QZOV::VAZURI:: Cache Object attributes are [%S, %S, %d, %d]\n", stored.guid, *name, stored.ioPattern,
              stored.enabled);
    return VolumeCacheSettings{*name, stored.enabled, stored.ioPattern};
}

bool ResetCacheSettings(const CQzObject& policy, std::int32_t ioPattern, bool needToRaiseAlert) {
    TraceInfo("QZOV::VAZURI:: ResetCacheSettings()\n");
    const CQzTempPropertySet input;
    input.AddProp("NeedToRaiseAlert", needToRaiseAlert);
    const Outcome started = CallCachePolicy(policy, CachePolicy::kStartCachingMinor, input);
    Outcome last = started;
    if (TraceIfFailed(started.status)) {
        TraceError("QZOV::VAZURI::ResetCacheSettings: Start caching failed.  Ret: (%d)\n", started.status);
    } else {
        input.AddProp("IoPattern", ioPattern);
        last = CallCachePolicy(policy, CachePolicy::kChangeIoPatternMinor, input);
        if (TraceIfFailed(last.status)) {
            TraceError("QZOV::VAZURI::ResetCacheSettings: Change IO pattern failed.  Ret: (%d)\n", last.status);
        }
    }
    TraceInfo("QZOV::VAZURI::  Leave ResetCacheSettings(%d)\n", last.status);
    return started.saved && last.saved;
}

bool ApplyRecord(const CQzObject& parent, ChildPolicyFinder& existing, const StoredPolicy& stored,
                 bool needToRaiseAlert) {
    const std::optional<VolumeCacheSettings> settings = SettingsOf(stored);
    if (!settings) {
        return true;
    }
    std::optional<CQzObject> policy;
    {
        // So that no arrival of the volume makes a policy of its own between the look and the new one.
        const CQzAutoLock lock(PolicyLock());
        policy = existing.Find(stored.guid);
        if (!policy) {
            TraceDebug("QZOV::VAZURI:: Create new Cache Object.");
            NewCustomObject<CachePolicy>().InitAsChildOf(parent, *settings, CachePolicy::Record::Leave);
            return true;
        }
    }
    TraceDebug("QZOV::VAZURI:: Found Cache Object, so just update it...");
    return !stored.enabled || ResetCacheSettings(*policy, stored.ioPattern, needToRaiseAlert);
}

std::optional<StoredPolicy> FindStoredPolicy(const XmlDocument& document, const WideString& guid) {
    std::uint32_t index = 0;
    std::vector<StoredPolicy> sound;
    for (const XmlElement& record : CacheRecords(document, Info)) {
        TraceInfo("QZOV::VAZURI:: Processing Cache Node of [%d].", index);
        if (const std::optional<StoredPolicy> stored = GetVolumeCachePoliciesForElement(record, index++)) {
            TraceInfo("QZOV::VAZURI:: Cache New Guid: [%S] XML Guid[%S]", guid, stored->guid);
            sound.push_back(*stored);
            if (stored->guid == guid) {
                break;
            }
        }
    }
    return FindByVolumeKey(sound, guid, [](const StoredPolicy& stored) -> WideView { return stored.guid; });
}

// A volume without a record throws, as a damaged record does.
void UpdateFromRecord(const CQzObject& policy, const XmlDocument& document, const WideString& guid,
                      const WideString& name) {
    const bool hasSection = document.FindElement(kCacheSection).has_value();
    TraceInfo("QZOV::VAZURI:: # of Volume Cache Elements: %d", hasSection);
    if (!hasSection) {
        TraceInfo("QZOV::VAZURI:: Cache Polices NOT found.");
        throw QzError(kNoObject);
    }
    const std::vector<XmlElement> hits = FindRecords(document, kCacheSection, guid);
    TraceInfo("QZOV::VAZURI:: # of Nodes:%d", Low32(hits.size()));
    if (hits.empty()) {
        TraceInfo("QZOV::VAZURI:: Number of nodes found = %d volumename in xmll file = %S", 0, guid);
        throw QzError(kNoObject);
    }
    TraceInfo("QZOV::VAZURI:: Before reset IsEnabled: %d", policy.Get<bool>("IsEnabled"));
    const bool enabled = ReadCacheEnabled(hits.front());
    policy.AddProp("IsEnabled", enabled);
    TraceInfo("QZOV::VAZURI:: After reset IsEnabled: %d", enabled);
    UpdateExistingObject(policy, {name, enabled, ReadIoPattern(hits.front())});
}

}  // namespace

bool CreateTolmCacheObjects(const CQzObject& parent, const XmlDocument& document, bool needToRaiseAlert) {
    const TraceScope scope("QZOV::VAZURI::CACHE: Entering CreateTolmCacheObjects.",
                           "QZOV::VAZURI::CACHE: Leaving CreateTolmCacheObjects.");
    ChildPolicyFinder existing(parent, kCachePolicyType);
    bool saved = true;
    std::uint32_t index = 0;
    for (const XmlElement& record : CacheRecords(document, Debug)) {
        TraceDebug("QZOV::VAZURI:: Processing Cache Node [%d].", index);
        if (const std::optional<StoredPolicy> stored = GetVolumeCachePoliciesForElement(record, index++)) {
            saved = ApplyRecord(parent, existing, *stored, needToRaiseAlert) && saved;
        }
    }
    return saved;
}

void CreateCacheObjectsFromXML(const CQzObject& parent, const XmlDocument& document, const WideString& guid) {
    TraceInfo("QZOV::VAZURI::CACHE: Entering CreateCacheObjectsFromXML. New Guid: [%S]", guid);
    TryOrTrace("QZOV::VAZURI:: No Cache Policy in XML.", [&] {
        const std::optional<StoredPolicy> stored = FindStoredPolicy(document, guid);
        if (!stored) {
            return;
        }
        TraceInfo("QZOV::VAZURI:: Create new Cache Object.");
        if (const std::optional<VolumeCacheSettings> settings = SettingsOf(*stored)) {
            NewCustomObject<CachePolicy>().InitAsChildOf(parent, *settings, CachePolicy::Record::Leave,
                                                         "QZOV::VAZURI:: Exception CreateCacheObjectsFromXML.");
        }
    });
    TraceInfo("QZOV::VAZURI::CACHE: Leaving CreateCacheObjectsFromXML.");
}

void UpdateDOMCachePolicy(const CQzObject& policy, const WideString& guid) {
    TraceInfo("QZOV::VAZURI::Entering UpdateDOMCachePolicy  [%S]", guid);
    TryOrTrace(kUpdateFailed, [&] {
        TraceInfo("QZOV::VAZURI:: Before reset VolumeId: %S", GetVolumeId(policy));
        const std::optional<WideString> name =
            PresentVolumeName(guid, {Error, "QZOV::VAZURI:: Volume [%S] is either off-lined or deported, so skip it."});
        if (!name) {
            return;
        }
        policy.AddProp("VolumeId", *name);
        TraceInfo("QZOV::VAZURI:: After reset VolumeId: %S", *name);
        ReadPolicyFile(kVolumePolicyFile.Path(), kUpdateTexts,
                       [&](const PolicyDocument& document) { UpdateFromRecord(policy, document.xml, guid, *name); });
    });
    TraceInfo("QZOV::VAZURI::Leaving UpdateDOMCachePolicy");
}

}  // namespace qz
