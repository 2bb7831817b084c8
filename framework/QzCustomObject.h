#pragma once

#include "framework/QzControlMap.h"

namespace qz {

// The in-process side of a database object whose type this provider defines. __Initialize creates
// the database object and puts this one into the custom-object container; destruction undoes both.
class CQzCustomObject : public CQzObject, Pinned {
public:
    ~CQzCustomObject() override;

    // The database object is to outlive this one.
    void KeepObject() { m_keepObject = true; }

protected:
    explicit CQzCustomObject(const char* type) : m_type(type) {}

    void __Initialize(std::uint32_t flags);
    // As a proxy: requests for `delegatedFor` are handed to the new object.
    void __Initialize(const QzObjId& delegatedFor, QzHandle delegation, std::uint32_t flags);

    template <class Owner>
    Status RegisterControl(const QzGuid& interfaceId, std::uint32_t major, std::uint32_t minor,
                           ControlMethod<Owner> method) {
        return m_controls.Register({interfaceId, major, minor, Id()}, static_cast<Owner&>(*this), method);
    }
    template <class Owner>
    Status RegisterControl(const QzGuid& interfaceId, std::uint32_t minor, ControlMethod<Owner> method) {
        return RegisterControl(interfaceId, 0, minor, method);
    }

private:
    friend void DiscardCustomObject(CQzCustomObject& object) noexcept;

    // Leaves the container and the database; what the destructor does first.
    void Withdraw();

    const char* m_type;
    CQzControlMap m_controls;
    bool m_keepObject = false;
    bool m_delegated = false;
    bool m_withdrawn = false;
};

// Makes a custom object that the container owns. It ends with the provider, or by DeleteCustomObject.
template <std::derived_from<CQzCustomObject> T>
T& NewCustomObject() {
    return *std::make_unique<T>().release();
}

// From one of the object's own handlers or another, or under CQzControlManager::HoldRequests.
void DeleteCustomObject(CQzCustomObject& object);
// From any thread, for an object that is given up: it leaves the container and the database at
// once, and is freed as soon as no request can be running on it.
void DiscardCustomObject(CQzCustomObject& object) noexcept;

// A new object that is discarded when this ends, unless it is kept.
class PendingCustomObject : Pinned {
public:
    explicit PendingCustomObject(CQzCustomObject& object) : m_object(&object) {}
    ~PendingCustomObject() {
        if (m_object != nullptr) {
            DiscardCustomObject(*m_object);
        }
    }
    void Keep() { m_object = nullptr; }

private:
    CQzCustomObject* m_object;
};

}  // namespace qz
