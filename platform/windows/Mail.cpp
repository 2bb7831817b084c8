// Mail through CDO, driven by name through IDispatch.
#include "platform/Mail.h"

#include <utility>

#include "platform/windows/Win32.h"

#include <cdosysstr.h>

namespace qz {
namespace {

using namespace win32;

constexpr CLSID kCdoMessage = {0xCD000001, 0x8B95, 0x11D1, {0x82, 0xDB, 0x00, 0xC0, 0x4F, 0xB1, 0x62, 0x5D}};
constexpr std::int32_t kSendUsingPort = 2;

class AutomationObject {
public:
    explicit AutomationObject(ComPtr<IDispatch> object) : m_object(std::move(object)) {
        if (!m_object) {
            throw QzError(kNullPointer);
        }
    }

    AutomationObject Get(const wchar_t* property, const Variant* index = nullptr) const {
        Variant result;
        Check(Invoke(property, DISPATCH_PROPERTYGET, index, result.Out()));
        if (result.Get().vt != VT_DISPATCH) {
            throw QzError(kNullPointer);
        }
        return AutomationObject(ComPtr<IDispatch>(std::exchange(result.Out()->pdispVal, nullptr)));
    }

    void Put(const wchar_t* property, const Variant& value) const {
        Check(Invoke(property, DISPATCH_PROPERTYPUT, &value, nullptr));
    }

    void PutReference(const wchar_t* property, const AutomationObject& value) const {
        const Variant reference(*value.m_object);
        Check(Invoke(property, DISPATCH_PROPERTYPUTREF, &reference, nullptr));
    }

    HRESULT Call(const wchar_t* method) const { return Invoke(method, DISPATCH_METHOD, nullptr, nullptr); }

private:
    // Answers the member's own failure rather than DISP_E_EXCEPTION, which would say nothing.
    HRESULT Invoke(const wchar_t* member, WORD kind, const Variant* argument, VARIANT* result) const {
        auto* name = const_cast<wchar_t*>(member);
        DISPID id = DISPID_UNKNOWN;
        Check(m_object->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id));

        VARIANT borrowed = argument != nullptr ? argument->Get() : VARIANT{};
        DISPID putId = DISPID_PROPERTYPUT;
        const bool puts = (kind & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
        DISPPARAMS parameters{&borrowed, &putId, argument != nullptr ? 1U : 0U, puts ? 1U : 0U};
        EXCEPINFO exception{};
        const HRESULT outcome =
            m_object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, kind, &parameters, result, &exception, nullptr);
        const Bstr texts[] = {Bstr(exception.bstrSource), Bstr(exception.bstrDescription),
                              Bstr(exception.bstrHelpFile)};
        return outcome == DISP_E_EXCEPTION && FAILED(exception.scode) ? exception.scode : outcome;
    }

    ComPtr<IDispatch> m_object;
};

void SetField(const AutomationObject& fields, const wchar_t* name, const Variant& value) {
    const Variant index(WideView(reinterpret_cast<const char16_t*>(name)));
    fields.Get(L"Item", &index).Put(L"Value", value);
}

}  // namespace

Status SendMail(const MailMessage& message) {
    const AutomationObject mail(CreateInstance<IDispatch>(kCdoMessage, CLSCTX_INPROC_SERVER, IID_IDispatch));
    const AutomationObject configuration = mail.Get(L"Configuration");
    const AutomationObject fields = configuration.Get(L"Fields");
    SetField(fields, cdoSMTPServerPort, Variant(message.port));
    SetField(fields, cdoSendUsingMethod, Variant(kSendUsingPort));
    SetField(fields, cdoSMTPServer, Variant(message.server));
    Check(fields.Call(L"Update"));

    mail.PutReference(L"Configuration", configuration);
    mail.Put(L"To", Variant(message.to));
    mail.Put(L"From", Variant(message.from));
    mail.Put(L"Subject", Variant(message.subject));
    mail.Put(L"HTMLBody", Variant(message.htmlBody));
    const HRESULT sent = mail.Call(L"Send");
    return SUCCEEDED(sent) ? kOk : static_cast<Status>(sent);
}

}  // namespace qz
