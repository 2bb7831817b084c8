#include "simulator/server/Machine.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <libxml/parser.h>
#include <link.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>

#include "platform/posix/Services.h"
#include "simulator/server/Server.h"

namespace qz::sim {

struct Machine::State final : PosixServices {
    explicit State(Server& owner) : server(owner) {}

    Status OpenDevice(const WideString& name, bool forWriting, void*& device) override {
        auto opened = std::make_unique<CacheDriver::OpenDevice>();
        const Status status = server.driver.Open(name, forWriting, *opened);
        if (status == kOk) {
            device = opened.release();
            ++handles;
        }
        return status;
    }
    Status ControlDevice(void* device, std::uint32_t code, std::span<std::byte> record) override {
        return server.driver.Control(*static_cast<CacheDriver::OpenDevice*>(device), code, record);
    }
    void CloseDevice(void* device) override {
        delete static_cast<CacheDriver::OpenDevice*>(device);
        --handles;
    }

    Status ComposeMail() override { return server.faults.Take("ComposeMail"); }
    Status SendMail(const MailMessage& message) override { return server.SendMail(message); }
    Status ConnectToNodes() override { return server.faults.Take("ConnectToNodes"); }
    Status RunOnNodes(WideView command, std::span<const WideString> nodes) override {
        return server.RunOnNodes(command, nodes);
    }

    std::uint32_t PageSize() override { return server.pageSize; }
    std::uint32_t Architecture() override { return server.architecture; }
    std::uint32_t Locale() override { return server.locale; }
    std::uint64_t PhysicalMemory() override { return server.physicalMemory; }

    Server& server;
    std::filesystem::path path;
    void* library = nullptr;
    bool stayedLoaded = false;
    void* snapSchedule = nullptr;  // what the process itself has loaded
    bool snapScheduleMissing = false;
    bool snapScheduleKept = false;
    std::atomic<int> handles;
};

namespace {

constexpr char kSnapSchedule[] = "libQzSnapSchedule.so";

Machine::State* g_machine = nullptr;

std::filesystem::path ProgramFolder() {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path();
}

bool Fails(std::string_view call) {
    const bool fails = g_machine->server.faults.Take(call) != kOk;
    errno = fails ? EIO : errno;
    return fails;
}

int Counted(int descriptor) {
    g_machine->handles += descriptor >= 0 ? 1 : 0;
    return descriptor;
}

int Open(const char* path, int flags, mode_t mode) {
    if (Server::IsDefaultFolder(path)) {
        errno = EACCES;
        return -1;
    }
    return Fails((flags & O_CREAT) != 0 ? "CreateFile" : "OpenFile") ? -1 : Counted(open(path, flags, mode));
}

int Close(int descriptor) {
    --g_machine->handles;
    return close(descriptor);
}

ssize_t Read(int descriptor, void* buffer, std::size_t size) {
    return Fails("ReadFile") ? -1 : read(descriptor, buffer, size);
}

// In small pieces, so that a failure or a kill can come in the middle of a file.
ssize_t Write(int descriptor, const void* buffer, std::size_t size) {
    return Fails("WriteFile") ? -1 : write(descriptor, buffer, size > 1024 ? size / 2 : size);
}

int Flush(int descriptor) {
    return Fails("FlushFile") ? -1 : fsync(descriptor);
}

int Rename(const char* from, const char* to) {
    return Fails("RenameFile") ? -1 : std::rename(from, to);
}

int CreateEvent(unsigned int count, int flags) {
    return Fails("CreateEvent") ? -1 : Counted(eventfd(count, flags));
}

int CreateThread(pthread_t* thread, const pthread_attr_t* attributes, void* (*body)(void*), void* argument) {
    return Fails("CreateThread") ? EAGAIN : pthread_create(thread, attributes, body, argument);
}

int Poll(pollfd* requests, nfds_t count, int timeout) {
    return g_machine->server.timer.Wait(timeout, [&](int slice) { return poll(requests, count, slice) > 0; }) ? 1 : 0;
}

// What the process has loaded is the provider's to take; a library to load must be named by its
// place in the program's folder.
void* OpenLibrary(const char* file, int flags) {
    if ((flags & RTLD_NOLOAD) != 0) {
        return dlopen(file, flags);
    }
    const bool ownFolder = std::filesystem::path(file).parent_path() == ProgramFolder();
    return !ownFolder || g_machine->snapScheduleMissing || Fails("LoadLibrary") ? nullptr : dlopen(file, flags);
}

// Points the library's imports of these names at the replacements.
void Redirect(void* library, const std::map<std::string_view, void*>& replacements) {
    link_map* image = nullptr;
    dlinfo(library, RTLD_DI_LINKMAP, static_cast<void*>(&image));
    std::map<ElfW(Sxword), ElfW(Addr)> tables;
    for (const ElfW(Dyn)* entry = image->l_ld; entry->d_tag != DT_NULL; ++entry) {
        tables[entry->d_tag] = entry->d_un.d_ptr;
    }
    const auto* names = std::bit_cast<const char*>(tables[DT_STRTAB]);
    const auto* symbols = std::bit_cast<const ElfW(Sym)*>(tables[DT_SYMTAB]);
    const auto pageSize = static_cast<ElfW(Addr)>(getpagesize());
    for (const ElfW(Rela) & import :
         std::span(std::bit_cast<const ElfW(Rela)*>(tables[DT_JMPREL]), tables[DT_PLTRELSZ] / sizeof(ElfW(Rela)))) {
        const auto replacement = replacements.find(names + symbols[ELF64_R_SYM(import.r_info)].st_name);
        if (replacement != replacements.end()) {
            const ElfW(Addr) slot = image->l_addr + import.r_offset;
            mprotect(std::bit_cast<void*>(slot / pageSize * pageSize), pageSize, PROT_READ | PROT_WRITE);
            *std::bit_cast<void**>(slot) = replacement->second;
        }
    }
}

template <class Function>
void* Address(Function* function) {
    return reinterpret_cast<void*>(function);
}

}  // namespace

Machine::Machine(Server& server) : m_state(std::make_unique<State>(server)) {
    g_machine = m_state.get();
    xmlInitParser();  // libxml2 belongs to the system, and stays when the provider is unloaded
}

Machine::~Machine() {
    if (m_state->snapSchedule != nullptr) {
        dlclose(m_state->snapSchedule);
    }
    g_machine = nullptr;
}

void Machine::Load(const std::string& name) {
    m_state->path = ProgramFolder() / ("lib" + name + ".so");
    m_state->library = dlopen(m_state->path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (m_state->library == nullptr) {
        throw std::runtime_error(dlerror());
    }
    Redirect(m_state->library, {{"open", Address(Open)},
                                {"close", Address(Close)},
                                {"read", Address(Read)},
                                {"write", Address(Write)},
                                {"fsync", Address(Flush)},
                                {"rename", Address(Rename)},
                                {"eventfd", Address(CreateEvent)},
                                {"pthread_create", Address(CreateThread)},
                                {"poll", Address(Poll)},
                                {"dlopen", Address(OpenLibrary)}});
}

void* Machine::Symbol(const char* name) const {
    return dlsym(m_state->library, name);
}

void Machine::Unload() {
    dlclose(std::exchange(m_state->library, nullptr));
    m_state->stayedLoaded = dlopen(m_state->path.c_str(), RTLD_NOW | RTLD_NOLOAD) != nullptr;
    if (m_state->snapSchedule == nullptr) {
        void* kept = dlopen(kSnapSchedule, RTLD_NOW | RTLD_NOLOAD);
        m_state->snapScheduleKept = kept != nullptr;
        if (kept != nullptr) {
            dlclose(kept);
        }
    }
}

void Machine::UseSnapSchedule(const std::string& kind) {
    const std::optional<std::filesystem::path> folder = SnapScheduleFolder(kind);
    if (m_state->snapSchedule != nullptr) {
        dlclose(std::exchange(m_state->snapSchedule, nullptr));
    }
    m_state->snapScheduleMissing = !folder;
    if (folder) {
        m_state->snapSchedule = dlopen((ProgramFolder() / *folder / kSnapSchedule).c_str(), RTLD_NOW | RTLD_LOCAL);
        if (m_state->snapSchedule == nullptr) {
            throw std::runtime_error(dlerror());
        }
    }
}

void Machine::FreeProcessMemory(void* memory) {
    std::free(memory);
}

std::vector<std::string> Machine::Outstanding() const {
    std::vector<std::string> report;
    if (m_state->handles != 0) {
        report.push_back(std::to_string(m_state->handles) + " descriptors");
    }
    if (m_state->stayedLoaded) {
        report.emplace_back("the library, which did not unload");
    }
    if (m_state->snapScheduleKept) {
        report.emplace_back("QzSnapSchedule, which the library did not let go");
    }
    return report;
}

PosixServices* Machine::Services() const {
    return m_state.get();
}

}  // namespace qz::sim
