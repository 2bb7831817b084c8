/*
 * Turns a text into one escaped line and calls the sink with it under a mutex; without a sink the
 * line is dropped.
 */
#pragma once

#include <functional>
#include <mutex>
#include <string>

namespace qz::sim {

// Hands lines to a sink, one at a time, with control characters as \xNN.
class Journal {
public:
    using Sink = std::function<void(const std::string& line)>;

    explicit Journal(Sink sink) : m_sink(std::move(sink)) {}

    void Print(std::string_view text) {
        constexpr std::string_view kDigits = "0123456789ABCDEF";
        std::string line;
        for (const char character : text) {
            // Compared as unsigned, since a negative char would pass as below 0x20; UTF-8 bytes
            // from 0x80 up stay unchanged.
            if (const auto byte = static_cast<unsigned char>(character); byte < 0x20 || byte == 0x7F) {
                line += {'\\', 'x', kDigits[byte / 16], kDigits[byte % 16]};
            } else {
                line += character;
            }
        }
        const std::scoped_lock lock(m_mutex);
        if (m_sink) {
            m_sink(line);
        }
    }

private:
    std::mutex m_mutex;
    Sink m_sink;
};

}  // namespace qz::sim
