// The four kinds of policy object as consoles see them. Each Proto class declares the methods of
// its kind and has one table that says how requests reach them; policies/ supplies the bodies.
#pragma once

#include "framework/QzCustomObject.h"
#include "framework/QzTypeObject.h"

namespace qz {

// A method answers with major 0 and this minor, under its class's interface and under its group's.
template <class Proto>
struct QzMethodRecord {
    // Printed with %s by NotImplemented, so it must be a null-terminated string that lives as long
    // as the table.
    const char* name;
    // Points at a virtual method of Proto. A call through it reaches the override in the final
    // class, so one table serves whatever object class derives from Proto.
    ControlMethod<Proto> slot;
    // Must be unique within the class's table: all rows are registered under the one class
    // interface, and NotImplemented finds a row by this number alone.
    std::uint32_t minor;
    QzGuid group;
    std::span<const tolm_property> parameters;  // as declared to consoles, with their defaults
};

// Common base of the policy classes, instantiated with the very class that derives from it. Proto
// supplies kName, kType, kInterface and Methods(), and this template turns them into a registered
// type and into routes for requests. That happens in two stages: the constructor registers the
// type, and __Initialize registers the methods once the object is complete.
template <class Proto>
class CQzPolicyObject : public CQzCustomObject {
public:
    // Override this to withhold an interface from an object. The default returns what it is given,
    // and RegisterMethods gives true, so every row is offered under both of its ids. It is asked
    // anew for each row and pass; an override that changed its answer for the same id would leave
    // that interface with only some of its methods.
    virtual bool IsInterfaceSupported(const QzGuid& /*interfaceId*/, bool supported) const { return supported; }

protected:
    // Protected, not private: each interface class inherits it and hands it on to its object class.
    // NOLINTNEXTLINE(bugprone-crtp-constructor-accessibility)
    explicit CQzPolicyObject(std::span<const tolm_property> declaredProperties) : CQzCustomObject(Proto::kType) {
        // Proto is incomplete while this base class is being instantiated, but its constants can
        // be used in here, because the body of a member function is instantiated only when needed.
        // Used in a member's declaration they would not compile.
        static constexpr const char* kSuperclasses[] = {"MBRK_Object"};
        RegisterType({Proto::kType, 2, {&Proto::kInterface, 1}, declaredProperties, kSuperclasses});
    }

    // Last in the constructor of the final class: from here on requests may arrive.
    void __Initialize(std::uint32_t flags) {
        // Calling this from an earlier constructor would go wrong twice: IsInterfaceSupported
        // would be asked before the final class's override is in effect, and a request could reach
        // a default body instead of the real method.
        CQzCustomObject::__Initialize(flags);
        RegisterMethods();
    }

    // Looks the method up by the request's minor to name it in the trace; minor 3 on a volume
    // cache policy gives VolumeCachePolicyChangeIoPattern. The interface need not be compared, as
    // a row has the same minor under both. A minor that has no row leaves no trace but gets the
    // same answer.
    Status NotImplemented(const CQzControlRequest& request) const {
        for (const QzMethodRecord<Proto>& method : Proto::Methods()) {
            if (method.minor == request.minor) {
                TraceWarning("qzpolicymanager: WARNING, Attempted to call unimplimented function %s::%s(*)",
                             Proto::kName, method.name);
            }
        }
        return kNotImplemented;
    }

private:
    // A method that cannot be registered is traced, and the object does without it.
    void RegisterMethods() {
        // The first pass registers every row under the class's interface, the second under the
        // row's group. SystemPoliciesSetCachingForVolume thus becomes reachable as minor 7 of
        // kInterface and as minor 7 of kSystemCacheGroup.
        for (const bool underGroup : {false, true}) {
            for (const QzMethodRecord<Proto>& method : Proto::Methods()) {
                const QzGuid& interfaceId = underGroup ? method.group : Proto::kInterface;
                if (IsInterfaceSupported(interfaceId, true)) {
                    RegisterControl(interfaceId, method.minor, method.slot);
                }
            }
        }
    }
};

// clang-format off
class CQzPolicyManagerSystemPoliciesProto : public CQzPolicyObject<CQzPolicyManagerSystemPoliciesProto> {
public:
    // The base template reads these constants by name, so each Proto class has to define them:
    // kName for the trace, kType and kInterface for the registered type.
    static constexpr char kName[] = "CQzPolicyManagerSystemPoliciesProto";
    static constexpr char kType[] = "mbrk_qz_policy_manager_system_policies";
    static constexpr QzGuid kInterface = MakeGuid("6875d7ac-49ab-467f-8a38-4f74d416559d");
    static std::span<const QzMethodRecord<CQzPolicyManagerSystemPoliciesProto>> Methods();

    // The default bodies let an object class override just the methods it implements. Overrides
    // must keep this signature, because the table's slots point at these virtuals and a method
    // with another signature would not be reached through them.
    virtual Status SystemPoliciesRefresh(const CQzControlRequest& request) { return NotImplemented(request); }
    virtual Status SystemPoliciesRescan(const CQzControlRequest& request) { return NotImplemented(request); }
    virtual Status SystemPoliciesStartCaching(const CQzControlRequest& request) { return NotImplemented(request); }
    virtual Status SystemPoliciesStopCaching(const CQzControlRequest& request) { return NotImplemented(request); }
    virtual Status SystemPoliciesChangeCacheSettings(const CQzControlRequest& request) { return NotImplemented(request); }
    virtual Status SystemPoliciesCommitPoliciesToDisk(const CQzControlRequest& request) { return NotImplemented(request); }
    virtual Status SystemPoliciesCreateNewSmtpUser(const CQzControlRequest& request) { return NotImplemented(request); }
    virtual Status SystemPoliciesSetCachingForVolume(const CQzControlRequest& request) { return NotImplemented(request); }
    virtual Status SystemPoliciesSyncCapmonPolicies(const CQzControlRequest& request) { return NotImplemented(request); }

protected:
    using CQzPolicyObject::CQzPolicyObject;
};

// Requests from inside the provider address a method by its minor, so four of the seven are named
// constants that the table uses as well. The other three, 2, 4 and 6, are written in the table
// alone.
class CQzPolicyManagerVolumeCachePolicyProto : public CQzPolicyObject<CQzPolicyManagerVolumeCachePolicyProto> {
public:
    static constexpr char kName[] = "CQzPolicyManagerVolumeCachePolicyProto";
    static constexpr char kType[] = "mbrk_qz_policy_manager_volume_cache_policy";
    static constexpr QzGuid kInterface = MakeGuid("cfb6b57c-a4ff-497d-0dbb-b2157851c20d");
    static std::span<const QzMethodRecord<CQzPolicyManagerVolumeCachePolicyProto>> Methods();

    // The methods that the provider itself sends requests to.
    static constexpr std::uint32_t kRefreshMinor = 0;
    static constexpr std::uint32_t kStartCachingMinor = 1;
    static constexpr std::uint32_t kChangeIoPatternMinor = 3;
    static constexpr std::uint32_t kDropCachingMinor = 5;

    virtual Status VolumeCachePolicyRefresh(const CQzControlRequest& request) { return NotImplemented(request); }
    virtual Status VolumeCachePolicyStartCaching(const CQzControlRequest& request) { return NotImplemented(request); }
    virtual Status VolumeCachePolicyStopCaching(const CQzControlRequest& request) { return NotImplemented(request); }
    virtual Status VolumeCachePolicyChangeIoPattern(const CQzControlRequest& request) { return NotImplemented(request); }
    virtual Status VolumeCachePolicyCommitPoliciesToDisk(const CQzControlRequest& request) { return NotImplemented(request); }
    virtual Status VolumeCachePolicyDropCachingOnVolume(const CQzControlRequest& request) { return NotImplemented(request); }
    virtual Status VolumeCachePolicySetKrpControl(const CQzControlRequest& request) { return NotImplemented(request); }

protected:
    using CQzPolicyObject::CQzPolicyObject;
};

// Declaration order says nothing about the minors: VolumeCapacityPolicyGetCapmonSettings comes
// first here and in the table, yet answers to 2.
class CQzPolicyManagerVolumeCapacityPolicyProto : public CQzPolicyObject<CQzPolicyManagerVolumeCapacityPolicyProto> {
public:
    static constexpr char kName[] = "CQzPolicyManagerVolumeCapacityPolicyProto";
    static constexpr char kType[] = "mbrk_qz_policy_manager_volume_capacity_policy";
    static constexpr QzGuid kInterface = MakeGuid("8563097a-0530-4e22-43c9-96469d2b63bb");
    static std::span<const QzMethodRecord<CQzPolicyManagerVolumeCapacityPolicyProto>> Methods();

    virtual Status VolumeCapacityPolicyGetCapmonSettings(const CQzControlRequest& request) { return NotImplemented(request); }
    virtual Status VolumeCapacityPolicyUpdatecapmonsettings(const CQzControlRequest& request) { return NotImplemented(request); }
    virtual Status VolumeCapacityPolicyQueryvolumeautogrow(const CQzControlRequest& request) { return NotImplemented(request); }
    virtual Status VolumeCapacityPolicyUpdateAutoGrowSettingsToXML(const CQzControlRequest& request) { return NotImplemented(request); }
    virtual Status VolumeCapacityPolicyUpdateCapmonSettingsToReg(const CQzControlRequest& request) { return NotImplemented(request); }
    virtual Status VolumeCapacityPolicyDelAutoGrowSettingsInXML(const CQzControlRequest& request) { return NotImplemented(request); }

protected:
    using CQzPolicyObject::CQzPolicyObject;
};

// The smallest example of the pattern. A further method takes a virtual with the default body
// here, a row with an unused minor in the table, and an override in the object class.
class CQzPolicyManagerSmtpUserProto : public CQzPolicyObject<CQzPolicyManagerSmtpUserProto> {
public:
    static constexpr char kName[] = "CQzPolicyManagerSmtpUserProto";
    static constexpr char kType[] = "mbrk_qz_policy_manager_smtp_user";
    static constexpr QzGuid kInterface = MakeGuid("96e3a3c1-9dd6-43c0-4ad0-f93625fa0d45");
    static std::span<const QzMethodRecord<CQzPolicyManagerSmtpUserProto>> Methods();

    virtual Status SmtpUserSetsmtpuser(const CQzControlRequest& request) { return NotImplemented(request); }

protected:
    using CQzPolicyObject::CQzPolicyObject;
};
// clang-format on

inline constexpr const char* kCachePolicyType = CQzPolicyManagerVolumeCachePolicyProto::kType;
// Points at the same characters that the class registers as its type, so a lookup by this name
// cannot drift from the registration.
inline constexpr const char* kCapacityPolicyType = CQzPolicyManagerVolumeCapacityPolicyProto::kType;

// A variable and not a literal, because the declared parameter default takes its address.
inline constexpr std::uint32_t kSmtpPort = 25;

}  // namespace qz
