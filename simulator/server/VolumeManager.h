#pragma once

#include "simulator/server/Directory.h"
#include "simulator/server/Faults.h"
#include "simulator/server/Journal.h"

namespace qz::sim {

struct Event {
    std::string name;
    PropertyList properties;
};

// Disks, volumes and file systems, and the requests that their providers answer. Sizes live in the
// objects' properties, so a script can change them. Bad arguments throw std::invalid_argument.
class VolumeManager {
public:
    VolumeManager(Runtime& runtime, Directory& directory, Faults& faults, Journal& journal);

    void AddDiskGroup(const std::string& name, bool shared);
    void AddDisk(const std::string& name);

    // Each of these answers the event that a provider is to be told.
    Event AddVolume(const std::string& name, const std::string& guid, std::uint64_t bytes,
                    const std::optional<std::string>& diskGroup);
    Event RemoveVolume(const std::string& name);
    Event Fill(const std::string& name, std::uint64_t percent, std::optional<std::uint64_t> claimedCapacity);

    // How many requests asked for less than a volume's size. They were obeyed.
    int Shrinks() const { return m_shrinks; }

private:
    struct Volume {
        QzObjId fileSystem;
        std::uint64_t maximumBytes;
    };

    Status Serve(const Request& request);
    Status ReportMonitoring(const Request& request, const Volume& volume);
    Status ServeResize(const Request& request, bool replicated);
    Status Resize(const QzObjId& id, std::uint64_t blocks);

    std::optional<Volume> FindVolume(const QzObjId& id);
    std::uint64_t Number(const QzObjId& id, const char* property) const;
    void SetSize(const QzObjId& id, const QzObjId& fileSystem, std::uint64_t bytes, std::uint64_t used);

    Runtime& m_runtime;
    Directory& m_directory;
    Faults& m_faults;
    Journal& m_journal;
    std::atomic<int> m_shrinks;
    std::recursive_mutex m_mutex;
    std::map<QzObjId, Volume> m_volumes;
};

}  // namespace qz::sim
