// What every reader and writer of the two files promises.
#include "tests/support/SystemTest.h"

namespace qz::test {
namespace {

// One command that saves a policy file. The tests below run the whole table against failing calls
// and damaged files, so a new command that writes belongs in it.
struct Writer {
    const char* command;
    const char* file;
    bool rebuilds;  // a file that does not parse
};

// In an order in which each has something to change.
constexpr Writer kWriters[] = {
    {"smtp Servername=mail", kSystemFile, true},
    {"call system SystemPoliciesStopCaching", kSystemFile, true},
    {"call system SystemPoliciesStartCaching", kSystemFile, true},
    {"call system SystemPoliciesCommitPoliciesToDisk", kSystemFile, true},
    {"grow E: GrowthSize:u64=5", kVolumeFile, true},
    {"store VolumeGuid=g9", kVolumeFile, true},
    {"cachevolume F:", kVolumeFile, true},
    {"call cache:E: VolumeCachePolicyStopCaching", kVolumeFile, true},
    {"call cache:E: VolumeCachePolicyStartCaching", kVolumeFile, true},
    {"call cache:E: VolumeCachePolicyChangeIoPattern IoPattern:i32=3", kVolumeFile, true},
    {"call cache:E: VolumeCachePolicyCommitPoliciesToDisk", kVolumeFile, true},
    {"call system SystemPoliciesSyncCapmonPolicies", kVolumeFile, false},
    {"forget g1", kVolumeFile, false},
    {"call cache:E: VolumeCachePolicyDropCachingOnVolume", kVolumeFile, false},
};

class PolicyFileTest : public SystemTest {
protected:
    PolicyFileTest() { Given("volume E: g1 1G\nvolume F: g2 1G\nstart"); }
};

TEST_F(PolicyFileTest, ANewFileOpensWithItsRootCommentAndHeader) {
    // Builds the opening that both files share. They differ in the name of the root and in one
    // word of the comment.
    const auto head = [](const std::string& root, const std::string& kind) {
        return "<" + root +
               R"( xmlns:xsi="http://www.w3.org/2000/10/XMLSchema-instance" xsi:noNamespaceSchemaLocation=".\PolicyManager.xsd">)"
               "<!--Orvane " +
               kind +
               " Policy Data--><OutputFileHeader><PolicyProviderVersion><major>4</major><minor>0</minor><release/>"
               "</PolicyProviderVersion><ComputerCreatedOn>myComputer</ComputerCreatedOn><CreatedByUser>username"
               "</CreatedByUser><DateTime>2001-06-01T15:50:00.000-08:00</DateTime></OutputFileHeader>";
    };
    // The second smtp command gives no user name, and the old one is gone from the file, so the
    // section is written whole and not merged. It also moves behind the cache section that was
    // saved in between. An IoPattern of -1 is written as the unsigned 4294967295.
    Given("smtp Username=old\ncache 64 NewThreadCount:u32=4\nsmtp Servername=mail\ncachevolume E: IoPattern:i32=-1");
    EXPECT_EQ(Xml(kSystemFile),
              head("SystemPolicies", "System") +
                  "<SystemCachePolicy><CacheEnabled>true</CacheEnabled><TotalMemory>64</TotalMemory><ThreadCount>4"
                  "</ThreadCount><WaitCount>0</WaitCount></SystemCachePolicy><SMTPINFO><SenderName/><SenderAddress/>"
                  "<ServerName>mail</ServerName><PortNumber>25</PortNumber></SMTPINFO></SystemPolicies>");
    EXPECT_EQ(Xml(kVolumeFile), head("OVVolumePolicies", "Volume") + "<VolumeCachePolicies>" +
                                    CacheRecord("g1", "true", "4294967295") +
                                    "</VolumeCachePolicies></OVVolumePolicies>");
}

TEST(PolicyFileFaultTest, AFileThatCannotBeReadOrSavedStaysWholeAndTheConsoleIsTold) {
    // The first two calls belong to reading and the others to writing the new file and putting it
    // in place.
    for (const char* call : {"OpenFile", "ReadFile", "CreateFile", "WriteFile", "FlushFile", "RenameFile"}) {
        // Each failing call gets a system of its own, because the commands change what is in
        // memory.
        System system;
        system.Given("volume E: g1 1G\nvolume F: g2 1G\nstart\ncache 64\ncachevolume E:\ngrow E:");
        for (const Writer& writer : kWriters) {
            SCOPED_TRACE(std::string(call) + " in " + writer.command);
            const std::string before = system.Bytes(writer.file);
            // The fault strikes once, so the next command in the table meets a working file system
            // again.
            system.server.faults.FailNext(call, 5);
            EXPECT_EQ(system.Play(writer.command).back(), "status 0xE9010004");
            EXPECT_EQ(system.Bytes(writer.file), before);
            // No half-written file may be left beside the two policy files.
            EXPECT_THAT(system.Files(), ElementsAre(kSystemFile, kVolumeFile));
        }
        // What was done in memory stays.
        EXPECT_EQ(system.Property("capacity:E:", "GrowthSize"), "5");
        // The two cache policies end differently: dropping the one of E: took effect, while the
        // one of F: is still there under system.
        EXPECT_EQ(system.Property("cache:E:", "Name"), "none");
        EXPECT_THAT(system.server.runtime.Parents(system.server.directory.Require("cache:F:")),
                    ElementsAre(system.server.directory.Require("system")));
    }
}

TEST_F(PolicyFileTest, ADamagedFileIsKeptBeforeItIsRebuiltAndIsNeverDeletedFrom) {
    Given("cache 64\ncachevolume E:\ngrow E:");
    // Counts the copies made of each file, because the name of the next one depends on it.
    std::map<std::string, int> copies;
    for (const Writer& writer : kWriters) {
        SCOPED_TRACE(writer.command);
        // The command is part of the damaged text, so every copy can be told from the others.
        const std::string damaged = std::string("<broken>") + writer.command;
        Write(writer.file, damaged);
        TakeTraces();
        // A command that adds or changes settings may start a new file. One that merely removes or
        // synchronises has nothing to put into it and fails instead.
        EXPECT_EQ(Play(writer.command).back(), writer.rebuilds ? "status 0x00000000" : "status 0xE9010004");
        if (writer.rebuilds) {
            // The first copy ends in .damaged and later ones count from 1. The volume file is
            // rebuilt seven times, so its last copy is .damaged.6.
            const int earlier = copies[writer.file]++;
            EXPECT_EQ(Bytes(writer.file + (earlier == 0 ? ".damaged" : ".damaged." + std::to_string(earlier))),
                      damaged);
            EXPECT_THAT(Bytes(writer.file), HasSubstr("<OutputFileHeader>"));
            EXPECT_THAT(TakeTraces(), HasSubstr("trace 6 QZOV::VAZURI: Policy file"));
        } else {
            EXPECT_EQ(Bytes(writer.file), damaged);
        }
    }
    // Later copies must not replace the first, which is the one most likely to hold the user's
    // real settings.
    EXPECT_EQ(Bytes(std::string(kSystemFile) + ".damaged"), std::string("<broken>") + kWriters[0].command);
}

TEST_F(PolicyFileTest, ADamagedFileStaysIfItsCopyCannotBeMade) {
    Write(kVolumeFile, "<broken>");
    // The failed flush hits the copy of the damaged file. Without that copy the file must not be
    // rebuilt, and the unfinished copy is removed as well.
    Expect("fail FlushFile 5\ngrow E:\n> status 0xE9010004");
    EXPECT_EQ(Bytes(kVolumeFile), "<broken>");
    EXPECT_THAT(Files(), ElementsAre(kSystemFile, kVolumeFile));
}

TEST_F(PolicyFileTest, SomebodyElsesDocumentIsNotWrittenOver) {
    // This document is well formed but has a foreign root. It is therefore refused outright, not
    // treated as damaged and rebuilt.
    Write(kVolumeFile, "<Inventory/>");
    Expect("grow E:\n> status 0xE9010004");
    EXPECT_EQ(Bytes(kVolumeFile), "<Inventory/>");
}

TEST_F(PolicyFileTest, ASaveKeepsTheAccessRights) {
    Given("grow E:");
    const std::string usual = RightsOf(PathOf(kVolumeFile));
    // A save puts a new file in the place of the old one, so rights that were set by hand would be
    // lost if they were not carried over.
    RestrictRights(PathOf(kVolumeFile));
    const std::string restricted = RightsOf(PathOf(kVolumeFile));
    // If the restriction had no effect on this machine, the comparison at the end would prove
    // nothing.
    ASSERT_NE(restricted, usual);
    Given("grow F:");
    EXPECT_EQ(RightsOf(PathOf(kVolumeFile)), restricted);
}

TEST_F(PolicyFileTest, TextThatXmlCannotHoldIsRefusedBeforeAnythingChanges) {
    Given("smtp Username=good\ngrow E: want_stripe=good");
    // The bytes of both files are kept, so that any change by a refused command shows at the end.
    const std::string before = Bytes(kSystemFile) + Bytes(kVolumeFile);
    // A control character, half of a surrogate pair (U+D800) and U+FFFF. XML 1.0 allows none of
    // them, not even as a character reference.
    for (const std::string bad : {R"("a\x01")", R"("\xED\xA0\x80")", R"("\xEF\xBF\xBF")"}) {
        for (const char* command : {"smtp Username=", "grow E: want_stripe=", "monitor F: CapmonRecepientAddress=",
                                    "store VolumeGuid=", "store VolumeGuid=g1 Disks:strs="}) {
            Expect(command + bad + "\n> status 0x80070057");
        }
    }
    // The values set before are still there, so the check comes before the change in memory and
    // not just before the save.
    EXPECT_EQ(Property("smtp", "UserName") + Property("capacity:E:", "want_stripe"), "goodgood");
    // The refused monitoring call has not created a policy for F: either.
    EXPECT_EQ(Property("capacity:F:", "Name"), "none");
    // Such a text can also come from the volume manager.
    Expect(R"(disk "Disk\x02"
              grow E: Disks:ids="Disk\x02"
              > status 0xE9010004)");
    EXPECT_EQ(Bytes(kSystemFile) + Bytes(kVolumeFile), before);
}

TEST_F(PolicyFileTest, ACarriageReturnIsWrittenAsAReferenceAndReadBackAsItWasStored) {
    // The script turns these escapes into characters: returns at the start, in the middle and
    // before a line feed, then a line feed and a tab.
    const std::string text = R"(\x0D a\x0Db\x0D\x0Ac\x0A\x09)";
    Given(R"(volume X: "x\x0Dy" 1G
             smtp "Username=)" +
          text + R"("
             grow X: GrowthSize:u64=7 "want_stripe=)" +
          text + R"("
             stop
             start)");
    // Read after a restart, so the values come from the files. An XML parser turns a plain
    // carriage return into a line feed, and without the references the two could not be told
    // apart.
    EXPECT_EQ(Property("smtp", "UserName") + Property("capacity:X:", "want_stripe"),
              "\r a\rb\r\nc\n\t\r a\rb\r\nc\n\t");
    // The volume's own key holds a carriage return, so its record is found again only if the key
    // survives the file unchanged.
    EXPECT_EQ(Property("capacity:X:", "GrowthSize"), "7");
    // Line feeds and tabs in element text survive parsing and are written as they are.
    EXPECT_THAT(Bytes(kSystemFile), HasSubstr("<SenderName>&#13; a&#13;b&#13;\nc\n\t</SenderName>"));
    EXPECT_THAT(Bytes(kVolumeFile), HasSubstr("<VolumeName>x&#13;y</VolumeName>"));
}

TEST_F(PolicyFileTest, AnotherWriterKeepsWhatWasReadWithItsNamespacesAndCarriageReturns) {
    // The foreign element has a prefix of its own and a carriage return in an attribute, both of
    // which a careless rewrite would lose.
    const std::string root =
        R"(<SystemPolicies xmlns:xsi="http://www.w3.org/2000/10/XMLSchema-instance" )"
        R"(xsi:noNamespaceSchemaLocation=".\PolicyManager.xsd"><x:other xmlns:x="urn:x" x:a="1&#13;"/>)";
    Write(kSystemFile,
          root + "<SMTPINFO><SenderName>a&#13;b<![CDATA[<&#13;>]]></SenderName></SMTPINFO></SystemPolicies>");
    // The first start reads the text written by hand, the cache command rewrites the file, and the
    // second start reads the result.
    Given("stop\nstart\ncache 64\nstop\nstart");
    // The reference before b is a carriage return, while the one in the CDATA section is plain
    // text and stays five characters.
    EXPECT_EQ(Property("smtp", "UserName"), "a\rb<&#13;>");
    EXPECT_EQ(Property("system", "CacheTotalMemory"), "64");
    EXPECT_THAT(Xml(kSystemFile), HasSubstr(root + "<SMTPINFO><SenderName>a&#13;b<![CDATA[<&#13;>]]></SenderName>"));
}

// What a person or another tool may have written around the provider's own sections.
struct HandEdit {
    const char* what;
    std::string sections;                         // inside the system policy file's root
    const char* change;                           // a writer that rewrites the file
    std::string serverName, cacheSize, userName;  // as read after the rewrite and a restart
    std::string kept;                             // the rewritten file holds this
};

TEST_F(PolicyFileTest, AHandEditedFileKeepsEveryValueAndNamespaceThroughEachRewrite) {
    const std::string smtp = "<SMTPINFO><ServerName>mail</ServerName></SMTPINFO>";
    // A CDATA section cannot contain its own end mark, so the text is split over two sections. Put
    // together it reads a, two closing brackets, a greater-than sign and b.
    const std::string cdata = "<SMTPINFO><SenderName><![CDATA[a]]]]><![CDATA[>b]]></SenderName></SMTPINFO>";
    // The element x lies in the default namespace urn:d, while its attribute's prefix x is bound
    // to urn:other. Confusing the two would change one of the names.
    const std::string named = R"(<x xmlns="urn:d" xmlns:x="urn:other" x:attr="1"/>)";
    // Same local name, different namespace. It must be neither read as the mail settings nor
    // replaced by them.
    const std::string alike = R"(<q:SMTPINFO xmlns:q="urn:other"><ServerName>other</ServerName></q:SMTPINFO>)";
    // In the last two cases the section is there twice. The new one must directly follow the
    // processing instruction, which proves that both old ones are gone. Mail settings are read
    // from the first of two sections, so the second one's server name would otherwise come back
    // once the first was removed.
    const HandEdit edits[] = {
        {"a CDATA section that holds ]]>", cdata, "cache 64", "", "64", "a]]>b", cdata},
        {"an element named like its attribute's prefix", named + smtp, "cache 64", "mail", "64", "", named + smtp},
        {"a look-alike of the section in another namespace", alike + smtp, "smtp Servername=new", "new", "0", "",
         alike},
        {"a look-alike alone", alike, "cache 64", "", "64", "", alike},
        {"two sections of one name", smtp + "<SMTPINFO><ServerName>old</ServerName></SMTPINFO>", "smtp Servername=new",
         "new", "0", "", "<?tool keep?><SMTPINFO><SenderName/>"},
        {"two cache sections",
         "<SystemCachePolicy><TotalMemory>32</TotalMemory></SystemCachePolicy><SystemCachePolicy><TotalMemory>16"
         "</TotalMemory></SystemCachePolicy>",
         "cache 64", "", "64", "", "<?tool keep?><SystemCachePolicy><CacheEnabled>true</CacheEnabled><TotalMemory>64<"},
    };
    const std::string root = R"(<SystemPolicies xmlns:xsi="http://www.w3.org/2000/10/XMLSchema-instance" )"
                             R"(xsi:noNamespaceSchemaLocation=".\PolicyManager.xsd">)";
    for (const HandEdit& edit : edits) {
        SCOPED_TRACE(edit.what);
        Write(kSystemFile, root + "<!-- by hand -->\r\n<?tool keep?>" + edit.sections + "</SystemPolicies>");
        // The first restart makes the provider read the edit, and the second makes the checks rest
        // on the file and not on memory.
        Given(std::string("stop\nstart\n") + edit.change + "\nstop\nstart");
        EXPECT_EQ(Property("smtp", "ServerName"), edit.serverName);
        EXPECT_EQ(Property("system", "CacheTotalMemory"), edit.cacheSize);
        EXPECT_EQ(Property("smtp", "UserName"), edit.userName);
        EXPECT_THAT(Xml(kSystemFile), HasSubstr(root + "<!-- by hand --><?tool keep?>"));
        EXPECT_THAT(Xml(kSystemFile), HasSubstr(edit.kept));
        // A copy with the ending .damaged would mean that the edit was taken for damage.
        EXPECT_THAT(Files(), ElementsAre(kSystemFile));
    }
}

TEST_F(PolicyFileTest, ADefaultNamespaceStaysOnWhatItCoversAndNotOnWhatIsAdded) {
    const std::string root =
        R"(<SystemPolicies xmlns="urn:site" xmlns:xsi="http://www.w3.org/2000/10/XMLSchema-instance" )"
        R"(xsi:noNamespaceSchemaLocation=".\PolicyManager.xsd">)";
    // One element opts out of the default namespace and the mail section stays in it. Both must
    // come through the rewrite as written.
    const std::string sections = R"(<i xmlns=""><j>1</j></i><SMTPINFO><ServerName>mail</ServerName></SMTPINFO>)";
    Write(kSystemFile, root + sections + "</SystemPolicies>");
    Given("stop\nstart\ncache 64\nstop\nstart");
    EXPECT_EQ(Property("smtp", "ServerName") + Property("system", "CacheTotalMemory"), "mail64");
    // The new section carries an empty xmlns. Without it, it would slip into urn:site, where its
    // writer did not put it.
    EXPECT_THAT(Xml(kSystemFile),
                HasSubstr(root + sections + R"(<SystemCachePolicy xmlns=""><CacheEnabled>true</CacheEnabled>)"));
}

TEST_F(PolicyFileTest, ARecordOnlyLikeTheProvidersIsNotTakenForOne) {
    // The record has the right local name and the volume's key but belongs to urn:p, so no growth
    // policy may come from it.
    Write(kVolumeFile, VolumeFile("", R"(<p:VolumePolicy xmlns:p="urn:p"><VolumeName>g1</VolumeName><GrowthBy>5)"
                                      "</GrowthBy></p:VolumePolicy>"));
    Given("stop\nstart");
    EXPECT_EQ(Property("capacity:E:", "GrowthSize"), "none");
}

TEST_F(PolicyFileTest, ANameThatBreaksTheRulesOfNamespacesMakesTheFileDamaged) {
    const std::string smtp = "<SMTPINFO><ServerName>mail</ServerName></SMTPINFO>";
    // Puts sound mail settings behind the part in question. They are read only if the document as
    // a whole is accepted.
    const auto inRoot = [&](const std::string& attributes, const std::string& sections) {
        return "<SystemPolicies" + attributes + ">" + sections + smtp + "</SystemPolicies>";
    };
    // True marks a file that must load. A prefix counts inside the element that declares it, so
    // p:x after the end of i is wrong. With p and q bound to the same name, p:a and q:a are one
    // attribute given twice, and with different names they are two. Text in comments, CDATA
    // sections and attribute values looks like an element but is not judged.
    const std::pair<std::string, bool> files[] = {
        {inRoot("", "<p:x/>"), false},
        {inRoot(R"( p:a="1")", ""), false},
        {inRoot(R"( xmlns:p="")", "<p:x/>"), false},
        {inRoot(R"( xmlns:p="")", ""), false},
        {inRoot(R"( xmlns:p="urn:p")", "<i xmlns:p=\"\"/>"), false},
        {inRoot(R"( xmlns:p="urn:p")", "<i><p:x/></i><p:y/>"), true},
        {inRoot("", R"(<i xmlns:p="urn:p"/><p:x/>)"), false},
        {inRoot(R"( xmlns:p="urn:p" xmlns:q='urn:p')", R"(<i p:a="1" q:a="2"/>)"), false},
        {inRoot(R"( xmlns:p="urn:p" xmlns:q="urn:q")", R"(<i p:a="1" q:a="2" a="3"/>)"), true},
        {inRoot("", "<xmlns:x/>"), false},
        {inRoot("", "<a:b:c/>"), false},
        {inRoot(R"( xmlns:xml="urn:x")", ""), false},
        {inRoot("", R"(<i xml:lang="en" xmlns="" xmlns:xml="http://www.w3.org/XML/1998/namespace"/>)"), true},
        {inRoot("", "<?a:b c?>"), false},
        {inRoot("", "<!-- <p:x/> --><![CDATA[<p:x/>]]><i a='&lt;p:x/>'/>"), true},
        // Not a valid URI, yet a name that keeps its namespace as it stands.
        {inRoot(R"( xmlns="urn:my site" xmlns:p="urn:j&#252;rgen")", "<p:x/>"), true},
        // Relative, and so only worth a warning.
        {inRoot(R"( xmlns="policies")", ""), true},
        {inRoot("", R"(<Note xmlns="policies">by hand</Note><i xmlns="./p"/><j xmlns="#p"/><p:k xmlns:p="/p"/>)"),
         true},
    };
    for (const auto& [bytes, loads] : files) {
        SCOPED_TRACE(bytes);
        Write(kSystemFile, bytes);
        Given("stop\nstart");
        // A refused file leaves the mail server empty, although its own section has no fault.
        EXPECT_EQ(Property("smtp", "ServerName"), loads ? "mail" : "");
        Given("smtp Servername=new");
        const std::string damaged = kSystemFile + std::string(".damaged");
        // The next save sets a refused file aside and leaves no copy of an accepted one.
        EXPECT_EQ(std::filesystem::exists(PathOf(damaged)), !loads);
        EXPECT_EQ(Bytes(damaged), loads ? "" : bytes);
        // Makes room for the next case, whose copy would otherwise be named .damaged.1. Removing a
        // file that does not exist is no error.
        std::filesystem::remove(PathOf(damaged));
    }
}

TEST_F(PolicyFileTest, AVolumeFileWithARelativeNamespaceNameIsReadAndKept) {
    const std::string records = "<VolumeCachePolicies>" + CacheRecord("g1", "false", "3") + "</VolumeCachePolicies>";
    // The relative name stands once on the root, so that it covers the records, and once on a note
    // beside them.
    const std::string files[] = {
        "<OVVolumePolicies xmlns=\"PolicyManager\">" + records + "</OVVolumePolicies>",
        "<OVVolumePolicies><Note xmlns=\"policies\">by hand</Note>" + records + "</OVVolumePolicies>",
    };
    for (const std::string& bytes : files) {
        SCOPED_TRACE(bytes);
        Write(kVolumeFile, bytes);
        Given("stop\nstart");
        EXPECT_EQ(Property("cache:E:", "IoPatternInput"), "3");
        // Changes the stored pattern from 3 to 5, which forces the record to be found and the file
        // to be rewritten.
        Given("call cache:E: VolumeCachePolicyChangeIoPattern IoPattern:i32=5");
        EXPECT_THAT(Files(), ElementsAre(kSystemFile, kVolumeFile));
        EXPECT_THAT(Xml(kVolumeFile), HasSubstr(CacheRecord("g1", "false", "5")));
        // Everything in front of the records, such as the root's tag and the note, must be kept to
        // the letter.
        EXPECT_THAT(Xml(kVolumeFile), HasSubstr(bytes.substr(0, bytes.find("<VolumeCachePolicies>"))));
    }
}

TEST_F(PolicyFileTest, AFileInUtf16IsReadAndItsNamesJudged) {
    for (const char* prefix : {"", "p:"}) {
        SCOPED_TRACE(prefix);
        // Starts with the byte order mark of little-endian UTF-16. The loop then adds a zero byte
        // after each ASCII character.
        std::string bytes = "\xFF\xFE";
        for (const char c : "<SystemPolicies><" + std::string(prefix) +
                                "SMTPINFO><ServerName>mail</ServerName></SMTPINFO></SystemPolicies>") {
            bytes += {c, '\0'};
        }
        Write(kSystemFile, bytes);
        Given("stop\nstart");
        EXPECT_EQ(Property("smtp", "ServerName"), *prefix == 0 ? "mail" : "");
    }
}

TEST_F(PolicyFileTest, AKeyIsComparedAndNeverPartOfAQuery) {
    // The key of X holds quotes and reads like a condition that would also match g1. If keys were
    // pasted into a query, growing or forgetting X would hit the record of E:.
    Given(R"(grow E: GrowthSize:u64=1
             volume X: "x\" or VolumeName=\"g1" 1G
             volume Y: \\?\Volume{y}\ 1G
             grow X: GrowthSize:u64=2
             grow Y: GrowthSize:u64=3
             grow Y: GrowthSize:u64=4
             cachevolume Y:
             forget "x\" or VolumeName=\"g1"
             stop
             start)");
    // E: keeps its 1 and the record of X is gone, so forget took the key literally. Y shows the
    // later value, 4.
    EXPECT_THAT((std::array{Property("capacity:E:", "GrowthSize"), Property("capacity:X:", "GrowthSize"),
                            Property("capacity:Y:", "GrowthSize")}),
                ElementsAre("1", "none", "4"));
    // The second update of Y replaced its record instead of adding another.
    EXPECT_THAT(Xml(kVolumeFile), Not(HasSubstr("<GrowthBy>3<")));
    // The trace shows the key in query form with its backslashes doubled, although the records are
    // matched by comparison.
    EXPECT_THAT(TakeTraces(),
                HasSubstr(R"(Node Query : //VolumeCachePolicies//VolumePolicy[VolumeName="\\\\?\\Volume{y}\\"])"));
}

TEST_F(PolicyFileTest, NothingOutsideTheFileIsRead) {
    Write("secret", "secret");
    // The sender name refers to an external entity, which would draw the neighbouring file into
    // the settings if it were resolved.
    Write(kSystemFile, "<!DOCTYPE SystemPolicies [<!ENTITY e SYSTEM \"file:///" + PathOf("secret").generic_string() +
                           "\">]><SystemPolicies><SMTPINFO><SenderName>&e;</SenderName><ServerName>mail</ServerName>"
                           "</SMTPINFO></SystemPolicies>");
    Given("stop\nstart");
    // The server name is empty too, so the file is refused as a whole and not read with a gap.
    EXPECT_EQ(Property("smtp", "UserName") + Property("smtp", "ServerName"), "");
}

TEST_F(PolicyFileTest, AFileInAnotherEncodingIsReadAndWrittenBack) {
    // In ISO-8859-1 the byte E9 is an accented e. On its own it is not valid UTF-8, so the
    // declared encoding has to be followed.
    Write(kVolumeFile, "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n" +
                           VolumeFile("", CapacityRecord("g1", "<want_stripe>\xE9</want_stripe>")));
    // The update of F: rewrites the file with the record of E: in it, and the restart then reads
    // that new version.
    Given("grow F:\nstop\nstart");
    EXPECT_EQ(Property("capacity:E:", "want_stripe"), "é");
}

TEST_F(PolicyFileTest, TheFolderIsTheRegistryTextAsItStands) {
    // Without a terminator, and without a separator at its end.
    const WideString prefix = PathOf("my").u16string();
    // The size counts the characters alone, so the stored value has no terminating zero and the
    // reader must go by its length.
    server.runtime.SetRegistryValue(sim::kSettingsKey, "XMLDIR",
                                    {reinterpret_cast<const char*>(prefix.data()), prefix.size() * sizeof(char16_t)});
    Given("grow E:");
    // The text is put in front of the file name as it is. With no separator, "my" becomes the
    // start of the name and not a folder.
    EXPECT_THAT(Files(), ElementsAre(kSystemFile, "myQzVolPolicies.xml"));

    // If the settings key cannot be opened, the root of drive C: is used, as the trace shows.
    server.faults.FailNext("QzRegOpenKeyEx", 5);
    Play("grow E:");
    EXPECT_THAT(TakeTraces(), HasSubstr(R"(XMLDirectory: 'C:\')"));
}

}  // namespace
}  // namespace qz::test
