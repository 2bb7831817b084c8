// Building, reading and finding the elements of the policy files. Failures are thrown as QzError.
#pragma once

#include "platform/Xml.h"

namespace qz {

// The root with its schema attributes, the comment and the header that every policy file opens with.
XmlElement CreateDocumentRootNode(XmlDocument& document, const WideString& name, WideView comment);

// Appends <name>value</name>.
void CreateTextElement(const XmlElement& parent, WideView name, WideView value);
// Sets the text of the first such child in its place, and appends the child if there is none.
void UpdateNodeValueString(const XmlElement& record, WideView name, WideView value);
void UpdateNodeValueStringforVolume(const XmlElement& record, WideView name, WideView value);

// An empty document throws.
XmlElement RequiredRoot(const XmlDocument& document);
// The text of the first such child. One that is missing or empty throws.
WideString RequiredText(const XmlElement& record, WideView name);
// The value of the first node inside the first such child, which need not be all of its text: how a
// number or a flag is read. One that is missing, empty or begins with an element throws.
WideString RequiredValue(const XmlElement& record, WideView name);

// These three never throw. What cannot be read is traced, and is empty or leaves `value` alone.
// A number or a flag is the value of the child's first node, a string all text below the child.
WideString GetNodeValueNumforVolume(const XmlElement& record, const char16_t* name);
void GetNodeValueBoolforVolume(const XmlElement& record, const char16_t* name, bool& value);
void GetNodeValueStringforVolume(const XmlElement& record, const char16_t* name, WideString& value);

// A volume's records are "VolumePolicy" elements, and their "VolumeName" child holds its GUID.
inline constexpr char16_t kRecordElement[] = u"VolumePolicy";
inline constexpr char16_t kRecordKeyElement[] = u"VolumeName";
inline constexpr WideView kEverySection;

// All records of the root's first section of that name. A document without a root throws.
std::vector<XmlElement> SectionRecords(const XmlDocument& document, WideView section);
// The records whose key is exactly `guid`, in document order.
std::vector<XmlElement> FindRecords(const XmlDocument& document, WideView section, WideView guid);
// The same search written as XPath. It is for traces only: a key cannot be made safe in a query.
WideString RecordQuery(WideView section, WideView guid);

}  // namespace qz
