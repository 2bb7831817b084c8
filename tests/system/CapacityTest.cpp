/*
 * Drives the provider with short command scripts and checks the capacity policy it keeps for a
 * volume: in replies, in runtime objects and in the stored volume file. The fixture starts a
 * provider with two volumes, and a test then changes policies through grow, monitor and store
 * calls or plants hand-written records in the file. Most checks look again after a stop and start
 * or after a volume is removed and added back, because a policy has to come back from its record
 * by volume guid. The rest cover failing calls, damaged records, deletion and the growth query.
 */
#include "tests/support/SystemTest.h"

namespace qz::test {
namespace {

class CapacityTest : public SystemTest {
protected:
    // Tests rely on these names: E: has the guid g1 and F: has g2, while G: and H: are unknown
    // until a test adds them.
    CapacityTest() { Given("disk d1\ndisk d2\nvolume E: g1 1G\nvolume F: g2 1G\nstart"); }

    void RestartWith(const std::string& records) {
        Given("stop");
        // The file is replaced between stop and start, so the start-up load is what reads the
        // records. The first argument holds cache records, none here.
        Write(kVolumeFile, VolumeFile("", records));
        Given("start");
    }
};

TEST_F(CapacityTest, BothGroupsAreKeptApartAndSurviveARestart) {
    // Inputs are sent on purpose to the call that does not take them. The error flag given to grow
    // E: must stay false, and the GrowthSize of 3 given to monitor F: must leave the 2 from grow
    // F: alone. The size for E: is the largest 64-bit value, so any narrowing or signed conversion
    // would show.
    Given(R"(
        monitor E: Iswarningnotificationenabled:bool=true CapmonRecepientAddress="Jürgen & <co> \"💾\""
        grow E: GrowthSize:u64=0xFFFFFFFFFFFFFFFF AutogrowUpperLimit:u64=900 RecepientAddress=" a; b " Disks:ids=d2,d1 tpDiskOnly:bool=true stripe_priority=sp mirror_priority="m\x09p\x0A" want_stripe=" " want_mirror=]]> Iserrornotificatonenabled:bool=true
        grow F: GrowthSize:u64=2 Isgrowthnotificatonenabled:bool=true Disabletrackalignment:bool=true
        monitor F: Iserrornotificatonenabled:bool=true GrowthSize:u64=3 ClusterState:i32=-4)");
    const std::vector<std::string> other = Play("get F:");
    EXPECT_THAT(other, ::testing::IsSupersetOf({"out GrowthSize=2", "out Iserrornotificatonenabled=true",
                                                "out Disabletrackalignment=true", "out ClusterState=-4"}));
    // Each pass checks first and acts afterwards, so the three passes see the fresh state, the
    // state after a restart and the state after E: is removed and added back. The empty last entry
    // gives that third check its pass.
    for (const char* then : {"stop\nstart", "remove E:\nvolume E: g1 1G", ""}) {
        Expect(R"(
            get E:
            > out GrowthSize=18446744073709551615
            > out AutogrowUpperLimit=900
            > out RecepientAddress= a; b*
            > out CapmonRecepientAddress=Jürgen & <co> "💾"
            > out Disks=d2,d1
            > out Iswarningnotificationenabled=true
            > out Isgrowththresholdenabled=true
            > out Isgrowthnotificatonenabled=false
            > out Iserrornotificatonenabled=false
            > out Disabletrackalignment=false
            > out tpDiskOnly=true
            > out ClusterState=0
            > out stripe_priority=sp
            > out mirror_priority=m\x09p\x0A
            > out want_stripe=*
            > out want_mirror=]]>)");
        // The script above shows these two values with a wildcard at the end. Here the trailing
        // blanks are compared exactly: " a; b " joined to " " must end in two spaces.
        EXPECT_EQ(Property("capacity:E:", "RecepientAddress") + Property("capacity:E:", "want_stripe"), " a; b  ");
        EXPECT_EQ(Play("get F:"), other);
        Given(then);
    }
}

TEST_F(CapacityTest, ARecordHasOneOrderWhenNewAndAnotherOnceUpdated) {
    const std::string sizes = "<GrowthBy>512</GrowthBy><AutogrowUpperLimit>0</AutogrowUpperLimit>";
    const std::string addresses = "<RecepientAddress>a</RecepientAddress><CapmonRecepientAddress/><Disks>d1,d2</Disks>";
    const std::string flags =
        "<WarningNotificationEnabled>1</WarningNotificationEnabled><GrowthEnabled>1</GrowthEnabled>"
        "<GrowthNotificationEnabled>0</GrowthNotificationEnabled><ErrorNotificationEnabled>0</ErrorNotificationEnabled>"
        "<Disabletrackalignment>0</Disabletrackalignment><TpDiskOnly>0</TpDiskOnly><ClusterState>0</ClusterState>";
    const std::string layout = "<stripe_priority/><mirror_priority/><want_stripe/><want_mirror/>";
    const std::string settings = " GrowthSize:u64=512 RecepientAddress=a Iswarningnotificationenabled:bool=true";
    // Only the store call sends Isgrowththresholdenabled, yet both records must hold GrowthEnabled
    // 1.
    const std::string both = "grow E: Disks:ids=d1,d2" + settings +
                             "\nstore VolumeGuid=g2 Isgrowththresholdenabled:bool=true Disks:strs=d1,d2" + settings;
    // The same calls run twice. The first pass creates the records with addresses ahead of flags,
    // and the second updates them, which moves the addresses behind the flags. Matching the whole
    // CapmonPolicies element also proves that the update added no further record.
    for (const std::string& children : {sizes + addresses + flags + layout, sizes + flags + addresses + layout}) {
        Given(both);
        EXPECT_THAT(Xml(kVolumeFile), HasSubstr("<CapmonPolicies>" + CapacityRecord("g1", children) +
                                                CapacityRecord("g2", children) + "</CapmonPolicies>"));
    }
    EXPECT_EQ(Property("capacity:F:", "Name"), "none");  // a record from inputs makes no object
}

TEST_F(CapacityTest, OnlyWhatNamesTheVolumeCanFailACall) {
    Expect(R"(
        call capacity VolumeCapacityPolicyUpdatecapmonsettings
        > status 0x80070057
        monitor G:
        > status 0x80070057
        monitor G: VolumeGuid=
        > status 0xC0000003
        get G:
        > status 0x80070057
        store GrowthSize:u64=1
        > status 0x80070057
        store VolumeGuid=
        > status 0x80070057
        store VolumeGuid:u32=1
        > status 0x80070057
        call capacity VolumeCapacityPolicyDelAutoGrowSettingsInXML VolumeGuid=g1
        > status 0x80070057
        call capacity VolumeCapacityPolicyDelAutoGrowSettingsInXML
        forget g1)");
    // None of the calls above may leave a volume file behind, not even those that got as far as
    // naming a guid.
    EXPECT_THAT(Files(), ElementsAre(kSystemFile));
    // Only the provider's own: a policy without a volume would later hide the real one of that name.
    EXPECT_EQ(server.runtime.Objects("mbrk_qz_policy_manager_volume_capacity_policy").size(), 1U);
    // The second call sends the size as u32 instead of u64. The size then reads 0, so an input of
    // the wrong type does not keep the earlier 5.
    Given("grow E: GrowthSize:u64=5\ngrow E: GrowthSize:u32=6");
    EXPECT_EQ(Property("capacity:E:", "GrowthSize"), "0");
    EXPECT_TRUE(InOrder(
        TakeTraces(), {"QZOV:Caught Exception on GetVolumeGuidInput", "QZOV:Caught Exception on GetGrowthSizeInput"}));
}

TEST_F(CapacityTest, AnUpdateByGuidAloneIsStoredForTheVolumeToCome) {
    // Two calls that differ only in size expect different results: the first reports a status, the
    // second does not. The volume is added while the provider is stopped and under another name,
    // so H: can find the 8 only through g3.
    Expect(R"(
        grow G: VolumeGuid=g3 GrowthSize:u64=7
        > status 0xC0000003
        grow G: VolumeGuid=g3 GrowthSize:u64=8
        stop
        volume H: g3 1G
        start)");
    EXPECT_EQ(Property("capacity:H:", "GrowthSize"), "8");
}

TEST_F(CapacityTest, NoVolumeTakesAnothersPolicy) {
    Given(R"(volume Volume1 v1 1G
             volume Volume10 v10 1G
             volume E:\mnt g1\mnt 1G
             grow Volume1 GrowthSize:u64=1
             grow E: GrowthSize:u64=2)");
    // Volume1 has a policy and Volume10 has none, so a lookup by bare prefix would wrongly answer
    // here. A path below E: is different and does get the policy of E:, as the next check shows.
    Expect("get Volume10\n> status 0x80070057");
    EXPECT_EQ(Play(R"(get E:\other)").front(), "out GrowthSize=2");
    // Both policies must survive the restart, and removing Volume10 must not disturb Volume1,
    // whose name begins the same way.
    Given("grow Volume10 GrowthSize:u64=10\nstop\nstart\nremove Volume10\nvolume Volume10 v10 1G");
    EXPECT_EQ(Play("get Volume1").front(), "out GrowthSize=1");
    EXPECT_EQ(Play("get Volume10").front(), "out GrowthSize=10");
}

TEST_F(CapacityTest, APolicyThatCannotBeFilledLeavesNoObjectBehind) {
    const auto policies = [&] {
        return server.runtime.Objects("mbrk_qz_policy_manager_volume_capacity_policy").size();
    };
    // The fault is armed anew for each request, and repeating it would make leftover objects add
    // up in the count below.
    for (int request = 0; request < 3; ++request) {
        server.faults.FailNext("ObSetProperty", kUnexpected);
        Expect("grow E: GrowthSize:u64=5\n> status 0xE9010008");
    }
    // The record is written while the provider runs, so the arriving volume has to fetch it from
    // the file.
    Write(kVolumeFile, VolumeFile("", CapacityRecord("g3", "<GrowthBy>9</GrowthBy>")));
    server.faults.FailNext("ObSetProperty", kUnexpected);
    Given("volume G: g3 1G");
    EXPECT_EQ(policies(), 1U);
    EXPECT_THAT(Files(), ElementsAre(kSystemFile, kVolumeFile));
    // The failed arrival must not cost the record: when G: arrives again without a fault, it gets
    // the 9.
    Given("remove G:\nvolume G: g3 1G");
    EXPECT_EQ(Property("capacity:G:", "GrowthSize"), "9");
}

TEST_F(CapacityTest, StartUpLoadsWhatItCanOfEachRecord) {
    const std::string longName(2000, 'n');
    // A disk without a name does not fill the gap that a list cut short leaves.
    Given("disk " + longName + "\ndisk \"\"\nvolume G: g3 1G\nvolume Nameless \"\" 1G");
    // These records cover an empty key, a guid without a volume, unreadable values, a duplicate
    // and a very long disk name. In D2,,d1 the case is ignored and the list ends at the empty
    // entry, leaving d2. GrowthEnabled with the text true reads as false, and of the two g2
    // records the later one wins.
    RestartWith(CapacityRecord("", "<GrowthBy>1</GrowthBy>") + CapacityRecord("absent", "<Disks>d1</Disks>") +
                CapacityRecord("g1", "<GrowthBy>x</GrowthBy><GrowthEnabled>true</GrowthEnabled><Disks>D2,,d1</Disks>") +
                CapacityRecord("g2", "<GrowthBy>1</GrowthBy>") + CapacityRecord("g2", "<GrowthBy>2</GrowthBy>") +
                CapacityRecord("g3", "<Disks>" + longName + "</Disks>"));
    EXPECT_THAT(Play("get E:"),
                ::testing::IsSupersetOf({"out GrowthSize=0", "out Isgrowththresholdenabled=false", "out Disks=d2",
                                         "out Iswarningnotificationenabled=false", "out ClusterState=9999"}));
    EXPECT_EQ(Property("capacity:F:", "GrowthSize"), "2");
    EXPECT_EQ(Property("capacity:G:", "Disks"), longName);
    // One object is the provider's own and the others belong to g1, g2 and g3. The duplicate
    // shares its object, and the records with an empty or absent guid make none, although a volume
    // with an empty guid exists.
    EXPECT_EQ(server.runtime.Objects("mbrk_qz_policy_manager_volume_capacity_policy").size(), 4U);

    // On arrival the defaults differ, and the record without a key is still nobody's.
    Given("remove E:\nvolume E: g1 1G");
    EXPECT_THAT(Play("get E:"), ::testing::IsSupersetOf({"out GrowthSize=0", "out Iswarningnotificationenabled=true",
                                                         "out ClusterState=0"}));
}

TEST_F(CapacityTest, ANumberOrFlagIsItsChildsFirstTextAndAStringAllOfIt) {
    // The number stops at the comment, giving 12 and not 1234, and the flag stops at the inner
    // element, giving 1. Where the only text sits in a nested element, number and flag fall back
    // to 0 and false and leave a trace. The string joins nested text too, giving abc.
    RestartWith(CapacityRecord("g1",
                               "<GrowthBy>12<!--and-->34</GrowthBy><GrowthEnabled>1<x/>0</GrowthEnabled>"
                               "<AutogrowUpperLimit><x>5</x></AutogrowUpperLimit>"
                               "<GrowthNotificationEnabled><x>1</x></GrowthNotificationEnabled>"
                               "<want_stripe>a<!--and-->b<x>c</x></want_stripe>"));
    EXPECT_THAT(
        Play("get E:"),
        ::testing::IsSupersetOf({"out GrowthSize=12", "out Isgrowththresholdenabled=true", "out AutogrowUpperLimit=0",
                                 "out Isgrowthnotificatonenabled=false", "out want_stripe=abc"}));
    EXPECT_TRUE(InOrder(TakeTraces(), {"Exception in GetNodeValueBoolforVolume to read: GrowthNotificationEnabled",
                                       "Exception in GetNodeValueNumforVolume(AutogrowUpperLimit)"}));
}

TEST_F(CapacityTest, AnUpdateWritesChildrenThatAreMissingEmptyOrDoubled) {
    // GrowthBy is empty, want_stripe is doubled, and AutogrowUpperLimit and want_mirror are
    // missing.
    RestartWith(CapacityRecord("g1", "<GrowthBy/><want_stripe>a</want_stripe><want_stripe>b</want_stripe>"));
    Given("grow E: GrowthSize:u64=3 AutogrowUpperLimit:u64=4 want_stripe=c want_mirror=d");
    // Taken before the restart and compared after it, so a value written to a child that the
    // loader does not read would show up as a difference.
    const std::vector<std::string> settings = Play("get E:");
    Given("stop\nstart");
    EXPECT_EQ(Play("get E:"), settings);
}

TEST_F(CapacityTest, TheDeleteTakesEveryRecordOfItsVolumes) {
    Write(kVolumeFile,
          VolumeFile(CacheRecord("g1") + CacheRecord("g10"), CapacityRecord("g1", "") + CapacityRecord("g2", "") +
                                                                 CapacityRecord("g1", "") + CapacityRecord("g3", "")));
    // The unknown guid in the middle must not stop the list before g3. Cache records go as well,
    // and g10 stays because guids are compared whole.
    Given("forget g1,unknown,g3");
    EXPECT_EQ(Xml(kVolumeFile), VolumeFile(CacheRecord("g10"), CapacityRecord("g2", "")));
}

TEST_F(CapacityTest, TheGrowthQueryComparesWithWhatTheVolumeManagerAllows) {
    const std::string query = "\ncall capacity VolumeCapacityPolicyQueryvolumeautogrow ";
    // The sizes sit on either side of each bound: a growth of 30M passes and 31M gives 1, a limit
    // of 32M passes and 33M gives 2. An unknown volume also gives 1, while leaving out VolumeId
    // fails the call. The set line comes last because it changes the volume object that the
    // earlier queries use.
    Expect(query + "VolumeId=E: GrowthSize:u64=30M AutogrowUpperLimit:u64=32M Disks:ids=d1\n> out Results=0" +  //
           query + "VolumeId=E: GrowthSize:u64=31M\n> out Results=1" +                                          //
           query + "VolumeId=E: AutogrowUpperLimit:u64=33M\n> out Results=2" +                                  //
           query + "VolumeId=G:\n> out Results=1" +                                                             //
           query + "\n> status 0x80070057" +                                                                    //
           "\nset volume:E: outputs:wstrs=" + query + "VolumeId=E:");
}

}  // namespace
}  // namespace qz::test
