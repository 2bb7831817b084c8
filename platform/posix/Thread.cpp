#include "platform/Thread.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>

#include <utility>

#include "platform/posix/Descriptor.h"

namespace qz {

struct NamedEvent::State {
    Descriptor counter{eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)};
};

NamedEvent::NamedEvent(const char16_t* /*name*/) : m_state(std::make_unique<State>()) {
    if (!m_state->counter.IsOpen()) {
        ThrowErrno();
    }
}

NamedEvent::~NamedEvent() = default;

void NamedEvent::Signal() const {
    eventfd_write(m_state->counter.Get(), 1);
}

bool NamedEvent::Wait(std::chrono::milliseconds timeout) const {
    pollfd request{m_state->counter.Get(), POLLIN, 0};
    eventfd_t count = 0;
    return poll(&request, 1, static_cast<int>(timeout.count())) > 0 && eventfd_read(request.fd, &count) == 0;
}

struct Thread::State {
    std::function<void()> body;
    pthread_t thread{};
    bool ended = false;
};

Thread::Thread(std::function<void()> body) : m_state(std::make_unique<State>(std::move(body))) {
    const auto run = [](void* state) -> void* {
        static_cast<State*>(state)->body();
        return nullptr;
    };
    if (const int error = pthread_create(&m_state->thread, nullptr, run, m_state.get())) {
        throw QzError(static_cast<Status>(error));
    }
}

Thread::~Thread() {
    Terminate();
}

bool Thread::WaitForEnd(std::chrono::milliseconds timeout) {
    const std::chrono::nanoseconds end = (std::chrono::system_clock::now() + timeout).time_since_epoch();
    const auto seconds = std::chrono::floor<std::chrono::seconds>(end);
    const timespec deadline{seconds.count(), (end - seconds).count()};
    m_state->ended = m_state->ended || pthread_timedjoin_np(m_state->thread, nullptr, &deadline) == 0;
    return m_state->ended;
}

void Thread::Terminate() {
    if (!std::exchange(m_state->ended, true)) {
        pthread_join(m_state->thread, nullptr);
    }
}

}  // namespace qz
