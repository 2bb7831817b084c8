/*
 * Tests the system cache and the volumes' cache policies through console calls, settings files and
 * the simulated driver. Transcripts fix the driver calls, alerts and statuses in their order;
 * properties, files and the driver's state are checked afterwards. FailAfterThePattern makes a
 * late step of a request fail. PlayBeside holds a request at a chosen call while a second thread
 * plays an arrival of the volume, and the last test does this at one call after another until the
 * request ends without being held.
 */
#include <condition_variable>
#include <memory>
#include <thread>
#include <tuple>

#include "tests/support/SystemTest.h"

namespace qz::test {
namespace {

// The volumes exist before the host starts, so start-up finds them. Their GUIDs g1 and g2 tie them
// to the records that tests write; a volume that is to arrive later is G: with g3.
class CacheTest : public SystemTest {
protected:
    CacheTest() { Given("volume E: g1 1G\nvolume F: g2 1G\nstart"); }

    // E: gets a pattern other than 0 and F: the default 0, so the driver is sent 24000000 for E:
    // and 04000000 for F:.
    void CacheBoth() { Given("cache 512\ncachevolume E: IoPattern:i32=1\ncachevolume F:"); }

    // Callers stop and start the host afterwards, since the section takes effect at start-up.
    void WriteSystemSection(const std::string& children) {
        Write(kSystemFile, "<SystemPolicies><SystemCachePolicy>" + children + "</SystemCachePolicy></SystemPolicies>");
    }
};

// Sizes are given in megabytes and go to the driver in pages, low byte first: 1024 MB are 262144
// pages of 4096 bytes, 0x40000, sent as 0000040000000000. Asking for the size already in use does
// not reach the driver, even with another thread count. When 4096 MB are refused, 1024 MB are
// allocated again and E: is switched back on; F: is left out because its caching was stopped
// before.
TEST_F(CacheTest, TheDriverSeesTheWholeLifeOfTheCache) {
    Expect(R"(
        cache 1024 NewThreadCount:u32=100 NewWaitCount:u32=2
        > ioctl VoRuvaz IOCTL_INIT_CACHE 01000000000000000000040000000000
        > ioctl VoRuvaz IOCTL_TUNE_THREAD 6400000002000000
        > alert event.alert.qzvm.vazuri.enablesystemcache.success | 1024
        cache 1024 NewThreadCount:u32=5
        set volume:E: "DEVICE NAME"=\Device\Volume7
        cachevolume E: IoPattern:i32=1
        > ioctl E: IOCTL_VOLUME_CACHEENABLE 01
        > alert event.alert.qzvm.vazuri.enablevolumecache.success | \Device\Volume7
        > ioctl E: IOCTL_VOLUME_SETCACHEPROP 24000000
        > ioctl E: IOCTL_GETVOLUME_CACHESTATS 0000000000000000000000000000000000000000
        cachevolume F:
        > ioctl F: IOCTL_VOLUME_CACHEENABLE 01
        > alert *
        > ioctl F: IOCTL_VOLUME_SETCACHEPROP 04000000
        > ioctl F: IOCTL_GETVOLUME_CACHESTATS *
        call cache:F: VolumeCachePolicyStopCaching
        > ioctl F: IOCTL_VOLUME_CACHEDISABLE 00
        > alert event.alert.qzvm.vazuri.disablevolumecache.success | F:
        fail IOCTL_INIT_CACHE 1450
        cache 4096
        > ioctl E: IOCTL_VOLUME_CACHEDISABLE 00
        > ioctl VoRuvaz IOCTL_DEINIT_CACHE 02000000000000000000000000000000
        > ioctl VoRuvaz IOCTL_INIT_CACHE 01000000000000000000100000000000
        > ioctl VoRuvaz IOCTL_INIT_CACHE 01000000000000000000040000000000
        > ioctl VoRuvaz IOCTL_TUNE_THREAD *
        > ioctl E: IOCTL_VOLUME_CACHEENABLE 01
        > alert event.alert.qzvm.vazuri.reallocatesystemcache.failed | 4096
        > status 0xE901002D
        cache 2048 NewThreadCount:u32=100
        > ioctl E: IOCTL_VOLUME_CACHEDISABLE 00
        > ioctl VoRuvaz IOCTL_DEINIT_CACHE *
        > ioctl VoRuvaz IOCTL_INIT_CACHE 01000000000000000000080000000000
        > ioctl VoRuvaz IOCTL_TUNE_THREAD 6400000000000000
        > ioctl E: IOCTL_VOLUME_CACHEENABLE 01
        > alert event.alert.qzvm.vazuri.reallocatesystemcache.success | 2048
        stop
        # The driver granted 64 threads, and that is what was stored.
        start
        > ioctl VoRuvaz IOCTL_INIT_CACHE 01000000000000000000080000000000
        > ioctl VoRuvaz IOCTL_TUNE_THREAD 4000000000000000
        > alert event.alert.qzvm.vazuri.enablesystemcache.success | 2048
        > ioctl E: IOCTL_VOLUME_CACHEENABLE 01
        > alert event.alert.qzvm.vazuri.enablevolumecache.success | \Device\Volume7
        > ioctl E: IOCTL_VOLUME_SETCACHEPROP 24000000
        > ioctl E: IOCTL_GETVOLUME_CACHESTATS *
        uncache
        > ioctl E: IOCTL_VOLUME_CACHEDISABLE 00
        > alert *disablevolumecache.success*
        > ioctl VoRuvaz IOCTL_DEINIT_CACHE *
        > alert event.alert.qzvm.vazuri.disablesystemcache.success
        show cache:F:
        > none
        uncache
        > status 0xE9010028)");
    // Switching the system cache off drops the volumes' policies together with their records.
    EXPECT_THAT(Xml(kVolumeFile), Not(HasSubstr("<VolumePolicy>")));
    // The size stays in the file beside the switched-off flag: 2048, the last one that the driver
    // took, not the refused 4096.
    EXPECT_THAT(Xml(kSystemFile), HasSubstr("<CacheEnabled>false</CacheEnabled><TotalMemory>2048<"));
}

TEST_F(CacheTest, AFailedSwitchOnChangesNothing) {
    // The driver errors 1450 and 87 have statuses of their own. Error 5 becomes 0xC1000028, as it
    // does for the volume calls below.
    const std::pair<std::string, std::string> cases[] = {
        {"1450", "0xE901000B"}, {"87", "0x80070057"}, {"5", "0xC1000028"}};
    for (const auto& [error, status] : cases) {
        Expect("fail IOCTL_INIT_CACHE " + error + "\ncache 64\n> ioctl *\n> alert *systemcache.failed | 64\n> status " +
               status);
    }
    // With this architecture 16 MB is accepted and 15 MB is refused before any driver call, though
    // an alert is still raised.
    server.architecture = 6;
    // A failed thread call comes after the allocation, so the success alert is out before the
    // request fails. The sizes after that are refused without a driver call: 0x100000000000 MB is
    // 2^44 times 2^20 bytes, and 2^64 would wrap to 0 in 64 bits. A driver that goes away while
    // the host runs and one that is missing at start give different statuses.
    Expect(R"(
        cache 15
        > alert *enablesystemcache.failed | 15
        > status 0xE901002E
        fail IOCTL_TUNE_THREAD 5
        cache 16
        > ioctl * IOCTL_INIT_CACHE *
        > ioctl * IOCTL_TUNE_THREAD *
        > alert *enablesystemcache.success | 16
        > status 0xC1000028
        memory 1500M
        cache 1001
        > status 0xE901000A
        cache 0x100000000000
        > status 0xE901000A
        cache 0xFFFFFFFFFFFFFFFF
        > status 0xE901000A
        driver off
        cache 64
        > status 0xC1000027
        stop
        start
        cache 64
        > status 0xE9010025
        call system SystemPoliciesStartCaching
        > status 0xE9010025)");
    // No request got as far as saving, not even the one for 16 MB that the driver had allocated.
    EXPECT_EQ(Bytes(kSystemFile), "");
}

TEST_F(CacheTest, AResizeIsRolledBackIfAVolumeWillNotLetGo) {
    CacheBoth();
    // The first "fail" line, with error 0, lets the call for E: succeed, so error 5 falls on F:.
    // The resize then stops before the system cache is released, and both volumes are switched on
    // again, the one that had let go and the one that had not.
    Expect(R"(
        cache 0x100000000000
        > status 0xE901000A
        memory 100M
        cache 513
        > status 0xE901000A
        fail IOCTL_VOLUME_CACHEDISABLE 0
        fail IOCTL_VOLUME_CACHEDISABLE 5
        cache 256
        > ioctl E: IOCTL_VOLUME_CACHEDISABLE 00
        > ioctl F: IOCTL_VOLUME_CACHEDISABLE 00
        > ioctl E: IOCTL_VOLUME_CACHEENABLE 01
        > ioctl F: IOCTL_VOLUME_CACHEENABLE 01
        > status 0xE901002D)");
    // Here the volumes' policies cannot be listed, so no volume is switched off. Both are switched
    // on again all the same.
    server.faults.FailNext("ObGetChildObjects", kUnexpected);
    // In the switch-off that follows, the refusal by E: does not spare F:, but the system cache is
    // not released.
    Expect(R"(
        cache 256
        > ioctl E: IOCTL_VOLUME_CACHEENABLE 01
        > ioctl F: IOCTL_VOLUME_CACHEENABLE 01
        > status 0xE901002D
        fail IOCTL_VOLUME_CACHEDISABLE 5
        uncache
        > ioctl E: IOCTL_VOLUME_CACHEDISABLE 00
        > alert *disablevolumecache.failed | E:
        > ioctl F: IOCTL_VOLUME_CACHEDISABLE 00
        > alert *disablevolumecache.success | F:
        > status 0xC1000028)");
    // Neither the resizes nor the switch-off may have changed what the system object says.
    EXPECT_EQ(Property("system", "IsEnabled") + Property("system", "CacheTotalMemory"), "true512");
}

TEST_F(CacheTest, AResizeOrSwitchOffThatTheDriverRefusesStoresNothing) {
    CacheBoth();
    // Each pair holds the faults to inject and the allocations expected after the release. If the
    // release is refused there are none; error 87 ends the attempt after the new size; error 1450
    // brings a second try with the old one. 256 MB are 0x10000 pages and 512 MB are 0x20000.
    const std::pair<std::string, std::string> refusals[] = {
        {"fail IOCTL_DEINIT_CACHE 5", ""},
        {"fail IOCTL_INIT_CACHE 87", "> ioctl VoRuvaz IOCTL_INIT_CACHE 01000000000000000000010000000000"},
        // The old size is tried again, and is refused too.
        {"fail IOCTL_INIT_CACHE 1450\nfail IOCTL_INIT_CACHE 1450",
         "> ioctl VoRuvaz IOCTL_INIT_CACHE 01000000000000000000010000000000\n"
         "> ioctl VoRuvaz IOCTL_INIT_CACHE 01000000000000000000020000000000"},
    };
    for (const auto& [fails, allocations] : refusals) {
        // The expected allocations are spliced in between the release and the switching on of the
        // volumes. That part is the same in all three cases, as are the alert and the status.
        Expect(fails + R"(
            cache 256
            > ioctl E: IOCTL_VOLUME_CACHEDISABLE 00
            > ioctl F: IOCTL_VOLUME_CACHEDISABLE 00
            > ioctl VoRuvaz IOCTL_DEINIT_CACHE 02000000000000000000000000000000
            )" +
               allocations + R"(
            > ioctl E: IOCTL_VOLUME_CACHEENABLE 01
            > ioctl F: IOCTL_VOLUME_CACHEENABLE 01
            > alert event.alert.qzvm.vazuri.reallocatesystemcache.failed | 256
            > status 0xE901002D)");
        // The next round depends on this too: it asks for 256 again, which must still count as a
        // change.
        EXPECT_EQ(Property("system", "CacheTotalMemory"), "512");
    }
    // Each step of a re-allocation shows the size that it tries.
    EXPECT_TRUE(InOrder(TakeTraces(), {"IOCTL_INIT_CACHE failed.  Error: 1450", "uiNewMemory=512, ccontrol.npages=512",
                                       "2.ccontrol.npages=512", "3.ccontrol.npages=512", "Error: 1450"}));
    // The cache is released now, and the policies are gone before the driver refuses to release it.
    Expect(R"(
        fail IOCTL_DEINIT_CACHE 5
        uncache
        > ioctl E: IOCTL_VOLUME_CACHEDISABLE 00
        > alert *disablevolumecache.success | E:
        > ioctl F: IOCTL_VOLUME_CACHEDISABLE 00
        > alert *disablevolumecache.success | F:
        > ioctl VoRuvaz IOCTL_DEINIT_CACHE 02000000000000000000000000000000
        > alert event.alert.qzvm.vazuri.disablesystemcache.failed
        > status 0xC1000028
        show cache:E:
        > none)");
    // The switch-off failed at its last step, so the system still counts as on although its
    // volumes have no policies left.
    EXPECT_EQ(Property("system", "IsEnabled"), "true");
    // Nor does a system that wants more than it has reach the driver.
    server.architecture = 6;
    // The size is put into the property directly, past the check of a request. 8 is below what
    // this architecture accepts, so even a switch-off is refused, with the alert of a failed
    // switch-on.
    Expect(R"(
        set system CacheTotalMemory:u64=8
        uncache
        > alert event.alert.qzvm.vazuri.enablesystemcache.failed | 8
        > status 0xE901002E)");
}

// Only the first rename after each "fail" line is refused. The status reports it, but the rest of
// the work is done and the file still ends up with the new values.
TEST_F(CacheTest, AFailedSaveDoesNotStopAResizeOrASwitchOff) {
    CacheBoth();
    EXPECT_THAT(Play("fail RenameFile 5\ncache 256"),
                ::testing::IsSupersetOf({"ioctl F: IOCTL_VOLUME_CACHEENABLE 01", "status 0xE9010004"}));
    EXPECT_THAT(Xml(kSystemFile), HasSubstr("<TotalMemory>256<"));
    EXPECT_EQ(Play("fail RenameFile 5\nuncache").back(), "status 0xE9010004");
    // No pages are left with the driver: the failed save came without any harm to the release.
    EXPECT_EQ(server.driver.Pages(), 0U);
    EXPECT_THAT(Xml(kSystemFile), HasSubstr("<CacheEnabled>false<"));
}

// The wait count is set to a text where a number belongs. The commit must then fail as a whole and
// leave the bytes of the earlier file as they were.
TEST_F(CacheTest, ASectionThatCannotBeWrittenIsNotSaved) {
    Given("cache 64");
    const std::string before = Bytes(kSystemFile);
    Expect("set system CacheWaitCount=text\ncall system SystemPoliciesCommitPoliciesToDisk\n> status 0xE9010004");
    EXPECT_EQ(Bytes(kSystemFile), before);
}

// Flags are read without regard to case, and a count that is no number becomes 0: the thread call
// carries 1 and 0. With pages of 8192 bytes, 1024 MB are 131072 pages, 0x20000, half of what
// 4096-byte pages would give.
TEST_F(CacheTest, StartUpTellsTheDriverOnlyWhatIsSound) {
    const std::string counts = "<ThreadCount>1</ThreadCount><WaitCount>x</WaitCount>";
    server.pageSize = 8192;
    WriteSystemSection("<CacheEnabled>TRUE</CacheEnabled><TotalMemory>1024</TotalMemory>" + counts);
    // SystemPoliciesStopCaching and SystemPoliciesStartCaching print nothing here. They change
    // only what is stored, and the driver hears of it at the next start, as a release or as an
    // allocation.
    Expect(R"(
        stop
        start
        > ioctl VoRuvaz IOCTL_INIT_CACHE 01000000000000000000020000000000
        > ioctl VoRuvaz IOCTL_TUNE_THREAD 0100000000000000
        > alert event.alert.qzvm.vazuri.enablesystemcache.success | 1024
        call system SystemPoliciesStopCaching
        stop
        start
        > ioctl VoRuvaz IOCTL_DEINIT_CACHE *
        > alert event.alert.qzvm.vazuri.disablesystemcache.success
        call system SystemPoliciesStartCaching
        stop
        start
        > ioctl VoRuvaz IOCTL_INIT_CACHE 01000000000000000000020000000000
        > ioctl VoRuvaz IOCTL_TUNE_THREAD 0100000000000000
        > alert event.alert.qzvm.vazuri.enablesystemcache.success | 1024)");
    // An empty thread count and a missing wait count keep the driver out of the start: no line is
    // expected below these commands, so any driver call or alert would fail the test. The size is
    // still read.
    WriteSystemSection("<CacheEnabled>true</CacheEnabled><TotalMemory>1024</TotalMemory><ThreadCount/>");
    Expect("stop\nstart");
    EXPECT_EQ(Property("system", "CacheTotalMemory"), "1024");

    // This is 2^44 + 1 megabytes. In 64-bit bytes it would wrap around to a single megabyte, which
    // the driver could well grant, so it has to be refused before that.
    WriteSystemSection("<CacheEnabled>true</CacheEnabled><TotalMemory>17592186044417</TotalMemory>" + counts);
    Expect("stop\nstart\n> alert event.alert.qzvm.vazuri.enablesystemcache.failed | 17592186044417");
    // -2147024809 is 0x80070057 as a signed number, the status that a refusal with error 87 also
    // gives.
    EXPECT_TRUE(InOrder(TakeTraces(), {"uiCacheMemory(17592186044417) is more than any system can hold.",
                                       "Leaving CacheDeviceSetParameters. -2147024809"}));
    // Nor is that size what a re-size falls back to.
    Expect(R"(
        fail IOCTL_INIT_CACHE 1450
        cache 64
        > ioctl * IOCTL_DEINIT_CACHE *
        > ioctl * IOCTL_INIT_CACHE *
        > alert *
        > status 0xE901002D)");
}

TEST_F(CacheTest, OnlyAVolumeThatIsPresentIsOpened) {
    Given("cache 64");
    int opened = 0;
    // The interceptor sees the name of each call and returns kOk to let it proceed, so it only
    // counts.
    server.faults.SetInterceptor([&](std::string_view call) {
        opened += call == "OpenDevice" ? 1 : 0;
        return kOk;
    });
    Expect(R"(
        cachevolume \\.\PhysicalDrive0
        > status 0xC0000003
        call system SystemPoliciesSetCachingForVolume
        > status 0xC0000003)");
    // The object is created before the device is opened. If that fails, the driver must not have
    // been touched, which the count below shows.
    server.faults.FailNext("ObCreateObject", kUnexpected);
    Expect("cachevolume E:\n> status 0x8007000E");
    // The interceptor refers to a local variable and must be gone before the test body ends,
    // because the host runs on until the destructor.
    server.faults.SetInterceptor(nullptr);
    EXPECT_EQ(opened, 0);
    // The one object left is the policy object that belongs to no volume. Counts of this class in
    // the tests below are therefore one more than the number of policies.
    EXPECT_EQ(server.runtime.Objects("mbrk_qz_policy_manager_volume_cache_policy").size(), 1U);
    Expect(R"(
        fail IOCTL_VOLUME_CACHEENABLE 5
        cachevolume E:
        > ioctl *
        > alert *enablevolumecache.failed | E:
        > status 0xC1000028)");
    // A refused switch-on writes no record, so the volume file does not even exist.
    EXPECT_THAT(Files(), ElementsAre(kSystemFile));

    // A device is opened by the first 255 characters of the volume's name.
    const std::string longName(300, 'L');
    // Both names are given to volumes, the full one of 300 characters and its first 255. Caching
    // the long one must show up at the driver under the short one.
    const std::string device = longName.substr(0, 255);
    Given("volume " + device + " g8 1G\nvolume " + longName + " g9 1G");
    EXPECT_THAT(Play("cachevolume " + longName),
                ::testing::Contains("ioctl " + device + " IOCTL_VOLUME_CACHEENABLE 01"));
}

// The system cache is off here, so making the policy and stopping it do not reach the driver,
// while an explicit start does. Pattern 0 is what the policy already has and is not sent. After
// the driver refuses pattern 2 the same request is sent again, which shows that the refused value
// was not kept.
TEST_F(CacheTest, AVolumesCacheIsStartedTunedAndDropped) {
    Expect(R"(
        cachevolume E:
        call cache:E: VolumeCachePolicyStopCaching
        call cache:E: VolumeCachePolicyStartCaching
        > ioctl E: IOCTL_VOLUME_CACHEENABLE 01
        call cache:E: VolumeCachePolicyChangeIoPattern IoPattern:i32=0
        fail IOCTL_VOLUME_SETCACHEPROP 5
        call cache:E: VolumeCachePolicyChangeIoPattern IoPattern:i32=2
        > ioctl *
        > status 0xC1000028
        call cache:E: VolumeCachePolicyChangeIoPattern IoPattern:i32=2
        > ioctl E: IOCTL_VOLUME_SETCACHEPROP 24000000
        call cache:E: VolumeCachePolicySetKrpControl IsKrpControl:bool=true
        > ioctl E: IOCTL_VOLUME_CACHEDISABLE 00
        > alert *
        call cache:E: VolumeCachePolicyDropCachingOnVolume LeaveVolumePolicyInXML:bool=true
        > ioctl E: IOCTL_VOLUME_CACHEDISABLE 00
        grow E:)");
    // A drop with LeaveVolumePolicyInXML switches the driver off but keeps the policy object, its
    // flags and its record.
    EXPECT_EQ(Property("cache:E:", "IsEnabled") + Property("cache:E:", "IsKrpEnabled"), "truetrue");
    EXPECT_THAT(Xml(kVolumeFile), HasSubstr(CacheRecord("g1", "true", "2")));
    Given("call cache:E: VolumeCachePolicyDropCachingOnVolume");
    // The full drop removes the cache record only. The capacity record that "grow" wrote for the
    // same volume stays in the file.
    EXPECT_THAT(Xml(kVolumeFile), ::testing::AllOf(Not(HasSubstr("<IOPattern>")), HasSubstr("<GrowthBy>")));
    // The provider survives the dropping of the object that belongs to no volume.
    Play("call cache VolumeCachePolicyDropCachingOnVolume");
    // The volume must still be able to leave and arrive after all this.
    Given("remove E:\nvolume E: g1 1G");
}

// While the group has no RVG_FLAGS, the switch-on and the pattern are held back from the driver
// and only the counters are fetched. Once the flags are set to 1, a start goes through.
TEST_F(CacheTest, TheDriverIsKeptAwayFromAVolumeUnderReplicationControl) {
    Given(
        "cache 64\nobject rv mbrk_krp_replicatedvolume\nobject rvg mbrk_krp_replicatedvolumegroup\nlink volume:E: "
        "rv\nlink rvg rv");
    Expect(R"(
        cachevolume E:
        > ioctl E: IOCTL_GETVOLUME_CACHESTATS *
        call cache:E: VolumeCachePolicyStartCaching
        call cache:E: VolumeCachePolicyChangeIoPattern IoPattern:i32=1
        set rvg RVG_FLAGS:u32=1
        call cache:E: VolumeCachePolicyStartCaching NeedToRaiseAlert:bool=true
        > ioctl E: IOCTL_VOLUME_CACHEENABLE 01
        > alert *enablevolumecache.success | E:)");
    // The group lacks the property for most of the test. That is an ordinary case and must not be
    // traced as a failed look-up.
    EXPECT_THAT(TakeTraces(), Not(HasSubstr("find property RVG_FLAGS")));
}

// The usage is counted in pages and shown in units of 1024 bytes: 600000 pages of 8192 bytes give
// 4800000. In bytes that is 4915200000, more than 32 bits hold.
TEST_F(CacheTest, ARefreshFetchesTheCountersAndNoticesACacheThatIsOff) {
    server.pageSize = 8192;
    // The host is started again so that it runs with the new page size.
    Given("stop\nstart");
    CacheBoth();
    // The driver is changed behind the policy's back. The first refresh finds F: off and does not
    // ask for its counters; the second one, of F: alone, no longer asks the driver anything.
    server.driver.StopCaching("F:");
    Expect(R"(
        stats E: 4 10 3 2 600000
        call system SystemPoliciesRefresh
        > ioctl E: IOCTL_VOLUME_CACHESTATUS 00000000
        > ioctl E: IOCTL_GETVOLUME_CACHESTATS *
        > ioctl F: IOCTL_VOLUME_CACHESTATUS 00000000
        call cache:F: VolumeCachePolicyRefresh
        show cache:E:
        > prop CacheHitsData=4
        > prop CacheMissData=10
        > prop CacheReadsData=3
        > prop CacheWritesData=2
        > prop IoPatternInput=1
        > prop IsEnabled=true
        > prop IsKrpEnabled=false
        > prop MemoryUsageData=4800000
        > prop Name=E:
        > prop VolumeGuid=g1
        > prop VolumeId=E:)");
    // Only the object has noticed: the record of F: still says true.
    EXPECT_THAT(Xml(kVolumeFile), HasSubstr(CacheRecord("g2", "true")));
    Given("call cache:E: VolumeCachePolicyStopCaching");
    // The object of F: and its record must both go, although the driver has nothing to switch off.
    EXPECT_EQ(Property("cache:E:", "MemoryUsageData"), "0");
    // A policy whose cache is off is dropped without the driver.
    Expect("call cache:F: VolumeCachePolicyDropCachingOnVolume\nshow cache:F:\n> none");
    EXPECT_THAT(Xml(kVolumeFile), Not(HasSubstr("<VolumeName>g2<")));
}

TEST_F(CacheTest, AResizeGivesEachEnabledRecordBackThroughThePolicysOwnMethods) {
    Given("cache 512\ncachevolume E: IoPattern:i32=1");
    // The file is changed without telling the policy, which still has pattern 1. The resize reads
    // the record again and therefore sends pattern 0.
    Write(kVolumeFile, VolumeFile(CacheRecord("g1", "true", "0"), ""));
    Expect(R"(
        cache 256
        > ioctl E: IOCTL_VOLUME_CACHEDISABLE 00
        > ioctl VoRuvaz IOCTL_DEINIT_CACHE *
        > ioctl VoRuvaz IOCTL_INIT_CACHE *
        > ioctl VoRuvaz IOCTL_TUNE_THREAD *
        > ioctl E: IOCTL_VOLUME_CACHEENABLE 01
        > ioctl E: IOCTL_VOLUME_SETCACHEPROP 04000000
        > alert *reallocatesystemcache.success | 256)");
    EXPECT_EQ(Property("cache:E:", "IoPatternInput"), "0");

    // A volume that does not start again is not given its pattern either.
    Write(kVolumeFile, VolumeFile(CacheRecord("g1", "true", "1"), ""));
    // The traces so far are thrown away, because the checks below must see this resize only.
    TakeTraces();
    Expect(R"(
        fail IOCTL_VOLUME_CACHEENABLE 5
        cache 128
        > ioctl E: IOCTL_VOLUME_CACHEDISABLE 00
        > ioctl VoRuvaz IOCTL_DEINIT_CACHE *
        > ioctl VoRuvaz IOCTL_INIT_CACHE *
        > ioctl VoRuvaz IOCTL_TUNE_THREAD *
        > ioctl E: IOCTL_VOLUME_CACHEENABLE 01
        > alert *reallocatesystemcache.success | 128)");
    const std::string traces = TakeTraces();
    // -1056964568 is 0xC1000028 as a signed number. The failure of the volume is traced, but the
    // resize itself succeeds.
    EXPECT_TRUE(
        InOrder(traces, {"Start caching failed.  Ret: (-1056964568)", "Leave ResetCacheSettings(-1056964568)"}));
    EXPECT_THAT(traces, Not(HasSubstr("Enter VolumeCachePolicyChangeIoPattern")));
    // The record asks for pattern 1, but the policy keeps the 0 of the resize before.
    EXPECT_EQ(Property("cache:E:", "IoPatternInput"), "0");
}

TEST_F(CacheTest, EachVolumeGetsOnePolicyAndTheFirstRecordMakesIt) {
    // Both volumes have a first record that says off and a second that says on, with different
    // patterns, so the properties tell which record was used.
    Write(kVolumeFile, VolumeFile(CacheRecord("g1", "false", "3") + CacheRecord("g1", "true", "1") +
                                      CacheRecord("g3", "false", "2") + CacheRecord("g3", "true", "5"),
                                  ""));
    // At start the second record of a volume switches on the policy that the first made.
    Expect(R"(
        stop
        start
        > ioctl E: IOCTL_VOLUME_CACHEENABLE 01
        > alert event.alert.qzvm.vazuri.enablevolumecache.success | E:
        > ioctl E: IOCTL_VOLUME_SETCACHEPROP 24000000
        volume G: g3 1G)");
    EXPECT_EQ(Property("cache:E:", "IsEnabled") + Property("cache:E:", "IoPatternInput"), "true1");
    // An arrival stops at the first record: G: stays off with pattern 2, whereas E: at start-up
    // was switched on by its second record and took pattern 1.
    EXPECT_EQ(Property("cache:G:", "IsEnabled") + Property("cache:G:", "IoPatternInput"), "false2");
    EXPECT_EQ(server.runtime.Objects("mbrk_qz_policy_manager_volume_cache_policy").size(), 3U);
}

TEST_F(CacheTest, APolicyWhoseVolumeIsNotFoundLeavesTheFileAlone) {
    // The policy knows its volume as E:, so after the renaming no volume answers to that name and
    // no GUID is found for the record.
    Given("cachevolume E:\nset volume:E: volumename=X:");
    const std::string before = Bytes(kVolumeFile);
    // Both calls fail for want of the record's key, yet the drop still removes the object.
    Expect(R"(
        call cache:E: VolumeCachePolicyCommitPoliciesToDisk
        > status 0xE9010004
        call cache:E: VolumeCachePolicyDropCachingOnVolume
        > status 0xE9010004
        show cache:E:
        > none)");
    EXPECT_EQ(Bytes(kVolumeFile), before);
}

TEST_F(CacheTest, ADamagedRecordCostsNoOtherVolumeItsPolicyAndIsMendedByAWrite) {
    // The record of g1 has an empty flag and makes no policy. The next belongs to no volume. For
    // g2, "True" and " 7" are still readable; for g3, "1" is not taken as true and "abc" becomes
    // 0.
    Write(kVolumeFile,
          VolumeFile("<VolumePolicy><VolumeName>g1</VolumeName><CacheEnabled/></VolumePolicy>" + CacheRecord("absent") +
                         CacheRecord("g2", "True", " 7") + CacheRecord("g3", "1", "abc"),
                     ""));
    Given("stop\nstart\nvolume G: g3 1G");
    EXPECT_EQ(Property("cache:E:", "Name"), "none");
    EXPECT_EQ(Property("cache:F:", "IsEnabled") + Property("cache:F:", "IoPatternInput"), "true7");
    EXPECT_EQ(Property("cache:G:", "IsEnabled") + Property("cache:G:", "IoPatternInput"), "false0");
    // The new policy replaces the damaged record when it is written, so the restart finds pattern
    // 5.
    Given("cachevolume E: IoPattern:i32=5\nstop\nstart");
    EXPECT_EQ(Property("cache:E:", "IoPatternInput"), "5");
}

TEST_F(CacheTest, ANumberOrFlagIsItsChildsFirstTextAndAGuidAllOfIt) {
    // The comments and the child element split the text. The size is read as 1, not 1024, which is
    // 256 pages, 0x100; the thread count is read as 2, not 20.
    WriteSystemSection(
        "<CacheEnabled>true<!--and-->x</CacheEnabled><TotalMemory>1<!--and-->024</TotalMemory>"
        "<ThreadCount>2<x>0</x></ThreadCount><WaitCount>3</WaitCount>");
    const auto record = [](const std::string& enabled, const std::string& guid) {
        return "<VolumePolicy><CacheEnabled>" + enabled + "</CacheEnabled><VolumeName>" + guid +
               "</VolumeName><IOPattern>1<!--and-->2</IOPattern></VolumePolicy>";
    };
    // For the first record the flag is read as "tr", which is not true, while the split GUID is
    // joined to "g1" and finds E:. The second has a whole flag, so F: alone is switched on.
    Write(kVolumeFile, VolumeFile(record("tr<!--and-->ue", "g<!--and-->1") + record("true", "g2"), ""));
    Expect(R"(
        stop
        start
        > ioctl VoRuvaz IOCTL_INIT_CACHE 01000000000000000001000000000000
        > ioctl VoRuvaz IOCTL_TUNE_THREAD 0200000003000000
        > alert event.alert.qzvm.vazuri.enablesystemcache.success | 1
        > ioctl F: IOCTL_VOLUME_CACHEENABLE 01
        > alert *
        > ioctl F: IOCTL_VOLUME_SETCACHEPROP 24000000
        > ioctl F: IOCTL_GETVOLUME_CACHESTATS *)");
    EXPECT_EQ(Property("system", "CacheTotalMemory") + Property("system", "CacheThreadCount"), "12");
    EXPECT_EQ(Property("cache:E:", "IsEnabled") + Property("cache:E:", "IoPatternInput"), "false1");
    EXPECT_EQ(Property("cache:F:", "IsEnabled") + Property("cache:F:", "IoPatternInput"), "true1");
    // A record's key is all its text, as the writer finds it.
    Given("call cache:E: VolumeCachePolicyChangeIoPattern IoPattern:i32=3");
    // The record was found and changed in place: its split GUID is kept as it stood, and no second
    // record was added for g1.
    EXPECT_THAT(Xml(kVolumeFile), HasSubstr("<VolumeName>g<!--and-->1</VolumeName><IOPattern>3</IOPattern>"));
}

TEST_F(CacheTest, ACacheThatIsOnStaysInReachWhenItsCountersCannotBeRead) {
    Given("cache 64");
    Expect(R"(
        fail IOCTL_GETVOLUME_CACHESTATS 5
        cachevolume E:
        > ioctl E: IOCTL_VOLUME_CACHEENABLE 01
        > alert *enablevolumecache.success | E:
        > ioctl E: IOCTL_VOLUME_SETCACHEPROP 04000000
        > ioctl E: IOCTL_GETVOLUME_CACHESTATS *)");
    // The failure of the counters is traced with its code, but the making of the policy ends with
    // 0.
    EXPECT_TRUE(InOrder(TakeTraces(), {"IOCTL_GETVOLUME_CACHESTATS failed.  Error:5", "TOLM Error Code: -1056964568",
                                       "Leaving CachePolicy Init(0)"}));
    // Counters that could not be read are shown as 0.
    EXPECT_EQ(Property("cache:E:", "CacheHitsData") + Property("cache:E:", "MemoryUsageData"), "00");
    EXPECT_THAT(Xml(kVolumeFile), HasSubstr(CacheRecord("g1")));

    // The same at start-up and on arrival; the switch-off reaches all three.
    Write(kVolumeFile, VolumeFile(CacheRecord("g1") + CacheRecord("g2") + CacheRecord("g3"), ""));
    // Each "fail" line spoils one call: the counters of E: at the start, then those of G: on its
    // arrival. Those of F: are read as usual. The switch-off must then find all three policies, or
    // a volume would be left caching.
    Expect(R"(
        stop
        fail IOCTL_GETVOLUME_CACHESTATS 5
        start
        > ioctl VoRuvaz IOCTL_INIT_CACHE *
        > ioctl VoRuvaz IOCTL_TUNE_THREAD *
        > alert *enablesystemcache.success | 64
        > ioctl E: IOCTL_VOLUME_CACHEENABLE 01
        > alert *
        > ioctl E: IOCTL_VOLUME_SETCACHEPROP 04000000
        > ioctl E: IOCTL_GETVOLUME_CACHESTATS *
        > ioctl F: IOCTL_VOLUME_CACHEENABLE 01
        > alert *
        > ioctl F: IOCTL_VOLUME_SETCACHEPROP 04000000
        > ioctl F: IOCTL_GETVOLUME_CACHESTATS *
        fail IOCTL_GETVOLUME_CACHESTATS 5
        volume G: g3 1G
        > ioctl G: IOCTL_VOLUME_CACHEENABLE 01
        > alert *
        > ioctl G: IOCTL_VOLUME_SETCACHEPROP 04000000
        > ioctl G: IOCTL_GETVOLUME_CACHESTATS *
        uncache
        > ioctl E: IOCTL_VOLUME_CACHEDISABLE 00
        > alert *disablevolumecache.success | E:
        > ioctl F: IOCTL_VOLUME_CACHEDISABLE 00
        > alert *disablevolumecache.success | F:
        > ioctl G: IOCTL_VOLUME_CACHEDISABLE 00
        > alert *disablevolumecache.success | G:
        > ioctl VoRuvaz IOCTL_DEINIT_CACHE *
        > alert *disablesystemcache.success)");
}

// Fails, once, the nth call of that name that follows the first pattern's, when the driver has switched
// the cache on.
void FailAfterThePattern(System& system, const std::string& call, int nth, Status code) {
    // -1 means that the pattern has not been sent yet. The count is shared because the interceptor
    // outlives this function and holds its captures by value.
    auto seen = std::make_shared<int>(-1);
    system.server.faults.SetInterceptor([=](std::string_view name) {
        // The first pattern starts the count and is not counted itself.
        if (name == "IOCTL_VOLUME_SETCACHEPROP" && *seen < 0) {
            *seen = 0;
            return kOk;
        }
        if (*seen < 0 || name != call) {
            return kOk;
        }
        *seen += 1;
        // The count moves past nth, so the failure comes once and later calls go through.
        return *seen == nth ? code : kOk;
    });
}

TEST_F(CacheTest, ANewPolicyThatFailsAfterTheSwitchOnIsDiscardedAndLeavesTheCacheOff) {
    Given("cache 64");
    // The driver refuses the pattern; the volume's GUID cannot be looked up, read, or stored on the object.
    const std::tuple<std::string, int, std::string> failures[] = {{"IOCTL_VOLUME_SETCACHEPROP", 0, "0xC1000028"},
                                                                  {"DbGetObjects", 1, "0xC1000001"},
                                                                  {"ObGetProperty", 2, "0xC0000003"},
                                                                  {"ObSetProperty", 3, "0xC1000001"}};
    for (const auto& [call, nth, status] : failures) {
        SCOPED_TRACE(call);
        if (nth == 0) {
            server.faults.FailNext(call, 5);
        } else {
            FailAfterThePattern(*this, call, nth, kUnexpected);
        }
        // Whichever step fails, the switch-on is undone in the same way, with its own driver call
        // and alert. The status is that of the failed step, not of the undoing.
        Expect(R"(
            cachevolume E:
            > ioctl E: IOCTL_VOLUME_CACHEENABLE 01
            > alert *enablevolumecache.success | E:
            > ioctl E: IOCTL_VOLUME_SETCACHEPROP 04000000
            > ioctl E: IOCTL_VOLUME_CACHEDISABLE 00
            > alert *disablevolumecache.success | E:
            > status )" +
               status + "\nshow cache:E:\n> none");
        server.faults.SetInterceptor(nullptr);
        // Only the object that belongs to no volume is left, so the unfinished policy has been
        // deleted.
        EXPECT_EQ(server.runtime.Objects("mbrk_qz_policy_manager_volume_cache_policy").size(), 1U);
        // No record may have been written either, or the next start would make the policy after
        // all.
        EXPECT_THAT(Files(), ElementsAre(kSystemFile));
    }

    // The same on arrival, which then finds the record again the next time.
    Write(kVolumeFile, VolumeFile(CacheRecord("g3"), ""));
    // An arrival prints no status, so its failure shows only in the switch-off and the missing
    // object.
    FailAfterThePattern(*this, "DbGetObjects", 1, kUnexpected);
    Expect(R"(
        volume G: g3 1G
        > ioctl G: IOCTL_VOLUME_CACHEENABLE 01
        > alert *
        > ioctl G: IOCTL_VOLUME_SETCACHEPROP 04000000
        > ioctl G: IOCTL_VOLUME_CACHEDISABLE 00
        > alert *disablevolumecache.success | G:
        show cache:G:
        > none)");
    server.faults.SetInterceptor(nullptr);
    // The record was left in the file, so a second arrival without the fault makes the policy.
    Given("remove G:\nvolume G: g3 1G");
    EXPECT_EQ(Property("cache:G:", "VolumeGuid"), "g3");
    EXPECT_EQ(server.runtime.Objects("mbrk_qz_policy_manager_volume_cache_policy").size(), 2U);
}

TEST_F(CacheTest, ASecondPolicyThatFailsLeavesTheFirstPolicysCacheOn) {
    Given("cache 64\ncachevolume E:");
    // The driver refuses the new pattern, or takes it and must have the first policy's back.
    const std::pair<void (*)(System&), std::string> failures[] = {
        {+[](System& system) { system.Play("fail IOCTL_VOLUME_SETCACHEPROP 5"); }, ""},
        {+[](System& system) { FailAfterThePattern(system, "DbGetObjects", 1, kUnexpected); },
         "\n> ioctl E: IOCTL_VOLUME_SETCACHEPROP 04000000"},
        {+[](System& system) { FailAfterThePattern(system, "ObSetProperty", 3, kUnexpected); },
         "\n> ioctl E: IOCTL_VOLUME_SETCACHEPROP 04000000"},
    };
    for (const auto& [fail, givenBack] : failures) {
        fail(*this);
        // The driver must not be told to switch E: off, as the first policy still relies on that
        // cache. The refresh then proves that this policy reaches it, by fetching the 4 hits just
        // set.
        Expect(R"(
            cachevolume E: IoPattern:i32=1
            > ioctl E: IOCTL_VOLUME_CACHEENABLE 01
            > alert *enablevolumecache.success | E:
            > ioctl E: IOCTL_VOLUME_SETCACHEPROP 24000000)" +
               givenBack + R"(
            > status *
            stats E: 4 10 3 2 6
            call system SystemPoliciesRefresh
            > ioctl E: IOCTL_VOLUME_CACHESTATUS 00000000
            > ioctl E: IOCTL_GETVOLUME_CACHESTATS *)");
        server.faults.SetInterceptor(nullptr);
        EXPECT_EQ(Property("cache:E:", "IsEnabled") + Property("cache:E:", "CacheHitsData"), "true4");
        EXPECT_EQ(server.runtime.Objects("mbrk_qz_policy_manager_volume_cache_policy").size(), 2U);
        EXPECT_EQ(Property("cache:E:", "IoPatternInput"), "0");
        // 0x04 is what pattern 0 stands for at the driver; 0x24 would mean that the failed
        // request's pattern had stayed.
        EXPECT_EQ(server.driver.PatternFlags("E:"), 0x04U);
    }
    // The file too still has the first policy's record, with pattern 0.
    EXPECT_THAT(Xml(kVolumeFile), HasSubstr(CacheRecord("g1")));

    // A cache that its policy has switched off is the failing request's own again.
    Expect(R"(
        call cache:E: VolumeCachePolicyStopCaching
        > ioctl E: IOCTL_VOLUME_CACHEDISABLE 00
        > alert *
        fail IOCTL_VOLUME_SETCACHEPROP 5
        cachevolume E: IoPattern:i32=1
        > ioctl E: IOCTL_VOLUME_CACHEENABLE 01
        > alert *
        > ioctl E: IOCTL_VOLUME_SETCACHEPROP 24000000
        > ioctl E: IOCTL_VOLUME_CACHEDISABLE 00
        > alert *disablevolumecache.success | E:
        > status 0xC1000028
        uncache
        > ioctl VoRuvaz IOCTL_DEINIT_CACHE *
        > alert *disablesystemcache.success)");
}

TEST_F(CacheTest, APolicyThatTheDriverRefusesLeavesNoObjectBehind) {
    Given("cache 64");
    const auto policies = [&] { return server.runtime.Objects("mbrk_qz_policy_manager_volume_cache_policy").size(); };
    // The request is repeated because objects left behind would add up, one for each refusal.
    for (int request = 0; request < 3; ++request) {
        Expect("fail IOCTL_VOLUME_CACHEENABLE 5\ncachevolume E:\n> ioctl *\n> alert *failed | E:\n> status 0xC1000028");
    }
    EXPECT_EQ(policies(), 1U);

    // The records make start-up and arrival try the same switch-on, for E: and for G:.
    Write(kVolumeFile, VolumeFile(CacheRecord("g1") + CacheRecord("g3"), ""));
    Expect(R"(
        stop
        fail IOCTL_VOLUME_CACHEENABLE 5
        start
        > ioctl VoRuvaz IOCTL_INIT_CACHE *
        > ioctl VoRuvaz IOCTL_TUNE_THREAD *
        > alert *enablesystemcache.success | 64
        > ioctl E: IOCTL_VOLUME_CACHEENABLE 01
        > alert *enablevolumecache.failed | E:
        fail IOCTL_VOLUME_CACHEENABLE 5
        volume G: g3 1G
        > ioctl G: IOCTL_VOLUME_CACHEENABLE 01
        > alert *enablevolumecache.failed | G:)");
    // No policy object remains from either refusal, although both records are still in the file.
    EXPECT_EQ(policies(), 1U);
    // Once the driver agrees, the volume gets its policy as usual.
    Expect(R"(
        remove G:
        volume G: g3 1G
        > ioctl G: IOCTL_VOLUME_CACHEENABLE 01
        > alert *
        > ioctl G: IOCTL_VOLUME_SETCACHEPROP *
        > ioctl G: IOCTL_GETVOLUME_CACHESTATS *)");
    EXPECT_EQ(policies(), 2U);
}

TEST_F(CacheTest, ADroppedPolicyTakesEveryRecordOfItsVolumeWithIt) {
    // The two records of g1 stand on either side of that of g2, so deleting only the first match,
    // or everything from it on, would show.
    Write(kVolumeFile, VolumeFile(CacheRecord("g1", "false") + CacheRecord("g2", "false") + CacheRecord("g1", "false"),
                                  CapacityRecord("g1", "")));
    // The second start would make the policy again from any record of g1 that was left.
    Given("stop\nstart\ncall cache:E: VolumeCachePolicyDropCachingOnVolume\nstop\nstart");
    EXPECT_EQ(Property("cache:E:", "Name"), "none");
    EXPECT_EQ(Xml(kVolumeFile), VolumeFile(CacheRecord("g2", "false"), CapacityRecord("g1", "")));

    // A file that is missing or does not parse is told as such, and nothing more.
    const std::pair<std::string, std::string> files[] = {{"", "0x00000000"}, {"<OVVolumePolicies>", "0xE9010004"}};
    // Empty text stands for a missing file, with which a drop succeeds. The other text has no
    // closing tag and does not parse.
    for (const auto& [bytes, status] : files) {
        // A new policy is needed in each round, since the drop takes the object even if the file
        // is unreadable.
        Given("cachevolume F:");
        std::filesystem::remove(PathOf(kVolumeFile));
        if (!bytes.empty()) {
            Write(kVolumeFile, bytes);
        }
        TakeTraces();
        Expect("call cache:F: VolumeCachePolicyDropCachingOnVolume\n> status " + status);
        const std::string traces = TakeTraces();
        EXPECT_THAT(traces, HasSubstr("QZOV::VAZURI:: PDoc->load("));
        EXPECT_THAT(traces, Not(HasSubstr("Exception in Deleteing")));
    }
}

// The nth call of that name, or of any name if it is empty, that a request makes: counted from the
// first pattern that it sends the driver, which counts as a call of its own name, or from its start.
struct HoldAt {
    std::string call;
    int nth = 1;
    bool fromThePattern = true;
};

struct Beside {
    // False if the request ended without reaching that call. The other script was then not played
    // at all.
    bool held = false;
    std::vector<std::string> printed;  // by both
};

// Plays `request` and holds it at that call, while another thread plays `beside`, whose first
// `besideFails` call fails. The request goes on once `beside` has ended or waits for a lock that the
// request holds.
Beside PlayBeside(System& system, const std::string& request, const HoldAt& heldAt, const std::string& beside,
                  std::string_view besideFails = {}) {
    const std::thread::id requester = std::this_thread::get_id();
    std::atomic<std::thread::id> other;
    std::mutex mutex;
    std::condition_variable changed;
    bool heldUp = false;
    // Lets the request go on. It is called from the other thread, when that has finished or when
    // it has to wait.
    const auto release = [&] {
        const std::scoped_lock lock(mutex);
        heldUp = true;
        changed.notify_all();
    };
    // Without this the two threads would wait for each other: the request for the other script to
    // end, and that script for a lock that the request holds.
    system.server.faults.SetWaitWatcher([&] {
        if (std::this_thread::get_id() == other.load()) {
            release();
        }
    });
    bool held = false;
    int seen = -1;
    bool failed = false;
    std::vector<std::string> besidePrinted;
    // Declared after all that the thread uses, so that on any way out it is joined before those
    // variables are destroyed.
    std::jthread besideThread;
    system.server.faults.SetInterceptor([&](std::string_view call) {
        // Only the other thread gets this far in the condition and touches the flag, so it needs
        // no lock. The exchange makes the fault happen once.
        if (std::this_thread::get_id() == other.load() && call == besideFails && !std::exchange(failed, true)) {
            return Status{5};
        }
        // The request is held once. Its later calls, and those of further threads, pass straight
        // through.
        if (std::this_thread::get_id() != requester || held) {
            return kOk;
        }
        if (seen < 0 && (!heldAt.fromThePattern || call == "IOCTL_VOLUME_SETCACHEPROP")) {
            seen = 0;
        }
        // With "DbGetObjects" and 2, the pattern sets the count to 0, the first look-up makes it 1
        // and the second makes it 2 and is held. If the pattern itself is the call asked for, it
        // is counted at once and held as number 1.
        if (seen < 0 || (!heldAt.call.empty() && call != heldAt.call) || ++seen != heldAt.nth) {
            return kOk;
        }
        held = true;
        besideThread = std::jthread([&] {
            // The thread's id is stored before it plays anything, as the interceptor and the wait
            // watcher recognise the thread by it.
            other = std::this_thread::get_id();
            besidePrinted = system.Play(beside);
            release();
        });
        std::unique_lock lock(mutex);
        // The request waits inside its own call and so keeps the locks that it has taken. The flag
        // guards against a release that came before this wait.
        changed.wait(lock, [&] { return heldUp; });
        return kOk;
    });
    std::vector<std::string> printed = system.Play(request);
    // The thread exists only if the request was held. It may still be running, after waiting for a
    // lock, so it must be joined before its output is read and the interceptor is removed.
    if (besideThread.joinable()) {
        besideThread.join();
    }
    system.server.faults.SetInterceptor(nullptr);
    system.server.faults.SetWaitWatcher(nullptr);
    // A fault that was asked for and never happened would leave the test without its point, so
    // that counts as a failure.
    EXPECT_EQ(failed, held && !besideFails.empty()) << beside << " made no call " << besideFails;
    printed.insert(printed.end(), besidePrinted.begin(), besidePrinted.end());
    return {held, printed};
}

// Lines of two threads may mix in any order, so tests with PlayBeside compare only the statuses,
// one for each command.
std::vector<std::string> Statuses(const std::vector<std::string>& printed) {
    std::vector<std::string> statuses;
    std::ranges::copy_if(printed, std::back_inserter(statuses),
                         [](const std::string& line) { return line.starts_with("status "); });
    return statuses;
}

// E: is already there; the event announces it once more, with the GUID under which its record is
// kept.
constexpr char kArrivalOfE[] = R"(event event.mbrk.qzvm.device.arrival MEMBERID:id=volume:E: "VOLUME GUID"=g1)";

TEST_F(CacheTest, AVolumeThatArrivesWhileItsPolicyIsMadeFindsItWhole) {
    Given("cache 64");
    struct Interleaving {
        const char* name;
        std::string oldRecord;
        HoldAt heldAt;
        const char* arrivalFails;
    };
    // Both old records have pattern 0 and the request asks for 1, so the end state shows whether
    // the arrival's reading of the file won over the request.
    const Interleaving interleavings[] = {
        // After the switch-on; the arrival's own pattern is refused.
        {"in the pattern", CacheRecord("g1", "true", "0"), {"IOCTL_VOLUME_SETCACHEPROP"}, "IOCTL_VOLUME_SETCACHEPROP"},
        // After the GUID is stored (the first look-up) and before the record is written (the second,
        // for the record's key), which says off.
        {"before the record", CacheRecord("g1", "false", "0"), {"DbGetObjects", 2}, ""},
    };
    for (const auto& [name, oldRecord, heldAt, arrivalFails] : interleavings) {
        SCOPED_TRACE(name);
        Write(kVolumeFile, VolumeFile(oldRecord, ""));
        const Beside beside = PlayBeside(*this, "cachevolume E: IoPattern:i32=1", heldAt, kArrivalOfE, arrivalFails);
        EXPECT_TRUE(beside.held);
        // Neither side may fail, not even the arrival whose pattern the driver refused.
        EXPECT_THAT(Statuses(beside.printed), ElementsAre("status 0x00000000", "status 0x00000000"));
        EXPECT_EQ(Property("cache:E:", "IsEnabled") + Property("cache:E:", "IoPatternInput"), "true1");
        EXPECT_THAT(Xml(kVolumeFile), HasSubstr(CacheRecord("g1", "true", "1")));
        EXPECT_TRUE(server.driver.IsCaching("E:"));
        EXPECT_EQ(server.driver.PatternFlags("E:"), 0x24U);
        // The request and the arrival together must leave a single policy for E:, besides the
        // object that belongs to no volume.
        EXPECT_EQ(server.runtime.Objects("mbrk_qz_policy_manager_volume_cache_policy").size(), 2U);
        // And the console reaches that cache.
        Given("call cache:E: VolumeCachePolicyDropCachingOnVolume");
        // If the policy had lost touch with the driver's cache, the drop would leave it on.
        EXPECT_FALSE(server.driver.IsCaching("E:"));
    }
}

TEST_F(CacheTest, AVolumeThatArrivesWhileAResizeMakesItsPolicyAgainFindsItWhole) {
    Given("cache 64\ncachevolume F:");
    // E: has a record but no policy, so the resize makes one. The pattern of F: is 0 in both its
    // policy and its record and need not be sent, so the first pattern call is that of E:.
    Write(kVolumeFile, VolumeFile(CacheRecord("g2") + CacheRecord("g1", "true", "1"), ""));
    // F:'s policy is given its record back; E:'s is made, and held in its pattern.
    const Beside beside =
        PlayBeside(*this, "cache 128", {"IOCTL_VOLUME_SETCACHEPROP"}, kArrivalOfE, "IOCTL_VOLUME_SETCACHEPROP");
    EXPECT_TRUE(beside.held);
    EXPECT_THAT(Statuses(beside.printed), ElementsAre("status 0x00000000", "status 0x00000000"));
    EXPECT_EQ(Property("cache:E:", "IsEnabled") + Property("cache:E:", "IoPatternInput"), "true1");
    EXPECT_TRUE(server.driver.IsCaching("E:"));
    EXPECT_EQ(server.driver.PatternFlags("E:"), 0x24U);
    // One policy for each volume, and the object that belongs to no volume.
    EXPECT_EQ(server.runtime.Objects("mbrk_qz_policy_manager_volume_cache_policy").size(), 3U);
    Given("uncache");
    EXPECT_FALSE(server.driver.IsCaching("E:") || server.driver.IsCaching("F:"));
}

// What the policies of E: say, each as IsEnabled and IoPatternInput.
std::vector<std::pair<bool, std::int32_t>> PoliciesOfE(const System& system) {
    const sim::Runtime& runtime = system.server.runtime;
    std::vector<std::pair<bool, std::int32_t>> policies;
    for (const QzObjId& policy : runtime.Objects("mbrk_qz_policy_manager_volume_cache_policy")) {
        if (const auto name = runtime.Get(policy, "VolumeId"); name && name->Text() == "E:") {
            // A property that is missing reads as off and -1, a pattern that no test expects.
            policies.emplace_back(
                runtime.Get(policy, "IsEnabled").value_or(sim::Value::Bool(false)).As<bool>(),
                runtime.Get(policy, "IoPatternInput").value_or(sim::Value::Int32(-1)).As<std::int32_t>());
        }
    }
    return policies;
}

// Wherever a request is held, an arrival of its volume sees the volume before the request began or
// after it has done its work. Either way the request's policy, its record and the driver agree.
TEST(CacheInterleavingTest, AnArrivalAtAnyCallOfARequestLeavesThePolicyRecordAndDriverAgreed) {
    struct Request {
        const char* name;
        const char* oldRecord = nullptr;  // E:'s record, "true" or "false", written instead of a scene
        const char* given = "";           // the scene after "cache 64"
        // The driver stops caching E: by itself, which the policy has yet to notice.
        bool driverGivesUp = false;       // on E:, after the scene
        const char* request;
        // Without a value, the policy, its record and the driver's cache must all be gone at the
        // end.
        std::optional<std::pair<bool, std::int32_t>> policy;  // what E:'s own policy says at the end
        const char* arrivalFails = "";
    };
    const Request requests[] = {
        {.name = "make, beside an old record and a refused pattern",
         .oldRecord = "true",
         .request = "cachevolume E: IoPattern:i32=1",
         .policy = {{true, 1}},
         .arrivalFails = "IOCTL_VOLUME_SETCACHEPROP"},
        {.name = "make, beside an old record that says off",
         .oldRecord = "false",
         .request = "cachevolume E: IoPattern:i32=1",
         .policy = {{true, 1}}},
        {.name = "stop",
         .given = "cachevolume E:",
         .request = "call cache:E: VolumeCachePolicyStopCaching",
         .policy = {{false, 0}}},
        {.name = "start",
         .given = "cachevolume E:\ncall cache:E: VolumeCachePolicyStopCaching",
         .request = "call cache:E: VolumeCachePolicyStartCaching",
         .policy = {{true, 0}}},
        {.name = "change the pattern",
         .given = "cachevolume E:",
         .request = "call cache:E: VolumeCachePolicyChangeIoPattern IoPattern:i32=1",
         .policy = {{true, 1}}},
        {.name = "drop", .given = "cachevolume E:", .request = "call cache:E: VolumeCachePolicyDropCachingOnVolume"},
        // The arrival switches the cache on again from the record.
        {.name = "refresh",
         .given = "cachevolume E:",
         .driverGivesUp = true,
         .request = "call cache:E: VolumeCachePolicyRefresh",
         .policy = {{true, 0}}},
    };
    // Only failed expectations are recorded as parts of the result, so the number rises exactly
    // when a check has failed.
    const auto failures = [] {
        return ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
    };
    for (const auto& [name, oldRecord, given, driverGivesUp, request, policy, arrivalFails] : requests) {
        // Each request up to its first call that shows a fault.
        for (int nth = 1, before = failures(); failures() == before; ++nth) {
            SCOPED_TRACE(std::string(name) + ", held at call " + std::to_string(nth));
            // Each round needs a scene of its own, as the one before has changed policies, file
            // and driver. Its destructor also checks for leaks after every interleaving.
            System system;
            system.Given(std::string("volume E: g1 1G\nstart\ncache 64\n") + given);
            if (oldRecord != nullptr) {
                // The file is written while the host runs, so that the record is first met by the
                // request or the arrival and not at start-up.
                system.Write(kVolumeFile, VolumeFile(CacheRecord("g1", oldRecord, "0"), ""));
            }
            if (driverGivesUp) {
                system.server.driver.StopCaching("E:");
            }
            // An empty name with false counts every call of the request from its start, so nth
            // walks through them one by one.
            const Beside beside = PlayBeside(system, request, {"", nth, false}, kArrivalOfE, arrivalFails);
            // The request has fewer than nth calls, so each of them has been tried.
            if (!beside.held) {
                break;
            }
            EXPECT_THAT(Statuses(beside.printed), ElementsAre("status 0x00000000", "status 0x00000000"));
            const auto policies = PoliciesOfE(system);
            if (!policy) {
                EXPECT_THAT(policies, IsEmpty());
                // An arrival that came just before the drop must not have brought the record back.
                EXPECT_THAT(system.Xml(kVolumeFile), Not(HasSubstr("<VolumeName>g1<")));
                EXPECT_FALSE(system.server.driver.IsCaching("E:"));
                continue;
            }
            EXPECT_THAT(policies, ::testing::Contains(*policy));
            // A request that makes a policy leaves beside it the one that an earlier arrival made.
            if (!std::string_view(request).starts_with("cachevolume")) {
                EXPECT_EQ(policies.size(), 1U);
            }
            const auto [enabled, pattern] = *policy;
            // The record must say what the request's policy says, with the flag as text: a stop
            // leaves "false" and 0.
            EXPECT_THAT(system.Xml(kVolumeFile),
                        HasSubstr(CacheRecord("g1", enabled ? "true" : "false", std::to_string(pattern))));
            EXPECT_EQ(system.server.driver.IsCaching("E:"), enabled);
            if (enabled) {
                // The driver knows two settings here: 0x04 for pattern 0 and 0x24 for any other
                // that these requests use.
                EXPECT_EQ(system.server.driver.PatternFlags("E:"), pattern != 0 ? 0x24U : 0x04U);
            }
        }
    }
}

}  // namespace
}  // namespace qz::test
