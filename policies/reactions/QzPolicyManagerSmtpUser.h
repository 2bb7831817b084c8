#pragma once

#include "provider/core/PolicyClasses.h"

namespace qz {

struct SmtpSettings {
    WideString senderName;
    WideString senderAddress;
    WideString server;
    std::uint32_t port = kSmtpPort;  // stored and shown, but mail always goes to kSmtpPort
};

// Holds the SMTP settings as its properties. There is one.
class CQzPolicyManagerSmtpUser final : public CQzPolicyManagerSmtpUserProto {
public:
    CQzPolicyManagerSmtpUser();

    Status SmtpUserSetsmtpuser(const CQzControlRequest& request) override;
};

// At start-up: from the system policy file to the object.
void CreateTolmSMTPObjects();

// Fails only if there is no object. What cannot be read stays as it is.
Status GetSMTPInfo(SmtpSettings& settings);

}  // namespace qz
