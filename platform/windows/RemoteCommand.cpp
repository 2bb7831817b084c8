#include "platform/RemoteCommand.h"

#include <cstddef>

#include "platform/windows/Win32.h"

namespace qz {
namespace {

using namespace win32;

constexpr CLSID kServiceClass = {0x99E6EA90, 0xFFAE, 0x46F2, {0xB9, 0x40, 0x62, 0x51, 0x9E, 0x6E, 0x0F, 0xD6}};
constexpr IID kServiceInterface = {0x5D5A7ABD, 0x0414, 0x4C56, {0x92, 0xF9, 0xB3, 0x3B, 0x7B, 0x48, 0xE1, 0xAC}};

// The service's method table, as far as the one method that is used.
struct ServiceMethods {
    const void* others[19];
    HRESULT(STDMETHODCALLTYPE* PerformOperationOnNodes)
    (void* self, BSTR command, LONG count, SAFEARRAY** nodes, SAFEARRAY** results);
};
static_assert(offsetof(ServiceMethods, PerformOperationOnNodes) == 19 * sizeof(void*));

SafeArray CreateBstrSafeArray(std::span<const WideString> texts) {
    SafeArray array = MakeSafeArray(VT_BSTR, texts.size());
    LONG index = 0;
    for (const WideString& text : texts) {
        Check(SafeArrayPutElement(array.get(), &index, MakeBstr(text).get()));
        ++index;
    }
    return array;
}

}  // namespace

Status RemoteCommandService::Connect() {
    try {
        m_service = CreateInstance<IUnknown>(kServiceClass, CLSCTX_LOCAL_SERVER, kServiceInterface);
        return kOk;
    } catch (const QzError& error) {
        return error.Code();
    }
}

Status RemoteCommandService::PerformOperationOnNodes(WideView command, std::span<const WideString> nodes,
                                                     std::span<std::uint32_t> results) const {
    if (!m_service) {
        throw QzError(kNullPointer);
    }
    const Bstr commandLine = MakeBstr(command);
    SafeArray names = CreateBstrSafeArray(nodes);
    SafeArray outcomes = MakeSafeArray(VT_I4, nodes.size());

    // The marshaller may replace either array, so whatever comes back is what must be destroyed.
    SAFEARRAY* namesArgument = names.release();
    SAFEARRAY* outcomesArgument = outcomes.release();
    const ServiceMethods& methods = **static_cast<const ServiceMethods* const*>(m_service.get());
    const HRESULT result = methods.PerformOperationOnNodes(
        m_service.get(), commandLine.get(), static_cast<LONG>(nodes.size()), &namesArgument, &outcomesArgument);
    names.reset(namesArgument);
    outcomes.reset(outcomesArgument);

    if (outcomes && SafeArrayGetElemsize(outcomes.get()) == sizeof(std::uint32_t)) {
        LONG index = 0;
        for (std::uint32_t& nodeResult : results) {
            SafeArrayGetElement(outcomes.get(), &index, &nodeResult);
            ++index;
        }
    }
    return static_cast<Status>(result);
}

}  // namespace qz
