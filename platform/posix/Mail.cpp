#include "platform/Mail.h"

#include "platform/posix/Services.h"

namespace qz {

Status SendMail(const MailMessage& message) {
    if (const Status status = QzPosixServices()->ComposeMail(); status != kOk) {
        throw QzError(status);
    }
    return QzPosixServices()->SendMail(message);
}

}  // namespace qz
