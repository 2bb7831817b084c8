#include "policies/capacity/CapacityRecord.h"

#include <algorithm>

#include "framework/Text.h"
#include "provider/core/PolicyXml.h"

namespace qz {
namespace {

// Calls write(element, text, isText) for each child of a record but its key.
template <class Write>
void ForEachChild(const CapacitySettings& settings, const ClusterStateTrace& clusterState, Write write) {
    ForEachSetting(kRecordSettings, settings, [&]<class T>(const CapacityField& field, const T& value) {
        if constexpr (std::is_same_v<T, WideString>) {
            write(field.element, value, true);
        } else if constexpr (std::is_integral_v<T>) {
            const WideString text = ToDecimal(value);
            if (field.setting == Setting::ClusterState) {
                clusterState(settings.clusterState, text);
            }
            write(field.element, text, false);
        }
    });
}

}  // namespace

bool CanBeStored(WideView guid, const CapacitySettings& settings) {
    bool storable = IsXmlText(guid);
    ForEachChild(settings, {}, [&](WideView, WideView text, bool) { storable = storable && IsXmlText(text); });
    return storable;
}

void AppendCapacityRecord(const XmlElement& section, WideView guid, const CapacitySettings& settings,
                          const ClusterStateTrace& clusterState) {
    const XmlElement record = section.AppendElement(kRecordElement);
    CreateTextElement(record, kRecordKeyElement, guid);
    ForEachChild(settings, clusterState,
                 [&](WideView name, WideView text, bool) { CreateTextElement(record, name, text); });
}

void RewriteCapacityRecord(const XmlElement& record, const CapacitySettings& settings,
                           const ClusterStateTrace& clusterState) {
    ForEachChild(settings, clusterState, [&](const char16_t* name, const WideString& text, bool isText) {
        if (isText) {
            TraceInfo("QZOV::VAZURI::CP %S:%S", name, text);
            // All of them: a second one would come before the new one, and be read in its place.
            std::ranges::for_each(record.GetElementsByTagName(name), &XmlElement::RemoveFromParent);
        }
        UpdateNodeValueString(record, name, text);
    });
}

void ReadCapacityRecord(const XmlElement& record, SettingList list, CapacitySettings& settings,
                        const TraceLine<WideString>& clusterState) {
    ForEachSetting(list, settings, [&]<class T>(const CapacityField& field, T& value) {
        if constexpr (std::is_same_v<T, WideString>) {
            GetNodeValueStringforVolume(record, field.element, value);
        } else if constexpr (std::is_same_v<T, bool>) {
            GetNodeValueBoolforVolume(record, field.element, value);
        } else if constexpr (std::is_integral_v<T>) {
            const WideString text = GetNodeValueNumforVolume(record, field.element);
            if (field.setting == Setting::ClusterState && !text.empty()) {
                clusterState(text);
            }
            value = ParseDecimal<T>(text).value_or(value);
        }
    });
}

}  // namespace qz
