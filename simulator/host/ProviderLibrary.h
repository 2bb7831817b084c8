#pragma once

#include "simulator/server/Server.h"

namespace qz::sim {

// The provider as a host knows it: a library with exports and a table of callbacks. It is loaded
// for as long as this object lives. Any thread may call it.
class ProviderLibrary : Pinned {
public:
    explicit ProviderLibrary(Server& server, const std::string& name = "qzpolicymanager");
    ~ProviderLibrary();

    template <class Function>
    Function* Export(const char* name) const {
        return reinterpret_cast<Function*>(m_server.machine.Symbol(name));
    }
    const QzProviderCallbacks& Callbacks() const { return m_callbacks; }

    Status Initialize() const { return m_callbacks.initialize(kDatabase, kPolicyProvider); }
    Status Shutdown() const { return m_callbacks.shutdown(nullptr); }
    Status Control(const Request& request) const;
    // A console's request, with sets that are made for it.
    Status Call(const QzObjId& target, const QzGuid& interfaceId, std::uint32_t minor, const PropertyList& inputs,
                PropertyList* outputs = nullptr) const;
    Status Notify(const Event& event) const;

private:
    Server& m_server;
    QzProviderCallbacks m_callbacks{};
};

}  // namespace qz::sim
