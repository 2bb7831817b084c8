/*
 * Subscribes listeners to named events, raises those events through CQzEventManager and counts the
 * calls that arrive. The tests also check the registrations made with the runtime, and what
 * happens when a handler ends subscriptions or throws while an event is being delivered.
 */
#include "framework/QzEventManager.h"
#include "tests/support/RuntimeTest.h"

namespace qz::test {
namespace {

using EventTest = RuntimeTest;

struct Listener : CQzEventListener {
    explicit Listener(const char* name, HostHandles handles = {}) : CQzEventListener(handles) {
        Register<Listener, &Listener::OnEvent>(name);
    }
    void OnEvent(const QzNotification& /*event*/) {
        ++calls;
        // The reaction runs after the call is counted, so a handler that throws is still counted.
        if (reaction) {
            reaction();
        }
    }

    int calls = 0;
    std::function<void()> reaction;
};

Status Notify(const char* name, QzHandle database = sim::kDatabase) {
    const QzNotification event{.name = name, .database = database};
    return CQzEventManager::Instance().Notify(&event);
}

TEST_F(EventTest, AnEventReachesTheListenersOfItsNameAndDatabase) {
    Listener own("event.a", Host());
    Listener processWide("event.a");
    const Listener allAlerts("event.alert");
    // Subscribed under a shorter name than the event.alert.disk raised below, and registered with
    // the runtime as an alert.
    EXPECT_THAT(server.runtime.Registrations(), ElementsAre("event event.a", "event event.a", "alert event.alert"));

    EXPECT_EQ(Notify("event.a"), kOk);
    EXPECT_EQ(Notify("event.a", sim::kDatabase + 1), kOk);
    EXPECT_EQ(Notify("event.alert.disk"), kOk);
    EXPECT_THAT((std::array{own.calls, processWide.calls, allAlerts.calls}), ElementsAre(1, 1, 1));

    EXPECT_EQ(own.UnRegister("event.b"), kInvalidArgument);
    own.UnRegister("event.a");
    processWide.UnRegister("event.a");
    // kNoEvent shows that no subscription to this name is left.
    EXPECT_EQ(Notify("event.a"), kNoEvent);
    EXPECT_THAT(server.runtime.Registrations(), ElementsAre("alert event.alert"));
}

TEST_F(EventTest, ASubscriptionThatAHandlerEndsIsNotCalled) {
    Listener first("event.a");
    Listener second("event.a");
    // Whichever listener runs first ends both subscriptions, so the sum must be 1 in either order.
    first.reaction = second.reaction = [&] {
        first.UnRegister("event.a");
        second.UnRegister("event.a");
    };
    EXPECT_EQ(Notify("event.a"), kOk);
    EXPECT_EQ(first.calls + second.calls, 1);
}

TEST_F(EventTest, AHandlerThatThrowsFailsTheEventButNotTheOthers) {
    Listener first("event.a");
    Listener second("event.a");
    first.reaction = second.reaction = [] { throw QzError(kNoObject); };
    EXPECT_EQ(Notify("event.a"), kUnexpected);
    // Both were called although the first one threw; the sum again leaves the order open.
    EXPECT_EQ(first.calls + second.calls, 2);
}

TEST_F(EventTest, ASubscriptionWithAnOverlongNameCanStillEnd) {
    const std::string name(2000, 'e');
    Listener listener(name.c_str());
    listener.UnRegister(name.c_str());
    // The first 1023 characters would still reach the listener if the name had been cut on
    // registering but not on unregistering.
    EXPECT_EQ(Notify(name.substr(0, 1023).c_str()), kNoEvent);
}

}  // namespace
}  // namespace qz::test
