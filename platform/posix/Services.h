// What a POSIX machine lacks of a storage server. The native build takes it from its host runtime.
#pragma once

#include <span>

#include "platform/HostRuntime.h"
#include "platform/Mail.h"

namespace qz {

class PosixServices {
public:
    virtual ~PosixServices() = default;

    virtual Status OpenDevice(const WideString& path, bool forWriting, void*& device) = 0;
    virtual Status ControlDevice(void* device, std::uint32_t code, std::span<std::byte> record) = 0;
    virtual void CloseDevice(void* device) = 0;

    virtual Status ComposeMail() = 0;
    virtual Status SendMail(const MailMessage& message) = 0;

    virtual Status ConnectToNodes() = 0;
    virtual Status RunOnNodes(WideView command, std::span<const WideString> nodes) = 0;

    virtual std::uint32_t PageSize() = 0;
    virtual std::uint32_t Architecture() = 0;
    virtual std::uint32_t Locale() = 0;
    virtual std::uint64_t PhysicalMemory() = 0;
};

extern "C" QZ_RUNTIME PosixServices* QzPosixServices();

}  // namespace qz
