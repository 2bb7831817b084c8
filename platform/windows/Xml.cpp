#include "platform/Xml.h"

#include <cstring>

#include "platform/Unicode.h"
#include "platform/windows/Win32.h"

#include <msxml2.h>

namespace qz {
namespace {

using namespace win32;

constexpr IID kElementInterface = {0x2933BF86, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};
constexpr IID kDocumentInterface = {0x2933BF95, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};

IXMLDOMElement& Element(const std::shared_ptr<void>& handle) {
    return *static_cast<IXMLDOMElement*>(handle.get());
}

IXMLDOMDocument2& Document(const std::shared_ptr<void>& handle) {
    return *static_cast<IXMLDOMDocument2*>(handle.get());
}

ComPtr<IXMLDOMDocument> OwnerOf(IXMLDOMNode& node) {
    return Receive<IXMLDOMDocument>([&](auto out) { return node.get_ownerDocument(out); });
}

ComPtr<IXMLDOMNode> FirstChild(IXMLDOMNode& node) {
    return Receive<IXMLDOMNode>([&](auto out) { return node.get_firstChild(out); });
}

void Append(IXMLDOMNode& parent, IXMLDOMNode& child) {
    Receive<IXMLDOMNode>([&](auto out) { return parent.appendChild(&child, out); });
}

void Remove(IXMLDOMNode& parent, IXMLDOMNode& child) {
    Receive<IXMLDOMNode>([&](auto out) { return parent.removeChild(&child, out); });
}

ComPtr<IXMLDOMElement> AppendNewElement(IXMLDOMDocument& document, IXMLDOMNode& parent, WideView name) {
    auto element = Receive<IXMLDOMElement>([&](auto out) { return document.createElement(MakeBstr(name).get(), out); });
    Append(parent, *element);
    return element;
}

WideString TextOf(IXMLDOMNode& node, HRESULT (STDMETHODCALLTYPE IXMLDOMNode::*getter)(BSTR*)) {
    BSTR text = nullptr;
    Check((node.*getter)(&text));
    return WideString(View(Bstr(text).get()));
}

// A text's, a comment's or an attribute's value; none for an element.
std::optional<WideString> ValueOf(IXMLDOMNode& node) {
    Variant value;
    Check(node.get_nodeValue(value.Out()));
    if (value.Get().vt != VT_BSTR) {
        return std::nullopt;
    }
    return WideString(View(value.Get().bstrVal));
}

// Steps through the elements of one name below a document or an element.
class ElementCursor {
public:
    template <class Scope>
    ElementCursor(Scope& scope, WideView name)
        : m_list(Receive<IXMLDOMNodeList>(
              [&](auto out) { return scope.getElementsByTagName(MakeBstr(name).get(), out); })) {}

    // Null after the last.
    ComPtr<IXMLDOMElement> Next() {
        const auto node = Receive<IXMLDOMNode>([&](auto out) { return m_list->nextNode(out); });
        return Receive<IXMLDOMElement>([&](auto out) {
            return node ? node->QueryInterface(kElementInterface, reinterpret_cast<void**>(out)) : S_FALSE;
        });
    }

private:
    ComPtr<IXMLDOMNodeList> m_list;
};

ComPtr<IXMLDOMDocument2> CreateDocument() {
    CLSID classId{};
    Check(CLSIDFromProgID(L"MSXML2.DOMDocument", &classId));
    auto document = CreateInstance<IXMLDOMDocument2>(classId, CLSCTX_INPROC_SERVER, kDocumentInterface);
    Check(document->put_async(VARIANT_FALSE));
    Check(document->put_preserveWhiteSpace(VARIANT_TRUE));
    Check(document->put_resolveExternals(VARIANT_FALSE));
    Check(document->put_validateOnParse(VARIANT_FALSE));
    VARIANT yes{};
    yes.vt = VT_BOOL;
    yes.boolVal = VARIANT_TRUE;
    // An old MSXML does not know this property; Load refuses a document type in any case.
    document->setProperty(MakeBstr(u"ProhibitDTD").get(), yes);
    return document;
}

}  // namespace

std::vector<XmlElement> XmlElement::GetElementsByTagName(WideView name) const {
    std::vector<XmlElement> found;
    for (ElementCursor cursor(Element(m_node), name); auto element = cursor.Next();) {
        found.push_back(XmlElement(std::move(element)));
    }
    return found;
}

std::optional<XmlElement> XmlElement::FindElement(WideView name) const {
    auto element = ElementCursor(Element(m_node), name).Next();
    return element ? std::optional(XmlElement(std::move(element))) : std::nullopt;
}

WideString XmlElement::GetText() const {
    return TextOf(Element(m_node), &IXMLDOMNode::get_text);
}

std::optional<WideString> XmlElement::FirstChildValue() const {
    const auto child = FirstChild(Element(m_node));
    return child ? ValueOf(*child) : std::nullopt;
}

void XmlElement::ReplaceContent(WideView text) const {
    IXMLDOMElement& element = Element(m_node);
    while (const auto child = FirstChild(element)) {
        Remove(element, *child);
    }
    if (!text.empty()) {
        Append(element, *Receive<IXMLDOMText>(
                            [&](auto out) { return OwnerOf(element)->createTextNode(MakeBstr(text).get(), out); }));
    }
}

void XmlElement::SetAttribute(WideView name, WideView value) const {
    Check(Element(m_node).setAttribute(MakeBstr(name).get(), Variant(value).Get()));
}

XmlElement XmlElement::AppendElement(WideView name) const {
    return XmlElement(AppendNewElement(*OwnerOf(Element(m_node)), Element(m_node), name));
}

void XmlElement::AppendComment(WideView text) const {
    IXMLDOMElement& element = Element(m_node);
    Append(element, *Receive<IXMLDOMComment>(
                        [&](auto out) { return OwnerOf(element)->createComment(MakeBstr(text).get(), out); }));
}

void XmlElement::RemoveFromParent() const {
    IXMLDOMElement& element = Element(m_node);
    if (const auto parent = Receive<IXMLDOMNode>([&](auto out) { return element.get_parentNode(out); })) {
        Remove(*parent, element);
    }
}

XmlDocument::XmlDocument() : m_document(CreateDocument()) {}

// From bytes, not from a path: given a path, MSXML answers alike for a file that is missing,
// locked or malformed, and the three call for different things.
bool XmlDocument::Load(std::string_view bytes) {
    if (bytes.empty()) {
        return false;
    }
    const SafeArray array = MakeSafeArray(VT_UI1, bytes.size());
    std::memcpy(array->pvData, bytes.data(), bytes.size());
    VARIANT source{};
    source.vt = VT_ARRAY | VT_UI1;
    source.parray = array.get();

    VARIANT_BOOL loaded = VARIANT_FALSE;
    const HRESULT result = Document(m_document).load(source, &loaded);
    if (result == E_OUTOFMEMORY) {
        Check(result);  // says nothing about the bytes
    }
    if (FAILED(result) || loaded == VARIANT_FALSE) {
        return false;
    }
    if (Receive<IXMLDOMDocumentType>([&](auto out) { return Document(m_document).get_doctype(out); })) {
        m_document = CreateDocument();
        return false;
    }
    return true;
}

std::string XmlDocument::Save() const {
    WideString xml;
    for (auto node = FirstChild(Document(m_document)); node;
         node = Receive<IXMLDOMNode>([&](auto out) { return node->get_nextSibling(out); })) {
        // A declaration that was loaded may name an encoding other than the one written.
        const WideString name = TextOf(*node, &IXMLDOMNode::get_nodeName);
        if (name != u"xml" && name != u"#text") {
            xml += TextOf(*node, &IXMLDOMNode::get_xml) + u'\n';
        }
    }
    return ToUtf8(xml);
}

std::optional<XmlElement> XmlDocument::DocumentElement() const {
    auto root = Receive<IXMLDOMElement>([&](auto out) { return Document(m_document).get_documentElement(out); });
    return root ? std::optional(XmlElement(std::move(root))) : std::nullopt;
}

XmlElement XmlDocument::CreateDocumentElement(WideView name) {
    if (DocumentElement()) {
        throw QzError(kInvalidArgument);
    }
    return XmlElement(AppendNewElement(Document(m_document), Document(m_document), name));
}

std::vector<XmlElement> XmlDocument::GetElementsByTagName(WideView name) const {
    std::vector<XmlElement> found;
    for (ElementCursor cursor(Document(m_document), name); auto element = cursor.Next();) {
        found.push_back(XmlElement(std::move(element)));
    }
    return found;
}

std::optional<XmlElement> XmlDocument::FindElement(WideView name) const {
    auto element = ElementCursor(Document(m_document), name).Next();
    return element ? std::optional(XmlElement(std::move(element))) : std::nullopt;
}

}  // namespace qz
