#include "policies/cache/CacheRecord.h"

#include "framework/Text.h"
#include "provider/core/Lookups.h"
#include "provider/core/MessageCatalog.h"
#include "provider/core/PolicyFile.h"
#include "provider/core/PolicyLock.h"

namespace qz {
namespace {

using enum TraceLevel;

constexpr char16_t kIoPatternElement[] = u"IOPattern";

constexpr PolicyWriter kWriter{
    .file = kVolumePolicyFile,
    .entry = PolicyWriter::Entry::ApartmentThenLock,
    .buildsRoot = true,
    .texts = {{Error, "QZOV::VAZURI:WritePoliciesToDisk: CoInitializeEx() failed. err(0x%x)"},
              {Warning, "QZOV::VAZURI:WritePoliciesToDisk: PDoc.createInstance failed."},
              {Warning, "QZOV::VAZURI:WritePoliciesToDisk: PDoc->load(%S) failed. err(0x%x)"},
              {Error, "QZOV::VAZURI:: Exception in WritePoliciesToDisk"}},
    .hasRoot = {Info, "QZOV::VAZURI:: Existing Document: %d"},
};

constexpr PolicyWriter kDeleter{
    .file = kVolumePolicyFile,
    .entry = PolicyWriter::Entry::LockThenApartment,
    .buildsRoot = false,
    .texts = {{Error, "QZOV::VAZURI:: CoInitializeEx() failed. err(0x%x)"},
              {Error, "QZOV::VAZURI:: PDoc=>createInstance() failed. err(0x%x)"},
              {Error, "QZOV::VAZURI:: PDoc->load(%S) failed. err(0x%x)"}},
};

std::optional<WideString> RecordKeyOf(const CQzObject& policy) {
    const auto name = policy.GetOr<WideString>("VolumeId");
    WideString guid;
    const bool found = !TraceIfFailed(GetVolumeGUIDFromName(name, guid));
    Trace(found ? Info : Error, "QZOV::VAZURI:: VolumeName: %S, VolumeGUID: %S", found ? guid : name, guid);
    return found ? std::optional(guid) : std::nullopt;
}

void UpdateVolumeCachePolicyNode(const CQzObject& policy, const WideString& guid, const XmlDocument& document,
                                 const XmlElement& section) {
    const WideView enabled = CacheEnabledText(policy.Get<bool>("IsEnabled"));
    const WideString pattern = ToDecimal(static_cast<std::uint32_t>(policy.Get<std::int32_t>("IoPatternInput")));
    TraceInfo("QZOV::VAZURI::CACHE: Node Query : %S", RecordQuery(kCacheSection, guid));
    const std::vector<XmlElement> hits = FindRecords(document, kCacheSection, guid);
    TraceInfo("QZOV::VAZURI::CACHE: Nodes found : %d", Low32(hits.size()));
    if (hits.empty()) {
        TraceInfo("QZOV::VAZURI::CACHE: New Node creation.");
        const XmlElement record = section.AppendElement(kRecordElement);
        CreateTextElement(record, kCacheEnabledElement, enabled);
        CreateTextElement(record, kRecordKeyElement, guid);
        CreateTextElement(record, kIoPatternElement, pattern);
    } else {
        TraceInfo("QZOV::VAZURI::CACHE: Node found, update it");
        UpdateNodeValueStringforVolume(hits.front(), kCacheEnabledElement, enabled);
        UpdateNodeValueString(hits.front(), kIoPatternElement, pattern);
    }
}

// Every record of the volume, so that none brings the policy back at the next start.
void RemoveRecords(const XmlDocument& document, const WideString& guid) {
    for (const XmlElement& record : FindRecords(document, kCacheSection, guid)) {
        if (!TryQuietly([&] { record.RemoveFromParent(); })) {
            TraceError("QZOV::VAZURI:: Exception in Removing Policy Node. [%S]", guid);
            throw QzError(kUnexpected);
        }
    }
}

}  // namespace

bool ReadCacheEnabled(const XmlElement& record) {
    return EqualsIgnoringCase(RequiredValue(record, kCacheEnabledElement), CacheEnabledText(true));
}

// The file holds the pattern's 32 bits without a sign.
std::int32_t ReadIoPattern(const XmlElement& record) {
    return static_cast<std::int32_t>(ParseDecimal<std::uint32_t>(RequiredValue(record, kIoPatternElement)).value_or(0));
}

bool WritePoliciesToDisk(const CQzObject& policy) {
    const TraceScope scope("QZOV::VAZURI:: Entering WritePoliciesToDisk", "QZOV::VAZURI:: Leaving WritePoliciesToDisk");
    const std::optional<WideString> guid = RecordKeyOf(policy);
    if (!guid) {
        return false;
    }
    return kOk == EditPolicyFile(kWriter, [&](const PolicyDocument& document) {
               TraceInfo("QZOV::VAZURI:: Volume Cache Elements: %d",
                         document.xml.FindElement(kCacheSection).has_value());
               const XmlElement section = document.FindOrCreateSection(kCacheSection);
               TraceInfo("QZOV::VAZURI:: : Update Cache policies");
               UpdateVolumeCachePolicyNode(policy, *guid, document.xml, section);
               TraceInfo("QZOV::VAZURI:: : Save XML Document.");
               return Edit::Save;
           });
}

bool DeletePolicyForVolumeFromDisk(const CQzObject& policy) {
    const TraceScope scope("QZOV::VAZURI:: Entering DeletePolicyForVolumeFromDisk",
                           "QZOV::VAZURI:: Leaving DeletePolicyForVolumeFromDisk");
    const CQzAutoLock lock(PolicyLock());
    const std::optional<WideString> guid = RecordKeyOf(policy);
    if (!guid) {
        return false;
    }
    // A file that did not load has been traced as such, and is left alone.
    bool loaded = false;
    const Status status = EditPolicyFile(kDeleter, [&](const PolicyDocument& document) {
        loaded = document.loaded;
        if (!loaded) {
            return Edit::Leave;
        }
        RemoveRecords(document.xml, *guid);
        return Edit::Save;
    });
    if (status == kUnknownError && loaded) {
        TraceError("QZOV::VAZURI:: Exception in Deleteing [%S]", *guid);
    }
    return status == kOk;
}

}  // namespace qz
