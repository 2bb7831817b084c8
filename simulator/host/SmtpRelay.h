#pragma once

#include "platform/Mail.h"

namespace qz::sim {

// Does CDO's job where there is none: delivers the message to the SMTP server at HOST:PORT.
Status RelayMail(const std::string& hostAndPort, const MailMessage& message);

}  // namespace qz::sim
