/*
 * Plays short scripts against a simulated two-node cluster and checks how policy settings reach
 * the other nodes. A clustered update, a single copy of monitoring and a synchronisation of
 * everything all end in a remote qzvol command, an alert and possibly an error status. The outcome
 * is kept as a ClusterState, where 1 is left behind by a failed copy and 2 by a successful one. In
 * the scripts, lines that begin with a greater-than sign are expected output and the others are
 * commands. Scenes build on one another within a test, so the order of the cases often matters.
 */
#include "tests/support/SystemTest.h"

#include <tuple>

namespace qz::test {
namespace {

// The text stops after the equals sign, so that a caller appends the GUID directly and then, after
// a blank, further parameters.
constexpr char kCopyMonitoring[] = R"(call capacity VolumeCapacityPolicyUpdateCapmonSettingsToReg "VOLUME GUID"=)";
constexpr char kSync[] = "call system SystemPoliciesSyncCapmonPolicies";
// The leading line break ends the command before it and the trailing one lets another command or
// expected line follow, so this can be put between two pieces of script.
constexpr char kCopied[] = "\n> alert *copypolicytoclusternode.success | *\n";
constexpr char kNotCopied[] = "\n> alert *copypolicytoclusternode.failed | *\n";

class ClusterTest : public SystemTest {
protected:
    // E: has the GUID G and lies in the shared group D. The start comes last, so that the provider
    // finds the whole scene in place.
    ClusterTest() { Given("diskgroup D shared\ndisk d1\ndisk d2\nvolume E: G 1G D\nnodes N1 N2\nstart"); }

    // Returns the stored value as it is, with its terminating zero, so a comparison must include
    // that zero. A missing value reads as "none", which keeps it apart from a stored 0.
    std::string RegistryState(const std::string& guid) const {
        return server.runtime.RegistryValue(R"(TOLM\Providers\fsys\capmon\volume\{)" + guid + "}", "CusterState")
            .value_or("none");
    }
};

TEST_F(ClusterTest, CommandLinesCarryWhatDiffersFromTheDefaults) {
    const std::string monitor = std::string(kCopyMonitoring) + "G ";
    // A disk name of 3000 letters makes the last command very long, which shows that it is neither
    // cut nor refused.
    const std::string longName(3000, 'n');
    Given("disk \"my disk\"\ndisk " + longName);
    // A poll interval of 20 adds nothing to the command while 21 becomes pollinginterval=21, and a
    // threshold of 0 is sent as critical=0. Sizes get an S, so 2048 becomes growby=2048S. A value
    // with blanks is quoted, and its final backslash is doubled so that it cannot escape the
    // closing quote. The address in the last case holds an ampersand but does no harm, because
    // notification is off and the address is left out.
    const std::pair<std::string, std::string> cases[] = {
        {monitor + R"("poll interval in secs":u32=20)", "capmon -R volguid=G enable=no"},
        {monitor + R"(enable:bool=true "error threshold percent":u32=95 ClusterState:i32=1)",
         "capmon -R volguid=G enable=yes critical=95 -a POLICYFAILOVER"},
        {monitor + R"("poll interval in secs":u32=21 "trigger interval in secs":u32=5 "error threshold percent":u32=0 )"
                   R"("warning threshold percent":u32=70 "email enable":bool=true)",
         "capmon -R volguid=G enable=no pollinginterval=21 messageinterval=5 critical=0 warning=70 email="},
        {"grow E: GrowthSize:u64=2048 Disks:ids=d1,d2 ClusterState:i32=2",
         "autogrow -R volguid=G enable=yes -a POLICYFAILOVER growby=2048S d1 d2"},
        {"grow E: AutogrowUpperLimit:u64=9 Disabletrackalignment:bool=true tpDiskOnly:bool=true mirror_priority=a "
         "stripe_priority=b want_mirror=c want_stripe=d Isgrowthnotificatonenabled:bool=true RecepientAddress=\"e; f\"",
         "autogrow -R volguid=G enable=yes -a POLICYFAILOVER maxvolumesize=9S -o NOTRACKALIGN -t ONLYTPDISK mirror=a "
         "stripe=b wantmirror=c wantstripe=d email=e;f"},
        {R"(grow E: ClusterState:i32=2 mirror_priority="a -x b\\" RecepientAddress=unused&x Disks:ids="my disk",)" +
             longName,
         R"(autogrow -R volguid=G enable=yes -a POLICYFAILOVER mirror="a -x b\\" "my disk" )" + longName},
    };
    // All cases work on the same volume, so their order counts. The fifth gives no ClusterState
    // and still gets the failover option, because the fourth left the policy clustered. Its
    // growby=2048S is not carried over.
    for (const auto& [call, command] : cases) {
        Expect(call + "\n> remote N1,N2 | qzvol " + command + kCopied);
    }
    // Without a GUID the volume goes by its disk group and its name, and neither may read as an option.
    Given(R"(set volume:E: "VOLUME GUID"= vmvolumename=V)");
    // With the GUID emptied the command names the volume by -g with group D and name V, in place
    // of -R volguid=G.
    EXPECT_THAT(Play(kSync), ::testing::Contains(HasSubstr("| qzvol autogrow -g D V enable=yes")));
    // The first name would read as a switch and the second as a setting. The third scene puts the
    // volume name back to V, so that the group name alone is at fault.
    for (const std::string scene : {"set volume:E: vmvolumename=-f", "set volume:E: vmvolumename=enable=no",
                                    "set volume:E: vmvolumename=V\nset D Name=enable=no"}) {
        Given(scene);
        Expect(kSync + std::string(kNotCopied) + "> status 0xE9010430");
    }
}

TEST_F(ClusterTest, ACopyTracesEachStepInTheOrderOfItsWork) {
    // Throws away what the start has traced, so that the check below sees the copy alone.
    TakeTraces();
    Given("grow E: GrowthSize:u64=2048 Disks:ids=d1,d2 ClusterState:i32=2");
    // The options begin with a blank of their own. That is why the first CMD trace shows two
    // blanks after its bracket, and the second needs none after autogrow.
    const std::string options = " -R volguid=G enable=yes -a POLICYFAILOVER growby=2048S d1 d2";
    EXPECT_TRUE(InOrder(
        TakeTraces(),
        {"trace 4 VAZURI:Entering - UpdateCapmonPolicOnClusterNodes()\n",
         "trace 4 VAZURI:CQzPolicyManagerClusterHandandler: Entering Init()\n",
         "trace 4 VAZURI:CQzPolicyManagerClusterHandandler: Exiting Init() with 0\n",
         "trace 4 VAZURI:Entering - UpdateAutoGrowPolicyOnClusterNodes()\n",
         "trace 4 VAZURI:GetClusterNodes(): sending param to GetClusterNodeList, AppId:4, dgNam:D.\n",
         "trace 4 VAZURI:GetClusterNodes(): pNodeRec->size=2,\n", "trace 4 VAZURI:Exiting - GetClusterNodes()\n",
         "trace 2 VAZURI: diskstr=[d1], dmname=[d1]\n", "trace 2 VAZURI: diskstr=[d1 d2], dmname=[d2]\n",
         "trace 2 VAZURI: UpdateAutoGrowPolicyOnClusterNodes: volguid(G) found.\n",
         "trace 2 VAZURI:UpdateAutoGrowPolicyOnClusterNodes: growthby=2048, buff=2048S\n",
         "trace 2 VAZURI:UpdateAutoGrowPolicyOnClusterNodes: wDiskstr=[d1 d2]\n",
         "trace 4 VAZURI:UpdateAutoGrowPolicyOnClusterNodes: CMD( " + options + " )\n",
         "trace 4 VAZURI:UpdateAutoGrowPolicyOnClusterNodes: 2.CMD( qzvol autogrow" + options + " )\n",
         "trace 4 VAZURI:Exiting - ExecuteOperationOnMultNodes() result=0x0\n",
         "trace 4 VAZURI:Exiting - UpdateAutoGrowPolicyOnClusterNodes() Error=0x0\n",
         "trace 4 VAZURI:Exiting - ReleaseConnection()\n",
         "trace 4 VAZURI:Exiting UpdateCapmonPolicOnClusterNodes() with ret=0x0\n"}));

    // Nothing but the GUID is given, so the missing properties are traced and the defaults
    // enable=0 and poll=20 are used.
    Given(kCopyMonitoring + std::string("G"));
    EXPECT_TRUE(InOrder(
        TakeTraces(), {"trace 4 VAZURI:Updating Capmon policy On other Cluster Nodes.\n",
                       "trace 4 VAZURI:Entering - UpdateCapMonPolicyOnClusterNodes()\n",
                       "Unable to find property warning threshold percent\n", "Unable to find property ClusterState\n",
                       "trace 5 VAZURI:UpdateCapMonPolicyOnClusterNodes: enable=0, poll=20,",
                       "trace 4 VAZURI: UpdateCapMonPolicyOnClusterNodes: volguid(G) found.\n",
                       "trace 4 VAZURI:UpdateCapMonPolicyOnClusterNodes: CMD(  -R volguid=G "
                       "enable=no )\n",
                       "trace 4 VAZURI:Exiting - UpdateCapMonPolicyOnClusterNodes() Error=0x0\n"}));
}

TEST_F(ClusterTest, AValueThatCouldChangeTheCommandStopsTheCopy) {
    // Quotes, redirections, percent signs, line breaks and tabs could end or alter a command line.
    // Each is put in the middle of a value, so that trimming the ends would not be enough.
    for (const std::string bad : {R"(\")", "&", "|", "<", ">", "^", "%", R"(\x0A)", R"(\x09)"}) {
        // The two calls answer differently. The growth update expects just the alert, because the
        // policy itself was accepted, while the copy of monitoring hands back 0x80070057 for the
        // bad argument.
        Expect("grow E: ClusterState:i32=1 want_stripe=\"a" + bad + "b\"" + kNotCopied + kCopyMonitoring +
               R"(G "email enable":bool=true "email address"="a)" + bad + "b\"" + kNotCopied + "> status 0x80070057");
    }
    // Disks stand in the command without a keyword in front, so a name like these would be taken
    // for a switch or for a setting such as the size limit.
    for (const std::string disk : {"-f", "maxvolumesize=1S"}) {
        Expect("disk " + disk + "\ngrow E: ClusterState:i32=1 Disks:ids=d1," + disk + kNotCopied);
    }
    // The state asked for is kept at 1 and does not become 2, since no copy got through.
    EXPECT_EQ(Property("capacity:E:", "ClusterState"), "1");
}

TEST_F(ClusterTest, AnUpdateIsCopiedOnceThePolicyIsClustered) {
    // The first update gives no ClusterState and sends nothing, so the prepared remote failure is
    // still waiting when the second one runs and meets it there.
    Expect(R"(
        grow E: GrowthSize:u64=8
        fail remote 0x80004005
        grow E: GrowthSize:u64=8 ClusterState:i32=1
        > remote *
        > alert event.alert.qzvm.vazuri.copypolicytoclusternode.failed | automatic volume growth | E:)");
    // The failed copy does not undo the update, and the file keeps state 1.
    EXPECT_THAT(Xml(kVolumeFile), HasSubstr("<ClusterState>1<"));
    // A monitoring call must not switch growth off on the other nodes.
    Expect(R"(
        monitor E: ClusterState:i32=1
        > remote N1,N2 | qzvol autogrow -R volguid=G enable=yes -a POLICYFAILOVER growby=8S
        > alert event.alert.qzvm.vazuri.copypolicytoclusternode.success | automatic volume growth | E:)");
    // The successful copy raises the state from 1 to 2, in the object as well as in the file.
    EXPECT_EQ(Property("capacity:E:", "ClusterState"), "2");
    EXPECT_THAT(Xml(kVolumeFile), HasSubstr("<ClusterState>2<"));
}

TEST_F(ClusterTest, AFailedCopyOfMonitoringSaysWhy) {
    // Four errors of the node query have a status of their own, and 0x80004005 falls to the
    // general 0xE9010035. An empty node list gives 0xE9010037, and so does a single node while the
    // group type is 1.
    const std::pair<std::string, std::string> cases[] = {
        {"fail nodes 0x80040500", "0xE9010034"},
        {"fail nodes 0x8004050F", "0xE9010030"},
        {"fail nodes 0x80040511", "0xE9010031"},
        {"fail nodes 0x80040514", "0xE9010033"},
        {"fail nodes 0x80004005", "0xE9010035"},
        {"nodes", "0xE9010037"},
        {"nodes N1\nset D \"LDM DG TYPE\":u32=1", "0xE9010037"},
    };
    // Starts with a line break, so that it can follow a scene or stand alone as it does further
    // down.
    const std::string copy = std::string("\n") + kCopyMonitoring + "G" + kNotCopied + "> status ";
    for (const auto& [scene, status] : cases) {
        Expect(scene + copy + status);
    }
    // A failed connection is reported with its own code, not translated like the errors of the
    // node query.
    server.faults.FailNext("ConnectToNodes", 0x80080005);
    Expect(copy + "0x80080005");
    server.faults.FailNext("ObGetParentObjects", kUnexpected);
    Expect(copy + "0xE9010033");
    Expect(kCopyMonitoring + std::string("\n> alert *failed | capacity monitoring |*\n> status 0x80070057"));
    // A GUID that fits no volume gets a different status from the missing GUID in the call before.
    Expect(kCopyMonitoring + std::string("other") + kNotCopied + "> status 0xC0000003");
    // None of the failures so far has left a state on the file system object.
    EXPECT_EQ(Property("fs:E:", "ClusterState"), "none");

    // The node list still holds N1 alone, yet with group type 2 the copy succeeds. State 2 is then
    // set on the object, while the registry stays untouched.
    Given(std::string("set D \"LDM DG TYPE\":u32=2\n") + kCopyMonitoring + "G");
    EXPECT_EQ(Property("fs:E:", "ClusterState"), "2");
    EXPECT_EQ(RegistryState("G"), "none");
}

// The provider imports nothing from QzSnapSchedule. It takes the library that the process has, or
// loads the one in the program's folder, and finds the functions by their qualified names. Data and
// member functions that need an object do not count, whatever their names.
TEST_F(ClusterTest, NodesComeFromTheQzSnapScheduleThatTheServerHasUnderEitherDecoration) {
    const std::string copy = std::string("\n") + kCopyMonitoring + "G";
    const std::string copied = copy + "\n> remote N1,N2 | qzvol capmon -R volguid=G enable=no" + kCopied;
    // Loaded at the first request, and kept until the provider ends.
    Expect(copied + "snapschedule none" + copied + "stop");
    // A library once loaded is kept, so the provider has to be stopped and started for each kind
    // to be looked up afresh.
    for (const std::string kind : {"itanium", "msvc", "decoys"}) {
        Expect("snapschedule " + kind + "\nstart" + copied + "stop");
    }

    // The codes are the Windows errors 126, module not found, and 127, procedure not found. Two
    // matches fail just as none does, because nothing tells which function is meant.
    const std::tuple<std::string, std::string, std::string> failures[] = {
        {"none", "cannot load QzSnapSchedule.dll", "8007007e"},
        {"partial", "QzSnapSchedule.dll exports 0 functions named QzSnapScheduleLib::GetData", "8007007f"},
        {"both",
         "QzSnapSchedule.dll exports 2 functions named QzSnapScheduleLib::SnapScheduleHelper::GetClusterNodeList",
         "8007007f"},
    };
    for (const auto& [kind, why, code] : failures) {
        Given("snapschedule " + kind + "\nstart\nmonitor E:");
        TakeTraces();
        // The status is the same for every cause, so the trace is the one place that tells them
        // apart.
        Expect(copy + kNotCopied + "> status 0xE9010035");
        EXPECT_TRUE(InOrder(TakeTraces(), {"trace 6 VAZURI:GetClusterNodes: " + why + ". Error : " + code + "\n",
                                           "trace 6 VAZURI:GetClusterNodes: failed to get node list for cluster. "
                                           "Error : " +
                                               code + "\n"}))
            << kind;
        // The next scene needs a stopped provider, and so does the script after the loop, which
        // begins with a start. That script first fails with the library of the last case, which
        // shows that a failed lookup is not remembered.
        Given("stop");
    }
    // A library that turns up later is taken at the next request.
    Expect("start" + copy + kNotCopied + "> status 0xE9010035\nsnapschedule msvc" + copied);
}

TEST_F(ClusterTest, SynchronisationCopiesEveryClusteredPolicyAndRecordsHowItWent) {
    const auto threshold = [](std::uint32_t percent) {
        return sim::Value::Set({{"capmon threshold percent", sim::Value::UInt32(percent)}});
    };
    // F: shares group D but has no growth policy, and Local has one but lies in no group. Three
    // copies are therefore due: monitoring for E: and F:, and growth for E:.
    Given("volume F: G2 1G D\nvolume Local G3 1G\ngrow E: GrowthSize:u64=8\ngrow Local");
    // Entry 0 becomes the critical threshold and entry 1 the warning, hence critical=95 warning=85
    // in the command for F:.
    server.runtime.Set(server.directory.Require("fs:F:"), "capmon threshold",
                       sim::Value::Set({{"0", threshold(95)}, {"1", threshold(85)}}));
    // The single remote failure hits the first command. The others are still sent, and the failure
    // shows in the final status.
    Expect(R"(
        fail remote 0x80004005
        call system SystemPoliciesSyncCapmonPolicies
        > remote N1,N2 | qzvol capmon -R volguid=G enable=yes
        > alert *.failed | capacity monitoring | E:
        > remote N1,N2 | qzvol capmon -R volguid=G2 enable=yes critical=95 warning=85
        > alert *.success | capacity monitoring | F:
        > remote N1,N2 | qzvol autogrow -R volguid=G enable=yes growby=8S
        > alert *.success | automatic volume growth | E:
        > status 0xE9010430)");
    using namespace std::string_literals;
    // Registry texts carry their terminating zero, and the s suffix keeps it in the expected
    // strings. The states are 1 for the failed copy, 2 for the good one and 0 for the volume
    // outside the group.
    EXPECT_THAT((std::array{RegistryState("G"), RegistryState("G2"), RegistryState("G3")}),
                ElementsAre("1\0"s, "2\0"s, "0\0"s));
    EXPECT_TRUE(InOrder(Xml(kVolumeFile), {">G<", "<ClusterState>2<", ">G3<", "<ClusterState>0<"}));

    // What is switched off is not copied, and keeps its state.
    Expect(R"(
        set D imported:bool=false
        call system SystemPoliciesSyncCapmonPolicies)");
    EXPECT_EQ(Property("fs:F:", "ClusterState") + Property("capacity:E:", "ClusterState"), "22");
}

TEST_F(ClusterTest, SynchronisationLeavesAloneWhatBelongsToNoSingleVolume) {
    // The link gives the file system of E: two volumes, and the changed VolumeId leaves the growth
    // policy without a volume. Both are passed over without an error status, so monitoring of F:
    // is the one copy made.
    Expect(R"(
        volume F: G2 1G D
        fail remote 0x80004005
        grow F: ClusterState:i32=1
        > remote *
        > alert *.failed | automatic volume growth | F:
        link volume:F: fs:E:
        set capacity:F: VolumeId=Gone
        call system SystemPoliciesSyncCapmonPolicies
        > remote N1,N2 | qzvol capmon -R volguid=G2 enable=yes
        > alert *.success | capacity monitoring | F:)");
    EXPECT_EQ(Property("fs:E:", "ClusterState") + RegistryState("G"), "nonenone");
    EXPECT_EQ(Property("capacity:Gone", "ClusterState"), "1");
    EXPECT_THAT(Xml(kVolumeFile), HasSubstr("<ClusterState>1<"));
}

TEST_F(ClusterTest, SynchronisationRunsToItsEndAndReportsEveryFailure) {
    // The failed rename spoils the first save, which is the one for E:. F: is still handled and
    // saved, so the file shows 0 for G and 2 for G2.
    Given("volume F: G2 1G D\ngrow E:\ngrow F:\nfail RenameFile 5");
    EXPECT_EQ(Play(kSync).back(), "status 0xE9010004");
    EXPECT_TRUE(InOrder(Xml(kVolumeFile), {">G<", "<ClusterState>0<", ">G2<", "<ClusterState>2<"}));

    // Settings that cannot be read are not sent as "growth off".
    server.faults.FailNext("ObGetProperties", kUnexpected);
    EXPECT_THAT(Play(kSync), ::testing::AllOf(Not(::testing::Contains(HasSubstr("enable=no"))),
                                              ::testing::Contains("status 0xE9010430")));

    // With the volumes and the capacity object gone there is nothing to send, but the call must
    // still answer with an error.
    Expect("remove E:\nremove F:\ndelete capacity\n" + std::string(kSync) + "\n> status 0xE9010430");
}

}  // namespace
}  // namespace qz::test
