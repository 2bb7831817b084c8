#include "framework/QzTypeObject.h"

#include <algorithm>
#include <set>

#include "framework/Runtime.h"
#include "framework/Text.h"

namespace qz {
namespace {

constexpr std::size_t kMostSuperclasses = 16;

// Ends with a null pointer, as the runtime wants it.
std::vector<const char*> SuperclassesOf(const QzTypeDescriptor& type) {
    std::vector<const char*> bases;
    for (const char* base : type.superclasses.first(std::min(type.superclasses.size(), kMostSuperclasses))) {
        if (std::string_view(base) == "MBRK_Object") {
            TraceDetail("ERROR: CQzTypeObject::Register() - Adding superclass to %s, MBRK_Object ignored\n", type.name);
        } else {
            TraceDetail("ERROR: CQzTypeObject::Register() - Type %s adding superclass %s \n", type.name, base);
            bases.push_back(base);
        }
    }
    bases.push_back(nullptr);
    return bases;
}

}  // namespace

CQzTypeObject::CQzTypeObject(const QzTypeDescriptor& descriptor) : m_descriptor(descriptor) {
    for (const tolm_property& property : descriptor.properties) {
        // No constant can hold a set, so these have no default to copy.
        if (property.type == TYPE_I18NFORMATSTRING) {
            m_defaults.AddProp(property.name, CQzI18NFM());
        } else if (property.type == TYPE_I18NFORMATSTRINGZ) {
            m_defaults.AddProp(property.name, std::vector<CQzI18NFM>(1));
        } else if (property.type != TYPE_PROPSET && property.type != TYPE_PROPSETZ) {
            m_defaults.AddProperty(property);
        }
    }
}

QzObjId CQzTypeObject::Register() const {
    const HostHandles host = Host();
    const char* name = m_descriptor.name;
    const std::vector<const char*> bases = SuperclassesOf(m_descriptor);
    QzObjId id;
    const Status status =
        m_descriptor.flags != 0
            ? ObCreateTypeObjectEx(host.database, name, bases.data(), m_defaults.Handle(), m_descriptor.flags, 0, &id)
            : ObCreateTypeObject(host.database, name, bases.data(), m_defaults.Handle(), &id);
    if (status == kTypeExists) {
        TraceInfo("ERROR: Type %s already registered.", name);
        return {};
    }
    if (status == kBadInheritance) {
        TraceError("ERROR: Bad type inheritance structure for type %s.  Registration failed.", name);
        throw QzError(status);
    }
    ThrowIfFailed(status, "ERROR: Type registration failed for type: %s, %x", name, status);

    for (const QzGuid& interfaceId : m_descriptor.interfaces) {
        if (const Status failure = ObRegisterInterfaceOnType(host.database, name, host.provider, &interfaceId);
            QZ_FAILED(failure)) {
            TraceError(
                "ERROR: CQzTypeObject::Register() Unable to register interface (%s) on type object (%s) of type (%s)",
                GuidToText(interfaceId), GuidToText(id), name);
            throw QzError(failure);
        }
    }
    return id;
}

void RegisterType(const QzTypeDescriptor& descriptor) {
    static const CQzCriticalSection kLock;
    static std::set<std::string> registered;
    const CQzAutoLock lock(kLock);
    if (registered.contains(descriptor.name)) {
        return;
    }
    TraceDetail("Registering type: %s", descriptor.name);
    try {
        CQzTypeObject(descriptor).Register();
    } catch (const QzError&) {
        TraceError("ERROR: Object [%s] type registration failed.", descriptor.name);
    }
    registered.emplace(descriptor.name);
}

}  // namespace qz
