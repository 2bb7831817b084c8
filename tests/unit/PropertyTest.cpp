#include "framework/Text.h"
#include "tests/support/RuntimeTest.h"

namespace qz::test {
namespace {

using PropertyTest = RuntimeTest;

constexpr QzGuid kGuid = MakeGuid("01234567-89ab-cdef-0123-456789abcdef");
constexpr char kGuidText[] = "{01234567-89ab-cdef-0123-456789abcdef}";

// Adds the value alone and as an array, reads both back, and compares the dumps of the copies.
template <class T>
void ExpectRoundTrip(T value, const std::string& type, const std::string& text) {
    const CQzTempPropertySet first;
    const CQzTempPropertySet second;
    first.AddProp("one", value, 7);
    EXPECT_EQ(first.GetPropFlags("one"), 7U);
    std::vector<T> array;
    array.push_back(first.Get<T>("one"));
    array.push_back(std::move(value));
    first.AddProp("two", array);
    second.AddProp("one", first.Get<T>("one"));
    second.AddProp("two", first.Get<std::vector<T>>("two"));
    second.AddProp("none", std::vector<T>());
    EXPECT_EQ(second.ToString(true), "{one = (" + type + ") " + text + ", two = (" + type + "Z) {" + text + ", " +
                                         text + ", }, none = (" + type + "Z) {}}");
}

CQzTempPropertySet SetWith(const char* name, std::int32_t value) {
    CQzTempPropertySet set;
    set.AddProp(name, value);
    return set;
}

TEST_F(PropertyTest, EveryTypeSurvivesTheRuntimeAndDumps) {
    ExpectRoundTrip(true, "TYPE_BOOLEAN", "true");
    ExpectRoundTrip(INT32_MIN, "TYPE_INT32", "-2147483648");
    ExpectRoundTrip(UINT32_MAX, "TYPE_UINT32", "4294967295");
    ExpectRoundTrip(std::int64_t{-5'000'000'000}, "TYPE_INT64", "-5000000000");
    ExpectRoundTrip(std::uint64_t{UINT64_MAX}, "TYPE_UINT64", "18446744073709551615");
    ExpectRoundTrip(QzTime{5'000'000'000}, "TYPE_TIME", "5000000000");
    ExpectRoundTrip(std::string("narrow"), "TYPE_STR", "narrow");
    ExpectRoundTrip(WideString(u"Größe 💾"), "TYPE_WSTR", "Größe 💾");
    ExpectRoundTrip(kGuid, "TYPE_GUID", kGuidText);
    ExpectRoundTrip(QzObjId{kGuid}, "TYPE_QZOBJID", kGuidText);
    ExpectRoundTrip(SetWith("n", 1), "TYPE_PROPSET", "{n = (TYPE_INT32) 1}");

    const std::string messageText = std::string("messageId=5, name=\"a %1\", catalog=") + kGuidText;
    ExpectRoundTrip(CQzI18N({kGuid, 5, "a %1"}), "TYPE_I18N", messageText);
    const CQzI18NFM message(QzI18NRecord{kGuid, 5, "a %1"});
    message.AddInsertion(1, "b");
    ExpectRoundTrip(message, "TYPE_I18NFORMATSTRING", "FormatSpec={" + messageText + "}, Insertions={{I1 = b}}");

    const CQzTempPropertySet set;
    EXPECT_EQ(set.ToString(false), "{}");
    set.AddProp("bytes", QzBinary{{std::byte{0x0A}, std::byte{0}, std::byte{0xFF}}});
    EXPECT_EQ(set.ToString(false), "{bytes = 0a00ff}");
}

TEST_F(PropertyTest, GettersTellAbsentFromWronglyTyped) {
    const CQzTempPropertySet set;
    set.AddProp("guid", kGuid);
    set.AddProp("id", QzObjId{kGuid});
    set.AddProp("nested", SetWith("n", 1));

    EXPECT_EQ(set.GetOptional("absent", 42), 42);
    EXPECT_EQ(set.ToText("absent", true, true), "");
    EXPECT_THAT(traces, Not(HasSubstr("trace 6")));
    EXPECT_EQ(Thrown([&] { set.Get<bool>("absent"); }), sim::kNotFound);
    EXPECT_EQ(set.Get<QzObjId>("guid"), QzObjId{kGuid});
    EXPECT_EQ(Thrown([&] { set.Get<QzGuid>("id"); }), kWrongPropertyType);
    // The nested set that came with the record must go with it.
    EXPECT_EQ(Thrown([&] { set.GetOptional<std::vector<QzObjId>>("nested"); }), kWrongPropertyType);
    EXPECT_THAT(traces, HasSubstr("Property nested is not of TYPE_QZOBJIDZ or TYPE_GUIDZ"));
    EXPECT_EQ(Thrown([] { CQzPropertySet().GetKeys(); }), kUnexpected);
}

TEST_F(PropertyTest, AddingReplacesAlsoWithTheSameValue) {
    const CQzTempPropertySet set = SetWith("n", 1);
    set.AddProp("n", 2);
    set.AddProp("n", 2);
    EXPECT_EQ(set.ToString(false), "{n = 2}");
}

TEST_F(PropertyTest, MessagesExpandTheFirstOccurrenceOfEachToken) {
    const CQzI18NFM message(QzI18NRecord{{}, 1, "%2 %1 %1 %3 %4"});
    message.AddInsertion(1, "one");
    message.AddInsertion(2, u"two");
    message.AddInsertion(3, "");
    CQzPropertySet(message.Record().insertions).AddProp("I4", CQzI18N({{}, 2, "four %1"}));
    CQzI18NFM(message).AddInsertion(1, "only in the copy");
    EXPECT_EQ(FormatI18NMessage(message.Record()), "two one %1 %3 four %1");
    EXPECT_EQ(FormatI18NMessage({{{}, 1, "%1"}, 0}), "%1");
}

TEST_F(PropertyTest, TheSimulatorReportsLeaksAndStaleHandles) {
    CQzPropertySet set;
    set.Create();
    const QzHandle handle = set.Handle();
    EXPECT_THAT(server.Outstanding(), ::testing::Contains("1 property sets"));
    set.Destroy();
    EXPECT_TRUE(QZ_FAILED(PsDestroyPropset(handle)));
    EXPECT_THAT(server.runtime.TakeMisuses(), ElementsAre("a stale property set was destroyed"));
}

// Each row takes something from the runtime and answers how to give it back.
TEST_F(PropertyTest, TheSimulatorCountsWhatIsHeldAndRefusesWhatWasGivenBack) {
    using Release = std::function<void()>;
    const CQzTempPropertySet set = SetWith("n", 1);
    server.runtime.CreateKey(R"(HKLM\SOFTWARE\Held)");
    const std::tuple<const char*, std::function<Release()>, const char*> cases[] = {
        {"1 iterators",
         [&]() -> Release {
             QzHandle iterator = 0;
             PsOpenPropset(set.Handle(), &iterator);
             return [iterator] { QzCloseHandle(iterator); };
         },
         "a stale iterator was closed"},
        {"1 property records",
         [&]() -> Release {
             tolm_property* record = nullptr;
             PsFindProperty(set.Handle(), "n", &record);
             return [record] { PsFreeProperty(record); };
         },
         "a stale property record was released"},
        {"1 buffers",
         []() -> Release {
             void* buffer = _QzAlloc(8, __FILE__, __LINE__);
             return [buffer] { _QzFree(buffer, __FILE__, __LINE__); };
         },
         "a stale buffer was freed"},
        {"1 registry keys",
         []() -> Release {
             QzHandle key = 0;
             QzRegOpenKeyEx(kHkeyLocalMachine, u"software\\held", kKeyQueryValue, &key);
             return [key] { QzRegCloseKey(key); };
         },
         "a stale registry key was closed"},
        {"1 event registrations",
         []() -> Release {
             QzHandle registration = 0;
             EvRegisterEvent(sim::kDatabase, 0, "event.a", &registration);
             return [registration] { EvUnregisterEvent(sim::kDatabase, registration); };
         },
         "a stale registration was ended"},
        {"1 database locks held",
         []() -> Release {
             DbLockDatabase(sim::kPolicyProvider);
             return [] { DbUnlockDatabase(sim::kPolicyProvider); };
         },
         "the database was unlocked without a lock"},
    };
    for (const auto& [held, take, misuse] : cases) {
        SCOPED_TRACE(held);
        const Release giveBack = take();
        EXPECT_THAT(server.Outstanding(), ::testing::Contains(held));
        giveBack();
        EXPECT_THAT(server.Outstanding(), Not(::testing::Contains(held)));
        giveBack();
        EXPECT_THAT(server.runtime.TakeMisuses(), ElementsAre(misuse));
    }

    // Only a published alert can be raised, and only with the handles of this host.
    EXPECT_EQ(ObRaiseAlert(sim::kDatabase, sim::kPolicyProvider, "event.alert.unknown", set.Handle(), 0),
              sim::kNotFound);
    EXPECT_TRUE(QZ_FAILED(EvRegisterEvent(0, 0, "event.a", nullptr)));
    EXPECT_THAT(server.runtime.TakeMisuses(), ElementsAre("a wrong database or provider handle was passed"));
}

}  // namespace
}  // namespace qz::test
