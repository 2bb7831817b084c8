/*
 * Plays capacity alerts against a simulated volume E: and checks what follows: a warning mail, an
 * error mail, a resize, or a growth that is refused. Scripts set the policies and mail settings,
 * raise an alert with "fill", and list after ">" the output that has to come, in order. The steps
 * build on each other, because the volume's size and the memory of what was mailed carry over from
 * one fill to the next. Resize sizes count blocks, 512 bytes long unless a script changes
 * blocksize, so 10 GiB is 20971520.
 */
#include "tests/support/SystemTest.h"

namespace qz::test {
namespace {

class ReactionTest : public SystemTest {
protected:
    ReactionTest() {
        // The port has to carry its u32 type: an untyped one is refused, and the whole call then
        // changes nothing.
        Given("volume E: g1 10G\nstart\nsmtp Servername=mail Username=Storage Useremail=s@x PortNumber:u32=587");
    }

    // What a warning about E: prints, sent with these settings.
    std::vector<std::string> Warn(const std::string& recipients) {
        // Filling to 0 first re-arms the warning, so a test can call this repeatedly and have each
        // fill to 85 treated as a new one.
        Given("fill E: 0\nmonitor E: Iswarningnotificationenabled:bool=true CapmonRecepientAddress=" + recipients);
        std::vector<std::string> printed = Play("fill E: 85");
        // The status of the fill is printed last. It is checked and dropped here so that callers
        // compare mail and alert lines only.
        EXPECT_EQ(printed.back(), "status 0x00000000");
        printed.pop_back();
        return printed;
    }
};

// A mail that fails does not count as sent, so the second fill to 85 tries again, while 86 after a
// success stays silent until the fill to 10 re-arms the warning. In the 9G step, 8.5 of 9 GiB is
// about 94 %, above the error threshold of 90, so no warning goes out and none is recorded, which
// is why the last fill is still mailed. That fill reports a capacity of 0, which has to give 0 %
// and not a division by zero.
TEST_F(ReactionTest, AWarningIsMailedOnceUntilTheReset) {
    Expect(R"(
        fill E: 85
        monitor E: Iswarningnotificationenabled:bool=true Iserrornotificatonenabled:bool=true CapmonRecepientAddress=ops@x
        fail mail 0x80040213
        fill E: 85
        > mail *
        > alert event.alert.qzvm.vazuri.sendemail.failed | ops@x
        fill E: 85
        > mail mail:25 | "Storage" <s@x> | "" <ops@x> | Warning threshold for E: has been reached. | <HTML><BODY>Warning Threshold = 80 %.Current Volume usage level = 85 %.</HTML></BODY>
        > alert event.alert.qzvm.vazuri.sendemail.success | ops@x
        fill E: 86
        fill E: 10
        # By the capacity in the alert the volume is past its error threshold, and that mail will follow.
        fill E: 85 9G
        set fs:E: "capmon email enable":bool=true "capmon email address"=fs@x
        fill E: 85 0
        > mail * | "" <fs@x> | *usage level = 0 %.*
        > alert *)");
}

// An alert with the same usage as the last one is silent and a changed usage is mailed, so 91, 91,
// 92 gives two mails. The failed resize clears that memory: 92 is mailed once more when growth is
// off, and the 92 after it is silent again.
TEST_F(ReactionTest, AnErrorIsMailedUnlessItRepeats) {
    Expect(R"(
        monitor E: Iserrornotificatonenabled:bool=true CapmonRecepientAddress=ops@x
        fill E: 91
        > mail * | "" <ops@x> | Growth Threshold for E: volume has been reached. | <HTML><BODY>User Growth Threshold = 90 %.Current Usage Capcity = 91 %.</HTML></BODY>
        > alert *
        fill E: 91
        fill E: 92
        > mail *= 92 %.*
        > alert *
        # A failed growth sends no error mail, and makes the next alert a new one.
        grow E: GrowthSize:u64=1
        fail resize 0x80070070
        fill E: 92
        > resize *
        grow E: Isgrowththresholdenabled:bool=false
        fill E: 92
        > mail *= 92 %.*
        > alert *
        fill E: 92)");
}

// The first step adds 2097152 blocks to 20971520. A second full step would reach 12 GiB, so it is
// cut to the limit of 24117248 * 512 = 12348030976 bytes. With blocks of 4095 bytes that is
// 3015392 and a remainder, rounded up to 3015393. The third fill finds the volume at its limit, so
// both the limit mail and the failure mail go out. The disk list ends before the deleted d2, and
// d3 behind it is not passed either.
TEST_F(ReactionTest, AFullVolumeGrowsUpToItsLimit) {
    Expect(R"(
        disk d1
        disk d2
        disk d3
        grow E: GrowthSize:u64=2097152 AutogrowUpperLimit:u64=24117248 Isgrowthnotificatonenabled:bool=true RecepientAddress=own@x Disks:ids=d1,d2,d3 stripe_priority=a mirror_priority=b want_stripe=c want_mirror=d tpDiskOnly:bool=true
        delete d2
        set capacity:E: Iswarningemailsent:bool=true
        fill E: 90
        > resize volume:E: | newsize=23068672 | stripe_priority=a | mirror_priority=b | want_stripe=c | want_mirror=d | Disabletrackalignment=false | tpDiskOnly=true | isAutoGrow=true | disks=d1
        > mail * | "" <own@x> | E: volume has been grown. | <HTML><BODY>Old Volume Size = 10240 Mb.New Volume Size = 11264 Mb.</HTML></BODY>
        > alert *
        set misc blocksize:i32=4095
        fill E: 90
        > mail * | The Maximum Growth theshold for E: volume has been reached. | <HTML><BODY>The Maximum Growth limit for volume E: has been reached. Please increase the Maximum Growth Limit value for this volume.</HTML></BODY>
        > alert *
        > resize volume:E: | newsize=3015393 | *
        > mail *Old Volume Size = 11264 Mb.New Volume Size = 11776 Mb.*
        > alert *
        fill E: 90
        > mail *The Maximum Growth theshold*
        > alert *
        > mail * | Failed to extend volume E: automatically.  | <HTML><BODY>Automatic Volume Growth cannot be completed for volume E: because of insufficient disk space</HTML></BODY>
        > alert *)");
    // The script set this to true, so handling the error alert has to have cleared it.
    EXPECT_EQ(Property("capacity:E:", "Iswarningemailsent"), "false");
}

TEST_F(ReactionTest, GrowthReachesTheThresholdFirstAndStopsAtTheLimit) {
    const std::string grow =
        "grow E: GrowthSize:u64=2097152 Isgrowthnotificatonenabled:bool=true RecepientAddress=own@x";
    Given(grow);
    // Fill hands back the event without delivering it, which lets the free space change between
    // the alert and its handling.
    const sim::Event alert = server.volumes.Fill("E:", 90, {});
    Given(R"(set fs:E: "free space in bytes":u64=1181116006)");  // 89 % of 10 GB used
    EXPECT_EQ(host.Library()->Notify(alert), kOk);
    // An empty script runs nothing and only collects what the direct Notify call printed.
    EXPECT_THAT(Play(""), ElementsAre(HasSubstr("| Failed to extend volume E: automatically.  |"),
                                      HasSubstr("sendemail.success")));
    // Used space is 10737418240 - 1181116006 = 9556302234 bytes, or 89 %. That is under the
    // threshold of 90, so the alert no longer justifies a growth and the new size stays 0.
    EXPECT_TRUE(InOrder(TakeTraces(), {"current used space = 9556302234\n",
                                       "calculated error threshold = 89 user error threshold= 90\n",
                                       "new size in bytes = 0\n", "VM AUTOGROW FAILED. 80070057\n"}));
    // A failed growth leaves this true, so the next error alert counts as a first one.
    EXPECT_EQ(Property("capacity:E:", "IsFirstErrorAlert"), "true");

    // A limit that the step reaches, or exactly meets, is the size asked for.
    Expect(grow + R"( AutogrowUpperLimit:u64=22020096
        fill E: 90
        > mail mail:25 | "Storage" <s@x> | "" <own@x> | The Maximum Growth theshold for E: volume has been reached. | *
        > alert event.alert.qzvm.vazuri.sendemail.success | own@x
        > resize volume:E: | newsize=22020096 | *
        > mail * | E: volume has been grown. | <HTML><BODY>Old Volume Size = 10240 Mb.New Volume Size = 10752 Mb.</HTML></BODY>
        > alert *
        )" +
           grow + R"( AutogrowUpperLimit:u64=24117248
        fill E: 90
        > mail *The Maximum Growth theshold*
        > alert *
        > resize volume:E: | newsize=24117248 | *
        > mail *New Volume Size = 11776 Mb.*
        > alert *
        volume F: g2 1G
        grow F: GrowthSize:u64=1048576 Isgrowthnotificatonenabled:bool=true RecepientAddress=own@x
        fill F: 90
        > resize volume:F: | newsize=3145728 | *
        > mail * | F: volume has been grown. | <HTML><BODY>Old Volume Size = 1024 Mb.New Volume Size = 1536 Mb.</HTML></BODY>
        > alert *)");
}

// The duplicate check holds back the mail but not the growth: the second fill to 90 resizes again
// without a mail. RV_SIZE is 23068672 both times because resizing the data set leaves the
// simulated E: at 10 GiB. For the fill to 91, the address on the file system takes the place of
// the policy's own.
TEST_F(ReactionTest, ARepeatedErrorStillGrowsButIsMailedOnce) {
    Expect(R"(
        grow E: GrowthSize:u64=2097152
        monitor E: Iserrornotificatonenabled:bool=true CapmonRecepientAddress=ops@x
        object network mbrk_krp_replicationnetwork
        object rv mbrk_krp_replicatedvolume
        object rvg mbrk_krp_replicatedvolumegroup
        object rds mbrk_krp_replicateddataset
        set rv RV_PRI_VOL_NAME=elsewhere
        link volume:E: rv
        link rvg rv
        link rds rvg
        fill E: 90
        > resize rds | DATA_VOLUME_NAMES=elsewhere | RV_SIZE=23068672
        > mail * | "" <ops@x> | Growth Threshold for E: volume has been reached. | *
        > alert *
        fill E: 90
        > resize rds | DATA_VOLUME_NAMES=elsewhere | RV_SIZE=23068672
        set fs:E: "capmon email enable":bool=true "capmon email address"=fs@x
        fill E: 91
        > resize rds | *
        > mail * | "" <fs@x> | *Current Usage Capcity = 91 %.*
        > alert *)");
    EXPECT_THAT(TakeTraces(), HasSubstr("This is a duplicate alert"));
}

// Each scene spoils one input of the growth: the step, the limit, the reported capacity, the block
// size or the replication objects. A limit of 1M blocks, for example, lies below the 20971520 that
// E: already has. The handler still reports success, and the refusal shows only in the trace and
// in the flag.
TEST(ReactionRefusalTest, GrowthThatIsNotSafeIsAFailedGrowthWithoutAResize) {
    for (const char* scene : {
             "grow E: GrowthSize:u64=0\nfill E: 95",
             "grow E: GrowthSize:u64=1M AutogrowUpperLimit:u64=1M\nfill E: 95",
             "fill E: 95 5G",   // stale: the volume has grown since
             "fill E: 95 20G",  // below the threshold by now
             "fill E: 95 0",
             "set misc blocksize:i32=0\nfill E: 95",
             "set misc blocksize:i32=-512\nfill E: 95",
             "delete misc\nfill E: 95",
             "object net mbrk_krp_replicationnetwork\nobject rv mbrk_krp_replicatedvolume\nlink volume:E: rv\nfill E: "
             "95",
         }) {
        SCOPED_TRACE(scene);
        // A new system for each scene keeps a deleted object or a changed block size from reaching
        // the next one.
        System system;
        system.Given("volume E: g1 10G\nstart\ngrow E: GrowthSize:u64=1M");
        EXPECT_THAT(system.Play(scene), ::testing::Each("status 0x00000000"));
        EXPECT_EQ(system.Property("capacity:E:", "IsFirstErrorAlert"), "true");
        EXPECT_THAT(system.TakeTraces(), HasSubstr("VM AUTOGROW FAILED. 80070057"));
    }
}

// Free space of 11 GiB on a 10 GiB volume would make an unsigned difference wrap to a huge number
// and look like a full volume. Used space has to stop at 0, which is below the threshold, so
// nothing is resized or mailed.
TEST_F(ReactionTest, MoreFreeSpaceThanSizeMeansNothingIsUsed) {
    Given("grow E: GrowthSize:u64=1M");
    const sim::Event alert = server.volumes.Fill("E:", 95, {});
    Given(R"(set fs:E: "free space in bytes":u64=11G)");
    EXPECT_EQ(host.Library()->Notify(alert), kOk);
    EXPECT_THAT(Play(""), IsEmpty());
    EXPECT_THAT(TakeTraces(), HasSubstr("Used Space 0\n"));
}

// The volume mounted below E: has no policy of its own and must not borrow the one for E:. An
// unreadable mail setting does not stop the growth, since mail and growth are decided apart. The
// three bare events lack usable properties, or name an object that is not a volume, and pass
// without output.
TEST_F(ReactionTest, OnlyAMonitoredVolumeGrowsAndOnlyUnderItsOwnPolicy) {
    Expect(R"(
        volume E:\mnt g2 10G
        grow E: GrowthSize:u64=1M
        fill E:\mnt 95
        set volume:E: "CAPACITY ENABLED":bool=false
        fill E: 95
        set volume:E: "CAPACITY ENABLED":bool=true
        set fs:E: "capmon email enable"=unreadable
        fill E: 95
        > resize volume:E: | newsize=22020096 | * | isAutoGrow=true
        event event.alert.qzvm.fsys.capmon.error
        event event.alert.qzvm.fsys.capmon.warning UserDefinedPropset=text
        event event.mbrk.fsys.capmon.reset VOLUMEOBJID:id=misc
        # A policy that has lost a setting throws out of the handler.
        set capacity:E: GrowthSize=text
        fill E: 95
        > status 0xC1000001)");
}

// A replicated volume alone is not enough: until the network object exists, E: is resized
// directly. That resize moves its size to 23068672, so the next step, now through the data set,
// asks for 23068672 + 2097152 = 25165824.
TEST_F(ReactionTest, AReplicatedVolumeGrowsThroughItsDataSet) {
    Expect(R"(
        grow E: GrowthSize:u64=2097152
        object rv mbrk_krp_replicatedvolume
        object rvg mbrk_krp_replicatedvolumegroup
        object rds mbrk_krp_replicateddataset
        set rv RV_PRI_VOL_NAME=E:
        link volume:E: rv
        link rvg rv
        link rds rvg
        fill E: 90
        > resize volume:E: | newsize=23068672 | *
        object network mbrk_krp_replicationnetwork
        fill E: 90
        > resize rds | DATA_VOLUME_NAMES=E: | RV_SIZE=25165824)");
}

// Empty and blank entries are dropped. A single address left over loses its spaces and gets an
// empty display name, while several are bracketed, joined by semicolons and keep their spaces. The
// alert carries just the last address.
TEST_F(ReactionTest, RecipientListsAreTakenApartAtSemicolons) {
    const struct {
        const char* list;
        const char* to;
        const char* insert;
    } cases[] = {
        {R"(" a @x;")", R"("" <a@x>)", "a@x"},
        {R"("a@x; b@x;")", "<a@x>;< b@x>", " b@x"},
        {R"(";a@x;; ;b@x")", "<a@x>;<b@x>", "b@x"},
        {";;a@x", R"("" <a@x>)", "a@x"},
    };
    for (const auto& [list, to, insert] : cases) {
        EXPECT_THAT(Warn(list),
                    ElementsAre(HasSubstr(std::string("<s@x> | ") + to + " | Warning"),
                                std::string("alert event.alert.qzvm.vazuri.sendemail.success | ") + insert));
    }
    // A list with nothing but blanks gives neither a mail nor a failure alert.
    EXPECT_THAT(Warn(R"(" ; ")"), IsEmpty());
}

// A line break in an address or in the sender's name fails the whole mail, even if only the last
// recipient has it. A volume name is rewritten instead: in the subject its line break becomes one
// space, and in the body its markup characters are escaped.
TEST_F(ReactionTest, NoTextCanForgeAHeaderOrMarkup) {
    const auto failed = ElementsAre(HasSubstr("sendemail.failed"));
    EXPECT_THAT(Warn(R"("a@x\x0ABcc:b@x")"), failed);
    EXPECT_THAT(Warn(R"("a@x;b@x\x0D")"), failed);
    EXPECT_THAT(Warn(std::string(600'000, 'a')), failed);  // more than the mailer's heap holds
    for (const char* sender : {R"(smtp Username="a\x0Ab")", R"(smtp Useremail="a\x0Ab")"}) {
        Given(sender);
        EXPECT_THAT(Warn("a@x"), failed);
    }
    Expect(R"(
        smtp Servername=mail Username="Eve\" <e@x> \\" Useremail=s@x
        set volume:E: Name="<b>&\x0D\x0AX"
        grow E: Isgrowthnotificatonenabled:bool=true RecepientAddress=a@x
        fill E: 95
        > mail mail:25 | "Eve\" <e@x> \\" <s@x> | "" <a@x> | Failed to extend volume <b>& X automatically.  | *for volume &lt;b&gt;&amp;\x0D\x0AX because*
        > alert *)");
}

TEST_F(ReactionTest, AMailGoesOutWithoutTheTextsThatTheCatalogLacks) {
    // Only the next lookup fails, and that is the subject's, so the subject is empty while the
    // body keeps its text.
    server.faults.FailNext("i18nGetLocalizedString", kNoSuchMessage);
    EXPECT_THAT(Warn("a@x").front(), HasSubstr("<a@x> |  | <HTML><BODY>Warning Threshold = 80"));
}

TEST_F(ReactionTest, SmtpSettingsAreReplacedWholeAndSurviveARestart) {
    Expect(R"(
        smtp Username=other PortNumber=587
        > status 0x80070057
        stop
        start
        > ioctl VoRuvaz IOCTL_DEINIT_CACHE *
        > alert event.alert.qzvm.vazuri.disablesystemcache.success
        show smtp
        > prop Name=Noname
        > prop PortNumber=587
        > prop ServerName=mail
        > prop UserEmail=s@x
        > prop UserName=Storage
        smtp Servername=other)");
    // Fields left out of a call are not kept: the user name becomes empty and the port returns to
    // 25.
    EXPECT_EQ(Property("smtp", "UserName") + Property("smtp", "PortNumber"), "25");
    Write(
        kSystemFile,
        "<SystemPolicies><SMTPINFO><ServerName>m</ServerName><PortNumber>x1</PortNumber></SMTPINFO></SystemPolicies>");
    // Stopping does not save the settings, so the file written above is what the start reads. Its
    // port is not a number and gives way to 25.
    Given("stop\nstart");
    EXPECT_EQ(Property("smtp", "ServerName") + Property("smtp", "PortNumber"), "m25");
}

}  // namespace
}  // namespace qz::test
