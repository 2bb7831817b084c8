/*
 * Builds, updates and searches the element tree of a policy document. CreateDocumentRootNode makes
 * the root with its header, the update functions write single children of a record, and
 * SectionRecords and FindRecords hand out the records to work on. RequiredText and RequiredValue
 * throw kNullPointer where there is nothing to read, while the GetNodeValue functions turn a
 * failed read into a trace. No state is kept between calls: everything happens on the document or
 * element passed in.
 */
#include "provider/core/PolicyXml.h"

#include <algorithm>

#include "framework/Text.h"
#include "framework/Trace.h"

namespace qz {
namespace {

// The texts are fixed: the file does not say who wrote it, or when.
void BuildOutputFileHeader(const XmlElement& root) {
    const XmlElement header = root.AppendElement(u"OutputFileHeader");
    const XmlElement version = header.AppendElement(u"PolicyProviderVersion");
    CreateTextElement(version, u"major", u"4");
    CreateTextElement(version, u"minor", u"0");
    version.AppendElement(u"release");
    CreateTextElement(header, u"ComputerCreatedOn", u"myComputer");
    CreateTextElement(header, u"CreatedByUser", u"username");
    CreateTextElement(header, u"DateTime", u"2001-06-01T15:50:00.000-08:00");
}

WideString DoubleBackslashes(WideView text) {
    // The cut comes before the doubling, so no doubled pair is split: 999 backslashes give 1998.
    return ReplaceAll(text.substr(0, 999), u"\\", u"\\\\");
}

}  // namespace

XmlElement CreateDocumentRootNode(XmlDocument& document, const WideString& name, WideView comment) {
    TraceDetail("QZOV::VAZURI: Enter CreateDocumentRootNode (%s)", ToNarrowString(name));
    XmlElement root = document.CreateDocumentElement(name);
    root.SetAttribute(u"xmlns:xsi", u"http://www.w3.org/2000/10/XMLSchema-instance");
    root.SetAttribute(u"xsi:noNamespaceSchemaLocation", u".\\PolicyManager.xsd");
    TraceDetail("QZOV::VAZURI: Leaving CreateDocumentRootNode");
    // Appended before the header, so that the comment is the first thing inside the root.
    root.AppendComment(comment);
    BuildOutputFileHeader(root);
    return root;
}

void CreateTextElement(const XmlElement& parent, WideView name, WideView value) {
    parent.AppendElement(name).SetText(value);
}

void UpdateNodeValueString(const XmlElement& record, WideView name, WideView value) {
    const std::optional<XmlElement> child = record.FindElement(name);
    (child ? *child : record.AppendElement(name)).SetText(value);
}

void UpdateNodeValueStringforVolume(const XmlElement& record, WideView name, WideView value) {
    const TraceScope scope("QZOV::VAZURI::CP: Entering CQzPolicyManagerUtil::UpdateNodeValueStringforVolume",
                           "QZOV::VAZURI::CP: Exiting CQzPolicyManagerUtil::UpdateNodeValueStringforVolume");
    try {
        UpdateNodeValueString(record, name, value);
    } catch (...) {
        TraceError("QZOV::VAZURI::CP: Exception in UpdateNodeValueStringforVolume()");
        // The trace marks the place, and the rethrow leaves the failure to the caller, who must
        // not take the record for updated.
        throw;
    }
}

XmlElement RequiredRoot(const XmlDocument& document) {
    std::optional<XmlElement> root = document.DocumentElement();
    if (!root) {
        throw QzError(kNullPointer);
    }
    return std::move(*root);
}

WideString RequiredText(const XmlElement& record, WideView name) {
    const std::optional<XmlElement> child = record.FindElement(name);
    WideString text = child ? child->GetText() : WideString();
    // A missing child has become an empty text above, so one check covers both cases.
    if (text.empty()) {
        throw QzError(kNullPointer);
    }
    return text;
}

WideString RequiredValue(const XmlElement& record, WideView name) {
    const std::optional<XmlElement> child = record.FindElement(name);
    // Empty both without a child and when the child has no first node with a value. The check
    // below is on presence, not on length.
    std::optional<WideString> value = child ? child->FirstChildValue() : std::nullopt;
    if (!value) {
        throw QzError(kNullPointer);
    }
    return std::move(*value);
}

WideString GetNodeValueNumforVolume(const XmlElement& record, const char16_t* name) {
    WideString text;
    // The assignment comes after RequiredValue has returned, so a throw leaves the text empty.
    if (!TryQuietly([&] { text = RequiredValue(record, name); })) {
        TraceInfo("QZOV:VAZURI:Exception in GetNodeValueNumforVolume(%S)", name);
    }
    return text;
}

void GetNodeValueBoolforVolume(const XmlElement& record, const char16_t* name, bool& value) {
    // Exactly "1" is true; "true" or "01" gives false without a trace. A throw comes before the
    // assignment, so the caller's default survives.
    if (!TryQuietly([&] { value = RequiredValue(record, name) == u"1"; })) {
        TraceError("QZOV:VAZURI:Exception in GetNodeValueBoolforVolume to read: %S", name);
    }
}

void GetNodeValueStringforVolume(const XmlElement& record, const char16_t* name, WideString& value) {
    try {
        // A missing child is no failure here: nothing is traced and the value stays. A child that
        // is present but empty does overwrite it with an empty text.
        if (const std::optional<XmlElement> child = record.FindElement(name)) {
            value = child->GetText();
        }
    } catch (...) {
        TraceError("QZOV::VAZURI::Exception in GetNodeValueStringforVolume to read: %S", name);
    }
}

std::vector<XmlElement> SectionRecords(const XmlDocument& document, WideView section) {
    const std::optional<XmlElement> found = RequiredRoot(document).FindElement(section);
    return found ? found->GetElementsByTagName(kRecordElement) : std::vector<XmlElement>();
}

std::vector<XmlElement> FindRecords(const XmlDocument& document, WideView section, WideView guid) {
    std::vector<XmlElement> hits;
    // Generic, because the scope is either the whole document or one section element.
    const auto search = [&](const auto& scope) {
        for (XmlElement& record : scope.GetElementsByTagName(kRecordElement)) {
            const std::optional<XmlElement> key = record.FindElement(kRecordKeyElement);
            // An empty GUID finds nothing, not even a record whose own key is empty. The
            // comparison is exact, so letter case and a trailing backslash count.
            if (key && !guid.empty() && key->GetText() == guid) {
                hits.push_back(std::move(record));
            }
        }
    };
    if (section == kEverySection) {
        search(document);
    } else {
        std::ranges::for_each(document.GetElementsByTagName(section), search);
    }
    return hits;
}

WideString RecordQuery(WideView section, WideView guid) {
    // For section S and the key \\?\V this gives //S//VolumePolicy[VolumeName="\\\\?\\V"].
    return (section == kEverySection ? u"//" : u"//" + WideString(section) + u"//") + kRecordElement + u"[" +
           kRecordKeyElement + u"=\"" + DoubleBackslashes(guid) + u"\"]";
}

}  // namespace qz
