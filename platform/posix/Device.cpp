#include "platform/Device.h"

#include "platform/posix/Services.h"

namespace qz {

Device::Device(const WideString& path, Access access)
    : m_openError(QzPosixServices()->OpenDevice(path, access == Access::ReadWrite, m_handle)) {}

Device::~Device() {
    if (m_openError == kOk) {
        QzPosixServices()->CloseDevice(m_handle);
    }
}

Status Device::Control(std::uint32_t code, void* record, std::uint32_t size) const {
    return QzPosixServices()->ControlDevice(m_handle, code, {static_cast<std::byte*>(record), size});
}

}  // namespace qz
