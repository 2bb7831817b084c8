#include "platform/Xml.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlsave.h>

#include <climits>

#include "platform/Unicode.h"

namespace qz {
namespace {

template <class T>
T* Checked(T* created) {
    if (created == nullptr) {
        throw QzError(kOutOfMemory);
    }
    return created;
}

const xmlChar* Chars(const std::string& text) {
    return reinterpret_cast<const xmlChar*>(text.c_str());
}

xmlNode* Node(const std::shared_ptr<void>& handle) {
    return static_cast<xmlNode*>(handle.get());
}

xmlDoc* Document(const std::shared_ptr<void>& handle) {
    return static_cast<xmlDoc*>(handle.get());
}

// The document owns its nodes, so an element's handle counts nothing.
std::shared_ptr<void> Borrow(xmlNode* node) {
    return {std::shared_ptr<void>(), node};
}

// Handles may still point into what was removed, so it is parked under a node of the document's
// own and freed with the document.
std::shared_ptr<void> Own(xmlDoc* document) {
    std::shared_ptr<void> owner(Checked(document), [](xmlDoc* owned) {
        xmlFreeNode(static_cast<xmlNode*>(owned->_private));
        xmlFreeDoc(owned);
    });
    document->_private = Checked(xmlNewDocFragment(document));
    return owner;
}

void Park(xmlNode* node) {
    xmlUnlinkNode(node);
    xmlAddChild(static_cast<xmlNode*>(node->doc->_private), node);
}

// Calls `visit` for each node below `top` in document order, until it answers false.
template <class Visit>
void Walk(xmlNode* top, const Visit& visit) {
    for (xmlNode* node = top->children; node != nullptr && visit(node);) {
        if (node->type == XML_ELEMENT_NODE && node->children != nullptr) {
            node = node->children;
            continue;
        }
        while (node != top && node->next == nullptr) {
            node = node->parent;
        }
        node = node == top ? nullptr : node->next;
    }
}

bool IsElement(const xmlNode* node, const std::string& name) {
    return node->type == XML_ELEMENT_NODE && (node->ns == nullptr || node->ns->prefix == nullptr) &&
           xmlStrEqual(node->name, Chars(name)) != 0;
}

struct NamespaceFaults {
    bool notAUri = false;
    bool other = false;
};

}  // namespace

std::vector<XmlElement> XmlElement::GetElementsByTagName(WideView name) const {
    std::vector<XmlElement> found;
    Walk(Node(m_node), [&found, wanted = ToUtf8(name)](xmlNode* node) {
        if (IsElement(node, wanted)) {
            found.push_back(XmlElement(Borrow(node)));
        }
        return true;
    });
    return found;
}

std::optional<XmlElement> XmlElement::FindElement(WideView name) const {
    std::optional<XmlElement> found;
    Walk(Node(m_node), [&found, wanted = ToUtf8(name)](xmlNode* node) {
        if (IsElement(node, wanted)) {
            found = XmlElement(Borrow(node));
        }
        return !found;
    });
    return found;
}

WideString XmlElement::GetText() const {
    WideString text;
    Walk(Node(m_node), [&text](const xmlNode* node) {
        if ((node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) && node->content != nullptr) {
            text += FromUtf8(reinterpret_cast<const char*>(node->content));
        }
        return true;
    });
    return text;
}

std::optional<WideString> XmlElement::FirstChildValue() const {
    const xmlNode* child = Node(m_node)->children;
    if (child == nullptr || child->type == XML_ELEMENT_NODE) {
        return std::nullopt;
    }
    return child->content != nullptr ? FromUtf8(reinterpret_cast<const char*>(child->content)) : WideString();
}

void XmlElement::ReplaceContent(WideView text) const {
    xmlNode* element = Node(m_node);
    while (element->children != nullptr) {
        Park(element->children);
    }
    if (!text.empty()) {
        xmlAddChild(element, Checked(xmlNewDocText(element->doc, Chars(ToUtf8(text)))));
    }
}

void XmlElement::SetAttribute(WideView name, WideView value) const {
    Checked(xmlSetProp(Node(m_node), Chars(ToUtf8(name)), Chars(ToUtf8(value))));
}

// A new element is in no namespace. Inside a default namespace that takes xmlns="", which libxml2
// does not write by itself and the Windows build does: both write the same bytes.
XmlElement XmlElement::AppendElement(WideView name) const {
    xmlNode* parent = Node(m_node);
    xmlNode* element = Checked(xmlNewChild(parent, nullptr, Chars(ToUtf8(name)), nullptr));
    if (const xmlNs* outer = xmlSearchNs(parent->doc, parent, nullptr);
        outer != nullptr && outer->href != nullptr && outer->href[0] != 0) {
        Checked(xmlNewNs(element, reinterpret_cast<const xmlChar*>(""), nullptr));
    }
    return XmlElement(Borrow(element));
}

void XmlElement::AppendComment(WideView text) const {
    xmlAddChild(Node(m_node), Checked(xmlNewDocComment(Node(m_node)->doc, Chars(ToUtf8(text)))));
}

void XmlElement::RemoveFromParent() const {
    Park(Node(m_node));
}

XmlDocument::XmlDocument() {
    [[maybe_unused]] static const bool kInitialized = (xmlInitParser(), true);
    m_document = Own(xmlNewDoc(nullptr));
}

bool XmlDocument::Load(std::string_view bytes) {
    if (bytes.empty() || bytes.size() > INT_MAX) {
        return false;
    }
    const std::unique_ptr<xmlParserCtxt, decltype(&xmlFreeParserCtxt)> parser(Checked(xmlNewParserCtxt()),
                                                                              xmlFreeParserCtxt);
    parser->sax->internalSubset = [](void* context, const xmlChar*, const xmlChar*, const xmlChar*) {
        static_cast<xmlParserCtxt*>(context)->wellFormed = 0;
        xmlStopParser(static_cast<xmlParserCtxt*>(context));
    };
    // Only a file that breaks the rules of namespaces is damaged, as on Windows. libxml2 also reports
    // a namespace name that is relative ("policies") or not a valid URI ("urn:my site"); the first
    // as a warning, the second among its errors. Neither changes what namespace a name is in.
    NamespaceFaults faults;
    parser->_private = &faults;
    parser->sax->serror = [](void* context, xmlError* error) {
        auto& seen = *static_cast<NamespaceFaults*>(static_cast<xmlParserCtxt*>(context)->_private);
        if (error->domain == XML_FROM_NAMESPACE && error->level != XML_ERR_WARNING) {
            (error->code == XML_WAR_NS_URI ? seen.notAUri : seen.other) = true;
        }
    };
    // HUGE, so that whatever could be saved can be loaded. Without a DTD nothing can expand.
    xmlDoc* parsed = xmlCtxtReadMemory(parser.get(), bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr,
                                       XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_HUGE);
    if (parsed == nullptr) {
        return false;
    }
    std::shared_ptr<void> document = Own(parsed);
    if (faults.other || (parser->nsWellFormed == 0 && !faults.notAUri)) {
        return false;
    }
    m_document = std::move(document);
    return true;
}

std::string XmlDocument::Save() const {
    const std::unique_ptr<xmlBuffer, decltype(&xmlBufferFree)> buffer(Checked(xmlBufferCreate()), xmlBufferFree);
    xmlBufferSetAllocationScheme(buffer.get(), XML_BUFFER_ALLOC_DOUBLEIT);
    xmlSaveCtxt* saver = Checked(xmlSaveToBuffer(buffer.get(), "UTF-8", XML_SAVE_NO_DECL));
    const bool written = xmlSaveDoc(saver, Document(m_document)) >= 0;
    if (xmlSaveClose(saver) < 0 || !written) {
        throw QzError(kOutOfMemory);
    }
    return {reinterpret_cast<const char*>(xmlBufferContent(buffer.get())),
            static_cast<std::size_t>(xmlBufferLength(buffer.get()))};
}

std::optional<XmlElement> XmlDocument::DocumentElement() const {
    xmlNode* root = xmlDocGetRootElement(Document(m_document));
    return root != nullptr ? std::optional(XmlElement(Borrow(root))) : std::nullopt;
}

XmlElement XmlDocument::CreateDocumentElement(WideView name) {
    if (DocumentElement()) {
        throw QzError(kInvalidArgument);
    }
    xmlNode* root = Checked(xmlNewDocNode(Document(m_document), nullptr, Chars(ToUtf8(name)), nullptr));
    xmlDocSetRootElement(Document(m_document), root);
    return XmlElement(Borrow(root));
}

// A libxml2 document begins like a node, so it can be searched as one.
std::vector<XmlElement> XmlDocument::GetElementsByTagName(WideView name) const {
    return XmlElement(m_document).GetElementsByTagName(name);
}

std::optional<XmlElement> XmlDocument::FindElement(WideView name) const {
    return XmlElement(m_document).FindElement(name);
}

}  // namespace qz
