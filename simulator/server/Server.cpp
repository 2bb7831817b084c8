/*
 * Sets up the simulated server's folder, registry value and first object, and answers what the
 * provider asks of its surroundings: cluster nodes, remote commands, mail, traces, alerts, sleep
 * and message texts. Commands, mail and alerts go to one journal, traces to another. Calls that
 * can be made to fail take their status from the shared faults under a name such as "mail";
 * commands and mail are printed before that, so failed ones show up too.
 */
#include "simulator/server/Server.h"

#include <algorithm>
#include <random>
#include <thread>

#include "platform/Unicode.h"
#include "provider/core/MessageCatalog.h"

namespace qz::sim {
namespace {

constexpr std::uint32_t kEnglish = 1033;

std::filesystem::path MakeTemporaryFolder() {
    for (std::random_device random;;) {
        std::filesystem::path folder = std::filesystem::temp_directory_path() / ("qzhost-" + std::to_string(random()));
        // True only if the folder was newly made, so one that already exists is never taken over;
        // another number is drawn instead.
        if (std::filesystem::create_directory(folder)) {
            return folder;
        }
    }
}

}  // namespace

// The class declares m_ownsStateFolder before m_stateFolder, so it is set first; the folder's
// initializer reads it.
Server::Server(ServerOptions options)
    : traceLevel(options.traceLevel),
      journal(std::move(options.output)),
      m_traces(std::move(options.traces)),
      m_relay(std::move(options.relay)),
      m_ownsStateFolder(options.stateFolder.empty()),
      m_stateFolder(m_ownsStateFolder ? MakeTemporaryFolder() : std::filesystem::absolute(options.stateFolder)) {
    std::filesystem::create_directories(m_stateFolder);
    // Appending an empty name makes the path end with a separator.
    const WideString folder = (m_stateFolder / "").make_preferred().u16string();
    // The size is in bytes and takes in the terminating null: a path of 10 units gives 11 * 2 =
    // 22.
    runtime.SetRegistryValue(kSettingsKey, "XMLDIR",
                             {reinterpret_cast<const char*>(folder.c_str()), (folder.size() + 1) * sizeof(char16_t)});
    directory.Create("systemgroup", "MBRK_SystemGroup", {{"Name", Value::Wide("systemgroup")}});
}

Server::~Server() {
    if (m_ownsStateFolder) {
        // With an error code remove_all reports a failure instead of throwing out of the
        // destructor.
        std::error_code ignored;
        std::filesystem::remove_all(m_stateFolder, ignored);
    }
}

std::vector<std::string> Server::Outstanding() const {
    std::vector<std::string> report = runtime.Outstanding();
    std::ranges::copy(machine.Outstanding(), std::back_inserter(report));
    return report;
}

void Server::SetNodes(const std::vector<std::string>& names) {
    const std::scoped_lock lock(m_nodesMutex);
    m_nodes.clear();
    std::ranges::transform(names, std::back_inserter(m_nodes), FromUtf8);
}

Status Server::ClusterNodes(std::vector<WideString>& nodes) {
    const Status failure = faults.Take("nodes");
    const std::scoped_lock lock(m_nodesMutex);
    // Filled even when a fault is answered, so a caller has to go by the status.
    nodes = m_nodes;
    return failure;
}

Status Server::RunOnNodes(WideView command, std::span<const WideString> nodes) {
    std::string names;
    for (const WideString& node : nodes) {
        names += (names.empty() ? "" : ",") + ToUtf8(node);
    }
    journal.Print("remote " + names + " | " + ToUtf8(command));
    return faults.Take("remote");
}

Status Server::SendMail(const MailMessage& message) {
    journal.Print("mail " + ToUtf8(message.server) + ":" + std::to_string(message.port) + " | " + ToUtf8(message.from) +
                  " | " + ToUtf8(message.to) + " | " + ToUtf8(message.subject) + " | " + ToUtf8(message.htmlBody));
    const Status failure = faults.Take("mail");
    // The relay runs only if no fault was taken, and its status is then the answer.
    return failure == kOk && m_relay ? m_relay(message) : failure;
}

void Server::Trace(std::uint32_t level, const std::string& text) {
    // Drops trailing newlines. For a text of nothing else, npos + 1 wraps to 0 and leaves it
    // empty.
    m_traces.Print("trace " + std::to_string(level) + " " + text.substr(0, text.find_last_not_of('\n') + 1));
}

void Server::AlertRaised(const std::string& name, const PropertyList& inserts) {
    std::string line = "alert " + name;
    // Ends at the first missing number: with AlertMsg1 and AlertMsg3, only the first is printed.
    for (int number = 1;; ++number) {
        const Value* insert = Find(inserts, "AlertMsg" + std::to_string(number));
        if (insert == nullptr) {
            break;
        }
        line += " | " + directory.Describe(*insert);
    }
    journal.Print(line);
}

void Server::Sleep(std::uint32_t milliseconds) {
    slept += milliseconds;
    if (!skipSleeps) {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }
}

// The policy provider has an English catalog, and the system provider one with a single message.
Status Server::Localize(QzHandle provider, std::uint32_t language, std::uint32_t messageId, std::string& text) {
    if (provider != kPolicyProvider && provider != 0) {
        return kBadHandle;
    }
    if (language != kEnglish) {
        return kNoCatalog;
    }
    if (provider == 0) {
        text = "An unexpected error occurred.";
        return messageId == kUnexpected ? kOk : kNoSuchMessage;
    }
    // The lookup hands back an entry whatever the number, so its own id tells whether it is the
    // one asked for.
    const QzCatalogEntry& entry = LookupCatalogMessage(messageId);
    text = entry.text;
    return entry.messageId == messageId ? kOk : kNoSuchMessage;
}

}  // namespace qz::sim
