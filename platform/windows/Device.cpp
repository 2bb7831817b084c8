#include "platform/Device.h"

#include "platform/windows/Win32.h"

namespace qz {

Device::Device(const WideString& path, Access access) {
    const bool writes = access == Access::ReadWrite;
    m_handle = CreateFileW(win32::Wide(path.c_str()), writes ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ,
                           writes ? FILE_SHARE_READ | FILE_SHARE_WRITE : FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (m_handle == INVALID_HANDLE_VALUE) {
        m_openError = GetLastError();
    }
}

Device::~Device() {
    if (m_handle != INVALID_HANDLE_VALUE) {
        CloseHandle(m_handle);
    }
}

Status Device::Control(std::uint32_t code, void* record, std::uint32_t size) const {
    DWORD returned = 0;
    return DeviceIoControl(m_handle, code, record, size, record, size, &returned, nullptr) != FALSE ? kOk
                                                                                                    : GetLastError();
}

}  // namespace qz
