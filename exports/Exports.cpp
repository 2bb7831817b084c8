// All that the library exports.
#include "provider/core/LocalizedText.h"
#include "provider/lifecycle/QzPolicyManager.h"

namespace qz {

std::unique_ptr<CQzProvider> CreateProvider() {
    return std::make_unique<CQzPolicyManager>();
}

extern "C" {

// Fills in the host's table of callbacks, if the name is "QzPolicyManager".
QZ_EXPORT Status ProviderEntry(const char16_t* name, std::uint64_t /*reserved*/,
                               QzProviderCallbacks* callbacks) noexcept {
    return CQzProvider::Entry(name, callbacks);
}

QZ_EXPORT Status RunDetection(void* first, void* second) noexcept {
    return CQzProvider::Detect(first, second);
}

// Callers use the language and ignore the status, which has always been kUnexpected.
QZ_EXPORT Status QzGetClientLangId(std::uint32_t* language) noexcept {
    if (language != nullptr) {
        *language = ClientLanguage();
    }
    return kUnexpected;
}

// The caller gives the text back to the process heap.
QZ_EXPORT Status QzGeti18nErrorString(QzHandle database, QzHandle provider, std::uint32_t messageId,
                                      char16_t** text) noexcept {
    if (text == nullptr) {
        return kInvalidArgument;
    }
    ProcessHeapText found;
    const Status status = GetLocalizedText(database, provider, messageId, found);
    *text = found.release();
    return status;
}

}  // extern "C"

}  // namespace qz
