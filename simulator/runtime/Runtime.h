// The simulated qzobk3 as its host sees it. The provider sees only platform/HostRuntime.h.
//
// One Runtime exists at a time. Any thread may call it, and it holds no lock while it calls out.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "simulator/runtime/Value.h"

namespace qz {
class PosixServices;
}

namespace qz::sim {

constexpr QzHandle kDatabase = 0xDB00'0000'0001;
constexpr QzHandle kPolicyProvider = 0xB000'0000'0001;
// Stands for the volume manager and every other provider of a real server.
constexpr QzHandle kServerProvider = 0xB000'0000'0002;

constexpr Status kNotFound = 0xC1000012;
constexpr Status kBadHandle = 0xC1000013;
constexpr Status kAlreadyExists = 0xC1000014;

struct Request {
    QzObjId target;
    QzGuid interfaceId;
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    QzHandle input = 0;
    QzHandle output = 0;
};

// The server around the runtime.
class Environment {
public:
    virtual ~Environment() = default;

    // Asked before each call that can fail; any answer but 0 is that call's failure. A call that
    // releases something still releases it.
    virtual Status Intercept(std::string_view call) = 0;
    // A thread is about to wait for a critical section that another thread holds.
    virtual void Waiting() = 0;
    virtual bool WantsTrace(std::uint32_t level) const = 0;
    virtual void Trace(std::uint32_t level, const std::string& text) = 0;
    virtual void AlertRaised(const std::string& name, const PropertyList& inserts) = 0;
    virtual void Sleep(std::uint32_t milliseconds) = 0;
    virtual Status Localize(QzHandle provider, std::uint32_t language, std::uint32_t messageId, std::string& text) = 0;
    virtual Status ClusterNodes(std::vector<WideString>& nodes) = 0;
    virtual PosixServices* Services() = 0;
};

struct PublishedAlert {
    std::uint32_t firstWord;
    std::uint32_t secondWord;
    QzGuid catalog;
    std::vector<std::string> texts;  // message, class, title, description, recommended action
};

struct RuntimeState;

class QZ_RUNTIME Runtime {
public:
    explicit Runtime(Environment& environment);
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;
    ~Runtime();

    static Environment& CurrentEnvironment();

    // Where PrCallDispatch sends requests for that provider's objects.
    void SetController(QzHandle provider, std::function<Status(const Request&)> controller);

    QzObjId CreateObject(const std::string& type, const PropertyList& properties);
    void DeleteObject(const QzObjId& id);
    void Link(const QzObjId& parent, const QzObjId& child);
    void Set(const QzObjId& id, const std::string& name, const Value& value);
    // Nothing if the object or the property does not exist.
    std::optional<Value> Get(const QzObjId& id, const std::string& name) const;
    std::optional<PropertyList> Properties(const QzObjId& id) const;
    std::vector<QzObjId> Objects(const std::string& type) const;
    std::vector<QzObjId> Parents(const QzObjId& id) const;
    std::vector<QzGuid> InterfacesOnType(const std::string& type) const;

    QzHandle CreateSet(const PropertyList& properties);
    // Nothing if the handle is not a set's.
    std::optional<PropertyList> ReadSet(QzHandle set) const;
    void AddToSet(QzHandle set, const std::string& name, const Value& value);
    void DestroySet(QzHandle set);

    // Paths begin with "HKLM\" or "TOLM\", and values are raw bytes.
    void CreateKey(const std::string& path);
    void SetRegistryValue(const std::string& path, const std::string& name, const std::string& bytes);
    std::optional<std::string> RegistryValue(const std::string& path, const std::string& name) const;

    std::optional<PublishedAlert> Alert(const std::string& name) const;
    // As "event NAME" or "alert NAME".
    std::vector<std::string> Registrations() const;

    // What the provider holds at this moment, and every misuse of the runtime so far. Empty for a
    // provider that was unloaded and did everything right.
    std::vector<std::string> Outstanding() const;
    // The misuses alone, which are then forgotten.
    std::vector<std::string> TakeMisuses();

private:
    std::unique_ptr<RuntimeState> m_state;
};

}  // namespace qz::sim
