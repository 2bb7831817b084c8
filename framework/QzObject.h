#pragma once

#include <optional>

#include "framework/QzPropertySet.h"
#include "framework/Runtime.h"

namespace qz {

// Refers to an object in the host's database; it does not own it. Reads and writes go straight to
// the database. Failures are traced and thrown as QzError unless a status is answered.
class CQzObject : public CQzPropertySetBase {
public:
    CQzObject() : m_host(Host()) {}
    explicit CQzObject(const QzObjId& id, HostHandles host = Host()) : m_host(host), m_id(id) {}
    // The context word belongs to one holder and is not copied.
    CQzObject(const CQzObject& other) : CQzPropertySetBase(other), m_host(other.m_host), m_id(other.m_id) {}
    CQzObject& operator=(const CQzObject& other);
    virtual ~CQzObject() = default;

    const QzObjId& Id() const { return m_id; }

    void Create(const char* type, std::uint32_t flags);
    // Deletes the object from the database; the id becomes null.
    void Destroy();
    // Takes a custom object out of the container and the database. It is then the caller's to delete.
    void LazyDelete();

    // Answers kAlreadyLinked if it is a child already.
    Status AddChild(const CQzObject& child) const;
    std::vector<CQzObject> GetChildObjects(const char* type) const;
    // The same, without an object for each: for a caller that needs few of them.
    std::vector<QzObjId> GetChildIds(const char* type) const;
    std::vector<CQzObject> GetParentObjects(const char* type) const;

    std::string GetType() const;
    QzHandle GetProviderHandle() const;
    void RegisterInterface(const QzGuid& interfaceId) const;
    // Sends a control request to the provider that owns the object, which may be this one.
    [[nodiscard]] Status Invoke(const QzGuid& interfaceId, std::uint32_t major, std::uint32_t minor,
                                const CQzPropertySet& input, const CQzPropertySet& output) const;

    FoundProperty FindProperty(const char* name, bool optional) const override;
    void AddProperty(const tolm_property& property) const override;
    void AddProperty(const CQzProperty& property) const override;
    // A snapshot of all properties.
    CQzTempPropertySet GetProperties() const;
    std::string ToString(bool withTypes) const override { return GetProperties().ToString(withTypes); }

    void SetName(const WideString& name) const { AddProp("Name", name); }
    WideString GetName() const { return Get<WideString>("Name"); }
    // For messages to people: empty if it cannot be read.
    WideString DisplayName() const { return GetOr<WideString>("Name"); }

    void SetNameI18N(const CQzI18NFM& name) const;
    void SetNameI18N(const QzI18NRecord& name) const { SetNameI18N(CQzI18NFM(name)); }
    template <class Text>
    void SetNameI18N(const QzI18NRecord& name, const Text& insertion) const {
        const CQzI18NFM message(name);
        message.AddInsertion(1, insertion);
        SetNameI18N(message);
    }
    CQzI18NFM GetNameI18N() const { return Get<CQzI18NFM>("NameI18N"); }

    void SetState(std::uint32_t state) const { AddProp("State", state); }
    std::uint32_t GetState() const { return Get<std::uint32_t>("State"); }
    void SetStateDescription(const CQzI18NFM& description) const { AddProp("StateDescription", description); }
    void SetStateDescription(const QzI18NRecord& description) const { SetStateDescription(CQzI18NFM(description)); }
    CQzI18NFM GetStateDescription() const { return Get<CQzI18NFM>("StateDescription"); }

    void SetContext(std::uint64_t context) { m_context = context; }
    std::uint64_t GetContext() const { return m_context; }

private:
    HostHandles m_host;
    QzObjId m_id;
    std::uint64_t m_context = 0;
};

class CQzDatabase {
public:
    // Appends all objects of the type. A failure is traced and answered, and leaves the list alone.
    Status GetObjects(const char* type, std::vector<CQzObject>& objects) const;
    // The same, without an object for each: for a walk that stops at the first match.
    Status GetIds(const char* type, std::vector<QzObjId>& ids) const;

private:
    HostHandles m_host = Host();
};

// For callers to whom a failed query means no objects.
std::vector<CQzObject> ObjectsOfType(const char* type);
std::optional<CQzObject> FirstOf(const std::vector<CQzObject>& objects);

}  // namespace qz
