#pragma once

#include "platform/HostRuntime.h"

namespace qz {

// A key of the runtime's registry, for use by one thread.
class CQzRegistry : Pinned {
public:
    CQzRegistry() = default;
    ~CQzRegistry();

    QzHandle Key() const { return m_key; }

    // The key must exist. Open answers a failure; OpenKey traces and throws it.
    [[nodiscard]] Status Open(QzHandle parent, const WideString& path);
    void OpenKey(QzHandle parent, const WideString& path);
    // Traces and throws a failure, which the destructor would only trace.
    void CloseKey();

    // Reads at most 1,024 characters, whatever the value's type. A failure is traced and leaves `text` alone.
    [[nodiscard]] Status QueryValue(const char16_t* name, WideString& text) const;
    // Stores the text without a terminator.
    Status SetValue(const char16_t* name, WideView text) const;

private:
    QzHandle m_key = 0;
};

}  // namespace qz
