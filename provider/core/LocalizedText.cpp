#include "provider/core/LocalizedText.h"

#include <algorithm>

#include "framework/Runtime.h"
#include "framework/Trace.h"

namespace qz {
namespace {

constexpr std::uint32_t kEnglish = 1033;
constexpr QzHandle kSystemProvider = 0;

Status CopyToProcessHeap(const char16_t* source, ProcessHeapText& text) {
    const std::size_t length = QzlstrlenW(source) + 1;
    text.reset(static_cast<char16_t*>(ProcessHeapAlloc(length * sizeof(char16_t))));
    if (!text) {
        TraceInfo("QZOV::POLMON:QzGeti18nErrorString() *ppwErrStr is out of memory.");
        return kOutOfMemory;
    }
    std::copy_n(source, length, text.get());
    return kOk;
}

}  // namespace

std::uint32_t ClientLanguage() noexcept {
    const std::uint32_t language = UserDefaultLocale();
    TraceInfo("QZOV::POLMON:QzGetClientLangId() *langId=0x%x", language);
    return language;
}

Status GetLocalizedText(QzHandle database, QzHandle provider, std::uint32_t messageId, ProcessHeapText& text) noexcept {
    text.reset();
    for (std::uint32_t language = ClientLanguage();;) {
        TraceInfo("QZOV::POLMON:QzGetClientLangId() locale=0x%x", language);
        char16_t* received = nullptr;
        const Status status = i18nGetLocalizedString(database, provider, language, messageId, &received);
        const RuntimeBuffer<char16_t> found(received);
        if (status == kOk && found) {
            return CopyToProcessHeap(found.get(), text);
        }
        switch (status) {
            case kNoCatalog:
                TraceError(
                    "QZOV::POLMON:QzGeti18nErrorString() message catalog does not exist and use default(English) "
                    "locale=0x%x.",
                    language);
                if (std::exchange(language, kEnglish) == kEnglish) {
                    return status;
                }
                break;
            case kNoSuchMessage:
                TraceError("QZOV::POLMON:QzGeti18nErrorString()  the message ID(0x%x) does not exist in the catalog.",
                           messageId);
                return status;
            case kOutOfMemory:
                TraceError("QZOV::POLMON:QzGeti18nErrorString() the system failed to allocate memory.");
                return status;
            default:
                if (std::exchange(provider, kSystemProvider) == kSystemProvider) {
                    return status;
                }
                TraceError("QZOV::POLMON:QzGeti18nErrorString():go for system provider's message catalog.");
        }
    }
}

}  // namespace qz
