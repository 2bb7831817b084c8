#pragma once

#include "simulator/host/ProviderLibrary.h"

namespace qz::sim {

// Stands in for the storage-management service: plays script lines against a server and the
// provider. Several threads may execute lines at once, except start and stop.
class Host : Pinned {
public:
    explicit Host(Server& server) : m_server(server) {}
    ~Host() { Stop(); }

    // Throws std::invalid_argument for a line that cannot be understood.
    void Execute(std::string_view line);
    // Shuts the provider down and unloads it, if it is loaded.
    Status Stop();

    // Null unless the provider is loaded.
    const ProviderLibrary* Library() const { return m_library.get(); }
    // What the provider had leaked or misused when it was last unloaded.
    const std::vector<std::string>& Leaks() const { return m_leaks; }

private:
    using Words = std::vector<std::string>;
    struct Command;
    static const Command kCommands[];

    void Start(const Words& words);
    void Call(const Words& words);
    void Show(const Words& words);
    void Fail(const Words& words);
    void Deliver(const Event& event);
    void PrintStatus(Status status);
    PropertyList ParseProperties(const Words& words, std::size_t first) const;

    Server& m_server;
    std::unique_ptr<ProviderLibrary> m_library;
    bool m_running = false;
    std::vector<std::string> m_leaks;
};

}  // namespace qz::sim
