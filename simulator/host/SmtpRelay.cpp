#include "simulator/host/SmtpRelay.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "platform/Unicode.h"

namespace qz::sim {
namespace {

constexpr Status kTransportFailed = 0x80040213;
constexpr long kTimeoutSeconds = 30;

class StringList : Pinned {
public:
    StringList() = default;
    ~StringList() { curl_slist_free_all(m_list); }

    void Append(const std::string& text) { m_list = curl_slist_append(m_list, text.c_str()); }
    curl_slist* Get() const { return m_list; }

private:
    curl_slist* m_list = nullptr;
};

bool IsAscii(WideView text) {
    return std::ranges::all_of(text, [](char16_t character) { return character < 0x80; });
}

// A header holds only ASCII; any other text goes as an encoded word.
std::string HeaderText(WideView text) {
    if (IsAscii(text)) {
        return ToUtf8(text);
    }
    std::string word = "=?UTF-8?Q?";
    for (const char byte : ToUtf8(text)) {
        std::array<char, 4> escape{};
        std::snprintf(escape.data(), escape.size(), "=%02X", static_cast<unsigned char>(byte));
        word += escape.data();
    }
    return word + "?=";
}

// The address between the last angle brackets, without the blanks that it may have there.
std::string AddressOf(WideView mailbox) {
    std::string address = ToUtf8(mailbox.substr(std::min(mailbox.rfind(u'<'), mailbox.size())));
    std::erase(address, ' ');
    return address;
}

std::string FromHeader(WideView from) {
    const WideView quotedName = from.substr(0, from.rfind(u" <"));
    if (IsAscii(quotedName)) {
        return ToUtf8(from);
    }
    WideString name;
    for (std::size_t at = 1; at + 1 < quotedName.size(); ++at) {
        at += quotedName[at] == u'\\' ? 1U : 0U;
        name += quotedName[at];
    }
    return HeaderText(name) + " " + AddressOf(from);
}

}  // namespace

Status RelayMail(const std::string& hostAndPort, const MailMessage& message) {
    StringList recipients;
    std::string to;
    for (WideView rest = message.to; !rest.empty();) {
        const WideView mailbox = rest.substr(0, rest.find(u';'));
        recipients.Append(AddressOf(mailbox));
        to += (to.empty() ? "" : ", ") + AddressOf(mailbox);
        rest.remove_prefix(std::min(mailbox.size() + 1, rest.size()));
    }
    StringList headers;
    headers.Append("From: " + FromHeader(message.from));
    headers.Append("To: " + to);
    headers.Append("Subject: " + HeaderText(message.subject));

    const std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> session(curl_easy_init(), curl_easy_cleanup);
    const std::unique_ptr<curl_mime, decltype(&curl_mime_free)> body(curl_mime_init(session.get()), curl_mime_free);
    curl_mimepart* html = curl_mime_addpart(body.get());
    curl_mime_data(html, ToUtf8(message.htmlBody).c_str(), CURL_ZERO_TERMINATED);
    curl_mime_type(html, "text/html; charset=UTF-8");
    curl_mime_encoder(html, "base64");

    curl_easy_setopt(session.get(), CURLOPT_URL, ("smtp://" + hostAndPort).c_str());
    curl_easy_setopt(session.get(), CURLOPT_PROXY, "");
    curl_easy_setopt(session.get(), CURLOPT_TIMEOUT, kTimeoutSeconds);
    curl_easy_setopt(session.get(), CURLOPT_MAIL_FROM, AddressOf(message.from).c_str());
    curl_easy_setopt(session.get(), CURLOPT_MAIL_RCPT, recipients.Get());
    curl_easy_setopt(session.get(), CURLOPT_HTTPHEADER, headers.Get());
    curl_easy_setopt(session.get(), CURLOPT_MIMEPOST, body.get());
    return curl_easy_perform(session.get()) == CURLE_OK ? kOk : kTransportFailed;
}

}  // namespace qz::sim
