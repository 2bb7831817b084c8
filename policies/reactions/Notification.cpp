/*
 * Sends a notice as one HTML mail and raises an alert that tells the outcome. Notification splits
 * the recipient list, drops blank entries and takes one of two paths, for a single recipient or
 * for several joined into one address line. Both end in Send, which refuses line breaks in the
 * addresses, copies addresses and body into a private heap shared by all mails, and hands them to
 * the mailer. An exception during the copying or the sending comes back as false.
 */
#include "policies/reactions/Notification.h"

#include <algorithm>

#include "framework/Text.h"
#include "platform/Com.h"
#include "platform/Mail.h"
#include "platform/System.h"
#include "provider/core/Alerts.h"

namespace qz {
namespace {

// Serves as a pair where OneLine replaces it whole, and as a set of two characters where single
// breaks are searched for.
constexpr WideView kLineBreaks = u"\r\n";

// Made on first use, and gone when the library is unloaded.
PrivateHeap& PrivateHeapInit() {
    // With 4 KB pages the two sizes are 256 KB and 1 MB. A local static is initialised once, even
    // if two threads get here together.
    static PrivateHeap heap(std::size_t{64} * SystemPageSize(), std::size_t{256} * SystemPageSize());
    return heap;
}

// Zero-filled; null if the heap cannot serve it.
void* PrivateHeapAlloc(std::size_t size) {
    return PrivateHeapInit().Alloc(size);
}

// A text in the mailer's own heap, which puts a bound on what one mail can take.
class HeapText : Pinned {
public:
    // The extra character stays zero from the allocation and ends the text. View depends on it,
    // since it finds the length by looking for that zero.
    explicit HeapText(WideView text)
        : m_text(static_cast<char16_t*>(PrivateHeapAlloc((text.size() + 1) * sizeof(char16_t)))) {
        if (m_text == nullptr) {
            // Thrown from the constructor, so the destructor does not run and Free is not called
            // for this text.
            throw QzError(kOutOfMemory);
        }
        text.copy(m_text, text.size());
    }
    ~HeapText() { m_heap.Free(m_text); }

    WideView View() const { return m_text; }

private:
    PrivateHeap& m_heap = PrivateHeapInit();
    char16_t* m_text;
};

struct Mailbox {
    // Backslashes are doubled before the quotation marks are escaped. The other way round, the
    // backslash put before a quotation mark would itself be doubled, and the mark would end the
    // name early.
    WideString displayName;
    WideString address;

    // A backslash is escaped too, or one at the end would swallow the closing quotation mark.
    Mailbox(WideView name, const WideString& plainAddress)
        : displayName(u'"' + ReplaceAll(ReplaceAll(name, u"\\", u"\\\\"), u"\"", u"\\\"") + u'"'),
          address(u'<' + plainAddress + u'>') {}

    WideString Text() const { return displayName + u' ' + address; }
};

WideString WithoutBlanks(WideView text) {
    return ReplaceAll(text, u" ", u"");
}

WideString OneLine(WideView text) {
    // The pair goes first so that it becomes one blank, not two; single breaks follow. A subject
    // "a\r\nb\nc" becomes "a b c".
    WideString line = ReplaceAll(text, kLineBreaks, u" ");
    std::ranges::replace_if(line, [](char16_t c) { return kLineBreaks.find(c) != WideView::npos; }, u' ');
    return line;
}

WideString Html(WideView text) {
    // The ampersand goes first, because the other two replacements bring in ampersands of their
    // own, which would then be escaped a second time.
    const WideString escaped = ReplaceAll(ReplaceAll(ReplaceAll(text, u"&", u"&amp;"), u"<", u"&lt;"), u">", u"&gt;");
    return u"<HTML><BODY>" + escaped + u"</HTML></BODY>";
}

// `notComposed` is traced if it does not come as far as the send.
bool Send(const WideString& server, const WideString& to, const WideString& from, const Notice& notice,
          const TraceLine<>& notComposed) {
    // A line break would start a header of the caller's choosing.
    if ((to + from).find_first_of(kLineBreaks) != WideString::npos) {
        TraceError("QzOV::Polmon:CP: The sender or a recipient holds a line break.");
        return false;
    }
    // Declared outside the try block so that it outlives the texts and the call to the mailer.
    const ComApartment apartment;
    try {
        const HeapText fromText(from);
        const HeapText toText(to);
        const HeapText html(Html(notice.body));
        const Status status =
            SendMail({server, kSmtpPort, toText.View(), fromText.View(), OneLine(notice.subject), html.View()});
        if (status != kOk) {
            TraceError("Value of hr = %X", status);
        }
        return status == kOk;
    } catch (...) {
        notComposed();
        return false;
    }
}

bool SendEmail(const WideString& server, const Mailbox& sender, const Mailbox& recipient, const Notice& notice) {
    TraceInfo(
        "QzOV::Polmon:CP: Only one recipient email address. \n             SenderName=%S, \n             "
        "SendEmailAddress=%S, \n              RecipientName=%S\n,             RecipinetEmeilAddress=%S\n,             "
        "Subject=%S\n",
        sender.displayName, sender.address, recipient.displayName, recipient.address, notice.subject);
    const bool sent = Send(server, recipient.Text(), sender.Text(), notice, {});
    if (!sent) {
        TraceError("QzOV::Polmon:CP: Sending email FAILED.");
    }
    return sent;
}

bool SendMultiEmail(const WideString& server, const Mailbox& sender, const std::vector<WideString>& recipients,
                    const Notice& notice) {
    TraceInfo("QzOV::Polmon:CP: Index=%d", Low32(recipients.size()));
    std::vector<WideString> addresses;
    for (const WideString& recipient : recipients) {
        TraceInfo("QzOV::Polmon:CP: j = %d, Recipient email address = %S", Low32(addresses.size()), recipient);
        // Just the address half of the mailbox is used, so the empty name leaves no quotation
        // marks in the list.
        addresses.push_back(Mailbox(u"", recipient).address);
    }
    return Send(server, Join(addresses, u';'), sender.Text(), notice,
                {TraceLevel::Error, "QZOV::VAZURI::Exception in SendMultiEmail"});
}

}  // namespace

bool Notification(const SmtpSettings& smtp, const WideString& recipientList, const Notice& notice) {
    const TraceScope scope("QzOV::Polmon:CP: Enter Notification(...)", "QzOV::Polmon:CP: Leaving Notification(...).");
    TraceInfo("QzOV::Polmon:CP: InSubject(%S)", notice.subject);
    std::vector<WideString> recipients = Split(recipientList, u';');
    // A list such as "a; ;" counts as one recipient and takes the single path. Blank means spaces
    // here; an entry holding a tab stays.
    std::erase_if(recipients, [](const WideString& recipient) { return WithoutBlanks(recipient).empty(); });
    if (recipients.empty()) {
        return false;
    }
    const Mailbox sender(smtp.senderName, smtp.senderAddress);
    bool sent = false;
    if (recipients.size() == 1) {
        recipients.front() = WithoutBlanks(recipients.front());
        sent = SendEmail(smtp.server, sender, Mailbox(u"", recipients.front()), notice);
    } else {
        TraceInfo(
            "QzOV::Polmon:CP: Multi Recipient email address list from Input parameters \n             "
            "InRecipinetEmeilAddress = %S, \n             Count=%d",
            recipientList, Low32(recipients.size()));
        sent = SendMultiEmail(smtp.server, sender, recipients, notice);
    }
    // Raised for success and failure alike. It names one recipient, the last in the list, even if
    // the mail was for several.
    RaiseAlertVar(kSendEmailAlert.For(sent), {recipients.back()});
    return sent;
}

}  // namespace qz
