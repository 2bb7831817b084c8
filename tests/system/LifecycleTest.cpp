/*
 * Follows the provider library from loading to shutdown. Some tests call its exports and callbacks
 * directly, others play start and stop through the simulated server and look at what is published,
 * traced and left behind. The order is initialise, use, shut down, and a library that has been
 * shut down refuses further work. To watch a shutdown meet a running request, HeldLine stops a
 * script line inside a platform call on a second thread while the test thread goes on.
 */
#include <future>

#include "platform/Unicode.h"
#include "tests/support/SystemTest.h"

namespace qz::test {
namespace {

using LifecycleTest = SystemTest;
using LifecycleDeathTest = SystemTest;

// The shutdown tests count the objects of this type to see that nothing is deleted while a request
// still runs.
constexpr char kCapacityType[] = "mbrk_qz_policy_manager_volume_capacity_policy";

// Plays a line on a thread of its own, and holds it in the given call until it is released.
class HeldLine {
public:
    // Returns once the line has reached the call. If the line never makes that call, the
    // constructor waits for ever, so the name must be one the line is sure to use.
    HeldLine(System& system, const std::string& line, const std::string& call) {
        // The interceptor keeps a pointer to this object, so it must be taken out or the process
        // ended before the object goes.
        system.server.faults.SetInterceptor([this, call](std::string_view name) {
            // The exchange lets just the first matching call stop here. Later calls of the same
            // name pass, as the promise can be set only once.
            if (name == call && !m_held.exchange(true)) {
                m_arrived.set_value();
                m_release.get_future().wait();
            }
            return kOk;
        });
        m_output = std::async(std::launch::async, [&system, line] { return system.Play(line); });
        m_arrived.get_future().wait();
    }

    // Call this exactly once. A second call would throw, because the promise is already fulfilled
    // and the result already taken.
    std::vector<std::string> Release() {
        m_release.set_value();
        return m_output.get();
    }

private:
    std::atomic<bool> m_held;
    std::promise<void> m_arrived;
    std::promise<void> m_release;
    // Declared last and so destroyed first. Its destructor waits for the thread, which still uses
    // the promises above, and without Release() that wait would not end.
    std::future<std::vector<std::string>> m_output;
};

TEST_F(LifecycleTest, OnlyTheExactNameGetsTheCallbacks) {
    const sim::ProviderLibrary library(server);
    auto* entry = library.Export<Status(const char16_t*, std::uint64_t, QzProviderCallbacks*)>("ProviderEntry");
    // One name too short, one too long, one in the wrong case and an empty one, so neither a
    // prefix nor a caseless comparison would pass.
    for (const char16_t* name : {u"QzPolicyManage", u"QzPolicyManager2", u"qzpolicymanager", u""}) {
        QzProviderCallbacks callbacks{};
        EXPECT_EQ(entry(name, 0, &callbacks), kWrongProvider);
        // A refused caller finds its table untouched.
        EXPECT_EQ(callbacks.initialize, nullptr);
    }
}

TEST_F(LifecycleTest, CallbacksAnswerByTheStateOfTheLibrary) {
    const sim::ProviderLibrary library(server);
    const QzProviderCallbacks& callbacks = library.Callbacks();
    auto* detect = library.Export<Status(void*, void*)>("RunDetection");
    std::string version;
    // Makes the same four calls in each state of the library, so that the rows of answers can be
    // compared. The version is stored only if a text came back.
    const auto answers = [&] {
        char16_t* text = nullptr;
        const std::array statuses{library.Call({}, MakeGuid("e89e2fd0-07fb-11d2-a7c4-00a0c9249029"), 1, {}),
                                  callbacks.getAttribute(nullptr, nullptr), library.Notify({"event.unheard.of"}),
                                  callbacks.getVersion(&text)};
        if (text != nullptr) {
            version = ToUtf8(text);
            // The text belongs to the caller and has to go back through the library's own release
            // function.
            _QzFree(text, __FILE__, __LINE__);
        }
        return statuses;
    };

    // A shutdown before the first initialisation is refused and does not count, since the
    // initialisation below still succeeds.
    EXPECT_EQ(library.Shutdown(), kUnexpected);
    EXPECT_EQ(detect(nullptr, nullptr), kOk);
    EXPECT_THAT(answers(), ElementsAre(kUnexpected, kUnexpected, kUnexpected, kNotImplemented));

    ASSERT_EQ(library.Initialize(), kOk);
    EXPECT_THAT(answers(), ElementsAre(kOk, kOk, kNoEvent, kOk));
    EXPECT_EQ(version, "WINNT.6.0.0.362");
    QzHandle provider = 0;
    // The call reports kUnexpected and nevertheless fills in the provider handle.
    EXPECT_EQ(callbacks.control(nullptr, 0, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, &provider), kUnexpected);
    EXPECT_EQ(provider, sim::kPolicyProvider);
    // A second initialisation is accepted and changes nothing. One shutdown is enough afterwards,
    // so the calls are not counted against each other.
    EXPECT_EQ(library.Initialize(), kOk);
    EXPECT_THAT(answers(), ElementsAre(kOk, kOk, kNoEvent, kOk));

    EXPECT_EQ(library.Shutdown(), kOk);
    EXPECT_THAT(answers(), ::testing::Each(kShutDown));
    // Shutdown is final: even a new initialisation is turned away.
    EXPECT_THAT((std::array{library.Initialize(), library.Shutdown(), detect(nullptr, nullptr)}),
                ::testing::Each(kShutDown));
}

TEST_F(LifecycleTest, StartPublishesAndStopWithdraws) {
    // The second round shows that a stop leaves nothing behind that would hinder the next start.
    for (int round = 0; round < 2; ++round) {
        Given("start");
        EXPECT_EQ(Property("misc", "CacheDriverInstalled"), "true");
        EXPECT_EQ(Property("misc", "policy_provider"), "true");
        EXPECT_EQ(Property("smtp", "PortNumber"), "25");
        EXPECT_THAT(server.runtime.Parents(server.directory.Require("system")),
                    ElementsAre(server.directory.Require("systemgroup")));
        EXPECT_THAT(server.runtime.InterfacesOnType("mbrk_qzvm_cdrom"),
                    ElementsAre(MakeGuid("03d5a73a-4943-4cd7-b932-7905415294ec")));
        EXPECT_EQ(server.runtime.Registrations().size(), 5U);
        EXPECT_THAT(server.Outstanding(), ::testing::IsSupersetOf({"15 published alerts", "4 objects"}));
        // The list of files proves that the file exists. Its bytes alone would not, because a
        // missing file reads as empty too.
        EXPECT_THAT(Files(), ElementsAre(kSystemFile));
        EXPECT_EQ(Bytes(kSystemFile), "");

        // If the alert is missing, an empty one takes its place and the comparisons below fail in
        // the normal way.
        const auto alert =
            server.runtime.Alert("event.alert.qzvm.vazuri.sendemail.failed").value_or(sim::PublishedAlert{});
        EXPECT_THAT((std::array{alert.firstWord, alert.secondWord}), ElementsAre(2, 3));
        EXPECT_EQ(alert.catalog, MakeGuid("F3BD31FC-8F48-4573-86D8-CC1C858D8E9F"));
        EXPECT_THAT(alert.texts, ElementsAre("Failed to send email notification to %1.", "policy manager class",
                                             "Sending notification.", HasSubstr("recepient"), "Try again later."));
        Given("stop");
        // The refresh thread must have ended before the alerts are withdrawn, and the containers
        // and managers close after that.
        EXPECT_TRUE(
            InOrder(TakeTraces(),
                    {"Registering type", "__QzApiShutdown(), started.", "Leaving Refresh Thread.",
                     "Leaving UnRegisterAlerts", "UnRegisterAlertObjects] Exit", "stop of 0 threads",
                     "CQzThreadContainer shutdown", "CQzCustomObjectContainer shutdown", "CQzControlManager shutdown",
                     "CQzEventManager shutdown", "\ntrace 6 QzPolicyManager::__QzApiShutdown(), completed.\n"}));
    }
}

TEST_F(LifecycleTest, AFailedStartAnswersWhyAndCanBeShutDown) {
    // Most failures are translated, while that of ObAddChildObject comes through with its own
    // code. The empty name stands for the scene in which the misc object is deleted before the
    // start.
    const std::pair<const char*, const char*> cases[] = {
        {"CreateFile", "0xE9010004"},  {"ObCreateObject", "0xC1000001"}, {"ObAddChildObject", "0x80004005"},
        {"CreateEvent", "0xE9010001"}, {"CreateThread", "0xE9010001"},   {"", "0xE9010001"},
    };
    for (const auto& [call, status] : cases) {
        SCOPED_TRACE(call);
        server.faults.FailNext(call, 0x80004005);
        // A start that fails halfway must take back what it has published, so system is gone and
        // no registration remains.
        Expect(std::string(*call == '\0' ? "delete misc\n" : "") + "start\n> status " + status +
               "\nshow system\n> none");
        EXPECT_THAT(server.runtime.Registrations(), IsEmpty());
        Given("stop");
    }
}

TEST_F(LifecycleTest, MethodsAnswerUnderTheirOwnGroupOnly) {
    // A method is addressed by its group and a number within it. Number 5 is accepted in the
    // second group and unknown in the third, so the number alone must not decide. Calls without an
    // expected status succeed.
    Expect(R"(
        volume E: g1 1G
        start
        call system 51635d94-37a3-4ed5-aa64-44cf8892775a/8
        call system 33ad542f-5575-4586-9855-422070d6c6ea/5
        call system 094fee93-b044-47ea-957d-724173bca293/7 VolumeId=E:
        call system 094fee93-b044-47ea-957d-724173bca293/5
        > status 0xC1000001
        call system 781eeced-7fb2-4594-ba66-74e1b9588f1d/6
        > status 0x80004001
        call smtp 781eeced-7fb2-4594-ba66-74e1b9588f1d/0
        call cache:E: 172d4d07-4b86-4ccb-a607-bfb92648e21e/0
        call cache:E: a944233d-77d1-40d2-8d66-06830311781b/4
        call capacity d5ecbfcc-898c-44c4-97ab-5ee43a6d2953/0 VolumeId=E:
        call capacity d1bab5a0-ca59-4b63-991f-f2957b2e0c95/1 VolumeId=E:
        > out Results=0
        call capacity d5ecbfcc-898c-44c4-97ab-5ee43a6d2953/1 VolumeId=E:
        > status 0xC1000001)");
}

TEST_F(LifecycleTest, EverySecondTimeOutRefreshesAndAFailedCycleIsSurvived) {
    Given("volume E: g1 1G\nstart\ncache 64\ncachevolume E:\nstats E: 1 0 0 0 0");
    // Lets one time-out of 30 seconds pass, waits until its work is done and returns the hits that
    // are then published.
    const auto cycle = [&] {
        EXPECT_EQ(server.timer.ExpireAndSettle(), 30'000);
        return Property("cache:E:", "CacheHitsData");
    };
    // The first time-out leaves the old figure and the second refreshes it, which makes one
    // refresh a minute.
    EXPECT_EQ(cycle(), "0");
    EXPECT_EQ(cycle(), "1");
    Given("stats E: 2 0 0 0 0");
    server.faults.FailNext("ObGetChildObjects", kUnexpected);
    // The second of these four time-outs runs into the prepared failure and keeps 1. The thread
    // goes on, and the fourth brings 2.
    EXPECT_THAT((std::vector{cycle(), cycle(), cycle(), cycle()}), ElementsAre("1", "1", "1", "2"));
    EXPECT_THAT(TakeTraces(), HasSubstr("Exception in Refresh Thread."));
    // A rescan refreshes at once, without a time-out.
    Given("stats E: 3 0 0 0 0\ncall volume:E: SystemRescanControl");
    EXPECT_EQ(Property("cache:E:", "CacheHitsData"), "3");
}

TEST_F(LifecycleTest, ShutdownWaitsForARequestUnderWay) {
    Given("volume E: g1 1G\nstart");
    // The request is held at the rename, in the middle of saving its policy.
    HeldLine update(*this, "grow E: GrowthSize:u64=77", "RenameFile");
    auto shutdown = std::async(std::launch::async, [&] { return host.Library()->Shutdown(); });
    // A first sleep shows that the shutdown has begun to wait. Without this loop the checks below
    // could run before it.
    while (server.slept == 0) {
        std::this_thread::yield();
    }
    // New work is already refused while the old request may still finish.
    EXPECT_EQ(host.Library()->Notify({"event.mbrk.qzvm.device.arrival"}), kShutDown);
    EXPECT_EQ(server.runtime.Objects(kCapacityType).size(), 2U);
    EXPECT_THAT(update.Release(), ElementsAre("status 0x00000000"));
    EXPECT_EQ(shutdown.get(), kOk);
    EXPECT_THAT(Xml(kVolumeFile), HasSubstr("<GrowthBy>77<"));
    // The interceptor points into update, which is destroyed at the end of this test.
    server.faults.SetInterceptor(nullptr);
}

// In a process of its own, because leaving everything in place is the point.
TEST_F(LifecycleDeathTest, ShutdownDeletesNothingIfTheWaitRunsOut) {
    // This style runs the test program anew for the child instead of merely forking, which matters
    // where threads are used.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto giveUp = [&] {
        Given("volume E: g1 1G\nstart");
        HeldLine update(*this, "grow E:", "RenameFile");
        // Sleeps are counted but not waited for, so the limit of 120 seconds is reached at once.
        server.skipSleeps = true;
        EXPECT_EQ(host.Library()->Shutdown(), kUnexpected);
        EXPECT_EQ(server.slept, 120'000U);
        EXPECT_EQ(server.runtime.Objects(kCapacityType).size(), 2U);
        // The late request still ends well, because the objects it works on were left in place.
        EXPECT_THAT(update.Release(), ElementsAre("status 0x00000000"));
        // The exit below runs no destructors, so the folder has to be removed by hand.
        std::filesystem::remove_all(server.StateFolder());
        // Failed expectations in the child reach the parent only through this exit code.
        std::_Exit(HasFailure() ? 1 : 0);
    };
    EXPECT_EXIT(giveUp(), ::testing::ExitedWithCode(0), "");
}

TEST_F(LifecycleTest, MessagesFallBackToEnglishAndToTheSystemCatalog) {
    const sim::ProviderLibrary library(server);
    // 1031 is German, for which the English texts below must stand in.
    server.locale = 1031;
    std::uint32_t language = 0;
    // The language is filled in even though the status is an error.
    EXPECT_EQ(library.Export<Status(std::uint32_t*)>("QzGetClientLangId")(&language), kUnexpected);
    EXPECT_EQ(language, 1031U);

    // The caller owns the text and frees it, also when none was returned. A missing text becomes
    // "null", so that it can be compared.
    const auto fetch = [&](QzHandle provider, std::uint32_t id) {
        char16_t* text = nullptr;
        const Status status = library.Export<Status(QzHandle, QzHandle, std::uint32_t, char16_t**)>(
            "QzGeti18nErrorString")(sim::kDatabase, provider, id, &text);
        std::pair result(status, text != nullptr ? ToUtf8(text) : "null");
        sim::Machine::FreeProcessMemory(text);
        return result;
    };
    using ::testing::Pair;
    // The same code has a text under the server's handle and none under the provider's, so one
    // catalogue does not stand in for the other.
    EXPECT_THAT(fetch(sim::kPolicyProvider, 0xE9010001), Pair(kOk, "Initialization failed."));
    EXPECT_THAT(fetch(sim::kServerProvider, kUnexpected), Pair(kOk, "An unexpected error occurred."));
    EXPECT_THAT(fetch(sim::kPolicyProvider, kUnexpected), Pair(kNoSuchMessage, "null"));
}

}  // namespace
}  // namespace qz::test
