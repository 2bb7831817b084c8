// Message texts in the client's language, from the runtime's catalogs.
#pragma once

#include <memory>

#include "platform/System.h"

namespace qz {

struct ProcessHeapFreer {
    void operator()(void* memory) const { ProcessHeapFree(memory); }
};
using ProcessHeapText = std::unique_ptr<char16_t[], ProcessHeapFreer>;

std::uint32_t ClientLanguage() noexcept;

// Falls back once to English and once to the system provider's catalog, and answers the status of
// its last attempt. `text` is null unless that is 0.
Status GetLocalizedText(QzHandle database, QzHandle provider, std::uint32_t messageId, ProcessHeapText& text) noexcept;

}  // namespace qz
