#include "framework/QzObject.h"

#include "framework/QzCustomObjectContainer.h"
#include "framework/Text.h"

namespace qz {
namespace {

class DatabaseLock : Pinned {
public:
    explicit DatabaseLock(QzHandle provider) : m_provider(provider), m_held(!QZ_FAILED(DbLockDatabase(provider))) {}
    ~DatabaseLock() {
        if (m_held) {
            DbUnlockDatabase(m_provider);
        }
    }

private:
    QzHandle m_provider;
    bool m_held;
};

// Makes a runtime call that hands out an array of ids, and appends them.
template <class Query>
Status CollectIds(std::vector<QzObjId>& ids, Query query) {
    std::uint32_t count = 0;
    QzObjId* received = nullptr;
    const Status status = query(&count, &received);
    const RuntimeBuffer<QzObjId> array(received);
    if (!QZ_FAILED(status) && array) {
        ids.insert(ids.end(), array.get(), array.get() + count);
    }
    return status;
}

void AppendObjects(HostHandles host, const std::vector<QzObjId>& ids, std::vector<CQzObject>& objects) {
    objects.reserve(objects.size() + ids.size());
    for (const QzObjId& id : ids) {
        objects.emplace_back(id, host);
    }
}

}  // namespace

CQzObject& CQzObject::operator=(const CQzObject& other) {
    if (this != &other) {
        m_host = other.m_host;
        m_id = other.m_id;
        m_context = 0;
    }
    return *this;
}

void CQzObject::Create(const char* type, std::uint32_t flags) {
    m_host = Host();
    QzObjId id;
    const DatabaseLock lock(m_host.provider);
    ThrowIfFailed(flags != 0 ? ObCreateObjectEx(m_host.database, m_host.provider, type, flags, 0, &id)
                             : ObCreateObject(m_host.database, m_host.provider, type, &id),
                  "%S: ERROR: CQzObject::Create(), ObCreateObject of type %s failed", kProviderName, type);
    m_id = id;
}

void CQzObject::Destroy() {
    ThrowIfFailed(m_id.IsNull() ? kNoObject : kOk, "%S: ERROR: in CQzObject::Destroy(), Cannot destroy a null object.",
                  kProviderName);
    ThrowIfFailed(ObDeleteObject(m_host.database, &m_id), "%S: ERROR: in CQzObject::Destroy() ObDeleteObject() failed",
                  kProviderName);
    m_id = {};
}

void CQzObject::LazyDelete() {
    CQzCustomObjectContainer::Instance().LazyDelete(*this);
}

Status CQzObject::AddChild(const CQzObject& child) const {
    const Status status = ObAddChildObject(m_host.database, &m_id, &child.m_id);
    if (status != kAlreadyLinked) {
        ThrowIfFailed(status, "%S: ERROR: in CQzObject::AddChild(), call to ObAddChildObject failed.", kProviderName);
    }
    return status;
}

std::vector<CQzObject> CQzObject::GetChildObjects(const char* type) const {
    std::vector<CQzObject> children;
    AppendObjects(m_host, GetChildIds(type), children);
    return children;
}

std::vector<QzObjId> CQzObject::GetChildIds(const char* type) const {
    std::vector<QzObjId> children;
    const auto query = [&](auto count, auto ids) {
        return ObGetChildObjects(m_host.database, &m_id, type, count, ids);
    };
    ThrowIfFailed(CollectIds(children, query), "%S: ERROR: in CQzObject::GetChildObjects() ObGetChildObjects() failed",
                  kProviderName);
    return children;
}

std::vector<CQzObject> CQzObject::GetParentObjects(const char* type) const {
    std::vector<QzObjId> ids;
    const auto query = [&](auto count, auto array) {
        return ObGetParentObjects(m_host.database, &m_id, type, count, array);
    };
    ThrowIfFailed(CollectIds(ids, query), "%S: ERROR: in CQzObject::GetParentObjects(%s) ObGetParentObjects() failed",
                  kProviderName, type);
    std::vector<CQzObject> parents;
    AppendObjects(m_host, ids, parents);
    return parents;
}

std::string CQzObject::GetType() const {
    char* received = nullptr;
    const Status status = ObGetObjectType(m_host.database, &m_id, &received);
    const RuntimeBuffer<char> type(received);
    ThrowIfFailed(status, "%S: ERROR: in CQzObject::GetType() ObGetObjectType() failed", kProviderName);
    return type ? type.get() : "";
}

QzHandle CQzObject::GetProviderHandle() const {
    QzHandle provider = 0;
    ThrowIfFailed(ObGetProviderForObject(m_host.database, &m_id, &provider),
                  "%S: ERROR: in CQzObject::GetProviderHandle() call to ObGetProviderForObject failed.", kProviderName);
    return provider;
}

void CQzObject::RegisterInterface(const QzGuid& interfaceId) const {
    const Status status = ObRegisterInterface(m_host.database, &m_id, m_host.provider, &interfaceId);
    if (!QZ_FAILED(status) || status == kDuplicateInterface) {
        return;
    }
    const std::string name = GuidToText(interfaceId);
    if (status == kNoObject) {
        TraceError("%S: ERROR: in CQzObject::RegisterInterface(%s), invalid object (QZERROR_NO_OBJECT).", kProviderName,
                   name);
    } else if (status == kInvalidArgument) {
        TraceError("%S: ERROR: in CQzObject::RegisterInterface(%s), invalid arguments to ObRegisterInterface().",
                   kProviderName, name);
    } else {
        TraceError("%S: ERROR: in CQzObject::RegisterInterface(%s) call to ObRegisterInterface failed.", kProviderName,
                   name);
    }
    throw QzError(status);
}

Status CQzObject::Invoke(const QzGuid& interfaceId, std::uint32_t major, std::uint32_t minor,
                         const CQzPropertySet& input, const CQzPropertySet& output) const {
    QzGuid firstArea;
    QzGuid secondArea;
    const Status status = PrCallDispatch(m_host.database, &m_id, &interfaceId, major, minor, input.Handle(),
                                         output.Handle(), 0, 0, nullptr, nullptr, &firstArea, &secondArea);
    if (QZ_FAILED(status)) {
        TraceInfo("%S: INFO: CQzObject::Invoke() call to PrCallDispatch returned 0x%X.", kProviderName, status);
    }
    return status;
}

FoundProperty CQzObject::FindProperty(const char* name, bool optional) const {
    tolm_property* record = nullptr;
    const Status status = ObGetProperty(m_host.database, &m_id, name, &record);
    if (!QZ_FAILED(status)) {
        return FoundProperty(record);
    }
    if (optional) {
        return nullptr;
    }
    TraceInfo("%S: ERROR: CQzObject::GetProp() : Unable to find property %s", kProviderName, name);
    throw QzError(status);
}

void CQzObject::AddProperty(const tolm_property& property) const {
    ThrowIfFailed(ObSetProperty(m_host.database, &m_id, &property),
                  "%S: ERROR: CQzObject::AddProperty(const tolm_property &property): ObSetProperty failed",
                  kProviderName);
}

void CQzObject::AddProperty(const CQzProperty& property) const {
    ThrowIfFailed(ObSetProperty(m_host.database, &m_id, &property.Record()),
                  "%S: ERROR: CQzObject::AddProperty(const CQzProperty &property): ObSetProperty failed",
                  kProviderName);
}

CQzTempPropertySet CQzObject::GetProperties() const {
    QzHandle set = 0;
    ThrowIfFailed(ObGetProperties(m_host.database, &m_id, &set),
                  "%S: ERROR: in CQzObject::GetProperties() ObGetProperties() failed", kProviderName);
    return CQzTempPropertySet::Adopt(set);
}

void CQzObject::SetNameI18N(const CQzI18NFM& name) const {
    SetName(ToWideString(FormatI18NMessage(name.Record())));
    AddProp("NameI18N", name);
}

Status CQzDatabase::GetObjects(const char* type, std::vector<CQzObject>& objects) const {
    std::vector<QzObjId> ids;
    const Status status = GetIds(type, ids);
    AppendObjects(m_host, ids, objects);
    return status;
}

Status CQzDatabase::GetIds(const char* type, std::vector<QzObjId>& ids) const {
    const Status status =
        CollectIds(ids, [&](auto count, auto array) { return DbGetObjects(m_host.database, type, count, array); });
    if (QZ_FAILED(status)) {
        TraceWarning("WARNING: %x in CQzDatabase::GetObjects() call to DbGetObjects for all objects of type %s failed",
                     status, type);
    }
    return status;
}

std::vector<CQzObject> ObjectsOfType(const char* type) {
    std::vector<CQzObject> objects;
    TryQuietly([&] { CQzDatabase().GetObjects(type, objects); });
    return objects;
}

std::optional<CQzObject> FirstOf(const std::vector<CQzObject>& objects) {
    return objects.empty() ? std::nullopt : std::optional(objects.front());
}

}  // namespace qz
