#pragma once

#include "policies/reactions/Notice.h"
#include "policies/reactions/QzPolicyManagerSmtpUser.h"

namespace qz {

// Sends one HTML mail to the recipients, who are separated by ";", and raises the alert that says
// how it went. Blocks until the server has answered. Without a recipient nothing happens.
bool Notification(const SmtpSettings& smtp, const WideString& recipientList, const Notice& notice);

}  // namespace qz
