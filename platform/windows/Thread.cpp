#include "platform/Thread.h"

#include <utility>

#include "platform/windows/Win32.h"

namespace qz {
namespace {

bool WaitFor(const win32::UniqueHandle& object, std::chrono::milliseconds timeout) {
    return WaitForSingleObject(object.get(), static_cast<DWORD>(timeout.count())) == WAIT_OBJECT_0;
}

win32::UniqueHandle Created(HANDLE handle) {
    if (handle == nullptr) {
        win32::ThrowLastError();
    }
    return win32::UniqueHandle(handle);
}

}  // namespace

struct NamedEvent::State {
    win32::UniqueHandle event;
};

NamedEvent::NamedEvent(const char16_t* name) : m_state(std::make_unique<State>()) {
    m_state->event = Created(CreateEventW(nullptr, FALSE, FALSE, win32::Wide(name)));
}

NamedEvent::~NamedEvent() = default;

void NamedEvent::Signal() const {
    SetEvent(m_state->event.get());
}

bool NamedEvent::Wait(std::chrono::milliseconds timeout) const {
    return WaitFor(m_state->event, timeout);
}

struct Thread::State {
    static DWORD WINAPI Run(void* state) {
        static_cast<State*>(state)->body();
        return 0;
    }

    std::function<void()> body;
    win32::UniqueHandle thread;
};

Thread::Thread(std::function<void()> body) : m_state(std::make_unique<State>(std::move(body))) {
    m_state->thread = Created(CreateThread(nullptr, 0, State::Run, m_state.get(), 0, nullptr));
}

Thread::~Thread() {
    Terminate();
}

bool Thread::WaitForEnd(std::chrono::milliseconds timeout) {
    return WaitFor(m_state->thread, timeout);
}

void Thread::Terminate() {
    // TerminateThread only asks; the thread may run on until its handle is signalled.
    if (!WaitForEnd({}) && TerminateThread(m_state->thread.get(), 0) != FALSE) {
        WaitForSingleObject(m_state->thread.get(), INFINITE);
    }
}

}  // namespace qz
