// XML documents, on MSXML or on libxml2.
//
// A document belongs to one thread, which must be in a COM apartment for as long as the document
// or any of its elements exists. Failures are thrown as QzError. White space is kept as it stands,
// and a text reads back exactly as it was set: both builds write a carriage return as a reference.
#pragma once

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/Types.h"

namespace qz {

// False if the text holds a character that no XML document may contain.
bool IsXmlText(WideView text);

// Refers to an element. It is usable while its document lives, also after it was removed.
class XmlElement {
public:
    // The elements with that name anywhere below this one, in document order; or the first of them.
    // The name is matched as it stands in the file: "SMTPINFO" is not "q:SMTPINFO".
    std::vector<XmlElement> GetElementsByTagName(WideView name) const;
    std::optional<XmlElement> FindElement(WideView name) const;

    // All text below this element.
    WideString GetText() const;
    // The value of the first node below it: a text's, or a comment's. None if that is an element, or
    // if the element is empty.
    std::optional<WideString> FirstChildValue() const;
    // Replaces the element's content. Refuses what is not IsXmlText with kInvalidArgument.
    void SetText(WideView text) const;

    void SetAttribute(WideView name, WideView value) const;
    XmlElement AppendElement(WideView name) const;
    void AppendComment(WideView text) const;
    void RemoveFromParent() const;

private:
    friend class XmlDocument;
    explicit XmlElement(std::shared_ptr<void> node) : m_node(std::move(node)) {}

    void ReplaceContent(WideView text) const;

    std::shared_ptr<void> m_node;
};

class XmlDocument : Pinned {
public:
    XmlDocument();

    // False, and the document stays empty, if the bytes are not well-formed, break the rules of
    // namespaces (a prefix that is not declared, for one) or declare a document type. Nothing
    // outside the bytes is ever read.
    bool Load(std::string_view bytes);
    // UTF-8 without an XML declaration.
    std::string Save() const;

    std::optional<XmlElement> DocumentElement() const;
    // Fails if the document has one already.
    XmlElement CreateDocumentElement(WideView name);

    // As on an element, but the document element counts too.
    std::vector<XmlElement> GetElementsByTagName(WideView name) const;
    std::optional<XmlElement> FindElement(WideView name) const;

private:
    std::shared_ptr<void> m_document;
};

}  // namespace qz
