// Scoped owners and conversions for Win32 and OLE Automation. Failures are thrown as QzError.
#pragma once

#include <windows.h>

#include <ole2.h>

#include <memory>
#include <type_traits>

#include "platform/Types.h"

namespace qz::win32 {

static_assert(sizeof(wchar_t) == sizeof(char16_t));

inline const wchar_t* Wide(const char16_t* text) {
    return reinterpret_cast<const wchar_t*>(text);
}

[[noreturn]] inline void ThrowLastError() {
    throw QzError(GetLastError());
}

inline void Check(HRESULT result) {
    if (FAILED(result)) {
        throw QzError(static_cast<Status>(result));
    }
}

template <class T>
T* Allocated(T* memory) {
    if (memory == nullptr) {
        throw QzError(kOutOfMemory);
    }
    return memory;
}

struct HandleCloser {
    void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using UniqueHandle = std::unique_ptr<void, HandleCloser>;

struct ComReleaser {
    void operator()(IUnknown* object) const { object->Release(); }
};
template <class Interface>
using ComPtr = std::unique_ptr<Interface, ComReleaser>;

// Makes a call that hands out an interface pointer, and owns what it hands out, which may be null.
template <class Interface, class Call>
ComPtr<Interface> Receive(Call call) {
    Interface* received = nullptr;
    Check(call(&received));
    return ComPtr<Interface>(received);
}

template <class Interface>
ComPtr<Interface> CreateInstance(const CLSID& classId, DWORD context, const IID& interfaceId) {
    return Receive<Interface>([&](Interface** out) {
        return CoCreateInstance(classId, nullptr, context, interfaceId, reinterpret_cast<void**>(out));
    });
}

struct BstrFreer {
    void operator()(BSTR text) const { SysFreeString(text); }
};
using Bstr = std::unique_ptr<OLECHAR, BstrFreer>;

inline Bstr MakeBstr(WideView text) {
    // The length goes with the text, which need not end in a terminator.
    return Bstr(Allocated(SysAllocStringLen(Wide(text.data()),  // NOLINT(bugprone-suspicious-stringview-data-usage)
                                            static_cast<UINT>(text.size()))));
}

inline WideView View(BSTR text) {
    return {reinterpret_cast<const char16_t*>(text), SysStringLen(text)};
}

class Variant : Pinned {
public:
    Variant() { VariantInit(&m_value); }
    explicit Variant(WideView text) : Variant() {
        m_value.bstrVal = MakeBstr(text).release();
        m_value.vt = VT_BSTR;
    }
    explicit Variant(std::int32_t number) : Variant() {
        m_value.lVal = number;
        m_value.vt = VT_I4;
    }
    explicit Variant(IDispatch& object) : Variant() {
        object.AddRef();
        m_value.pdispVal = &object;
        m_value.vt = VT_DISPATCH;
    }
    ~Variant() { VariantClear(&m_value); }

    const VARIANT& Get() const { return m_value; }
    VARIANT* Out() { return &m_value; }

private:
    VARIANT m_value{};
};

struct SafeArrayDestroyer {
    void operator()(SAFEARRAY* array) const { SafeArrayDestroy(array); }
};
using SafeArray = std::unique_ptr<SAFEARRAY, SafeArrayDestroyer>;

inline SafeArray MakeSafeArray(VARTYPE type, std::size_t count) {
    return SafeArray(Allocated(SafeArrayCreateVector(type, 0, static_cast<ULONG>(count))));
}

}  // namespace qz::win32
