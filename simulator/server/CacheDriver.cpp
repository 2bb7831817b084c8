/*
 * Imitates a driver that is opened by path and then takes numeric control codes. Open turns a path
 * into an OpenDevice; Control journals the request, gives m_faults the chance to fail it, checks
 * it, and passes it to Apply, which reads or overwrites the caller's record. The functions that
 * take a volume's name reach the same states through m_directory. m_mutex guards those states and
 * the page count, and is not held while Control journals or consults m_faults, so a blocked
 * request does not block the others there.
 */
#include "simulator/server/CacheDriver.h"

#include <algorithm>

#include "platform/Unicode.h"

namespace qz::sim {
namespace {

constexpr Status kInvalidFunction = 1;
constexpr Status kFileNotFound = 2;
constexpr Status kAccessDenied = 5;
constexpr Status kInvalidParameter = 87;
constexpr std::uint32_t kMostThreads = 64;

struct ControlCode {
    std::string_view name;
    std::uint32_t function;
    // The exact size in bytes; Control refuses a record that is shorter or longer.
    std::size_t recordSize;
    // True if the code belongs on a volume's device, false if on the control device.
    bool onVolume;

    // Device type 0x80E8, read and write access, buffered.
    std::uint32_t Code() const { return 0x80E8U << 16 | 3U << 14 | function << 2; }
};

// Function 0x801 becomes 0x80E80000 | 0xC000 | 0x2004, which is 0x80E8E004.
constexpr ControlCode kControlCodes[] = {
    {"IOCTL_INIT_CACHE", 0x801, 16, false},          {"IOCTL_DEINIT_CACHE", 0x803, 16, false},
    {"IOCTL_VOLUME_CACHEENABLE", 0x805, 1, true},    {"IOCTL_VOLUME_CACHEDISABLE", 0x806, 1, true},
    {"IOCTL_VOLUME_CACHESTATUS", 0x807, 4, true},    {"IOCTL_VOLUME_SETCACHEPROP", 0x808, 4, true},
    {"IOCTL_GETVOLUME_CACHESTATS", 0x80A, 20, true}, {"IOCTL_TUNE_THREAD", 0x80C, 8, false},
};

std::string Hex(std::span<const std::byte> bytes) {
    std::string text;
    for (const std::byte byte : bytes) {
        // High half first, so 0x2f gives "2f".
        for (const int shift : {4, 0}) {
            text += "0123456789abcdef"[std::to_integer<int>(byte >> shift) & 15];
        }
    }
    return text;
}

}  // namespace

bool CacheDriver::IsControlCode(std::string_view name) {
    return std::ranges::count(kControlCodes, name, &ControlCode::name) != 0;
}

void CacheDriver::SetStatistics(const std::string& volume, const Statistics& statistics) {
    const std::scoped_lock lock(m_mutex);
    // Require throws for an unknown volume before anything is stored. A volume without a state yet
    // gets a zeroed one from operator[].
    m_volumes[m_directory.Require("volume:" + volume)].statistics = statistics;
}

void CacheDriver::StopCaching(const std::string& volume) {
    const std::scoped_lock lock(m_mutex);
    // The pattern flags and statistics stay as they were.
    m_volumes[m_directory.Require("volume:" + volume)].caching = 0;
}

bool CacheDriver::IsCaching(const std::string& volume) {
    const std::scoped_lock lock(m_mutex);
    return m_volumes[m_directory.Require("volume:" + volume)].caching != 0;
}

std::uint32_t CacheDriver::PatternFlags(const std::string& volume) {
    const std::scoped_lock lock(m_mutex);
    return m_volumes[m_directory.Require("volume:" + volume)].patternFlags;
}

std::uint64_t CacheDriver::Pages() {
    const std::scoped_lock lock(m_mutex);
    return m_pages;
}

Status CacheDriver::Open(const WideString& path, bool forWriting, OpenDevice& device) {
    if (const Status failure = m_faults.Take("OpenDevice"); failure != kOk) {
        return failure;
    }
    if (path == uR"(\\.\VoRuvaz)") {
        // The null id marks the control device. The device is filled in even when the open fails.
        device = {"VoRuvaz", {}, forWriting};
        return m_installed ? kOk : kFileNotFound;
    }
    const std::optional<QzObjId> volume = m_directory.Find("volume:" + ToUtf8(path));
    device = {ToUtf8(path), volume.value_or(QzObjId{}), forWriting};
    return volume ? kOk : kFileNotFound;
}

Status CacheDriver::Control(const OpenDevice& device, std::uint32_t code, std::span<std::byte> record) {
    const auto* known = std::ranges::find(kControlCodes, code, &ControlCode::Code);
    const std::string name(known != std::end(kControlCodes) ? known->name : "IOCTL_UNKNOWN");
    // Printed before any check, so refused and unknown requests show up too, with the record as
    // the caller sent it and not as Apply leaves it.
    m_journal.Print("ioctl " + device.name + " " + name + " " + Hex(record));
    if (const Status failure = m_faults.Take(name); failure != kOk) {
        return failure;
    }
    // The last comparison catches both mismatches: a volume's code on the control device, where
    // both sides are true, and a general code on a volume, where both are false. Installation is
    // checked again because it can change after the open.
    if (!m_installed || known == std::end(kControlCodes) || known->onVolume == device.volume.IsNull()) {
        return kInvalidFunction;
    }
    if (!device.writable) {
        return kAccessDenied;
    }
    // Apply relies on this check: its fixed offsets and copy lengths hold only for records of the
    // listed size.
    return record.size() == known->recordSize ? Apply(name, device.volume, record) : kInvalidParameter;
}

Status CacheDriver::Apply(std::string_view name, const QzObjId& volume, std::span<std::byte> record) {
    const std::scoped_lock lock(m_mutex);
    if (name == "IOCTL_INIT_CACHE" || name == "IOCTL_DEINIT_CACHE") {
        const bool initializes = name == "IOCTL_INIT_CACHE";
        // The first byte must agree with the code: 1 to initialize, 2 to deinitialize.
        if (std::to_integer<int>(record[0]) != (initializes ? 1 : 2)) {
            return kInvalidParameter;
        }
        // Bytes 8 to 15 of the 16 carry the page count, for both codes.
        std::memcpy(&m_pages, &record[8], sizeof m_pages);
        for (auto& [id, state] : m_volumes) {
            // Deinitializing ends caching on every volume, while initializing leaves each as it
            // is.
            state.caching = initializes ? state.caching : 0;
        }
    } else if (name == "IOCTL_TUNE_THREAD") {
        std::uint32_t threads = 0;
        std::memcpy(&threads, record.data(), sizeof threads);
        // The record carries the answer back: a request for 100 threads returns 64, one for 8
        // stays 8.
        threads = std::min(threads, kMostThreads);
        std::memcpy(record.data(), &threads, sizeof threads);
    } else if (name == "IOCTL_VOLUME_CACHEENABLE" || name == "IOCTL_VOLUME_CACHEDISABLE") {
        m_volumes[volume].caching = name == "IOCTL_VOLUME_CACHEENABLE" ? 1 : 0;
    } else if (name == "IOCTL_VOLUME_SETCACHEPROP") {
        std::memcpy(&m_volumes[volume].patternFlags, record.data(), record.size());
    } else if (name == "IOCTL_VOLUME_CACHESTATUS") {
        std::memcpy(record.data(), &m_volumes[volume].caching, record.size());
    } else if (name == "IOCTL_GETVOLUME_CACHESTATS") {
        // The 20 bytes are the five 32-bit counters in the order of Statistics.
        std::memcpy(record.data(), m_volumes[volume].statistics.data(), record.size());
    }
    return kOk;
}

}  // namespace qz::sim
