#include "tests/support/SystemTest.h"

namespace qz::test {
namespace {

constexpr char kArrival[] = R"(event event.mbrk.qzvm.device.arrival "VOLUME GUID"=g1)";

class VolumeEventTest : public SystemTest {
protected:
    VolumeEventTest() {
        Given("volume E: g1 1G\nstart\ncache 64\ncachevolume E: IoPattern:i32=1\ngrow E: GrowthSize:u64=8");
    }
};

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
    EXPECT_EQ(Bytes(kVolumeFile), records);
}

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
    EXPECT_EQ(Property("cache:G:", "Name") + Property("cache:G:", "IsEnabled") + Property("cache:G:", "IoPatternInput"),
              "E:true1");
}

TEST_F(VolumeEventTest, WithoutTheCacheDriverOnlyTheCapacityPolicyIsLookedFor) {
    Write(kVolumeFile, VolumeFile(CacheRecord("g1"), CapacityRecord("g1", "<GrowthBy>9</GrowthBy>")));
    TakeTraces();
    Given(std::string("set misc CacheDriverInstalled:bool=false\nset volume:E: volumename=G:\n") + kArrival);
    EXPECT_EQ(Property("capacity:G:", "GrowthSize"), "9");
    EXPECT_EQ(Property("cache:G:", "Name") + Property("cache:E:", "IoPatternInput"), "none1");
    EXPECT_EQ(server.runtime.Objects("mbrk_qz_policy_manager_volume_capacity_policy").size(), 2U);
    EXPECT_TRUE(InOrder(TakeTraces(), {"Cache driver is NOT running.", "Capacity Policy exists",
                                       "Cache & Capacity Policies have been updated already."}));
}

TEST_F(VolumeEventTest, AnEventWithoutAGuidDoesNothing) {
    const std::vector<std::string> before = server.Outstanding();
    Expect(R"(
        event event.mbrk.qzvm.device.arrival
        event event.mbrk.qzvm.device.removal
        event event.mbrk.qzvm.device.removal "VOLUME GUID"=)");
    EXPECT_EQ(server.Outstanding(), before);
    EXPECT_THAT(TakeTraces(), HasSubstr("Invalid GUID."));
}

}  // namespace
}  // namespace qz::test
