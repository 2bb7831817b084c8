#include "framework/QzCustomObjectContainer.h"
#include "framework/QzProvider.h"
#include "framework/QzThreadContainer.h"
#include "provider/core/PolicyClasses.h"
#include "tests/support/RuntimeTest.h"

namespace qz {

std::unique_ptr<CQzProvider> CreateProvider() {
    struct Troubled : CQzProvider {
        Status Initialize() override {
            if (!triedBefore) {
                triedBefore = true;
                throw QzError(kNoObject);
            }
            return kOk;
        }
        Status Shutdown(void* /*argument*/) override { throw std::runtime_error("shutdown"); }
        Status RunDetection(void* /*first*/, void* /*second*/) override { throw QzError(kNoObject); }
        Status GetAttr(void* /*first*/, void* /*second*/) override { throw std::runtime_error("attribute"); }
        bool triedBefore = false;
    };
    return std::make_unique<Troubled>();
}

namespace test {
namespace {

using ObjectTest = RuntimeTest;

constexpr QzGuid kInterface = MakeGuid("11111111-2222-3333-4444-555555555555");

struct Thing : CQzCustomObject {
    Thing() : CQzCustomObject("thing") {
        __Initialize(0);
        RegisterControl(kInterface, 1, &Thing::Answer);
    }
    explicit Thing(const QzObjId& delegatedFor) : CQzCustomObject("thing") {
        __Initialize(delegatedFor, 1, 0);
        RegisterControl(kInterface, 1, &Thing::Answer);
    }
    Status Answer(const CQzControlRequest& /*request*/) { return answer; }

    Status answer = 42;
};

Status Ask(const CQzObject& object, const QzGuid& interfaceId = kInterface, std::uint32_t minor = 1) {
    return object.Invoke(interfaceId, 0, minor, CQzTempPropertySet(), CQzTempPropertySet());
}

TEST_F(ObjectTest, ATypeIsRegisteredOnceWithItsDefaults) {
    static constexpr std::uint32_t kSeven = 7;
    static constexpr tolm_property kProperties[] = {
        Declare("number", &kSeven), {"message", TYPE_I18NFORMATSTRING}, {"set", TYPE_PROPSET}};
    static constexpr const char* kBases[] = {"MBRK_Object"};
    const QzTypeDescriptor type{"declared", 2, {&kInterface, 1}, kProperties, kBases};
    RegisterType(type);
    EXPECT_THAT(std::exchange(traces, {}), HasSubstr("Registering type: declared"));
    RegisterType(type);
    EXPECT_EQ(traces, "");
    EXPECT_THAT(server.runtime.InterfacesOnType("declared"), ElementsAre(kInterface));

    CQzObject object;
    object.Create("declared", 0);
    EXPECT_THAT(object.GetProperties().GetKeys(), ElementsAre("number", "message", "Name"));
    EXPECT_EQ(object.Get<std::uint32_t>("number"), 7U);
    object.SetNameI18N({{}, 3, "Disk %1"}, u"4");
    EXPECT_EQ(object.GetName(), u"Disk 4");
    EXPECT_EQ(object.GetNameI18N().GetName(), "Disk %1");
    object.Destroy();
    EXPECT_EQ(Thrown([&] { object.Destroy(); }), kNoObject);

    static constexpr const char* kUnknownBase[] = {"unknown"};
    RegisterType({.name = "orphan", .superclasses = kUnknownBase});
    EXPECT_THAT(traces, HasSubstr("Bad type inheritance structure for type orphan."));
}

TEST_F(ObjectTest, CustomObjectsEndWithTheContainerOrLazily) {
    DefineType("thing");
    const CQzObject owned = NewCustomObject<Thing>();
    Thing& lazy = NewCustomObject<Thing>();
    EXPECT_EQ(owned.AddChild(lazy), kOk);
    EXPECT_EQ(owned.AddChild(lazy), kAlreadyLinked);

    lazy.LazyDelete();
    EXPECT_TRUE(lazy.Id().IsNull());
    EXPECT_THAT(owned.GetChildObjects("thing"), IsEmpty());
    EXPECT_EQ(Ask(owned), 42U);
    CQzCustomObjectContainer::Instance().Clear();
    EXPECT_THAT(server.runtime.Objects("thing"), IsEmpty());
    DeleteCustomObject(lazy);  // no longer the container's
    EXPECT_THAT(traces, Not(HasSubstr("unhandled exception")));
}

TEST_F(ObjectTest, ADiscardedObjectLeavesAtOnceAndIsFreedWhenNoRequestRuns) {
    // Gives itself up in its own handler, and then still answers, after a nested request.
    struct Quitter : Thing {
        Quitter(const sim::Server& host, const CQzObject& asked, int& counter)
            : server(host), other(asked), freed(counter) {
            RegisterControl(kInterface, 2, &Quitter::Quit);
        }
        ~Quitter() override { ++freed; }
        Status Quit(const CQzControlRequest& /*request*/) {
            DiscardCustomObject(*this);
            EXPECT_EQ(server.runtime.Objects("thing").size(), 1U);
            return Ask(other) + answer;
        }
        const sim::Server& server;
        const CQzObject& other;
        int& freed;
    };
    DefineType("thing");
    const CQzObject other = NewCustomObject<Thing>();
    int freed = 0;
    Quitter& quitter = *std::make_unique<Quitter>(server, other, freed).release();
    DiscardCustomObject(*std::make_unique<Quitter>(server, other, freed).release());
    EXPECT_EQ(freed, 0);
    EXPECT_EQ(Ask(quitter, kInterface, 2), 84U);
    EXPECT_EQ(freed, 2);
    CQzCustomObjectContainer::Instance().Clear();
    EXPECT_THAT(server.runtime.Objects("thing"), IsEmpty());
    EXPECT_THAT(traces, Not(HasSubstr("ERROR")));
}

TEST_F(ObjectTest, AProxyAnswersForAnotherObjectUntilItEnds) {
    DefineType("thing");
    const CQzObject other(server.directory.Require("misc"));
    {
        const Thing proxy(other.Id());
        EXPECT_EQ(Ask(other), 42U);
    }
    EXPECT_EQ(Ask(other), kUnexpected);
    EXPECT_EQ(Thrown([] { const Thing proxy(QzObjId{kInterface}); }), kNoObject);
    EXPECT_THAT(server.runtime.Objects("thing"), IsEmpty());
}

TEST_F(ObjectTest, AMethodWithoutABodyAnswersNotImplemented) {
    struct Bare : CQzPolicyManagerVolumeCapacityPolicyProto {
        Bare() : CQzPolicyManagerVolumeCapacityPolicyProto(std::span<tolm_property>()) { __Initialize(0); }
    };
    const Bare policy;
    EXPECT_EQ(Ask(policy, Bare::kInterface, 2), kNotImplemented);
    EXPECT_THAT(traces,
                HasSubstr("trace 5 qzpolicymanager: WARNING, Attempted to call unimplimented function "
                          "CQzPolicyManagerVolumeCapacityPolicyProto::VolumeCapacityPolicyGetCapmonSettings(*)"));
}

TEST_F(ObjectTest, WorkerThreadsAreAskedToStopAndWaitedForAMinuteAtMost) {
    struct Worker final : CQzWorkerThread {
        explicit Worker(int polls) : pollsNeeded(polls) {}
        void RequestStop() override { asked = true; }
        bool HasStopped() const override { return asked && pollsNeeded-- <= 0; }
        bool asked = false;
        mutable int pollsNeeded;
    };
    server.skipSleeps = true;
    for (const auto& [polls, slept] : {std::pair(3, 150U), std::pair(INT32_MAX, 60'050U)}) {
        Worker worker(polls);
        CQzThreadContainer::Instance().Add(worker);
        CQzThreadContainer::Instance().StopAll();
        EXPECT_EQ(server.slept.exchange(0), slept);
    }
    EXPECT_THAT(traces, HasSubstr("TIMEOUT_ERROR"));
}

// The only test here that may shut the framework down: there is no way back.
TEST_F(ObjectTest, WhatAProviderThrowsNeverReachesTheHost) {
    QzProviderCallbacks callbacks{};
    ASSERT_EQ(CQzProvider::Entry(u"QzPolicyManager", &callbacks), kOk);
    EXPECT_EQ(CQzProvider::Detect(nullptr, nullptr), kUnexpected);
    EXPECT_EQ(callbacks.initialize(sim::kDatabase, sim::kPolicyProvider), kUnexpected);
    EXPECT_THAT(traces, HasSubstr("An exception was thrown in [QzPolicyManager] CQzProvider::Initialize()"));
    EXPECT_EQ(callbacks.getAttribute(nullptr, nullptr), kUnexpected);
    EXPECT_THAT(traces, HasSubstr("__QzApiGetAttr(), provider object is not instantiated."));
    EXPECT_EQ(callbacks.initialize(sim::kDatabase, sim::kPolicyProvider), kOk);
    EXPECT_EQ(callbacks.getAttribute(nullptr, nullptr), kUnexpected);
    EXPECT_EQ(callbacks.shutdown(nullptr), kUnexpected);
    EXPECT_THAT(traces, HasSubstr("__QzApiShutdown(), completed."));
    EXPECT_EQ(callbacks.shutdown(nullptr), kShutDown);
}

}  // namespace
}  // namespace test
}  // namespace qz
