#include "framework/QzCustomObjectContainer.h"

#include <algorithm>
#include <new>

namespace qz {

CQzCustomObjectContainer& CQzCustomObjectContainer::Instance() {
    static CQzCustomObjectContainer instance;
    return instance;
}

Status CQzCustomObjectContainer::Add(CQzObject* object) {
    if (object == nullptr) {
        TraceError("%S: ERROR: CQzCustomObjectContainer::Add() : Object is null.", kProviderName);
        return kNoObject;
    }
    const std::string type = object->GetType();
    const CQzAutoLock lock(m_lock);
    m_byId.insert_or_assign(object->Id(), Entry{object, type});
    m_byType[type].push_back(object);
    return kOk;
}

Status CQzCustomObjectContainer::Remove(CQzObject* object) {
    if (object == nullptr || object->Id().IsNull()) {
        TraceError("%S: ERROR: CQzCustomObjectContainer::Remove() : Object is NULL.", kProviderName);
        return kNoObject;
    }
    const CQzAutoLock lock(m_lock);
    const auto entry = m_byId.extract(object->Id());
    const auto list = m_byType.find(entry ? entry.mapped().type : object->GetType());
    if (list == m_byType.end()) {
        TraceError("%S: ERROR: CQzCustomObjectContainer::Remove() : Object containter not found for type.",
                   kProviderName);
        return kNoObject;
    }
    const auto place = std::ranges::find(list->second, object);
    if (place == list->second.end()) {
        TraceError("%S: ERROR: CQzCustomObjectContainer::Remove() : Object not found.", kProviderName);
        return kNoObject;
    }
    list->second.erase(place);
    return kOk;
}

void CQzCustomObjectContainer::LazyDelete(CQzObject& object) {
    TraceDetail("%S: INFO: CQzCustomObjectContainer::LazyDelete() Entering .....", kProviderName);
    const CQzAutoLock lock(m_lock);
    if (const auto entry = m_byId.find(object.Id()); entry != m_byId.end() && entry->second.object == &object) {
        TryQuietly([&] {
            TraceDetail("%S: INFO: CQzCustomObjectContainer::LazyDelete() Destroying Object [%S]", kProviderName,
                        object.GetName());
            Remove(&object);
            object.Destroy();
        });
    }
    TraceDetail("%S: INFO: CQzCustomObjectContainer::LazyDelete() Exiting .....", kProviderName);
}

void CQzCustomObjectContainer::Clear() {
    const CQzAutoLock lock(m_lock);
    while (!m_byId.empty()) {
        const QzObjId id = m_byId.begin()->first;
        delete m_byId.begin()->second.object;
        m_byId.erase(id);  // unless its destructor has done so
    }
    m_byType.clear();
    FreeRetired();
}

void CQzCustomObjectContainer::Retire(CQzObject& object) noexcept {
    const CQzAutoLock lock(m_lock);
    try {
        m_retired.emplace_back(&object);
    } catch (const std::bad_alloc&) {
        // A request may still be running on it, so it cannot be freed now: it is left to the process.
        TraceError("%S: ERROR: CQzCustomObjectContainer::Retire() Out of memory; a discarded object is kept.",
                   kProviderName);
    }
}

void CQzCustomObjectContainer::FreeRetired() {
    std::vector<std::unique_ptr<CQzObject>> retired;
    {
        const CQzAutoLock lock(m_lock);
        retired.swap(m_retired);
    }
}

}  // namespace qz
