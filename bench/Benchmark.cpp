// What the provider costs at 10, 100 and 1,000 volumes, each with both policies. Every figure is
// set beside a floor from the same run, so that the ratios mean the same on any machine.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <libxml/parser.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "simulator/host/Host.h"
#include "simulator/host/Script.h"

namespace qz::sim {
namespace {

using Clock = std::chrono::steady_clock;

// Run names 10 and 1000 itself, for the floor of dispatch and for the ratios, and figures are
// looked up by name and size, so both must stay in this list.
constexpr int kSizes[] = {10, 100, 1000};

// Unlike assert, this still checks when NDEBUG is defined. A step that went wrong ends the process
// before its figures are printed.
void Require(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "qzbench: %s\n", what);
        std::abort();
    }
}

// A server with that many volumes and their records. The provider is not started.
class Site {
public:
    // Leaves the provider stopped and a state file with a record for every volume in both policy
    // sections. Volumes count from 0, so a site of 1000 ends with number 999.
    explicit Site(std::int64_t volumes) : m_last(volumes - 1) {
        // The provider writes the records of one volume, and the others get copies.
        host.Execute("disk Disk1");
        AddVolume(0);
        Start();
        host.Execute("call system SystemPoliciesChangeCacheSettings EnableCaching:bool=true NewCacheSize:u64=1024");
        host.Execute("call system SystemPoliciesSetCachingForVolume VolumeId=" + Name(0));
        Update(0);
        host.Execute("stop");
        std::string xml;
        // XML text holds no NUL, so reading up to one takes in the whole file.
        std::getline(std::ifstream(file), xml, '\0');
        for (const char* end : {"</VolumeCachePolicies>", "</CapmonPolicies>"}) {
            // Only volume 0 has been configured so far, so the last record before the closing tag
            // is its own. The copied piece runs right up to that tag, which is where the copies go
            // in.
            const std::size_t start = xml.rfind("<VolumePolicy>", xml.find(end));
            const std::string record = xml.substr(start, xml.find(end) - start);
            std::string copies;
            for (std::int64_t number = 1; number < volumes; ++number) {
                // Swaps the first occurrence of the id in a fresh copy. With 1000 volumes the ids
                // begin with 10000001 to 10000999, so each section gains 999 records.
                copies += std::string(record).replace(record.find(Guid(0)), Guid(0).size(), Guid(number));
            }
            xml.insert(xml.find(end), copies);
        }
        // The temporary stream is closed at the end of this statement, so the text is written out
        // before anything reads the file again.
        std::ofstream(file) << xml;
        for (std::int64_t number = 1; number < volumes; ++number) {
            AddVolume(number);
        }
    }

    // m_capacity is set nowhere else, so an update needs a start before it.
    void Start() {
        host.Execute("start");
        m_capacity = server.directory.Require("capacity");
    }

    // The volume that every walk finds last.
    std::string LastName() const { return Name(m_last); }
    void UpdateLast() { Update(m_last); }

    // Declared before the server, whose output callback reads it: members are destroyed in reverse
    // order, so the function is still there if the server or the host prints while going away. An
    // empty function means that the line is dropped.
    std::function<void(const std::string&)> onOutput;
    Server server{{.output = [this](const std::string& line) { onOutput ? onOutput(line) : void(); }}};
    Host host{server};
    const std::filesystem::path file = server.StateFolder() / "QzVolPolicies.xml";

private:
    static std::string Name(std::int64_t number) { return R"(\Device\HarddiskVolume)" + std::to_string(number); }
    static std::string Guid(std::int64_t number) {
        return std::to_string(10'000'000 + number) + "-5b1c-47d2-9a3e-00c04fb1625d";
    }

    void AddVolume(std::int64_t number) { host.Execute("volume " + Name(number) + " " + Guid(number) + " 1T"); }

    // The growth size cycles through 1 to 9, so two updates in a row never carry the same
    // settings: the first sends 2, the eighth 9, the ninth 1.
    void Update(std::int64_t number) {
        const auto [interfaceId, minor] = ParseMethod("VolumeCapacityPolicyUpdatecapmonsettings");
        const Status status = host.Library()->Call(
            m_capacity, interfaceId, minor,
            {{"VolumeId", Value::Wide(Name(number))},
             {"Isautogrowcall", Value::Bool(true)},
             {"Isgrowththresholdenabled", Value::Bool(true)},
             {"GrowthSize", Value::UInt64(1 + ++m_updates % 9)},
             {"RecepientAddress", Value::Wide("owner@example.com")},
             {"Disks", Value::Array(TYPE_QZOBJID, {Value::Id(server.directory.Require("Disk1"))})}});
        Require(status == kOk, "an update failed");
    }

    std::int64_t m_last;
    QzObjId m_capacity;
    std::uint64_t m_updates = 0;
};

// Measures the way to a method that does no work. The site and the two empty sets are made before
// the loop, where no time is counted, and the sets serve all iterations.
void Dispatch(benchmark::State& state) {
    Site site(state.range());
    site.Start();
    const auto [interfaceId, minor] = ParseMethod("SystemPoliciesCreateNewSmtpUser");
    const Request request{
        site.server.directory.Require("system"), interfaceId, 0, minor, site.server.runtime.CreateSet({}),
        site.server.runtime.CreateSet({})};
    while (state.KeepRunning()) {
        // This answer comes from the method itself; a request without a control path would get
        // kUnexpected from CQzControlManager::Invoke.
        Require(site.host.Library()->Control(request) == kNotImplemented, "the request did not reach its method");
    }
    site.server.runtime.DestroySet(request.input);
    site.server.runtime.DestroySet(request.output);
}

void Update(benchmark::State& state) {
    Site site(state.range());
    site.Start();
    while (state.KeepRunning()) {
        site.UpdateLast();
    }
}

// Times the span from handing in the alert to the last line of output that it causes. The line has
// to arrive before Notify returns, or the check fails.
void Reaction(benchmark::State& state) {
    Site site(state.range());
    site.Start();
    std::optional<Clock::time_point> resized;
    site.onOutput = [&](const std::string& /*line*/) { resized = Clock::now(); };
    while (state.KeepRunning()) {
        const Event alert = site.server.volumes.Fill(site.LastName(), 95, {});
        // Drops a time stamp that filling the volume may have left, so that only output after the
        // alert counts.
        resized.reset();
        const Clock::time_point start = Clock::now();
        site.host.Library()->Notify(alert);
        Require(resized.has_value(), "no resize was asked for");
        state.SetIterationTime(std::chrono::duration<double>(*resized - start).count());
    }
    // The callback refers to a local that is destroyed before the site, so it must be gone by
    // then.
    site.onOutput = nullptr;
}

// The site stays stopped, and each iteration brings up a library of its own. Only Initialize is
// timed; the lookups and the shutdown fall outside the measured span.
void Startup(benchmark::State& state) {
    Site site(state.range());
    while (state.KeepRunning()) {
        const ProviderLibrary library(site.server);
        const Clock::time_point start = Clock::now();
        Require(library.Initialize() == kOk, "the provider did not start");
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        // Checks the last volume under both policies, so a start that skipped the copied records
        // cannot pass as a fast one.
        Require(site.server.directory.Find("cache:" + site.LastName()) &&
                    site.server.directory.Find("capacity:" + site.LastName()),
                "the policies were not loaded");
        library.Shutdown();
    }
}

// The floor for a reaction: one query for all volumes and one property read for each, with the
// provider stopped. The runtime allocates the records and the id array, so each goes back through
// the runtime's own call.
void BareWalk(benchmark::State& state) {
    const Site site(state.range());
    while (state.KeepRunning()) {
        std::uint32_t count = 0;
        QzObjId* ids = nullptr;
        DbGetObjects(kDatabase, "mbrk_qzvm_volume", &count, &ids);
        for (const QzObjId& id : std::span(ids, count)) {
            tolm_property* record = nullptr;
            ObGetProperty(kDatabase, &id, "volumename", &record);
            PsFreeProperty(record);
        }
        _QzFree(ids, __FILE__, __LINE__);
    }
}

void BareParse(benchmark::State& state) {
    const Site site(state.range());
    while (state.KeepRunning()) {
        xmlFreeDoc(xmlReadFile(site.file.c_str(), nullptr, 0));
    }
}

// The floor for an update: parse the file, write it beside the old one, flush it to disk and
// rename it into place. The rename leaves a complete file under the old name for the next
// iteration to read.
void BareRewrite(benchmark::State& state) {
    const Site site(state.range());
    const std::string temporary = site.file.string() + ".tmp";
    while (state.KeepRunning()) {
        xmlDoc* document = xmlReadFile(site.file.c_str(), nullptr, 0);
        xmlSaveFile(temporary.c_str(), document);
        xmlFreeDoc(document);
        // xmlSaveFile takes a path and leaves no descriptor open, so the file is opened again just
        // for fsync.
        const int descriptor = open(temporary.c_str(), O_WRONLY);
        Require(descriptor >= 0, "the rewritten file cannot be opened");
        fsync(descriptor);
        close(descriptor);
        std::filesystem::rename(temporary, site.file);
    }
}

// Keeps the best of each benchmark's repetitions, in microseconds: noise only ever adds time.
class Figures : public benchmark::ConsoleReporter {
public:
    Figures() : ConsoleReporter(OO_None) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            // Repetitions also yield aggregate runs such as the mean and the deviation, which must
            // not compete for the minimum.
            if (run.run_type == Run::RT_Iteration) {
                // The key is the name followed by the size, such as "update100". Starting at 1e300
                // lets the first repetition replace it.
                double& best = m_best.try_emplace(run.run_name.function_name + run.run_name.args, 1e300).first->second;
                best = std::min(best, run.GetAdjustedRealTime());
            }
        }
    }
    void Finalize() override {}

    // A benchmark that did not run reads as 0.
    double operator()(const std::string& name, int volumes) { return m_best[name + std::to_string(volumes)]; }

private:
    std::map<std::string, double> m_best;
};

std::int64_t HeapInUse() {
    const struct mallinfo2 heap = mallinfo2();
    // Large blocks are mapped separately and counted only in hblkhd, so both fields are needed.
    // The result is signed because a later reading may be smaller.
    return static_cast<std::int64_t>(heap.uordblks + heap.hblkhd);
}

// The whole heap is counted, so this includes what the simulated runtime keeps of the provider's objects.
void ReportMemory() {
    {
        // This site has its own scope, so it is gone before the second measurement begins.
        Site site(1000);
        const std::int64_t before = HeapInUse();
        site.Start();
        std::printf("memory   %.1f KB per volume at 1000 volumes (at most 32)\n",
                    static_cast<double>(HeapInUse() - before) / 1000 / 1024);
    }
    Site site(10);
    site.Start();
    const auto heapAfter = [&](int updates) {
        for (int update = 0; update < updates; ++update) {
            site.UpdateLast();
        }
        return HeapInUse();
    };
    // The first 1000 updates let buffers reach their working size. What the next 10,000 add is
    // then growth per update, not warming up.
    const std::int64_t warm = heapAfter(1000);
    std::printf("memory   %+lld bytes over 10000 updates\n\n", static_cast<long long>(heapAfter(10'000) - warm));
}

void Run() {
    const auto add = [](const char* name, void (*body)(benchmark::State&), bool timesItself = false) {
        auto* entry =
            benchmark::RegisterBenchmark(name, body)->Unit(benchmark::kMicrosecond)->MinTime(0.2)->Repetitions(5);
        // Manual time takes what the body passes to SetIterationTime; real time is the wall clock
        // around the whole loop.
        timesItself ? entry->UseManualTime() : entry->UseRealTime();
        for (const int volumes : kSizes) {
            entry->Arg(volumes);
        }
    };
    add("dispatch", Dispatch);
    add("update", Update);
    add("rewrite", BareRewrite);
    add("reaction", Reaction, true);
    add("walk", BareWalk);
    add("startup", Startup, true);
    add("parse", BareParse);
    Figures figure;
    benchmark::RunSpecifiedBenchmarks(&figure);

    // Dispatch is set against itself at 10 volumes, so its ratio shows growth with the number of
    // volumes, and 1 means none. The floor of a start is one parse plus one walk per volume: at
    // 100 volumes that is 100 walks of 100 names, or 10,000 reads.
    const std::pair<const char*, std::function<double(int)>> floors[] = {
        {"dispatch", [&](int /*volumes*/) { return figure("dispatch", 10); }},
        {"update", [&](int volumes) { return figure("rewrite", volumes); }},
        {"reaction", [&](int volumes) { return figure("walk", volumes); }},
        {"startup", [&](int volumes) { return figure("parse", volumes) + volumes * figure("walk", volumes); }},
    };
    std::printf("\n%-8s %8s %14s %14s\n", "", "volumes", "provider, us", "floor, us");
    for (const auto& [name, floor] : floors) {
        for (const int volumes : kSizes) {
            std::printf("%-8s %8d %14.2f %14.2f\n", name, volumes, figure(name, volumes), floor(volumes));
        }
    }
    std::printf("\n");
    ReportMemory();
    for (const auto& [name, floor] : floors) {
        std::printf("ratio %s %.2f\n", name, figure(name, 1000) / floor(1000));
    }
}

}  // namespace
}  // namespace qz::sim

int main(int count, char** words) {
    benchmark::Initialize(&count, words);
    qz::sim::Run();
    benchmark::Shutdown();
}
