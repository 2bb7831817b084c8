#pragma once

#include <filesystem>

#include "platform/Mail.h"
#include "simulator/server/CacheDriver.h"
#include "simulator/server/Machine.h"
#include "simulator/server/Timer.h"
#include "simulator/server/VolumeManager.h"

namespace qz::sim {

constexpr char kSettingsKey[] = R"(HKLM\SOFTWARE\Talvern\QzSvc\CurrentVersion\VolumeManager)";

struct ServerOptions {
    std::filesystem::path stateFolder;  // empty for a temporary one, which ends with the server
    std::uint32_t traceLevel = UINT32_MAX;
    Journal::Sink output;
    Journal::Sink traces;
    std::function<Status(const MailMessage&)> relay;  // where mail goes after it is printed
};

// A storage server with everything that the provider expects of one. One exists at a time, and
// any thread may call it.
class Server final : public Environment, Pinned {
public:
    explicit Server(ServerOptions options);
    ~Server() override;

    const std::filesystem::path& StateFolder() const { return m_stateFolder; }
    // Everything that the provider still holds or has misused.
    std::vector<std::string> Outstanding() const;

    void SetNodes(const std::vector<std::string>& names);
    Status RunOnNodes(WideView command, std::span<const WideString> nodes);
    Status SendMail(const MailMessage& message);
    // Where the provider looks for its files when the registry fails it: not the simulator's to write.
    static bool IsDefaultFolder(std::string_view path) { return path.starts_with(R"(C:\Qz)"); }

    Status Intercept(std::string_view call) override { return faults.Take(call); }
    void Waiting() override { faults.Waiting(); }
    bool WantsTrace(std::uint32_t level) const override { return level >= traceLevel; }
    void Trace(std::uint32_t level, const std::string& text) override;
    void AlertRaised(const std::string& name, const PropertyList& inserts) override;
    void Sleep(std::uint32_t milliseconds) override;
    Status Localize(QzHandle provider, std::uint32_t language, std::uint32_t messageId, std::string& text) override;
    Status ClusterNodes(std::vector<WideString>& nodes) override;
    PosixServices* Services() override { return machine.Services(); }

    std::atomic<std::uint32_t> traceLevel;
    std::atomic<std::uint64_t> physicalMemory = 16ULL << 30;
    std::atomic<std::uint32_t> pageSize = 4096;
    std::atomic<std::uint32_t> architecture = 9;  // x64
    std::atomic<std::uint32_t> locale = 1033;
    // While set, QzSleep returns at once. Either way its milliseconds are added up.
    std::atomic<bool> skipSleeps;
    std::atomic<std::uint64_t> slept;

    Journal journal;
    Faults faults;
    Timer timer;
    Runtime runtime{*this};
    Directory directory{runtime};
    VolumeManager volumes{runtime, directory, faults, journal};
    CacheDriver driver{directory, faults, journal};
    Machine machine{*this};

private:
    Journal m_traces;
    std::function<Status(const MailMessage&)> m_relay;
    bool m_ownsStateFolder;
    std::filesystem::path m_stateFolder;
    std::mutex m_nodesMutex;
    std::vector<WideString> m_nodes;
};

}  // namespace qz::sim
