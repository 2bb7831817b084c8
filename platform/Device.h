#pragma once

#include <type_traits>

#include "platform/Types.h"

namespace qz {

// An open device. Failures are Windows error numbers.
class Device : Pinned {
public:
    enum class Access { Read, ReadWrite };

    explicit Device(const WideString& path, Access access = Access::ReadWrite);
    ~Device();

    // 0 if the device is open.
    Status OpenError() const { return m_openError; }

    // Sends a control code with one record that serves as both input and output.
    template <class Record>
        requires std::has_unique_object_representations_v<Record>
    [[nodiscard]] Status Control(std::uint32_t code, Record& record) const {
        return Control(code, &record, sizeof record);
    }

private:
    Status Control(std::uint32_t code, void* record, std::uint32_t size) const;

    void* m_handle = nullptr;
    Status m_openError = kOk;
};

}  // namespace qz
