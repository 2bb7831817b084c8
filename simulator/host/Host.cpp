/*
 * Carries out the lines of a simulator script. Execute splits a line into words, finds the command
 * in kCommands, checks the number of words and runs its function, which changes the simulated
 * server or talks to the loaded provider. Results go to the journal, and a line that cannot be
 * carried out throws. Two members track the provider: m_library is set while it is loaded, and
 * m_running only while it is also initialised, so a provider that failed to start is loaded but
 * not running.
 */
#include "simulator/host/Host.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "simulator/host/Script.h"

namespace qz::sim {
namespace {

// The largest possible count, so that the upper limit in Execute cannot be exceeded.
constexpr std::size_t kAny = SIZE_MAX;

// Any third word throws, so a misspelt "off" is not taken for one. Given the same word twice, as
// for "shared", it accepts that word alone and answers true.
bool IsFirstChoice(const std::string& word, std::string_view first, std::string_view second) {
    if (word != first && word != second) {
        throw std::invalid_argument(word + " is not expected here");
    }
    return word == first;
}

}  // namespace

// `run` gets the words after the command's name.
struct Host::Command {
    // Its first word is the command's name, which Execute compares; the whole is the text of the
    // error for a wrong number of words. Changing the wording before the first space renames the
    // command.
    std::string_view usage;
    std::size_t fewestWords;
    std::size_t mostWords;
    void (*run)(Host& host, const Words& words);
};

// The functions capture nothing, which lets them be stored as plain pointers; what they need comes
// in through `host`. They index their words without checking, so the counts in each entry have to
// match what its function reads.
const Host::Command Host::kCommands[] = {
    {"diskgroup NAME [shared]", 1, 2,
     [](Host& host, const Words& words) {
         // The size is tested first, because the second word may be missing.
         host.m_server.volumes.AddDiskGroup(words[0], words.size() > 1 && IsFirstChoice(words[1], "shared", "shared"));
     }},
    {"disk NAME", 1, 1, [](Host& host, const Words& words) { host.m_server.volumes.AddDisk(words[0]); }},
    {"volume NAME GUID SIZE [DISKGROUP]", 3, 4,
     [](Host& host, const Words& words) {
         const auto group = words.size() > 3 ? std::optional(words[3]) : std::nullopt;
         // The volume is added before Deliver is entered, so it exists even if no provider is
         // there to hear of it.
         host.Deliver(host.m_server.volumes.AddVolume(words[0], words[1], ParseNumber(words[2]), group));
     }},
    {"remove NAME", 1, 1,
     [](Host& host, const Words& words) { host.Deliver(host.m_server.volumes.RemoveVolume(words[0])); }},
    {"fill NAME PERCENT [SIZE]", 2, 3,
     [](Host& host, const Words& words) {
         const auto capacity = words.size() > 2 ? std::optional(ParseNumber(words[2])) : std::nullopt;
         host.Deliver(host.m_server.volumes.Fill(words[0], ParseNumber(words[1]), capacity));
     }},
    {"object NAME TYPE", 2, 2,
     [](Host& host, const Words& words) {
         host.m_server.directory.Create(words[0], words[1], {{"Name", Value::Wide(words[0])}});
     }},
    {"delete TARGET", 1, 1, [](Host& host, const Words& words) { host.m_server.directory.Delete(words[0]); }},
    {"link TARGET TARGET", 2, 2,
     [](Host& host, const Words& words) {
         const Directory& directory = host.m_server.directory;
         host.m_server.runtime.Link(directory.Require(words[0]), directory.Require(words[1]));
     }},
    {"set TARGET PROP...", 1, kAny,
     [](Host& host, const Words& words) {
         const QzObjId id = host.m_server.directory.Require(words[0]);
         for (const auto& [name, value] : host.ParseProperties(words, 1)) {
             host.m_server.runtime.Set(id, name, value);
         }
     }},
    {"nodes NAME...", 0, kAny, [](Host& host, const Words& words) { host.m_server.SetNodes(words); }},
    {"memory SIZE", 1, 1, [](Host& host, const Words& words) { host.m_server.physicalMemory = ParseNumber(words[0]); }},
    {"driver on|off", 1, 1,
     [](Host& host, const Words& words) { host.m_server.driver.SetInstalled(IsFirstChoice(words[0], "on", "off")); }},
    {"snapschedule itanium|msvc|both|partial|decoys|helper|forwarded|stranded|looped|damaged|none", 1, 1,
     [](Host& host, const Words& words) { host.m_server.machine.UseSnapSchedule(words[0]); }},
    {"stats NAME HITS MISSES READS WRITES PAGES", 6, 6,
     [](Host& host, const Words& words) {
         CacheDriver::Statistics statistics{};
         // Five numbers, the six words less the name, are written from begin() on without a bounds
         // check. The exact count of six in the table is what limits them.
         std::transform(words.begin() + 1, words.end(), statistics.begin(), ParseNumber32);
         host.m_server.driver.SetStatistics(words[0], statistics);
     }},
    {"fail WHAT CODE", 2, 2, [](Host& host, const Words& words) { host.Fail(words); }},
    {"start", 0, 0, [](Host& host, const Words& words) { host.Start(words); }},
    {"stop", 0, 0, [](Host& host, const Words&) { host.PrintStatus(host.Stop()); }},
    {"call TARGET METHOD PROP...", 2, kAny, [](Host& host, const Words& words) { host.Call(words); }},
    {"event NAME PROP...", 1, kAny,
     [](Host& host, const Words& words) {
         const Event event{words[0], host.ParseProperties(words, 1)};
         // Asks for a loaded library, not a running one, so an event can also be sent to a
         // provider whose start failed. Deliver is stricter.
         host.PrintStatus(host.m_library ? host.m_library->Notify(event) : kUnexpected);
     }},
    {"show TARGET", 1, 1, [](Host& host, const Words& words) { host.Show(words); }},
    {"echo TEXT", 0, kAny,
     [](Host& host, const Words& words) {
         std::string text;
         for (const std::string& word : words) {
             // Compares addresses, not texts, to find the first word. In "a a" the second word
             // equals the first but still gets its space.
             text += (&word == words.data() ? "" : " ") + word;
         }
         host.m_server.journal.Print(text);
     }},
};

void Host::Execute(std::string_view line) {
    Words words = SplitWords(line);
    if (words.empty()) {
        return;
    }
    // A copy, because the erase below moves the other words forward and a reference would then
    // name the first argument.
    const std::string name = words.front();
    words.erase(words.begin());
    for (const Command& command : kCommands) {
        // For a usage without a space, such as "start", find gives npos and substr takes the whole
        // text.
        if (command.usage.substr(0, command.usage.find(' ')) == name) {
            if (words.size() < command.fewestWords || words.size() > command.mostWords) {
                throw std::invalid_argument("expected " + std::string(command.usage));
            }
            command.run(*this, words);
            return;
        }
    }
    throw std::invalid_argument(name + " is not a command");
}

void Host::Start(const Words& /*words*/) {
    if (m_running) {
        throw std::invalid_argument("the provider is running already");
    }
    Stop();  // one that failed to start stays loaded until here, or until it is stopped
    // Kept in the member before Initialize is called, so that a provider that fails stays loaded
    // and can still be stopped.
    m_library = std::make_unique<ProviderLibrary>(m_server);
    const Status status = m_library->Initialize();
    m_running = status == kOk;
    PrintStatus(status);
}

// Answers kUnexpected if nothing is loaded. The "stop" command prints the answer, while Start
// ignores it, as having nothing to stop is normal there.
Status Host::Stop() {
    if (!m_library) {
        return kUnexpected;
    }
    const Status status = m_library->Shutdown();
    m_library.reset();
    m_running = false;
    // Counted after the library is gone, so that what the provider gives back on its destruction
    // is not listed as a leak.
    m_leaks = m_server.Outstanding();
    for (const std::string& leak : m_leaks) {
        // To stderr, which keeps leaks out of the journal's output.
        std::fprintf(stderr, "leak: %s\n", leak.c_str());
    }
    return status;
}

void Host::Call(const Words& words) {
    const Method method = ParseMethod(words[1]);
    // Parsed before the target is looked up, so a malformed property throws even when the target
    // does not exist.
    const PropertyList inputs = ParseProperties(words, 2);
    const std::optional<QzObjId> target = m_server.directory.Find(words[0]);
    PropertyList outputs;
    const Status status =
        target && m_library ? m_library->Call(*target, method.interfaceId, method.minor, inputs, &outputs) : kNoObject;
    // Printed whatever the status is, so outputs that come with a failure can be seen as well.
    for (const Property& output : outputs) {
        m_server.journal.Print("out " + m_server.directory.Describe(output));
    }
    PrintStatus(status);
}

void Host::Show(const Words& words) {
    // A target that is not found does not throw here, unlike with "set" or "link"; a default id is
    // looked up in its place.
    std::optional<PropertyList> properties =
        m_server.runtime.Properties(m_server.directory.Find(words[0]).value_or(QzObjId{}));
    if (!properties) {
        m_server.journal.Print("none");
        return;
    }
    // By name, so that the output does not depend on the order in which the properties were
    // stored.
    std::ranges::sort(*properties, {}, &Property::name);
    for (const Property& property : *properties) {
        m_server.journal.Print("prop " + m_server.directory.Describe(property));
    }
}

void Host::Fail(const Words& words) {
    constexpr std::string_view kCalls[] = {"resize",     "mail",     "remote",    "nodes",     "OpenDevice", "OpenFile",
                                           "CreateFile", "ReadFile", "WriteFile", "FlushFile", "RenameFile"};
    // Names are checked here so that a misspelt one ends the line at once, and not as a failure
    // that is set up but does not occur.
    if (std::ranges::count(kCalls, words[0]) == 0 && !CacheDriver::IsControlCode(words[0])) {
        throw std::invalid_argument(words[0] + " cannot be made to fail");
    }
    m_server.faults.FailNext(words[0], ParseNumber32(words[1]));
}

void Host::Deliver(const Event& event) {
    // With no running provider the change to the volumes stands, but nothing is notified and no
    // status line is printed. A script can thus set up volumes before "start".
    if (m_running) {
        PrintStatus(m_library->Notify(event));
    }
}

void Host::PrintStatus(Status status) {
    std::array<char, 32> line{};
    // Padded to eight digits, so 5 prints as "status 0x00000005". That is 17 characters and the
    // final zero, well within the 32.
    std::snprintf(line.data(), line.size(), "status 0x%08X", status);
    m_server.journal.Print(line.data());
}

PropertyList Host::ParseProperties(const Words& words, std::size_t first) const {
    PropertyList properties;
    // `first` may equal the number of words, which gives an empty list, but must not exceed it.
    // The least counts in kCommands guarantee that: 2 for "call", 1 for "set" and "event".
    for (const std::string& word : std::span(words).subspan(first)) {
        Property property = ParseProperty(word, m_server.directory);
        Put(properties, property.name, std::move(property.value));
    }
    return properties;
}

}  // namespace qz::sim
