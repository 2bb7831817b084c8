#include "simulator/host/ProviderLibrary.h"

#include <stdexcept>

namespace qz::sim {

ProviderLibrary::ProviderLibrary(Server& server, const std::string& name) : m_server(server) {
    m_server.machine.Load(name);
    auto* entry = Export<Status(const char16_t*, std::uint64_t, QzProviderCallbacks*)>("ProviderEntry");
    if (entry == nullptr || entry(u"QzPolicyManager", 0, &m_callbacks) != kOk) {
        m_server.machine.Unload();
        throw std::runtime_error(name + " is not the policy provider");
    }
    m_server.runtime.SetController(kPolicyProvider, [this](const Request& request) { return Control(request); });
}

ProviderLibrary::~ProviderLibrary() {
    m_server.runtime.SetController(kPolicyProvider, nullptr);
    m_server.machine.Unload();
}

Status ProviderLibrary::Control(const Request& request) const {
    QzHandle provider = 0;
    return m_callbacks.control(&request.target, request.major, request.minor, request.input, request.output, 0, 0,
                               nullptr, nullptr, &request.interfaceId, nullptr, &provider);
}

Status ProviderLibrary::Call(const QzObjId& target, const QzGuid& interfaceId, std::uint32_t minor,
                             const PropertyList& inputs, PropertyList* outputs) const {
    Runtime& runtime = m_server.runtime;
    const Request request{target, interfaceId, 0, minor, runtime.CreateSet(inputs), runtime.CreateSet({})};
    const Status status = Control(request);
    if (outputs != nullptr) {
        *outputs = runtime.ReadSet(request.output).value_or(PropertyList{});
    }
    runtime.DestroySet(request.input);
    runtime.DestroySet(request.output);
    return status;
}

Status ProviderLibrary::Notify(const Event& event) const {
    const QzHandle properties = m_server.runtime.CreateSet(event.properties);
    const QzNotification notification{0, kNotificationHasProperties, event.name.c_str(), 0, kDatabase, properties};
    const Status status = m_callbacks.changeNotify(&notification);
    m_server.runtime.DestroySet(properties);
    return status;
}

}  // namespace qz::sim
