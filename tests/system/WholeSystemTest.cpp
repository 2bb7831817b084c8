// The whole provider under faults, threads and bad input. The fourth of these, killing the host,
// needs processes and is process/kill_test.py.
#include <random>
#include <thread>

#include "platform/Xml.h"
#include "simulator/host/Script.h"
#include "tests/support/SystemTest.h"

namespace qz::test {
namespace {

// F: is the volume tied to a replicated volume, through RV_PRI_VOL_NAME and the links up to rds,
// while E: has no such link. Tests that need both kinds of resize use both volumes.
constexpr char kServer[] = R"(
    diskgroup D shared
    disk d1
    nodes N1
    volume E: g1 1G D
    volume F: g2 1G
    object network mbrk_krp_replicationnetwork
    object rv mbrk_krp_replicatedvolume
    object rvg mbrk_krp_replicatedvolumegroup
    object rds mbrk_krp_replicateddataset
    set rv RV_PRI_VOL_NAME=F:
    link volume:F: rv
    link rvg rv
    link rds rvg)";

// This begins with a line break, so it can follow "\nstart" directly. Read as 512-byte sectors,
// the unit of the limits in DecisionTest, 1G is 2048K, so the limit of 2112K leaves E: room for
// exactly one step of 64K.
constexpr char kPolicies[] = R"(
    smtp Servername=mail Username=Storage Useremail=s@x
    cache 64
    cachevolume E: IoPattern:i32=1
    grow E: GrowthSize:u64=64K AutogrowUpperLimit:u64=2112K Disks:ids=d1 Isgrowthnotificatonenabled:bool=true RecepientAddress=a@x Iswarningnotificationenabled:bool=true Iserrornotificatonenabled:bool=true CapmonRecepientAddress=b@x;c@x ClusterState:i32=1)";

// Tells only whether the bytes parse as XML; it says nothing about which policies they hold.
bool Loads(const std::string& bytes) {
    return XmlDocument().Load(bytes);
}

// The two files as kPolicies leaves them.
std::map<std::string, std::string> SoundFiles() {
    System system;
    system.Given(std::string(kServer) + "\nstart" + kPolicies);
    return {{kSystemFile, system.Bytes(kSystemFile)}, {kVolumeFile, system.Bytes(kVolumeFile)}};
}

// Pass n lets n calls succeed, fails the next one and lets the rest succeed, so a scenario that
// makes N calls takes N + 1 passes. After every pass both files must still load, whichever call
// failed.
TEST(WholeSystemTest, FaultSweep) {
    // The scenario opens with start, so loading the stored policies is swept as well. E: is later
    // removed and added again with the same GUID.
    constexpr char kScenario[] = R"(
        start
        smtp Servername=other
        monitor E: Iswarningnotificationenabled:bool=true Iserrornotificatonenabled:bool=true CapmonRecepientAddress=b@x;c@x ClusterState:i32=1
        grow F: GrowthSize:u64=64K
        get E:
        call capacity VolumeCapacityPolicyQueryvolumeautogrow VolumeId=E: Disks:ids=d1
        store VolumeGuid=g3 Disks:strs=d1
        forget g3
        fill E: 85
        fill E: 95
        fill E: 10
        fill F: 95
        call capacity VolumeCapacityPolicyUpdateCapmonSettingsToReg "VOLUME GUID"=g1
        call system SystemPoliciesSyncCapmonPolicies
        cachevolume F:
        call system SystemRefreshControl
        cache 128
        event event.mbrk.qzvm.device.arrival MEMBERID:id=misc "VOLUME GUID"=g1
        remove E:
        volume E: g1 1G D
        uncache
        stop)";
    // Made once, before any fault is set, and written into each new System so that every pass
    // starts from the same sound files.
    const auto files = SoundFiles();
    int failing = 0;
    // The pass in which no call was left to fail clears reached and ends the loop. A failed
    // expectation ends it too, so that one broken call does not repeat its output for all the
    // later ones.
    for (bool reached = true; reached && !HasFailure(); ++failing) {
        System system;
        system.server.traceLevel = 6;
        for (const auto& [name, bytes] : files) {
            system.Write(name, bytes);
        }
        // The server is set up before the interceptor is installed, so these calls are neither
        // counted nor failed.
        system.Given(kServer);
        int calls = 0;
        std::string failed;
        system.server.faults.SetInterceptor([&](std::string_view call) {
            // Calls are counted from 0. With failing at 2, the first two pass, the third fails and
            // the fourth passes again, so the code that recovers runs against a working platform.
            if (calls++ != failing) {
                return kOk;
            }
            // Copied into a string that outlives the callback. Being non-empty is also the sign
            // that the fault was reached.
            failed = call;
            return Status{0x80004005};
        });
        SCOPED_TRACE("call " + std::to_string(failing));
        const std::vector<std::string> printed = system.Play(kScenario);
        // The interceptor refers to calls and failed, which are destroyed before system. Left in
        // place, it could run on dead variables while system shuts down, and it could disturb the
        // file checks below.
        system.server.faults.SetInterceptor(nullptr);
        reached = !failed.empty();
        // Exactly these two names may remain, so a temporary file or a damaged copy left behind by
        // a failed write is an error.
        EXPECT_THAT(system.Files(), ElementsAre(kSystemFile, kVolumeFile)) << failed;
        EXPECT_TRUE(Loads(system.Bytes(kSystemFile)) && Loads(system.Bytes(kVolumeFile))) << failed;
        if (!reached) {
            // Without a fault, the scenario really does all that it is meant to.
            EXPECT_THAT(printed,
                        Not(::testing::Contains(::testing::AnyOf(HasSubstr("status 0x8"), HasSubstr("status 0xC"),
                                                                 HasSubstr("status 0xE"), HasSubstr(".failed")))));
            // Guards the sweep itself: if the scenario stopped causing one of these effects, the
            // passes above would still succeed while testing less.
            for (const char* kind : {"mail ", "resize volume", "resize rds", "remote ", "ioctl "}) {
                EXPECT_THAT(printed, ::testing::Contains(::testing::StartsWith(kind)));
            }
        }
    }
    // The loop also counts the pass without a fault. With three calls, passes 0 to 2 fail one
    // each, pass 3 is clean, failing ends at 4 and 3 is printed.
    std::printf("%d calls were made to fail\n", failing - 1);
}

// Eight threads play random lines while the main thread shuts the library down under them. Single
// answers are not checked, since a volume may vanish between two lines; what counts is that
// Shutdown succeeds and the files still load.
TEST(WholeSystemTest, Threads) {
    constexpr int kThreads = 8;
    constexpr int kLinesBeforeShutdown = 3000;
    System system;
    system.server.traceLevel = UINT32_MAX;
    system.Given(std::string(kServer) + "\nstart" + kPolicies);

    std::atomic<int> lines = 0;
    std::atomic<bool> stopped = false;
    const auto work = [&](int number) {
        // Each thread brings and takes away a volume of its own, and works on everybody's.
        const std::string own = "V" + std::to_string(number);
        // Seeding by thread number repeats each thread's sequence of draws from run to run, though
        // not how the threads interleave.
        std::mt19937 random(static_cast<std::uint32_t>(number));
        bool present = false;
        while (!stopped) {
            // May name a volume that is absent or that its owner is removing just now, so requests
            // for missing volumes are part of the load.
            const std::string any = "V" + std::to_string(random() % kThreads);
            // Rebuilt on every turn, because the strings depend on any and on whether this
            // thread's own volume is present.
            const std::string choices[] = {
                "grow " + any +
                    " GrowthSize:u64=8 ClusterState:i32=1 Isgrowthnotificatonenabled:bool=true RecepientAddress=a@x",
                "get " + any,
                "cachevolume " + any,
                "call cache:" + any + " VolumeCachePolicyDropCachingOnVolume",
                "cache " + std::to_string(64 + random() % 2),
                "call system SystemPoliciesSyncCapmonPolicies",
                "call system SystemRefreshControl",
                "smtp Servername=" + any,
                "fill " + (present ? own : "E:") + " " + std::to_string(70 + random() % 30),
                "event event.mbrk.qzvm.device.arrival MEMBERID:id=misc \"VOLUME GUID\"=g" + any,
            };
            // Five turns in six play one of the choices; the sixth adds or removes the thread's
            // own volume.
            if (random() % 6 != 0) {
                system.Play(choices[random() % std::size(choices)]);
            } else {
                // std::exchange flips present and returns its old value: if the volume was there,
                // it is removed and present becomes false. Only this thread touches the flag, so
                // it needs no lock.
                system.Play(std::exchange(present, !present) ? "remove " + own
                                                             : "volume " + own + " g" + own + " 1G D");
                // Expires the simulated timer by hand, so that its work also runs in competition
                // with the other threads.
                system.server.timer.Expire();
            }
            ++lines;
        }
    };
    // Declared after everything the workers refer to, so that the joins in its destructor come
    // before those variables go.
    std::vector<std::jthread> threads;
    threads.reserve(kThreads);
    for (int number = 0; number < kThreads; ++number) {
        threads.emplace_back(work, number);
    }
    while (lines < kLinesBeforeShutdown) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The workers are still running here and go on until stopped is set, so requests arrive during
    // and after the shutdown. This must stay an EXPECT: an ASSERT would return with stopped still
    // false, and the joins would never end.
    EXPECT_EQ(system.host.Library()->Shutdown(), kOk);
    stopped = true;
    // Clearing the vector joins every thread, so nothing is still playing lines when the files are
    // read.
    threads.clear();
    EXPECT_TRUE(Loads(system.Bytes(kSystemFile)) && Loads(system.Bytes(kVolumeFile)));
}

// One seeded source of bad text, bad values and damaged files or property lists. Each draw moves
// the generator on, so adding a draw anywhere changes everything that follows.
class Mutator {
public:
    // The bound must not be 0. The remainder is used instead of a standard distribution, whose
    // results may differ between libraries.
    std::size_t Below(std::size_t bound) { return m_random() % bound; }

    // Returns a copy, so a temporary array may be passed.
    template <class Choices>
    auto Pick(const Choices& choices) {
        return choices[Below(std::size(choices))];
    }

    std::string Text() {
        // Some of these numbers sit just past a limit: 4294967296 is UINT32_MAX + 1, and
        // 36028797018963968 is 2^55, which times 512 is 2^64 and no longer fits in 64 bits. Others
        // break UTF-8, XML, format strings or command lines.
        static const std::string kTexts[] = {
            "",
            " ",
            "0",
            "1",
            "-1",
            "true",
            "4294967296",
            "18446744073709551615",
            "99999999999999999999999",
            "36028797018963968",
            "E:",
            "F:",
            "E:\\",
            "g1",
            "g2",
            "g",
            "d1,d1,,",
            "a@x;;b@x",
            "%s%n%S%1",
            "\" or \"1\"=\"1",
            "a & del *",
            "-f",
            "\r\n",
            "\x01",
            "\xED\xA0\x80",
            "\xFF\xFE",
            "💾",
            "<x>",
            "]]>",
            "&e;",
            "&#1;",
            std::string(70'000, 'x'),
        };
        return Pick(kTexts);
    }

    sim::Value Value() {
        using sim::Value;
        static constexpr std::uint64_t kNumbers[] = {0,         1,          2,          64,         9999,
                                                     INT32_MAX, UINT32_MAX, 1ULL << 44, 1ULL << 55, UINT64_MAX};
        // One number feeds all the numeric kinds and is cut to fit: UINT64_MAX becomes -1 as an
        // Int32, and 1 << 44 becomes 0.
        const std::uint64_t number = Pick(kNumbers);
        // Wide text stands here twice, each with its own draw, which doubles its chance.
        const Value values[] = {
            Value::Bool(number % 2 != 0),
            Value::Int32(static_cast<std::int32_t>(number)),
            Value::UInt32(static_cast<std::uint32_t>(number)),
            Value::UInt64(number),
            Value::Wide(Text()),
            Value::Wide(Text()),
            Value::Array(TYPE_WSTR, {Value::Wide(Text())}),
            Value::Array(TYPE_STR, {Value::Narrow(Text())}),
            Value::Array(TYPE_QZOBJID, {Value::Id({{static_cast<std::uint32_t>(number)}})}),
            Value::Set({{"VOLUMECAPACITY", Value::UInt64(number)}}),
        };
        return Pick(values);
    }

    // Mostly the text of an element, which leaves the file well-formed; sometimes its structure or its bytes.
    void Mutate(std::string& xml) {
        // The text must not be empty, which MutateFiles checks before each call.
        const std::size_t at = Below(xml.size());
        const std::size_t open = std::min(xml.find('<', at), xml.size());
        const std::size_t close = xml.find("</", at);
        // In <a><b>5</b></a> with at on the 5, close is 7, text is 6, element is 3 and elementSize
        // is 8, the whole of <b>5</b>. If no '>' is found, npos + 1 gives 0, which isLeaf rejects.
        const std::size_t text = xml.rfind('>', close) + 1;
        const std::size_t element = xml.rfind('<', text);
        const std::size_t elementSize = xml.find('>', close) + 1 - element;
        const bool isLeaf = close != std::string::npos && text != 0 && xml.find('>', close) != std::string::npos;
        // The first three cases need no element and serve any position. For a leaf, one draw in
        // twelve nests a copy, two erase and six replace the text.
        switch (Below(isLeaf ? 12 : 3)) {
            case 0:
                xml.resize(at + 1);
                break;
            case 1:
                xml[at] = static_cast<char>(Below(256));
                break;
            case 2:
                xml.insert(open, Pick(std::array{"<VolumePolicy/>", "<!--c-->", "<CapmonPolicies/>", "<!DOCTYPE x>"}));
                break;
            case 3:
                // The copy goes in at the start of the text, inside the element itself: <b>5</b>
                // becomes <b><b>5</b>5</b>. std::min covers an element that was not found, since
                // npos as a position would throw.
                xml.insert(text, xml.substr(std::min(element, text), elementSize));
                break;
            case 4:
            case 5:
                xml.erase(std::min(element, text), elementSize);
                break;
            default:
                xml.replace(text, close - text, Text());
        }
    }

    void Mutate(sim::PropertyList& inputs) {
        const std::size_t index = Below(inputs.size());
        // The last property is never removed, so Below(inputs.size()) stays valid for the next
        // mutation.
        if (Below(4) == 0 && inputs.size() > 1) {
            inputs.erase(inputs.begin() + static_cast<std::ptrdiff_t>(index));
            return;
        }
        // Half of the time of the right type, so that the value is not turned away at the door.
        const bool keepsType = Below(2) == 0;
        sim::Value value = Value();
        // Redraws up to 30 times for a value of the old type. If none turns up, the last draw is
        // used, whatever its type.
        for (int attempt = 0; keepsType && attempt < 30 && value.type != inputs[index].value.type; ++attempt) {
            value = Value();
        }
        inputs[index].value = value;
    }

private:
    // The fixed seed makes a failing round come back on the next run.
    std::mt19937 m_random{20261226};
};

// Starts the provider on damaged files and then changes settings, so that it has reason to write
// over them.
void MutateFiles(Mutator& mutator) {
    const auto sound = SoundFiles();
    for (int round = 0; round < 1000 && !::testing::Test::HasFailure(); ++round) {
        SCOPED_TRACE("file mutation " + std::to_string(round));
        System system;
        auto files = sound;
        for (auto& [name, bytes] : files) {
            // One or two mutations per file. An erasure may leave nothing, and then there is no
            // position left to draw.
            for (std::size_t count = 1 + mutator.Below(2); count > 0 && !bytes.empty(); --count) {
                mutator.Mutate(bytes);
            }
            system.Write(name, bytes);
        }
        system.Given(std::string(kServer) + "\nstart\nfill E: 95\nremove E:\nvolume E: g1 1G D\nfill E: 95");
        system.Play(
            "call system SystemPoliciesSyncCapmonPolicies\nforget g2\ncache 32\nsmtp Username=a\nmonitor "
            "E:\ncachevolume E:");
        for (const auto& [name, bytes] : files) {
            // Either the provider left the damaged file exactly as it was, or it replaced it with
            // one that loads.
            EXPECT_TRUE(system.Bytes(name) == bytes || Loads(system.Bytes(name))) << bytes;
            // Writing over a file that could not be read is allowed only if its exact bytes were
            // kept beside it.
            if (system.Bytes(name) != bytes && !Loads(bytes)) {
                EXPECT_EQ(system.Bytes(name + ".damaged"), bytes);
            }
        }
    }
}

void MutateRequests(Mutator& mutator) {
    const std::string settings =
        " VolumeId=E: VolumeGuid=g1 Isautogrowcall:bool=true Isgrowththresholdenabled:bool=true GrowthSize:u64=8"
        " AutogrowUpperLimit:u64=4M Isgrowthnotificatonenabled:bool=true RecepientAddress=a@x want_stripe=s "
        "ClusterState:i32=1";
    // The first word names the object, the second the method, and the rest are properties. Each
    // request has at least one property, which Mutate relies on.
    const std::string requests[] = {
        "capacity VolumeCapacityPolicyUpdatecapmonsettings Disks:ids=d1" + settings,
        "capacity VolumeCapacityPolicyUpdateAutoGrowSettingsToXML Disks:strs=d1" + settings,
        "capacity VolumeCapacityPolicyQueryvolumeautogrow VolumeId=E: GrowthSize:u64=8 Disks:ids=d1",
        "capacity VolumeCapacityPolicyGetCapmonSettings VolumeId=E:",
        "capacity VolumeCapacityPolicyDelAutoGrowSettingsInXML VolumeGuid:wstrs=g2",
        R"(capacity VolumeCapacityPolicyUpdateCapmonSettingsToReg "VOLUME GUID"=g1 "email enable":bool=true "email address"=a)",
        "smtp SmtpUserSetsmtpuser Username=a Useremail=b Servername=c PortNumber:u32=1",
        "system SystemPoliciesChangeCacheSettings EnableCaching:bool=true NewCacheSize:u64=64 NewThreadCount:u32=1",
        "system SystemPoliciesSetCachingForVolume VolumeId=E: IoPattern:i32=1",
        "cache:E: VolumeCachePolicyChangeIoPattern IoPattern:i32=1",
    };
    // Each batch shares one System, so up to 50 requests build on the settings left by those
    // before them.
    for (int batch = 0; batch < 60 && !::testing::Test::HasFailure(); ++batch) {
        SCOPED_TRACE("request batch " + std::to_string(batch));
        System system;
        system.Given(std::string(kServer) + "\nstart" + kPolicies);
        const sim::Directory& directory = system.server.directory;
        for (int round = 0; round < 50; ++round) {
            const std::vector<std::string> words = sim::SplitWords(mutator.Pick(requests));
            sim::PropertyList inputs;
            for (const std::string& word : std::span(words).subspan(2)) {
                inputs.push_back(sim::ParseProperty(word, directory));
            }
            for (std::size_t count = 1 + mutator.Below(3); count > 0; --count) {
                mutator.Mutate(inputs);
            }
            const auto [interfaceId, minor] = sim::ParseMethod(words[1]);
            // The answer is ignored, since refusing and accepting are both allowed. An object name
            // that is not found is sent as an empty id.
            system.host.Library()->Call(directory.Find(words[0]).value_or(QzObjId{}), interfaceId, minor, inputs);
            // Filling E: after each request puts whatever settings were just stored to use.
            for (const std::string& line :
                 system.Play(mutator.Pick(std::array{"fill E: 95", "fill E: 95 1M", "fill E: 85"}))) {
                // Text from a request, such as "a & del *", must not bring characters that a
                // command shell treats specially into a remote command line.
                EXPECT_TRUE(!line.starts_with("remote ") || line.find_first_of("&<>^%") == std::string::npos) << line;
            }
        }
        EXPECT_THAT(system.Files(), ElementsAre(kSystemFile, kVolumeFile));
        EXPECT_TRUE(Loads(system.Bytes(kSystemFile)) && Loads(system.Bytes(kVolumeFile)));
    }
}

// Each System also checks, as it ends, that no volume was asked to shrink.
TEST(WholeSystemTest, BadInput) {
    // Both halves draw from the same generator, so the requests also depend on how many draws the
    // files took.
    Mutator mutator;
    MutateFiles(mutator);
    MutateRequests(mutator);
}

}  // namespace
}  // namespace qz::test
