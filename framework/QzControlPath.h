// Control requests, and the records that route them to their handlers.
#pragma once

#include "framework/QzObject.h"

namespace qz {

// One control call as the host hands it in. The sets stay the host's.
struct CQzControlRequest {
    CQzObject target;
    QzGuid interfaceId;
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    CQzPropertySet input;
    CQzPropertySet output;
    std::array<std::uint32_t, 2> hostWords{};
    std::array<const void*, 4> hostPointers{};
    QzHandle* providerOut = nullptr;
};

// What a record answers to. With the null object id it serves a request to any object.
struct ControlAddress {
    QzGuid interfaceId;
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    QzObjId objectId;
};

class CQzControlPath : Pinned {
public:
    explicit CQzControlPath(const ControlAddress& address) : m_address(address) {}
    virtual ~CQzControlPath() = default;

    // The handler may destroy this record, and its owner, before it returns.
    virtual Status Invoke(const CQzControlRequest& request) const = 0;

    const ControlAddress& Address() const { return m_address; }
    bool Match(const ControlAddress& other) const {
        return m_address.interfaceId == other.interfaceId && m_address.major == other.major &&
               m_address.minor == other.minor && ObCompareId(&m_address.objectId, &other.objectId);
    }

private:
    ControlAddress m_address;
};

template <class Owner>
using ControlMethod = Status (Owner::*)(const CQzControlRequest&);

template <class Owner>
class CQzMemberControlPath final : public CQzControlPath {
public:
    CQzMemberControlPath(const ControlAddress& address, Owner& owner, ControlMethod<Owner> method)
        : CQzControlPath(address), m_owner(owner), m_method(method) {}

    Status Invoke(const CQzControlRequest& request) const override { return (m_owner.*m_method)(request); }

private:
    Owner& m_owner;
    ControlMethod<Owner> m_method;
};

template <class Context>
using ControlFunction = Status (*)(Context&, const CQzControlRequest&);

template <class Context>
class CQzFunctionControlPath final : public CQzControlPath {
public:
    CQzFunctionControlPath(const ControlAddress& address, Context& context, ControlFunction<Context> function)
        : CQzControlPath(address), m_context(context), m_function(function) {}

    Status Invoke(const CQzControlRequest& request) const override { return m_function(m_context, request); }

private:
    Context& m_context;
    ControlFunction<Context> m_function;
};

}  // namespace qz
