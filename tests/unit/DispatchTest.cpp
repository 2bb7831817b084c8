/*
 * Registers handlers in control maps, sends requests through the one CQzControlManager and checks
 * which handler answers and with what status. A map keeps its own records while the manager holds
 * the keys of all maps, so the two can disagree when one map removes another's key. The tests fix
 * how such leftovers, throwing handlers, filters and quiet requests are dealt with. The manager
 * outlives each test, so what is added to it must be taken out again.
 */
#include "tests/support/RuntimeTest.h"

namespace qz::test {
namespace {

constexpr QzGuid kInterface = MakeGuid("11111111-2222-3333-4444-555555555555");

using Handler = std::function<Status()>;

// The map passes back the handler it was registered with, so each test can supply its own lambda.
Status RunHandler(Handler& handler, const CQzControlRequest& /*request*/) {
    return handler();
}

class DispatchTest : public RuntimeTest {
protected:
    Status Send(const QzObjId& target, std::uint32_t minor) const {
        return CQzControlManager::Instance().Invoke({CQzObject(target), kInterface, 0, minor, input});
    }

    const QzObjId first = server.directory.Require("misc");
    const QzObjId second = server.directory.Require("systemgroup");
    const CQzTempPropertySet input;
    CQzControlMap map;
};

TEST_F(DispatchTest, AnObjectsOwnRecordComesBeforeTheOneForAnyObject) {
    Handler own = [] { return 1; };
    Handler any = [] { return 2; };
    // The trace prints the minor number as signed, so this one appears as MN:-1 below.
    constexpr std::uint32_t kMinor = UINT32_MAX;
    ASSERT_EQ(map.Register({kInterface, 0, kMinor, first}, own, RunHandler), kOk);
    ASSERT_EQ(map.Register({kInterface, 0, kMinor}, any, RunHandler), kOk);
    // The second registration is refused and the first stays, as the answer 1 from the next line
    // shows.
    EXPECT_EQ(map.Register({kInterface, 0, kMinor, first}, any, RunHandler), kDuplicateInterface);
    EXPECT_EQ(Send(first, kMinor), 1U);
    EXPECT_EQ(Send(second, kMinor), 2U);
    EXPECT_EQ(Send(first, 0), kUnexpected);
    EXPECT_THAT(traces, HasSubstr(",INTF:{11111111-2222-3333-4444-555555555555},MJ:0,MN:-1"));

    EXPECT_EQ(map.UnRegister({kInterface, 0, kMinor, first}), kOk);
    EXPECT_FALSE(map.Find({kInterface, 0, kMinor, first}));
    EXPECT_EQ(map.UnRegister({kInterface, 0, kMinor, first}), kUnexpected);
    // With its own record gone, the object falls back to the record for any object.
    EXPECT_EQ(Send(first, kMinor), 2U);
    map.UnRegisterAll();
    EXPECT_EQ(Send(first, kMinor), kUnexpected);
}

TEST_F(DispatchTest, AKeyThatAnotherMapUnregisteredStaysWithWhoeverRegistersItNext) {
    Handler own = [] { return 5; };
    Handler next = [] { return 6; };
    const ControlAddress address{kInterface, 0, 1, first};
    map.Register(address, own, RunHandler);
    CQzControlMap stranger;
    // The stranger has no such record and says so, yet the manager's key is gone: requests now
    // fail although map still finds its record.
    EXPECT_EQ(stranger.UnRegister(address), kUnexpected);
    EXPECT_EQ(Send(first, 1), kUnexpected);
    EXPECT_TRUE(map.Find(address));

    CQzControlMap successor;
    ASSERT_EQ(successor.Register(address, next, RunHandler), kOk);
    // The leftover record in map must not take the key that now belongs to successor; the mismatch
    // is only traced.
    map.UnRegisterAll();
    EXPECT_EQ(Send(first, 1), 6U);
    EXPECT_THAT(traces, HasSubstr("trace 1 QzPolicyManager: ERROR: CQzControlManager::UnRegisterPath() : specified "
                                  "path OBJ:"));
}

TEST_F(DispatchTest, AMapWhoseKeyCannotBeFormedStillEndsQuietly) {
    Handler own = [] { return 5; };
    const ControlAddress address{kInterface, 0, 1, first};
    {
        CQzControlMap owner;
        ASSERT_EQ(owner.Register(address, own, RunHandler), kOk);
        // A temporary map removes the key, which leaves owner with a record that the manager no
        // longer knows.
        CQzControlMap().UnRegister(address);
        // Cleared so that the check after the block sees only what the destructor of owner traces.
        traces.clear();
        // The trace of the key that is gone needs the runtime, which now fails; the destructor must not throw.
        server.faults.FailNext("QzGUIDToString", 0x8007000E);
    }
    EXPECT_THAT(traces, Not(HasSubstr("specified path")));
    EXPECT_EQ(Send(first, 1), kUnexpected);
}

TEST_F(DispatchTest, AHandlerThatThrowsIsNeverAnsweredWithSuccess) {
    const std::pair<Handler, Status> cases[] = {
        {[]() -> Status { throw QzError(kInvalidArgument); }, kInvalidArgument},
        {[]() -> Status { throw QzError(kOk); }, kUnexpected},
        {[]() -> Status { throw std::runtime_error("anything"); }, kUnexpected},
    };
    // The record refers to this variable rather than to a copy, so assigning to it in the loop
    // changes what the next request runs.
    Handler handler;
    map.Register({kInterface, 0, 1}, handler, RunHandler);
    for (const auto& [thrower, answer] : cases) {
        handler = thrower;
        EXPECT_EQ(Send(first, 1), answer);
    }
}

TEST_F(DispatchTest, AHandlerMayDestroyItsOwnRecord) {
    // The handler removes its own record and then sends the same request again, which must find
    // nothing. It returns 7 only in that case, and it must stay alive until it has returned.
    Handler handler = [&] {
        map.UnRegisterAll();
        return Send(first, 1) == kUnexpected ? 7 : 0;
    };
    map.Register({kInterface, 0, 1}, handler, RunHandler);
    EXPECT_EQ(Send(first, 1), 7U);
}

TEST_F(DispatchTest, AFilterEndsARequestByAnsweringOrThrowing) {
    // Minor 1 goes on to the handler, 2 is answered by the filter and 3 throws. No handler exists
    // for 2 and 3, so their answers can only come from here.
    struct Gate final : CQzControlFilter {
        Status Filter(const CQzControlRequest& request) override {
            if (request.minor == 3) {
                throw QzError(33);
            }
            return request.minor == 2 ? 22 : CONTROL_FILTER_CONTINUE;
        }
    } gate;
    Handler handler = [] { return 11; };
    map.Register({kInterface, 0, 1}, handler, RunHandler);
    CQzControlManager::Instance().AddFilter(gate);
    EXPECT_THAT((std::array{Send(first, 1), Send(first, 2), Send(first, 3)}), ElementsAre(11, 22, 33));
    // The gate is a local variable, so the manager must let go of it before the test ends.
    CQzControlManager::Instance().RemoveFilter(gate);
}

TEST_F(DispatchTest, AQuietRequestIsLoudOnlyWhenItFails) {
    Status answer = kOk;
    Handler handler = [&] { return answer; };
    map.Register({kInterface, 0, 1}, handler, RunHandler);
    // This property makes the request quiet: the successful call leaves no level 6 trace, while
    // the failing one still does.
    input.AddProp("itl trace", false);
    Send(first, 1);
    EXPECT_THAT(traces, Not(HasSubstr("trace 6")));
    answer = kUnexpected;
    Send(first, 1);
    EXPECT_THAT(traces, HasSubstr("trace 6 QzPolicyManager: CQzControlManager::Invoke(), finished service request"));
}

}  // namespace
}  // namespace qz::test
