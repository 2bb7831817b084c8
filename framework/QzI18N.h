// Messages that a console shows in its user's language: a catalog, a message id and the English text.
#pragma once

#include "platform/HostRuntime.h"

namespace qz {

// A plain message that owns its text.
class CQzI18N {
public:
    CQzI18N() = default;
    explicit CQzI18N(const QzI18NRecord& record)
        : m_catalog(record.catalog), m_messageId(record.messageId), m_text(record.text != nullptr ? record.text : "") {}

    const std::string& GetName() const { return m_text; }
    // Points into this message.
    QzI18NRecord Record() const { return {m_catalog, m_messageId, m_text.c_str()}; }

private:
    QzGuid m_catalog;
    std::uint32_t m_messageId = 0;
    std::string m_text;
};

// A message with numbered insertions. It owns its text and its insertion set, and copies both;
// construction throws if the runtime cannot make the set.
class CQzI18NFM {
public:
    CQzI18NFM() : CQzI18NFM(QzI18NRecord{}) {}
    explicit CQzI18NFM(const QzI18NRecord& record) : CQzI18NFM(QzI18NFormatRecord{record, 0}) {}
    explicit CQzI18NFM(const QzI18NFormatRecord& record);
    CQzI18NFM(const CQzI18NFM& other) : CQzI18NFM(other.Record()) {}
    CQzI18NFM(CQzI18NFM&& other) noexcept;
    CQzI18NFM& operator=(CQzI18NFM other) noexcept;
    ~CQzI18NFM();

    void AddInsertion(std::uint32_t number, const std::string& text) const;
    void AddInsertion(std::uint32_t number, const WideString& text) const;

    const std::string& GetName() const { return m_message.GetName(); }
    // Points into this message.
    QzI18NFormatRecord Record() const { return {m_message.Record(), m_insertions}; }

private:
    CQzI18N m_message;
    QzHandle m_insertions = 0;
};

// The ids and the text, for dumps. Insertions are left out.
std::string I18NToText(const QzI18NRecord& message);
std::string CQzI18NFMToText(const CQzI18NFM& message);

// The text with the first "%n" replaced by insertion n, for each insertion that has a text.
std::string FormatI18NMessage(const QzI18NFormatRecord& message);

}  // namespace qz
