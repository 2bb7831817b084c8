/*
 * Keeps simulated volumes as pairs of runtime objects, a volume and its file system, and answers
 * the provider's requests about them. Requests arrive through the controller set in the
 * constructor and go from Serve to a monitoring report, a resize or a maximum size. Sizes are read
 * back from the objects' properties each time, while the map holds only what they lack: which file
 * system belongs to a volume, and how far it may grow. One recursive mutex guards that map and is
 * held across the changes that add, remove, fill or resize a volume.
 */
#include "simulator/server/VolumeManager.h"

#include <cstdlib>
#include <stdexcept>

namespace qz::sim {
namespace {

constexpr QzGuid kMonitoringInterface = MakeGuid("93B228B0-2B64-11D3-B74B-00105A24BFBF");
constexpr QzGuid kVolumeInterface = MakeGuid("61678C9A-1DD2-11B2-9623-0800209EAD9C");
constexpr QzGuid kDataSetInterface = MakeGuid("93E23FB3-ABDA-4CDF-8DAA-302541A418A2");

constexpr std::uint64_t kSectorSize = 512;
constexpr std::uint64_t kGrowthFactor = 16;
// Both thresholds are reported to the provider and also choose the event in Fill, so the two stay
// in step.
constexpr std::uint32_t kErrorThreshold = 90;
constexpr std::uint32_t kWarningThreshold = 80;
constexpr Status kDiskFull = 0x80070070;

bool Is(const Request& request, const QzGuid& interfaceId, std::uint32_t major, std::uint32_t minor) {
    return request.interfaceId == interfaceId && request.major == major && request.minor == minor;
}

// Null for a property of another type as well as for a missing one, so callers can read the value
// without checking its type.
const Value* FindTyped(const PropertyList& list, std::string_view name, std::uint32_t type) {
    const Value* value = Find(list, name);
    return value != nullptr && value->type == type ? value : nullptr;
}

}  // namespace

VolumeManager::VolumeManager(Runtime& runtime, Directory& directory, Faults& faults, Journal& journal)
    : m_runtime(runtime), m_directory(directory), m_faults(faults), m_journal(journal) {
    // A real volume manager defines its types before any object of them exists.
    for (const char* type : {"mbrk_qzvm_volume", "mbrk_qzvm_disk", "mbrk_fs_nt", "mbrk_krp_replicationnetwork"}) {
        m_runtime.Objects(type);
    }
    // Resize reads this block size anew for each request, so changing the property changes what a
    // block count means.
    m_directory.Create("misc", "mbrk_qzvm_misc", {{"Name", Value::Wide("misc")}, {"blocksize", Value::Int32(512)}});
    // The handler keeps this pointer, so the manager must stay in place for as long as requests
    // can arrive.
    m_runtime.SetController(kServerProvider, [this](const Request& request) { return Serve(request); });
}

void VolumeManager::AddDiskGroup(const std::string& name, bool shared) {
    m_directory.Create(name, "mbrk_qzvm_diskgroup",
                       {{"Name", Value::Wide(name)},
                        {"imported", Value::Bool(true)},
                        {"shared", Value::Bool(shared)},
                        {"LDM DG TYPE", Value::UInt32(shared ? 2 : 1)}});
}

void VolumeManager::AddDisk(const std::string& name) {
    m_directory.Create(name, "mbrk_qzvm_disk", {{"Name", Value::Wide(name)}, {"dmname", Value::Narrow(name)}});
}

Event VolumeManager::AddVolume(const std::string& name, const std::string& guid, std::uint64_t bytes,
                               const std::optional<std::string>& diskGroup) {
    const std::scoped_lock lock(m_mutex);
    const QzObjId group = diskGroup ? m_directory.Require(*diskGroup) : QzObjId{};
    const Value wideName = Value::Wide(name);
    const QzObjId id = m_directory.Create("volume:" + name, "mbrk_qzvm_volume",
                                          {{"Name", wideName},
                                           {"volumename", wideName},
                                           {"VOLUME GUID", Value::Wide(guid)},
                                           {"vmvolumename", wideName},
                                           {"DEVICE NAME", wideName},
                                           {"CAPACITY ENABLED", Value::Bool(true)}});
    const QzObjId fileSystem = m_directory.Create("fs:" + name, "mbrk_fs_nt",
                                                  {{"Name", wideName},
                                                   {"capacity alert enabled", Value::Bool(true)},
                                                   {"capmon email enable", Value::Bool(false)},
                                                   {"capmon email address", Value::Wide("")}});
    // Nothing is used yet, so the free space equals the size.
    SetSize(id, fileSystem, bytes, 0);
    m_runtime.Link(id, fileSystem);
    m_runtime.Link(group, id);
    m_runtime.CreateKey(R"(TOLM\Providers\fsys\capmon\volume\{)" + guid + "}");
    // Growth is limited to 16 times the first size: 1 GiB may become 16 GiB. Capping the size
    // before multiplying keeps the product from wrapping for huge volumes.
    m_volumes[id] = {fileSystem, std::min(bytes, UINT64_MAX / kGrowthFactor) * kGrowthFactor};
    return {"event.mbrk.qzvm.device.arrival", {{"MEMBERID", Value::Id(id)}, {"VOLUME GUID", Value::Wide(guid)}}};
}

Event VolumeManager::RemoveVolume(const std::string& name) {
    const std::scoped_lock lock(m_mutex);
    const QzObjId id = m_directory.Require("volume:" + name);
    // Read before the volume object is deleted, because the removal event still has to carry it.
    const Value guid = m_runtime.Get(id, "VOLUME GUID").value_or(Value::Wide(""));
    // The map entry is the way to the file system object, so it is used here and erased only
    // afterwards.
    m_directory.Delete(m_directory.NameOf(m_volumes[id].fileSystem));
    m_directory.Delete("volume:" + name);
    m_volumes.erase(id);
    return {"event.mbrk.qzvm.device.removal", {{"MEMBERID", Value::Id(id)}, {"VOLUME GUID", guid}}};
}

Event VolumeManager::Fill(const std::string& name, std::uint64_t percent,
                          std::optional<std::uint64_t> claimedCapacity) {
    const std::scoped_lock lock(m_mutex);
    if (percent > 100) {
        throw std::invalid_argument("a volume cannot be more than 100 percent full");
    }
    const QzObjId id = m_directory.Require("volume:" + name);
    const QzObjId fileSystem = m_volumes[id].fileSystem;
    const std::uint64_t bytes = Number(fileSystem, "size in bytes");
    // Rounds the used bytes up without multiplying the whole size, which could overflow. 1050
    // bytes at 85 percent give 10 * 85 = 850, plus (50 * 85 + 99) / 100 = 43, so 893. At 100
    // percent the result is exactly the size, and the free space is 0.
    const std::uint64_t used = bytes / 100 * percent + (bytes % 100 * percent + 99) / 100;
    m_runtime.Set(fileSystem, "free space in bytes", Value::UInt64(bytes - used));
    if (percent < kWarningThreshold) {
        return {"event.mbrk.fsys.capmon.reset", {{"VOLUMEOBJID", Value::Id(id)}}};
    }
    // A claimed capacity goes into the event alone; the file system's own properties keep the real
    // size.
    const Value details = Value::Set(
        {{"VOLUMEOBJID", Value::Id(id)}, {"VOLUMECAPACITY", Value::UInt64(claimedCapacity.value_or(bytes))}});
    // From 80 to 89 percent is a warning, from 90 on an error.
    return {percent < kErrorThreshold ? "event.alert.qzvm.fsys.capmon.warning" : "event.alert.qzvm.fsys.capmon.error",
            {{"UserDefinedPropset", details}}};
}

Status VolumeManager::Serve(const Request& request) {
    // Tested before the volume lookup, because this request names its volume in the inputs and its
    // target need not be one. The requests below are answered only for a known volume.
    if (Is(request, kDataSetInterface, 101, 15)) {
        return ServeResize(request, true);
    }
    const std::optional<Volume> volume = FindVolume(request.target);
    if (volume && Is(request, kMonitoringInterface, 0, 526)) {
        return ReportMonitoring(request, *volume);
    }
    if (volume && Is(request, kVolumeInterface, 0, 3011)) {
        return ServeResize(request, false);
    }
    if (volume && Is(request, kVolumeInterface, 0, 3025)) {
        // A script may put its own answer on the volume.
        const Value sectors = Value::Wide(std::to_string(volume->maximumBytes / kSectorSize));
        m_runtime.AddToSet(request.output, "outputs",
                           m_runtime.Get(request.target, "outputs").value_or(Value::Array(TYPE_WSTR, {sectors})));
        return kOk;
    }
    return kUnexpected;
}

Status VolumeManager::ReportMonitoring(const Request& request, const Volume& volume) {
    // Monitoring needs both switches, the volume's and the file system's. Number gives 0 for a
    // missing property, so that counts as off.
    const bool enabled =
        Number(request.target, "CAPACITY ENABLED") != 0 && Number(volume.fileSystem, "capacity alert enabled") != 0;
    m_runtime.AddToSet(request.output, "enable", Value::Bool(enabled));
    m_runtime.AddToSet(request.output, "error threshold percent", Value::UInt32(kErrorThreshold));
    m_runtime.AddToSet(request.output, "warning threshold percent", Value::UInt32(kWarningThreshold));
    m_runtime.AddToSet(request.output, "poll interval in secs", Value::UInt32(20));
    m_runtime.AddToSet(request.output, "trigger interval in secs", Value::UInt32(100));
    return kOk;
}

Status VolumeManager::ServeResize(const Request& request, bool replicated) {
    const PropertyList inputs = m_runtime.ReadSet(request.input).value_or(PropertyList{});
    std::string line = "resize " + m_directory.NameOf(request.target);
    for (const Property& input : inputs) {
        line += " | " + m_directory.Describe(input);
    }
    // Printed before the fault is taken and the inputs are checked, so refused requests are
    // recorded too.
    m_journal.Print(line);
    if (const Status failure = m_faults.Take("resize"); failure != kOk) {
        return failure;
    }
    if (!replicated) {
        // The volume's request carries its block count as decimal text, the data set's as a 64-bit
        // number; another type is an invalid argument.
        const Value* blocks = FindTyped(inputs, "newsize", TYPE_WSTR);
        return blocks != nullptr ? Resize(request.target, std::strtoull(blocks->Text().c_str(), nullptr, 10))
                                 : kInvalidArgument;
    }
    const Value* name = FindTyped(inputs, "DATA_VOLUME_NAMES", TYPE_WSTR);
    const Value* blocks = FindTyped(inputs, "RV_SIZE", TYPE_UINT64);
    if (name == nullptr || blocks == nullptr) {
        return kInvalidArgument;
    }
    // The data set's primary volume need not be one of this server's.
    const std::optional<QzObjId> primary = m_directory.Find("volume:" + name->Text());
    return primary ? Resize(*primary, blocks->As<std::uint64_t>()) : kOk;
}

// Changes a volume to that many blocks and keeps its used space. The size comes from the block
// size on "misc", and a shrink is counted but still carried out.
Status VolumeManager::Resize(const QzObjId& id, std::uint64_t blocks) {
    const std::scoped_lock lock(m_mutex);
    // FindVolume locks the same mutex again, which works only because it is recursive.
    const std::optional<Volume> volume = FindVolume(id);
    const std::uint64_t blockSize = Number(m_directory.Find("misc").value_or(QzObjId{}), "blocksize");
    // A missing or zero block size must end here, since the next step divides by it.
    if (!volume || blockSize == 0) {
        return kNoObject;
    }
    // Dividing the limit avoids overflow in blocks * blockSize, so the products below fit. With a
    // limit of 16 GiB and blocks of 512 bytes, 33554432 blocks are the most.
    if (blocks > volume->maximumBytes / blockSize) {
        return kDiskFull;
    }
    const std::uint64_t present = Number(volume->fileSystem, "size in bytes");
    // A script may have set more free space than there is size; the minimum then makes the used
    // space 0 instead of wrapping.
    const std::uint64_t used = present - std::min(present, Number(volume->fileSystem, "free space in bytes"));
    m_shrinks += blocks * blockSize < present ? 1 : 0;
    SetSize(id, volume->fileSystem, blocks * blockSize, used);
    return kOk;
}

// Answers a copy, so the caller can go on using it once the lock is released.
std::optional<VolumeManager::Volume> VolumeManager::FindVolume(const QzObjId& id) {
    const std::scoped_lock lock(m_mutex);
    return m_volumes.contains(id) ? std::optional(m_volumes[id]) : std::nullopt;
}

// Gives 0 for a missing property or an empty value, so callers cannot tell these from a real zero.
std::uint64_t VolumeManager::Number(const QzObjId& id, const char* property) const {
    const std::optional<Value> value = m_runtime.Get(id, property);
    return value && !value->elements.empty() ? value->As<std::uint64_t>() : 0;
}

// Keeps the three size properties consistent: the volume counts sectors, the file system bytes, so
// 1 MiB is stored as 2048 and 1048576. If more is used than the new size holds, the free space
// becomes 0.
void VolumeManager::SetSize(const QzObjId& id, const QzObjId& fileSystem, std::uint64_t bytes, std::uint64_t used) {
    m_runtime.Set(id, "size", Value::UInt64(bytes / kSectorSize));
    m_runtime.Set(fileSystem, "size in bytes", Value::UInt64(bytes));
    m_runtime.Set(fileSystem, "free space in bytes", Value::UInt64(bytes - std::min(bytes, used)));
}

}  // namespace qz::sim
