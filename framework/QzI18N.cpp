#include "framework/QzI18N.h"

#include <utility>

#include "framework/QzPropertySet.h"
#include "framework/Text.h"
#include "framework/Trace.h"

namespace qz {
namespace {

std::string InsertionText(const CQzPropertySet& insertions, const char* name) {
    switch (insertions.GetPropType(name)) {
        case TYPE_STR:
            return insertions.Get<std::string>(name);
        case TYPE_WSTR:
            return ToNarrowString(insertions.Get<WideString>(name));
        case TYPE_I18N:
            return insertions.Get<CQzI18N>(name).GetName();
        default:
            return {};
    }
}

// The runtime names an insertion with one character and its number.
std::string TokenOf(const std::string& name) {
    const WideString number(name.begin() + (name.empty() ? 0 : 1), name.end());
    return "%" + std::to_string(ParseDecimal<std::int32_t>(number).value_or(-1));
}

void CheckInsertion(Status status) {
    if (QZ_FAILED(status)) {
        throw QzError(status);
    }
}

}  // namespace

CQzI18NFM::CQzI18NFM(const QzI18NFormatRecord& record) : m_message(record.message) {
    if (record.insertions != 0) {
        ThrowIfFailed(PsCopyPropset(record.insertions, &m_insertions),
                      "ERROR: in CQzI18NFM(const CQzI18NFM &data) PsCopyPropset() failed");
    } else {
        ThrowIfFailed(PsCreatePropset(&m_insertions), "ERROR: in CQzI18NFM::Create() PsCreatePropset() failed");
    }
}

CQzI18NFM::CQzI18NFM(CQzI18NFM&& other) noexcept
    : m_message(std::move(other.m_message)), m_insertions(std::exchange(other.m_insertions, 0)) {}

CQzI18NFM& CQzI18NFM::operator=(CQzI18NFM other) noexcept {
    std::swap(m_message, other.m_message);
    std::swap(m_insertions, other.m_insertions);
    return *this;
}

CQzI18NFM::~CQzI18NFM() {
    if (m_insertions != 0 && QZ_FAILED(PsDestroyPropset(m_insertions))) {
        TraceError("ERROR: in CQzI18NFM::~CQzI18NFM() PsDestroyPropset() failed");
    }
}

void CQzI18NFM::AddInsertion(std::uint32_t number, const std::string& text) const {
    CheckInsertion(I18nAddInsertionString(m_insertions, number, text.c_str()));
}

void CQzI18NFM::AddInsertion(std::uint32_t number, const WideString& text) const {
    CheckInsertion(I18nAddInsertionWideString(m_insertions, number, text.c_str()));
}

std::string I18NToText(const QzI18NRecord& message) {
    return "messageId=" + std::to_string(message.messageId) + ", name=\"" + CQzI18N(message).GetName() +
           "\", catalog=" + GuidToText(message.catalog);
}

std::string CQzI18NFMToText(const CQzI18NFM& message) {
    return I18NToText(message.Record().message);
}

std::string FormatI18NMessage(const QzI18NFormatRecord& message) {
    std::string text = CQzI18N(message.message).GetName();
    if (message.insertions == 0) {
        return text;
    }
    const CQzPropertySet insertions(message.insertions);
    TryQuietly([&] {
        for (const std::string& name : insertions.GetKeys()) {
            const std::string value = InsertionText(insertions, name.c_str());
            const std::string token = TokenOf(name);
            if (const std::size_t at = text.find(token); !value.empty() && at != std::string::npos) {
                text.replace(at, token.size(), value);
            }
        }
    });
    return text;
}

}  // namespace qz
