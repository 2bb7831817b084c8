#pragma once

#include <map>
#include <memory>

#include "framework/QzObject.h"

namespace qz {

// Owns the provider's custom objects, which add and remove themselves. Any thread may call it.
class CQzCustomObjectContainer : Pinned {
public:
    static CQzCustomObjectContainer& Instance();

    // A failure is traced and answered as kNoObject.
    Status Add(CQzObject* object);
    Status Remove(CQzObject* object);
    // Gives up an object that it holds, and deletes the object's database object.
    void LazyDelete(CQzObject& object);
    // Deletes every object, in the order of their ids, and then the retired ones.
    void Clear();

    // Takes over an object that has left the container and the database, but on which a request may
    // still be running. It is deleted by the next FreeRetired or Clear.
    void Retire(CQzObject& object) noexcept;
    // Only where no request can be running, as when the outermost one ends.
    void FreeRetired();

private:
    // The type is remembered, because the database object may be gone before the object is removed.
    struct Entry {
        CQzObject* object;
        std::string type;
    };

    CQzCustomObjectContainer() = default;

    CQzCriticalSection m_lock;
    std::map<QzObjId, Entry> m_byId;
    std::map<std::string, std::vector<CQzObject*>> m_byType;
    std::vector<std::unique_ptr<CQzObject>> m_retired;
};

}  // namespace qz
