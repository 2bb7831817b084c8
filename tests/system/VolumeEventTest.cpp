/*
 * Removes volumes and brings them back, and checks that cache and capacity policies find their way
 * by GUID and not by drive letter. A removal takes the policy objects away but leaves the records
 * in the volume file, and an arrival uses those records to make the objects again or to update
 * existing ones. The fixture gives E: one policy of each kind, so the tests start with both
 * objects and both records in place.
 */
#include "tests/support/SystemTest.h"

namespace qz::test {
namespace {

// Nothing depends on the value of the volume's object id, only on its being there.
constexpr char kArrival[] = R"(event event.mbrk.qzvm.device.arrival MEMBERID:id=misc "VOLUME GUID"=g1)";

class VolumeEventTest : public SystemTest {
protected:
    VolumeEventTest() {
        Given("volume E: g1 1G\nstart\ncache 64\ncachevolume E: IoPattern:i32=1\ngrow E: GrowthSize:u64=8");
    }
};

// F: has the GUID g10, which begins with g1 but must not match it. G: has g1 itself, so its cache
// settings are sent to the driver again and its growth step of 8 is back: 2097152 + 8 = 2097160.
TEST_F(VolumeEventTest, AVolumeThatReturnsUnderAnotherNameGetsItsPoliciesBack) {
    const std::string records = Bytes(kVolumeFile);
    Expect(R"(
        remove E:
        show cache:E:
        > none
        show capacity:E:
        > none
        volume F: g10 1G
        volume G: g1 1G
        > ioctl G: IOCTL_VOLUME_CACHEENABLE 01
        > alert *enablevolumecache.success | G:
        > ioctl G: IOCTL_VOLUME_SETCACHEPROP 24000000
        > ioctl G: IOCTL_GETVOLUME_CACHESTATS *
        show capacity:F:
        > none
        fill G: 95
        > resize volume:G: | newsize=2097160 | *)");
    // Neither the removal nor the return may rewrite the records.
    EXPECT_EQ(Bytes(kVolumeFile), records);
}

// The objects still hold the fixture's values when the volume is renamed, so "false", "0" and "9"
// can only come from the records written here.
TEST_F(VolumeEventTest, ObjectsThatExistFollowTheNameAndTheRecords) {
    Write(kVolumeFile, VolumeFile(CacheRecord("g1", "false", "0"), CapacityRecord("g1", "<GrowthBy>9</GrowthBy>")));
    Expect(std::string("set volume:E: volumename=G:\n") + kArrival);
    EXPECT_EQ(Property("cache:G:", "IsEnabled") + Property("cache:G:", "IoPatternInput"), "false0");
    EXPECT_EQ(Property("capacity:G:", "GrowthSize"), "9");

    // With one of the two there, the other is not made.
    Expect(std::string("delete capacity:G:\n") + kArrival + "\nshow capacity:G:\n> none");
}

TEST_F(VolumeEventTest, AnObjectWithoutACacheRecordOnlyFollowsTheName) {
    Write(kVolumeFile, VolumeFile("", CapacityRecord("g1", "<GrowthBy>9</GrowthBy>")));
    Expect(std::string("set volume:E: volumename=G:\n") + kArrival);
    // The object is found under G:, but its Name and cache settings stay as the fixture made them,
    // because no record replaces them.
    EXPECT_EQ(Property("cache:G:", "Name") + Property("cache:G:", "IsEnabled") + Property("cache:G:", "IoPatternInput"),
              "E:true1");
}

TEST_F(VolumeEventTest, WithoutTheCacheDriverOnlyTheCapacityPolicyIsLookedFor) {
    Write(kVolumeFile, VolumeFile(CacheRecord("g1"), CapacityRecord("g1", "<GrowthBy>9</GrowthBy>")));
    TakeTraces();
    Given(std::string("set misc CacheDriverInstalled:bool=false\nset volume:E: volumename=G:\n") + kArrival);
    EXPECT_EQ(Property("capacity:G:", "GrowthSize"), "9");
    // A missing object reads as "none". The cache object is not renamed without the driver, so it
    // is still found under E: with its pattern of 1.
    EXPECT_EQ(Property("cache:G:", "Name") + Property("cache:E:", "IoPatternInput"), "none1");
    // Two objects mean that G: got a capacity policy beside the one the fixture made for E:.
    EXPECT_EQ(server.runtime.Objects("mbrk_qz_policy_manager_volume_capacity_policy").size(), 2U);
    EXPECT_TRUE(InOrder(TakeTraces(), {"Cache driver is NOT running.", "Capacity Policy exists",
                                       "Cache & Capacity Policies have been updated already."}));
}

// The removals each lack something: the GUID, its value, the object id, or the id type, as a
// MEMBERID given as text does not count.
TEST_F(VolumeEventTest, AnEventWithoutAGuidOrAnObjectIdDoesNothing) {
    const std::vector<std::string> before = server.Outstanding();
    constexpr char kRemoval[] = "event event.mbrk.qzvm.device.removal ";
    Expect(std::string(R"(
        event event.mbrk.qzvm.device.arrival MEMBERID:id=misc
        event event.mbrk.qzvm.device.removal MEMBERID:id=misc
        event event.mbrk.qzvm.device.removal MEMBERID:id=misc "VOLUME GUID"=
        )") +
           kRemoval + R"("VOLUME GUID"=g1
        )" +
           kRemoval + R"(MEMBERID=misc "VOLUME GUID"=g1)");
    EXPECT_EQ(server.Outstanding(), before);
    // The policy has to be there still, or the whole removal below would prove nothing.
    EXPECT_NE(Property("capacity:E:", "Name"), "none");

    // Only a whole event brings back what a removal took.
    Given(kRemoval + std::string(R"(MEMBERID:id=misc "VOLUME GUID"=g1)"));
    TakeTraces();
    Expect(R"(
        event event.mbrk.qzvm.device.arrival "VOLUME GUID"=g1
        event event.mbrk.qzvm.device.arrival MEMBERID:u32=1 "VOLUME GUID"=g1
        show capacity:E:
        > none)");
    EXPECT_THAT(TakeTraces(), HasSubstr("Invalid GUID."));
    Given(kArrival);
    // The step of 8 comes from the record, which the removal left in the file.
    EXPECT_EQ(Property("capacity:E:", "GrowthSize"), "8");
}

}  // namespace
}  // namespace qz::test
