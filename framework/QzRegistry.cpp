#include "framework/QzRegistry.h"

#include <algorithm>
#include <utility>

#include "framework/Trace.h"

namespace qz {

CQzRegistry::~CQzRegistry() {
    TryQuietly([this] { CloseKey(); });
}

Status CQzRegistry::Open(QzHandle parent, const WideString& path) {
    CloseKey();
    QzHandle key = 0;
    const Status status = QzRegOpenKeyEx(parent, path.c_str(), kKeyQueryValue, &key);
    m_key = QZ_FAILED(status) ? 0 : key;
    return status;
}

void CQzRegistry::OpenKey(QzHandle parent, const WideString& path) {
    const Status status = Open(parent, path);
    ThrowIfFailed(status, "%S: ERROR: in CQzRegistry::OpenKey(), call to QzRegOpenKeyEx() failed, error code = 0x%x",
                  kProviderName, status);
}

void CQzRegistry::CloseKey() {
    if (const QzHandle key = std::exchange(m_key, 0)) {
        const Status status = QzRegCloseKey(key);
        ThrowIfFailed(status,
                      "%S: ERROR: in CQzRegistry::CloseKey(), call to QzRegCloseKey() failed, error code = 0x%x",
                      kProviderName, status);
    }
}

Status CQzRegistry::QueryValue(const char16_t* name, WideString& text) const {
    std::array<char16_t, 1024> buffer{};
    std::uint32_t type = 0;
    std::uint32_t size = sizeof buffer;
    const Status status = QzRegQueryValueEx(m_key, name, &type, buffer.data(), &size);
    if (QZ_FAILED(status)) {
        TraceError("%S: ERROR: in CQzRegistry::QueryValue(), call to QzRegQueryValueEx() failed, error code = 0x%x",
                   kProviderName, status);
        return status;
    }
    // The registry does not promise a terminator.
    const WideView value(buffer.data(), std::min(size / sizeof(char16_t), buffer.size()));
    text = value.substr(0, value.find(u'\0'));
    return kOk;
}

Status CQzRegistry::SetValue(const char16_t* name, WideView text) const {
    return QzRegSetValueEx(m_key, name, kRegistryString, text.data(), Low32(text.size() * sizeof(char16_t)));
}

}  // namespace qz
