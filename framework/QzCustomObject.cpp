#include "framework/QzCustomObject.h"

#include <utility>

#include "framework/QzCustomObjectContainer.h"

namespace qz {

CQzCustomObject::~CQzCustomObject() {
    Withdraw();
}

// A database object that could not be deleted the first time is tried again the next.
void CQzCustomObject::Withdraw() {
    if (Id().IsNull()) {
        return;
    }
    TryOrTrace("ERROR: ~CQzCustomObject::CQzCustomObject() Caught unhandled exception.", [this] {
        if (!std::exchange(m_withdrawn, true)) {
            CQzCustomObjectContainer::Instance().Remove(this);
            if (m_delegated) {
                ObRemoveDelegation(Host().database, &Id());
            }
        }
        if (!m_keepObject) {
            Destroy();
        }
    });
}

void CQzCustomObject::__Initialize(std::uint32_t flags) {
    try {
        Create(m_type, flags);
        CQzCustomObjectContainer::Instance().Add(this);
    } catch (const QzError&) {
        TraceError("ERROR: CQzCustomObject::__Initialize() Unable to create and object of type [%s]\n", m_type);
        throw;
    }
}

void CQzCustomObject::__Initialize(const QzObjId& delegatedFor, QzHandle delegation, std::uint32_t flags) {
    try {
        Create(m_type, flags);
        if (const Status status = ObAddDelegator(Host().database, &Id(), delegation, &delegatedFor, 0, 0);
            QZ_FAILED(status)) {
            throw QzError(status);
        }
        m_delegated = true;
        CQzCustomObjectContainer::Instance().Add(this);
    } catch (const QzError&) {
        TraceError("ERROR: CQzCustomObject::__Initialize() Unable to contruct proxy object.");
        throw;
    }
}

void DeleteCustomObject(CQzCustomObject& object) {
    delete &object;
}

void DiscardCustomObject(CQzCustomObject& object) noexcept {
    object.Withdraw();
    CQzCustomObjectContainer::Instance().Retire(object);
}

}  // namespace qz
