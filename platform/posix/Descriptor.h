#pragma once

#include <unistd.h>

#include <cerrno>

#include "platform/Types.h"

namespace qz {

[[noreturn]] inline void ThrowErrno() {
    throw QzError(static_cast<Status>(errno));
}

// Owns a file descriptor; a negative one is none.
class Descriptor : Pinned {
public:
    explicit Descriptor(int descriptor) : m_descriptor(descriptor) {}
    ~Descriptor() {
        if (IsOpen()) {
            close(m_descriptor);
        }
    }

    bool IsOpen() const { return m_descriptor >= 0; }
    int Get() const { return m_descriptor; }

private:
    int m_descriptor;
};

}  // namespace qz
