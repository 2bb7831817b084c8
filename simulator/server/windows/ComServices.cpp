#include "simulator/server/windows/ComServices.h"

#include <algorithm>
#include <bit>

namespace qz::sim {
namespace {

constexpr QzGuid kCdoMessage = MakeGuid("CD000001-8B95-11D1-82DB-00C04FB1625D");
constexpr QzGuid kRemoteService = MakeGuid("99E6EA90-FFAE-46F2-B940-62519E6E0FD6");
constexpr QzGuid kRemoteInterface = MakeGuid("5D5A7ABD-0414-4C56-92F9-B33B7B48E1AC");
constexpr auto kBadConfiguration = static_cast<HRESULT>(0x80040220);

std::atomic<int> g_alive;

WideString TextOf(BSTR text) {
    return {reinterpret_cast<const char16_t*>(text), SysStringLen(text)};
}

// What one message and the objects reached from it have been told.
struct Draft {
    Server& server;
    std::map<WideString, WideString> texts;
    std::map<WideString, LONG> numbers;
    bool committed = false;
    bool configured = false;

    // As CDO does, this wants the fields committed, and the server reached through its port.
    HRESULT Send(EXCEPINFO& exception) {
        const WideString field = u"http://schemas.microsoft.com/cdo/configuration/";
        if (!committed || !configured || numbers[field + u"sendusing"] != 2) {
            return kBadConfiguration;
        }
        const Status status = server.SendMail({texts[field + u"smtpserver"], numbers[field + u"smtpserverport"],
                                               texts[u"To"], texts[u"From"], texts[u"Subject"], texts[u"HTMLBody"]});
        exception.scode = static_cast<SCODE>(status);
        return status == kOk ? S_OK : DISP_E_EXCEPTION;
    }
};

class CdoObject final : public IDispatch {
public:
    enum class Role { Message, Configuration, Fields, Field };

    CdoObject(std::shared_ptr<Draft> draft, Role role, WideString field = {})
        : m_draft(std::move(draft)), m_role(role), m_field(std::move(field)) {
        ++g_alive;
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID interfaceId, void** object) override {
        const bool known = interfaceId == IID_IUnknown || interfaceId == IID_IDispatch;
        *object = known ? this : nullptr;
        m_references += known ? 1 : 0;
        return known ? S_OK : E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_references; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --m_references;
        if (left == 0) {
            --g_alive;
            delete this;
        }
        return left;
    }

    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* /*count*/) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT /*index*/, LCID /*locale*/, ITypeInfo** /*info*/) override {
        return E_NOTIMPL;
    }

    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID /*reserved*/, LPOLESTR* names, UINT /*count*/, LCID /*locale*/,
                                            DISPID* ids) override {
        const auto* member = std::ranges::find_if(kMembers, [&](const Member& each) {
            return each.role == m_role && each.name == reinterpret_cast<const char16_t*>(*names);
        });
        *ids = static_cast<DISPID>(member - std::begin(kMembers));
        return member != std::end(kMembers) ? S_OK : DISP_E_UNKNOWNNAME;
    }

    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID /*reserved*/, LCID /*locale*/, WORD kind, DISPPARAMS* parameters,
                                     VARIANT* result, EXCEPINFO* exception, UINT* /*badArgument*/) override {
        const Member& member = kMembers[id];
        const bool puts = (kind & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
        if ((kind & member.kinds) == 0 || parameters->cArgs != (puts || member.name == u"Item" ? 1U : 0U) ||
            (puts && (parameters->cNamedArgs != 1 || *parameters->rgdispidNamedArgs != DISPID_PROPERTYPUT))) {
            return DISP_E_MEMBERNOTFOUND;
        }
        if (member.name == u"Send") {
            return m_draft->Send(*exception);
        }
        if (m_draft->server.faults.Take("ComposeMail") != kOk) {
            return E_FAIL;
        }
        if (kind == DISPATCH_PROPERTYGET) {
            const WideString field = member.name == u"Item" ? TextOf(parameters->rgvarg->bstrVal) : u"";
            result->vt = VT_DISPATCH;
            result->pdispVal = new CdoObject(m_draft, static_cast<Role>(static_cast<int>(m_role) + 1), field);
        } else if (kind == DISPATCH_METHOD) {
            m_draft->committed = true;
        } else {
            return Put(m_role == Role::Field ? m_field : WideString(member.name), *parameters->rgvarg);
        }
        return S_OK;
    }

private:
    struct Member {
        Role role;
        WideView name;
        WORD kinds;
    };
    static constexpr Member kMembers[] = {
        {Role::Message, u"Configuration", DISPATCH_PROPERTYGET | DISPATCH_PROPERTYPUTREF},
        {Role::Message, u"To", DISPATCH_PROPERTYPUT},
        {Role::Message, u"From", DISPATCH_PROPERTYPUT},
        {Role::Message, u"Subject", DISPATCH_PROPERTYPUT},
        {Role::Message, u"HTMLBody", DISPATCH_PROPERTYPUT},
        {Role::Message, u"Send", DISPATCH_METHOD},
        {Role::Configuration, u"Fields", DISPATCH_PROPERTYGET},
        {Role::Fields, u"Item", DISPATCH_PROPERTYGET},
        {Role::Fields, u"Update", DISPATCH_METHOD},
        {Role::Field, u"Value", DISPATCH_PROPERTYPUT},
    };

    HRESULT Put(const WideString& name, const VARIANT& value) {
        m_draft->committed = m_draft->committed && m_role != Role::Field;
        if (value.vt == VT_BSTR) {
            m_draft->texts[name] = TextOf(value.bstrVal);
        } else if (value.vt == VT_I4) {
            m_draft->numbers[name] = value.lVal;
        } else if (value.vt == VT_DISPATCH && name == u"Configuration") {
            m_draft->configured = true;
        } else {
            return DISP_E_TYPEMISMATCH;
        }
        return S_OK;
    }

    std::shared_ptr<Draft> m_draft;
    Role m_role;
    WideString m_field;
    ULONG m_references = 1;
};

// A method table built by hand. Every entry but Release and the twentieth is null, so that a call
// through a wrong one cannot go unnoticed.
struct RemoteService {
    static ULONG STDMETHODCALLTYPE Release(RemoteService* self) {
        --g_alive;
        delete self;
        return 0;
    }

    static bool Holds(SAFEARRAY* array, VARTYPE wanted, LONG count) {
        VARTYPE type = VT_EMPTY;
        return SUCCEEDED(SafeArrayGetVartype(array, &type)) && type == wanted && array->cDims == 1 &&
               array->rgsabound->lLbound == 0 && array->rgsabound->cElements == static_cast<ULONG>(count);
    }

    static HRESULT STDMETHODCALLTYPE Perform(RemoteService* self, BSTR command, LONG count, SAFEARRAY** nodes,
                                             SAFEARRAY** results) {
        if (!Holds(*nodes, VT_BSTR, count) || !Holds(*results, VT_I4, count)) {
            return E_INVALIDARG;
        }
        std::vector<WideString> names;
        std::transform(static_cast<BSTR*>((*nodes)->pvData), static_cast<BSTR*>((*nodes)->pvData) + count,
                       std::back_inserter(names), TextOf);
        const auto status = static_cast<HRESULT>(self->server.RunOnNodes(TextOf(command), names));
        // A call to another process comes back with a new array.
        SafeArrayDestroy(*results);
        *results = SafeArrayCreateVector(VT_I4, 0, static_cast<ULONG>(count));
        std::fill_n(static_cast<LONG*>((*results)->pvData), count, status);
        return status;
    }

    static const void* const* Methods() {
        static const auto kTable = [] {
            std::array<const void*, 20> table{};
            table[2] = reinterpret_cast<const void*>(Release);
            table.back() = reinterpret_cast<const void*>(Perform);
            return table;
        }();
        return kTable.data();
    }

    const void* const* methods;
    Server& server;
};

}  // namespace

HRESULT CreateSimulatedObject(Server& server, const CLSID& classId, DWORD context, const IID& interfaceId,
                              void** object) {
    *object = nullptr;
    if (std::bit_cast<QzGuid>(classId) == kCdoMessage && interfaceId == IID_IDispatch) {
        const Status failure = server.faults.Take("ComposeMail");
        if (failure == kOk) {
            *object = new CdoObject(std::make_shared<Draft>(Draft{server}), CdoObject::Role::Message);
        }
        return failure == kOk ? S_OK : E_FAIL;
    }
    if (std::bit_cast<QzGuid>(classId) == kRemoteService && context == CLSCTX_LOCAL_SERVER &&
        std::bit_cast<QzGuid>(interfaceId) == kRemoteInterface) {
        const Status failure = server.faults.Take("ConnectToNodes");
        if (failure == kOk) {
            *object = new RemoteService{RemoteService::Methods(), server};
            ++g_alive;
        }
        return static_cast<HRESULT>(failure);
    }
    return REGDB_E_CLASSNOTREG;
}

int SimulatedObjectsAlive() {
    return g_alive;
}

}  // namespace qz::sim
