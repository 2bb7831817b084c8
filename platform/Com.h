#pragma once

#include "platform/Types.h"

namespace qz {

// The thread is in an apartment of the other model already. COM is usable all the same.
constexpr Status kOtherApartment = 0x80010106;

// Keeps the calling thread in a COM apartment. COM objects must be released before it ends.
class ComApartment : Pinned {
public:
    enum class Model { Multithreaded, SingleThreaded };

    explicit ComApartment(Model model = Model::Multithreaded) : m_error(Enter(model)) {}
    ~ComApartment() {
        if (m_error == kOk) {
            Leave();
        }
    }

    // 0 if the apartment was entered, also when the thread was in it before.
    Status Error() const { return m_error; }

private:
    static Status Enter(Model model);
    static void Leave();

    Status m_error;
};

}  // namespace qz
