#pragma once

#include <span>

#include "simulator/server/Directory.h"
#include "simulator/server/Faults.h"
#include "simulator/server/Journal.h"

namespace qz::sim {

// The cache driver behind its control device and the volumes' devices. Its state outlives the
// provider. Failures are Windows error numbers.
class CacheDriver {
public:
    // Hits, misses, reads, writes, pages.
    using Statistics = std::array<std::uint32_t, 5>;

    CacheDriver(const Directory& directory, Faults& faults, Journal& journal)
        : m_directory(directory), m_faults(faults), m_journal(journal) {}

    static bool IsControlCode(std::string_view name);

    void SetInstalled(bool installed) { m_installed = installed; }
    void SetStatistics(const std::string& volume, const Statistics& statistics);
    // As if the driver had given up on the volume by itself.
    void StopCaching(const std::string& volume);
    std::uint64_t Pages();
    // Whether the volume is cached, and the flags of the last I/O pattern that it took (0 for none).
    bool IsCaching(const std::string& volume);
    std::uint32_t PatternFlags(const std::string& volume);

    // Only a device that is open for writing takes control codes.
    struct OpenDevice {
        std::string name;
        QzObjId volume;  // null for the control device
        bool writable = false;
    };
    Status Open(const WideString& path, bool forWriting, OpenDevice& device);
    Status Control(const OpenDevice& device, std::uint32_t code, std::span<std::byte> record);

private:
    struct VolumeState {
        std::uint32_t caching = 0;
        std::uint32_t patternFlags = 0;
        Statistics statistics{};
    };

    Status Apply(std::string_view name, const QzObjId& volume, std::span<std::byte> record);

    const Directory& m_directory;
    Faults& m_faults;
    Journal& m_journal;
    std::atomic<bool> m_installed = true;
    std::mutex m_mutex;
    std::uint64_t m_pages = 0;
    std::map<QzObjId, VolumeState> m_volumes;
};

}  // namespace qz::sim
