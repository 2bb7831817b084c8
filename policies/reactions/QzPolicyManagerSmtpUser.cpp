#include "policies/reactions/QzPolicyManagerSmtpUser.h"

#include <algorithm>

#include "framework/Text.h"
#include "provider/core/Methods.h"
#include "provider/core/PolicyFile.h"
#include "provider/core/PolicyLock.h"

namespace qz {
namespace {

using enum TraceLevel;

// Each text goes by three names. The port is "PortNumber" everywhere.
struct SmtpField {
    WideString SmtpSettings::* member;
    const char* property;
    const char* input;
    const char16_t* element;
};

constexpr SmtpField kTexts[] = {
    {&SmtpSettings::senderName, "UserName", "Username", u"SenderName"},
    {&SmtpSettings::senderAddress, "UserEmail", "Useremail", u"SenderAddress"},
    {&SmtpSettings::server, "ServerName", "Servername", u"ServerName"},
};
constexpr char kPort[] = "PortNumber";
constexpr char16_t kPortElement[] = u"PortNumber";
constexpr char16_t kSection[] = u"SMTPINFO";

constexpr tolm_property kDeclaredProperties[] = {
    Declare<WideString>(kTexts[0].property),
    Declare<WideString>(kTexts[1].property),
    Declare<WideString>(kTexts[2].property),
    Declare(kPort, &kSmtpPort),
};

// A section that cannot be replaced fails as anything else does. A failed save is traced by the
// method, once the writer has unwound.
constexpr PolicyWriter kWriter{
    .file = kSystemPolicyFile,
    .entry = PolicyWriter::Entry::LockThenAnyApartment,
    .buildsRoot = true,
    .texts = {.noDocument = {Error, "QZOV::VAZURI:: WriteSMTPPolicyToFile:PDoc.createInstance failed.err(0x%x)"},
              .notLoaded = {Error, "QZOV::VAZURI:: PDoc->load(%S) failed.err(0x%x)"},
              .failed = {Error, "QZOV::VAZURI::CP: Exception in WriteSMTPPolicyToFile"}},
    .callerTracesFailedSave = true,
};

// What else goes wrong is traced by start-up, which goes on.
constexpr PolicyFileTexts kReaderTexts{
    {Error, "QZOV::VAZURI:CreateTolmSMTPObjects: CoInitializeEx() failed. err(0x%x)"},
    {Error, "QZOV::VAZURI:CreateTolmSMTPObjects: PDoc.createInstance failed. err(0x%x)"},
    {Error, "QZOV::VAZURI:CreateTolmSMTPObjects: pDoc->load(%S) failed. err(0x%x)"},
};

std::optional<CQzObject> FindSmtpUser(TraceFormat<> notFound = " Unable to find SMTP object") {
    std::optional<CQzObject> user = FirstOf(ObjectsOfType(CQzPolicyManagerSmtpUser::kType));
    if (!user) {
        TraceError(notFound);
    }
    return user;
}

// What is absent stays as it is; another type throws.
void ReadSettings(const CQzPropertySetBase& source, const char* SmtpField::* name, SmtpSettings& settings) {
    for (const SmtpField& field : kTexts) {
        source.GetProp(field.*name, settings.*field.member, true);
    }
    source.GetProp(kPort, settings.port, true);
}

void StoreSettings(const CQzObject& user, const SmtpSettings& settings) {
    for (const SmtpField& field : kTexts) {
        user.AddProp(field.property, settings.*field.member);
    }
    user.AddProp(kPort, settings.port);
}

enum class Written { Saved, NotSaved, SaveFailed };

// The lock is held from before the entering trace until before the leaving one.
Written WriteSMTPPolicyToFile(const SmtpSettings& settings) {
    std::optional<CQzAutoLock> lock(std::in_place, PolicyLock());
    TraceInfo("QZOV::VAZURI::CP: Entering WriteSMTPPolicyToFile");
    bool built = false;
    const Status status = EditPolicyFile(kWriter, [&](const PolicyDocument& document) {
        const XmlElement section = document.ReplaceSection(kSection);
        TraceInfo("QZOV::VAZURI::CP SMTP values %S, %S, %S, %d", settings.senderName, settings.senderAddress,
                  settings.server, settings.port);
        built = TryOrTrace("QZOV::VAZURI::CP: Unable to get SMTP properties on object", [&] {
            for (const SmtpField& field : kTexts) {
                CreateTextElement(section, field.element, settings.*field.member);
            }
            CreateTextElement(section, kPortElement, ToDecimal(settings.port));
        });
        return built ? Edit::Save : Edit::Leave;
    });
    lock.reset();
    TraceInfo("QZOV::VAZURI::CP: Leaving WriteSMTPPolicyToFile");
    if (!built) {
        return Written::NotSaved;
    }
    // Once the section is built, only the save can fail.
    return status == kOk ? Written::Saved : Written::SaveFailed;
}

void LoadSettings(const PolicyDocument& document) {
    if (!document.loaded) {
        return;
    }
    TraceInfo(" File name %S", document.path);
    const std::optional<XmlElement> section = document.xml.FindElement(kSection);
    if (!section) {
        TraceError("QZOV::VAZURI::CP: No SMTPINFO node on %S found", document.path);
        return;
    }
    SmtpSettings settings;
    for (const SmtpField& field : kTexts) {
        GetNodeValueStringforVolume(*section, field.element, settings.*field.member);
    }
    settings.port = ParseDecimal<std::uint32_t>(GetNodeValueNumforVolume(*section, kPortElement)).value_or(kSmtpPort);
    if (const std::optional<CQzObject> user = FindSmtpUser(" Unable to find SMTP object in DB")) {
        TryOrTrace(" Unable to add SMTP properties on object", [&] { StoreSettings(*user, settings); });
    }
}

}  // namespace

CQzPolicyManagerSmtpUser::CQzPolicyManagerSmtpUser() : CQzPolicyManagerSmtpUserProto(kDeclaredProperties) {
    __Initialize(0);
}

Status CQzPolicyManagerSmtpUser::SmtpUserSetsmtpuser(const CQzControlRequest& request) {
    TraceInfo("qzpolicymanager: Called method CQzPolicyManagerSmtpUser::SmtpUserSetsmtpuser(*)");
    SmtpSettings settings;
    if (!TryQuietly([&] { ReadSettings(request.input, &SmtpField::input, settings); }) ||
        !std::ranges::all_of(kTexts, [&](const SmtpField& field) { return IsXmlText(settings.*field.member); })) {
        TraceError(" Unable to get SMTP input properties");
        return kInvalidArgument;
    }
    const std::optional<CQzObject> user = FindSmtpUser();
    if (!user || !TryOrTrace(" Unable to set SMTP properties on object", [&] { StoreSettings(*user, settings); })) {
        return kInvalidArgument;
    }
    const Written written = WriteSMTPPolicyToFile(settings);
    if (written == Written::SaveFailed) {
        TraceError(" Unexcept Error on WriteSMTPPolicyToFile()");
    }
    TraceInfo("qzpolicymanager: Leaving method CQzPolicyManagerSmtpUser::SmtpUserSetsmtpuser(*)");
    return AnswerForSave(written == Written::Saved);
}

void CreateTolmSMTPObjects() {
    const TraceScope scope("QZOV::VAZURI::CP: Entering CreateTolmSMTPObjects.",
                           "QZOV::VAZURI::CP: Leaving CreateTolmSMTPObjects.");
    bool documentMade = false;
    const Status status = ReadPolicyFile(kSystemPolicyFile.Path(), kReaderTexts, [&](const PolicyDocument& document) {
        documentMade = true;
        LoadSettings(document);
    });
    // A document that cannot be made ends the reading as a file that does not load does.
    if (status == kUnknownError && documentMade) {
        throw QzError(status);
    }
}

Status GetSMTPInfo(SmtpSettings& settings) {
    TraceInfo("QZOV::POLMON:: Entering GetSMTPInfo");
    const std::optional<CQzObject> user = FindSmtpUser();
    if (!user) {
        return kInvalidArgument;
    }
    TryOrTrace(" Unable to get SMTP properties on object",
               [&] { ReadSettings(*user, &SmtpField::property, settings); });
    TraceInfo("QZOV::POLMON::CP: %S, %S. %S, %d", settings.senderAddress, settings.senderName, settings.server,
              settings.port);
    TraceInfo("QZOV::POLMON:: Leaving GetSMTPInfo");
    return kOk;
}

}  // namespace qz
