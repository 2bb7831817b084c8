#pragma once

#include "framework/QzControlPath.h"

namespace qz {

// Owns the control records of one object, and keeps them registered for as long as it lives.
class CQzControlMap : Pinned {
public:
    CQzControlMap() = default;
    ~CQzControlMap() { UnRegisterAll(); }

    // A failure is traced and answered. With an object id, the interface is registered on that object too.
    template <class Owner>
    Status Register(const ControlAddress& address, Owner& owner, ControlMethod<Owner> method) {
        return Register(std::make_unique<CQzMemberControlPath<Owner>>(address, owner, method));
    }
    template <class Context>
    Status Register(const ControlAddress& address, Context& context, ControlFunction<Context> function) {
        return Register(std::make_unique<CQzFunctionControlPath<Context>>(address, context, function));
    }

    bool Find(const ControlAddress& address) const { return Search(address) != m_paths.end(); }
    Status UnRegister(const ControlAddress& address);
    void UnRegisterAll() noexcept;

private:
    using Paths = std::vector<std::unique_ptr<CQzControlPath>>;

    Status Register(std::unique_ptr<CQzControlPath> path);
    Paths::const_iterator Search(const ControlAddress& address) const;

    Paths m_paths;
};

}  // namespace qz
