#pragma once

#include "platform/Types.h"

namespace qz {

struct MailMessage {
    WideView server;
    std::int32_t port;
    WideView to;
    WideView from;
    WideView subject;
    WideView htmlBody;
};

// Hands the message to its SMTP server and answers the status of the send, 0 if it went out.
// Throws QzError if the message cannot be put together. Needs a COM apartment.
[[nodiscard]] Status SendMail(const MailMessage& message);

}  // namespace qz
