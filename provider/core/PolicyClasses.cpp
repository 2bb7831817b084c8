/*
 * Builds the constant tables through which console requests reach the methods of the policy
 * objects, together with the group ids and parameter lists that the rows refer to. Each Methods()
 * hands out a span over its class's table. The base class template walks that span twice when an
 * object registers its methods, and once more when a call finds no body and the method has to be
 * named in the trace. The tables and lists have static storage, so a span stays valid after the
 * function that returned it has ended.
 */
#include "provider/core/PolicyClasses.h"

namespace qz {
namespace {

// A group is a second interface under which a row answers, with the same minor as under its
// class's own. Since minors are unique across a whole class table, a row can move to another group
// without colliding there.
constexpr QzGuid kSystemRefreshGroup = MakeGuid("51635d94-37a3-4ed5-aa64-44cf8892775a");
constexpr QzGuid kSystemCacheGroup = MakeGuid("094fee93-b044-47ea-957d-724173bca293");
constexpr QzGuid kSystemCommitGroup = MakeGuid("33ad542f-5575-4586-9855-422070d6c6ea");
// Two tables use this group: the system policies with minor 6 and the SMTP user with minor 0.
constexpr QzGuid kSmtpGroup = MakeGuid("781eeced-7fb2-4594-ba66-74e1b9588f1d");
constexpr QzGuid kVolumeRefreshGroup = MakeGuid("172d4d07-4b86-4ccb-a607-bfb92648e21e");
constexpr QzGuid kVolumeCacheGroup = MakeGuid("a944233d-77d1-40d2-8d66-06830311781b");
constexpr QzGuid kCapacityReadGroup = MakeGuid("d1bab5a0-ca59-4b63-991f-f2957b2e0c95");
constexpr QzGuid kCapacityWriteGroup = MakeGuid("d5ecbfcc-898c-44c4-97ab-5ee43a6d2953");

// Properties that occur in more than one list are declared once, so that their name and type agree
// wherever a console meets them.
constexpr tolm_property kVolumeId = Declare<WideString>("VolumeId");
constexpr tolm_property kIoPattern = Declare<std::int32_t>("IoPattern");
constexpr tolm_property kGrowthSize = Declare<std::uint64_t>("GrowthSize");
constexpr tolm_property kUpperLimit = Declare<std::uint64_t>("AutogrowUpperLimit");
constexpr tolm_property kDisks{"Disks", TYPE_QZOBJIDZ, 0, 1, &kZero<QzObjId>};
// Consoles know it as a boolean, although the methods read text.
constexpr tolm_property kVolumeGuid = Declare<bool>("VolumeGuid");

constexpr tolm_property kCacheSettings[] = {Declare<bool>("EnableCaching"), Declare<std::uint64_t>("NewCacheSize"),
                                            Declare<std::uint32_t>("NewThreadCount"),
                                            Declare<std::uint32_t>("NewWaitCount")};
// The port is declared with the address of kSmtpPort, so its default is 25. That constant has to
// stay an object with static storage for this to work.
constexpr tolm_property kNewSmtpUser[] = {Declare<WideString>("UserName"), Declare<WideString>("UserEmail"),
                                          Declare<WideString>("ServerName"), Declare("PortNumber", &kSmtpPort)};
constexpr tolm_property kVolumeToCache[] = {kVolumeId, kIoPattern};
constexpr tolm_property kStartCaching[] = {Declare<bool>("NeedToRaiseAlert")};
constexpr tolm_property kDropCaching[] = {Declare<bool>("LeaveVolumePolicyInXML")};
constexpr tolm_property kKrpControl[] = {Declare<bool>("IsKrpControl")};
constexpr tolm_property kPlannedGrowth[] = {kVolumeId, kGrowthSize, kUpperLimit, kDisks};
// Serves two rows of the capacity table, minors 0 and 3, so a parameter added here appears on both
// methods. The spellings are the names consoles see; changing one renames the parameter.
constexpr tolm_property kCapacitySettings[] = {
    kVolumeId,
    kGrowthSize,
    kUpperLimit,
    Declare<bool>("Iswarningnotificationenabled"),
    Declare<bool>("Isgrowththresholdenabled"),
    Declare<bool>("Isgrowthnotificatonenabled"),
    Declare<bool>("Iserrornotificatonenabled"),
    Declare<WideString>("RecepientAddress"),
    Declare<WideString>("UserData2"),
    kDisks,
    Declare<bool>("Isautogrowcall"),
    Declare<WideString>("stripe_priority"),
    Declare<WideString>("mirror_priority"),
    Declare<WideString>("want_stripe"),
    Declare<WideString>("want_mirror"),
    Declare<bool>("Disabletrackalignment"),
    Declare<std::uint32_t>("ClusterState"),
    kVolumeGuid,
};
// Not interchangeable with kNewSmtpUser: the names differ in case, Username here and UserName
// there, and this port is given no default of 25.
constexpr tolm_property kSmtpSettings[] = {Declare<WideString>("Username"), Declare<WideString>("Useremail"),
                                           Declare<WideString>("Servername"), Declare<std::uint32_t>("PortNumber")};

}  // namespace

// A method's name and its slot, so that the two cannot disagree.
#define QZ_METHOD(method) #method, &Proto::method

// Rows stand in the order in which they are registered.
std::span<const QzMethodRecord<CQzPolicyManagerSystemPoliciesProto>> CQzPolicyManagerSystemPoliciesProto::Methods() {
    using Proto = CQzPolicyManagerSystemPoliciesProto;
    // A request selects a method by its minor, not by its row: SystemPoliciesSetCachingForVolume
    // stands sixth and answers to 7. Numbers 0 to 8 are taken, so a further method needs 9 or
    // above. A row that ends with its group has an empty parameter list.
    static constexpr QzMethodRecord<Proto> kMethods[] = {
        {QZ_METHOD(SystemPoliciesRefresh), 0, kSystemRefreshGroup},
        {QZ_METHOD(SystemPoliciesRescan), 1, kSystemRefreshGroup},
        {QZ_METHOD(SystemPoliciesStartCaching), 2, kSystemCacheGroup},
        {QZ_METHOD(SystemPoliciesStopCaching), 3, kSystemCacheGroup},
        {QZ_METHOD(SystemPoliciesChangeCacheSettings), 4, kSystemCacheGroup, kCacheSettings},
        {QZ_METHOD(SystemPoliciesSetCachingForVolume), 7, kSystemCacheGroup, kVolumeToCache},
        {QZ_METHOD(SystemPoliciesCommitPoliciesToDisk), 5, kSystemCommitGroup},
        {QZ_METHOD(SystemPoliciesCreateNewSmtpUser), 6, kSmtpGroup, kNewSmtpUser},
        {QZ_METHOD(SystemPoliciesSyncCapmonPolicies), 8, kSystemRefreshGroup},
    };
    return kMethods;
}

std::span<const QzMethodRecord<CQzPolicyManagerVolumeCachePolicyProto>>
CQzPolicyManagerVolumeCachePolicyProto::Methods() {
    using Proto = CQzPolicyManagerVolumeCachePolicyProto;
    // {&kIoPattern, 1} views the single property as a list of one, which saves an array but needs
    // kIoPattern itself to have static storage.
    static constexpr QzMethodRecord<Proto> kMethods[] = {
        {QZ_METHOD(VolumeCachePolicyRefresh), kRefreshMinor, kVolumeRefreshGroup},
        {QZ_METHOD(VolumeCachePolicyStartCaching), kStartCachingMinor, kVolumeCacheGroup, kStartCaching},
        {QZ_METHOD(VolumeCachePolicyStopCaching), 2, kVolumeCacheGroup},
        {QZ_METHOD(VolumeCachePolicyChangeIoPattern), kChangeIoPatternMinor, kVolumeCacheGroup, {&kIoPattern, 1}},
        {QZ_METHOD(VolumeCachePolicyCommitPoliciesToDisk), 4, kVolumeCacheGroup},
        {QZ_METHOD(VolumeCachePolicyDropCachingOnVolume), kDropCachingMinor, kVolumeCacheGroup, kDropCaching},
        {QZ_METHOD(VolumeCachePolicySetKrpControl), 6, kVolumeCacheGroup, kKrpControl},
    };
    return kMethods;
}

std::span<const QzMethodRecord<CQzPolicyManagerVolumeCapacityPolicyProto>>
CQzPolicyManagerVolumeCapacityPolicyProto::Methods() {
    using Proto = CQzPolicyManagerVolumeCapacityPolicyProto;
    // Reading and writing are separate groups, so an object can refuse one of them in
    // IsInterfaceSupported. The refused rows still answer under the class's own interface unless
    // that is refused too.
    static constexpr QzMethodRecord<Proto> kMethods[] = {
        {QZ_METHOD(VolumeCapacityPolicyGetCapmonSettings), 2, kCapacityReadGroup, {&kVolumeId, 1}},
        {QZ_METHOD(VolumeCapacityPolicyUpdatecapmonsettings), 0, kCapacityWriteGroup, kCapacitySettings},
        {QZ_METHOD(VolumeCapacityPolicyQueryvolumeautogrow), 1, kCapacityReadGroup, kPlannedGrowth},
        {QZ_METHOD(VolumeCapacityPolicyUpdateAutoGrowSettingsToXML), 3, kCapacityWriteGroup, kCapacitySettings},
        {QZ_METHOD(VolumeCapacityPolicyUpdateCapmonSettingsToReg), 4, kCapacityWriteGroup},
        {QZ_METHOD(VolumeCapacityPolicyDelAutoGrowSettingsInXML), 5, kCapacityWriteGroup, {&kVolumeGuid, 1}},
    };
    return kMethods;
}

std::span<const QzMethodRecord<CQzPolicyManagerSmtpUserProto>> CQzPolicyManagerSmtpUserProto::Methods() {
    using Proto = CQzPolicyManagerSmtpUserProto;
    static constexpr QzMethodRecord<Proto> kMethods[] = {
        {QZ_METHOD(SmtpUserSetsmtpuser), 0, kSmtpGroup, kSmtpSettings},
    };
    return kMethods;
}

#undef QZ_METHOD

}  // namespace qz
