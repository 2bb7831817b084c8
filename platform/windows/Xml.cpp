#include "platform/Xml.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "platform/Unicode.h"
#include "platform/windows/Win32.h"
#include "platform/windows/XmlNamespaces.h"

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

ComPtr<IXMLDOMNode> NextSibling(IXMLDOMNode& node) {
    return Receive<IXMLDOMNode>([&](auto out) { return node.get_nextSibling(out); });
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

// As a reader must find it again: a carriage return as it stands would come back as a line feed,
// and white space in an attribute as a blank. Null: the character stands for itself.
struct Escape {
    char16_t character;
    const char16_t* inText;
    const char16_t* inAttribute;
};
constexpr Escape kEscapes[] = {
    {u'&', u"&amp;", u"&amp;"}, {u'<', u"&lt;", u"&lt;"},  {u'>', u"&gt;", u"&gt;"},   {u'\r', u"&#13;", u"&#13;"},
    {u'"', nullptr, u"&quot;"}, {u'\t', nullptr, u"&#9;"}, {u'\n', nullptr, u"&#10;"},
};

void AppendEscaped(WideString& xml, WideView text, bool attribute) {
    for (const char16_t c : text) {
        const auto escape = std::ranges::find(kEscapes, c, &Escape::character);
        const char16_t* replacement =
            escape == std::end(kEscapes) ? nullptr : (attribute ? escape->inAttribute : escape->inText);
        if (replacement != nullptr) {
            xml += replacement;
        } else {
            xml += c;
        }
    }
}

// The namespace of each prefix that is declared where a node is written; "" is the default's.
using Namespaces = std::map<WideString, WideString, std::less<>>;

// Empty when the name is in no namespace.
WideString NamespaceOf(IXMLDOMNode& node) {
    BSTR name = nullptr;
    Check(node.get_namespaceURI(&name));
    return WideString(View(Bstr(name).get()));
}

// The declared prefix, if the attribute is a declaration.
std::optional<WideView> DeclaredPrefix(WideView name) {
    if (name == u"xmlns") {
        return WideView();
    }
    if (name.starts_with(u"xmlns:")) {
        return name.substr(6);
    }
    return std::nullopt;
}

void AppendAttribute(WideString& xml, WideView name, WideView value) {
    xml += u' ';
    xml += name;
    xml += u"=\"";
    AppendEscaped(xml, value, true);
    xml += u'"';
}

// Only a file can bring a CDATA section, and a reader has already made its line ends line feeds. A
// "]]>" in it would end it early, so each one is split across two sections, as it was in the file.
void AppendCdata(WideString& xml, WideView text) {
    constexpr WideView kEnd = u"]]>";
    xml += u"<![CDATA[";
    for (std::size_t end = text.find(kEnd); end != WideView::npos; end = text.find(kEnd)) {
        xml += text.substr(0, end + 2);
        xml += u"]]><![CDATA[";
        text.remove_prefix(end + 2);
    }
    xml += text;
    xml += kEnd;
}

// An element whose end is still to be written.
struct OpenElement {
    ComPtr<IXMLDOMNode> node;
    WideString name;
    Namespaces scope;
};

// MSXML lists a declaration that it read among the attributes or not, so a declaration that a name
// needs and that is missing is written before the attributes. Answers the first child, if any, and
// then the element is open and taken.
ComPtr<IXMLDOMNode> AppendElement(WideString& xml, ComPtr<IXMLDOMNode>& element, std::vector<OpenElement>& open) {
    struct Attribute {
        WideString name, value, space;
    };
    std::vector<Attribute> attributes;
    Namespaces scope = open.empty() ? Namespaces() : open.back().scope;
    const auto list = Receive<IXMLDOMNamedNodeMap>([&](auto out) { return element->get_attributes(out); });
    while (const auto attribute = Receive<IXMLDOMNode>([&](auto out) { return list->nextNode(out); })) {
        Attribute& added = attributes.emplace_back(TextOf(*attribute, &IXMLDOMNode::get_nodeName),
                                                   ValueOf(*attribute).value_or(WideString()), NamespaceOf(*attribute));
        if (const auto prefix = DeclaredPrefix(added.name)) {
            scope.insert_or_assign(WideString(*prefix), added.value);
        }
    }

    WideString name = TextOf(*element, &IXMLDOMNode::get_nodeName);
    xml += u'<' + name;
    const auto declare = [&](WideView qualified, const WideString& space) {
        const WideView prefix = PrefixOf(qualified);
        const auto known = scope.find(prefix);
        const WideView inScope = known == scope.end() ? WideView() : WideView(known->second);
        // Only the default can be undone, by xmlns="": a prefix is never bound to no namespace.
        if (inScope != space && (!space.empty() || prefix.empty())) {
            AppendAttribute(xml, prefix.empty() ? u"xmlns" : u"xmlns:" + WideString(prefix), space);
            scope.insert_or_assign(WideString(prefix), space);
        }
    };
    declare(name, NamespaceOf(*element));
    for (const Attribute& attribute : attributes) {
        // A name without a prefix is in no namespace, whatever the default.
        if (!DeclaredPrefix(attribute.name) && attribute.name.find(u':') != WideString::npos) {
            declare(attribute.name, attribute.space);
        }
    }
    for (const Attribute& attribute : attributes) {
        AppendAttribute(xml, attribute.name, attribute.value);
    }

    auto child = FirstChild(*element);
    xml += child ? u">" : u"/>";
    if (child) {
        open.push_back({std::move(element), std::move(name), std::move(scope)});
    }
    return child;
}

// MSXML's own text of a node may write a carriage return as it stands, so what holds text is
// written here; anything else, such as a processing instruction, as MSXML writes it. Walks without
// recursion, however deep the file.
void AppendXml(WideString& xml, IXMLDOMNode& top) {
    top.AddRef();
    std::vector<OpenElement> open;
    for (ComPtr<IXMLDOMNode> node(&top); node;) {
        ComPtr<IXMLDOMNode> next;
        DOMNodeType type{};
        Check(node->get_nodeType(&type));
        if (type == NODE_ELEMENT) {
            next = AppendElement(xml, node, open);
        } else if (type == NODE_TEXT) {
            AppendEscaped(xml, ValueOf(*node).value_or(WideString()), false);
        } else if (type == NODE_CDATA_SECTION) {
            AppendCdata(xml, ValueOf(*node).value_or(WideString()));
        } else if (type == NODE_COMMENT) {
            xml += u"<!--" + ValueOf(*node).value_or(WideString()) + u"-->";
        } else {
            xml += TextOf(*node, &IXMLDOMNode::get_xml);
        }
        if (!next && !open.empty()) {
            next = NextSibling(*node);
        }
        while (!next && !open.empty()) {
            xml += u"</" + open.back().name + u'>';
            if (open.size() > 1) {
                next = NextSibling(*open.back().node);
            }
            open.pop_back();
        }
        node = std::move(next);
    }
}

// Steps through the elements of one name below a document or an element. The name is matched as the
// file writes it, prefix and all: a DOM may also list "q:SMTPINFO" for "SMTPINFO".
class ElementCursor {
public:
    template <class Scope>
    ElementCursor(Scope& scope, WideView name)
        : m_name(name), m_list(Receive<IXMLDOMNodeList>([&](auto out) {
              return scope.getElementsByTagName(MakeBstr(name).get(), out);
          })) {}

    // Null after the last.
    ComPtr<IXMLDOMElement> Next() {
        for (;;) {
            const auto node = Receive<IXMLDOMNode>([&](auto out) { return m_list->nextNode(out); });
            if (!node || TextOf(*node, &IXMLDOMNode::get_nodeName) == m_name) {
                return Receive<IXMLDOMElement>([&](auto out) {
                    return node ? node->QueryInterface(kElementInterface, reinterpret_cast<void**>(out)) : S_FALSE;
                });
            }
        }
    }

private:
    WideString m_name;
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
        // A new text node may turn a carriage return into a line feed, a value that is set keeps it.
        const auto node =
            Receive<IXMLDOMText>([&](auto out) { return OwnerOf(element)->createTextNode(MakeBstr(u"").get(), out); });
        Check(node->put_nodeValue(Variant(text).Get()));
        Append(element, *node);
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
    if (Receive<IXMLDOMDocumentType>([&](auto out) { return Document(m_document).get_doctype(out); }) ||
        BreaksNamespaceRules(bytes)) {
        m_document = CreateDocument();
        return false;
    }
    return true;
}

std::string XmlDocument::Save() const {
    WideString xml;
    for (auto node = FirstChild(Document(m_document)); node; node = NextSibling(*node)) {
        // A declaration that was loaded may name an encoding other than the one written.
        const WideString name = TextOf(*node, &IXMLDOMNode::get_nodeName);
        if (name != u"xml" && name != u"#text") {
            AppendXml(xml, *node);
            xml += u'\n';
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
