#include "simulator/server/Machine.h"

#include <set>

#include "platform/Unicode.h"
#include "simulator/server/windows/ComServices.h"

namespace qz::sim {

struct Machine::State {
    explicit State(Server& owner) : server(owner) {}

    Server& server;
    std::filesystem::path path;
    HMODULE library = nullptr;
    bool stayedLoaded = false;
    HMODULE snapSchedule = nullptr;  // what the process itself has loaded
    bool snapScheduleMissing = false;
    bool snapScheduleKept = false;
    bool forwardedToKept = false;
    std::atomic<int> apartments;
    std::atomic<int> heaps;
    std::atomic<HANDLE> namedEvent;

    std::mutex mutex;
    std::set<HANDLE> handles;
    std::map<HANDLE, CacheDriver::OpenDevice> devices;
};

namespace {

constexpr wchar_t kSnapSchedule[] = L"QzSnapSchedule.dll";
constexpr wchar_t kForwardedTo[] = L"QzSnapCore.dll";  // which only the provider loads

Machine::State* g_machine = nullptr;

std::filesystem::path ProgramFolder() {
    std::array<wchar_t, 4096> program{};
    GetModuleFileNameW(nullptr, program.data(), program.size());
    return std::filesystem::path(program.data()).parent_path();
}

bool Fails(std::string_view call) {
    const bool fails = g_machine->server.faults.Take(call) != kOk;
    if (fails) {
        SetLastError(ERROR_IO_DEVICE);
    }
    return fails;
}

HANDLE Counted(HANDLE handle) {
    const DWORD error = GetLastError();
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) {
        const std::scoped_lock lock(g_machine->mutex);
        g_machine->handles.insert(handle);
    }
    SetLastError(error);
    return handle;
}

// A device is opened as an existing file with plain attributes and no template.
HANDLE OpenDevice(const WideString& path, DWORD access, DWORD sharing, DWORD disposition, DWORD attributes,
                  HANDLE model) {
    const bool writes = access == (GENERIC_READ | GENERIC_WRITE) && sharing == (FILE_SHARE_READ | FILE_SHARE_WRITE);
    const bool plain = disposition == OPEN_EXISTING && attributes == FILE_ATTRIBUTE_NORMAL && model == nullptr;
    CacheDriver::OpenDevice device;
    const Status error = plain ? g_machine->server.driver.Open(path, writes, device) : ERROR_INVALID_PARAMETER;
    if (error != kOk) {
        SetLastError(error);
        return INVALID_HANDLE_VALUE;
    }
    HANDLE standIn = Counted(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    const std::scoped_lock lock(g_machine->mutex);
    g_machine->devices[standIn] = device;
    return standIn;
}

HANDLE WINAPI OnCreateFile(LPCWSTR name, DWORD access, DWORD sharing, SECURITY_ATTRIBUTES* security, DWORD disposition,
                           DWORD attributes, HANDLE model) {
    const WideString path = reinterpret_cast<const char16_t*>(name);
    if (path.find(u"Policies.xml") == WideString::npos) {
        return OpenDevice(path, access, sharing, disposition, attributes, model);
    }
    if (Server::IsDefaultFolder(ToUtf8(path))) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    return Fails(disposition == OPEN_EXISTING ? "OpenFile" : "CreateFile")
               ? INVALID_HANDLE_VALUE
               : Counted(CreateFileW(name, access, sharing, security, disposition, attributes, model));
}

BOOL WINAPI OnCloseHandle(HANDLE handle) {
    const std::scoped_lock lock(g_machine->mutex);
    g_machine->handles.erase(handle);
    g_machine->devices.erase(handle);
    HANDLE expected = handle;
    g_machine->namedEvent.compare_exchange_strong(expected, nullptr);
    return CloseHandle(handle);
}

BOOL WINAPI OnDeviceIoControl(HANDLE handle, DWORD code, void* input, DWORD inputSize, void* output, DWORD outputSize,
                              DWORD* returned, OVERLAPPED* /*overlapped*/) {
    std::unique_lock lock(g_machine->mutex);
    Status error = ERROR_INVALID_PARAMETER;
    if (g_machine->devices.contains(handle) && input == output && inputSize == outputSize) {
        const CacheDriver::OpenDevice device = g_machine->devices[handle];
        lock.unlock();
        error = g_machine->server.driver.Control(device, code, {static_cast<std::byte*>(input), inputSize});
    }
    *returned = outputSize;
    SetLastError(error);
    return error == kOk ? TRUE : FALSE;
}

BOOL WINAPI OnReadFile(HANDLE file, void* buffer, DWORD size, DWORD* count, OVERLAPPED* overlapped) {
    return Fails("ReadFile") ? FALSE : ReadFile(file, buffer, size, count, overlapped);
}

// In small pieces, so that a failure or a kill can come in the middle of a file.
BOOL WINAPI OnWriteFile(HANDLE file, const void* buffer, DWORD size, DWORD* count, OVERLAPPED* overlapped) {
    return Fails("WriteFile") ? FALSE : WriteFile(file, buffer, size > 1024 ? size / 2 : size, count, overlapped);
}

BOOL WINAPI OnFlushFileBuffers(HANDLE file) {
    return Fails("FlushFile") ? FALSE : FlushFileBuffers(file);
}

BOOL WINAPI OnMoveFileEx(LPCWSTR from, LPCWSTR to, DWORD flags) {
    return Fails("RenameFile") ? FALSE : MoveFileExW(from, to, flags);
}

BOOL WINAPI OnGetFileSecurity(LPCWSTR name, SECURITY_INFORMATION what, void* descriptor, DWORD size, DWORD* needed) {
    return Fails("ReadRights") ? FALSE : GetFileSecurityW(name, what, descriptor, size, needed);
}

// Each simulator is a machine of its own, but all of them share Wine's names.
HANDLE WINAPI OnCreateEvent(SECURITY_ATTRIBUTES* security, BOOL manual, BOOL signalled, LPCWSTR name) {
    const std::wstring own = std::wstring(name) + L"." + std::to_wstring(GetCurrentProcessId());
    g_machine->namedEvent =
        Fails("CreateEvent") ? nullptr : Counted(CreateEventW(security, manual, signalled, own.c_str()));
    return g_machine->namedEvent;
}

HANDLE WINAPI OnCreateThread(SECURITY_ATTRIBUTES* security, SIZE_T stack, LPTHREAD_START_ROUTINE body, void* argument,
                             DWORD flags, DWORD* id) {
    return Fails("CreateThread") ? nullptr : Counted(CreateThread(security, stack, body, argument, flags, id));
}

DWORD WINAPI OnWaitForSingleObject(HANDLE handle, DWORD timeout) {
    if (handle != g_machine->namedEvent) {
        return WaitForSingleObject(handle, timeout);
    }
    const auto wait = [&](int slice) {
        return WaitForSingleObject(handle, static_cast<DWORD>(slice)) == WAIT_OBJECT_0;
    };
    return g_machine->server.timer.Wait(static_cast<int>(timeout), wait) ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}

HANDLE WINAPI OnHeapCreate(DWORD options, SIZE_T initialSize, SIZE_T maximumSize) {
    HANDLE heap = Fails("CreateHeap") ? nullptr : HeapCreate(options, initialSize, maximumSize);
    g_machine->heaps += heap != nullptr ? 1 : 0;
    return heap;
}

BOOL WINAPI OnHeapDestroy(HANDLE heap) {
    --g_machine->heaps;
    return HeapDestroy(heap);
}

void WINAPI OnGetSystemInfo(SYSTEM_INFO* info) {
    GetSystemInfo(info);
    info->dwPageSize = g_machine->server.pageSize;
    info->wProcessorArchitecture = static_cast<WORD>(g_machine->server.architecture);
}

BOOL WINAPI OnGlobalMemoryStatusEx(MEMORYSTATUSEX* memory) {
    const BOOL succeeded = GlobalMemoryStatusEx(memory);
    memory->ullTotalPhys = g_machine->server.physicalMemory;
    return succeeded;
}

LCID WINAPI OnGetUserDefaultLcid() {
    return g_machine->server.locale;
}

HRESULT WINAPI OnCoInitializeEx(void* reserved, DWORD model) {
    const HRESULT result = Fails("EnterApartment") ? E_OUTOFMEMORY : CoInitializeEx(reserved, model);
    g_machine->apartments += SUCCEEDED(result) ? 1 : 0;
    return result;
}

void WINAPI OnCoUninitialize() {
    --g_machine->apartments;
    CoUninitialize();
}

HRESULT WINAPI OnCoCreateInstance(REFCLSID classId, IUnknown* outer, DWORD context, REFIID interfaceId, void** object) {
    const HRESULT result = CreateSimulatedObject(g_machine->server, classId, context, interfaceId, object);
    if (result != REGDB_E_CLASSNOTREG) {
        return result;
    }
    return Fails("CreateDocument") ? E_FAIL : CoCreateInstance(classId, outer, context, interfaceId, object);
}

// A library is loaded by its name alone from the program's folder and the system's, or from the
// system's alone; or by its whole path, where its own imports come from its folder and the system's.
HMODULE WINAPI OnLoadLibraryEx(LPCWSTR name, HANDLE file, DWORD flags) {
    constexpr DWORD kOwnFolders = LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32;
    constexpr DWORD kItsFolder = LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32;
    const std::filesystem::path path(name);
    const bool byName = !path.has_parent_path() && (flags == kOwnFolders || flags == LOAD_LIBRARY_SEARCH_SYSTEM32);
    const bool byPath = path.is_absolute() && flags == kItsFolder;
    if (file != nullptr || (!byName && !byPath)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (g_machine->snapScheduleMissing || Fails("LoadLibrary")) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    return LoadLibraryExW(name, file, flags);
}

// Points the library's imports of these names at the replacements.
void Redirect(HMODULE library, const std::map<std::string_view, void*>& replacements) {
    auto* base = reinterpret_cast<char*>(library);
    const auto* headers =
        reinterpret_cast<IMAGE_NT_HEADERS*>(base + reinterpret_cast<IMAGE_DOS_HEADER*>(base)->e_lfanew);
    const DWORD table = headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT].VirtualAddress;
    for (const auto* module = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + table); module->Name != 0; ++module) {
        auto* slot = reinterpret_cast<void**>(base + module->FirstThunk);
        for (const auto* entry = reinterpret_cast<ULONGLONG*>(base + module->OriginalFirstThunk); *entry != 0;
             ++entry, ++slot) {
            const auto replacement = IMAGE_SNAP_BY_ORDINAL(*entry)
                                         ? replacements.end()
                                         : replacements.find(base + *entry + offsetof(IMAGE_IMPORT_BY_NAME, Name));
            if (replacement != replacements.end()) {
                DWORD protection = 0;
                VirtualProtect(static_cast<void*>(slot), sizeof *slot, PAGE_READWRITE, &protection);
                *slot = replacement->second;
                VirtualProtect(static_cast<void*>(slot), sizeof *slot, protection, &protection);
            }
        }
    }
}

template <class Function>
void* Address(Function* function) {
    return reinterpret_cast<void*>(function);
}

// A service has COM up. Its threads then belong to the multithreaded apartment unless they choose another.
void KeepComRunning() {
    [[maybe_unused]] static const bool kRunning = [] {
        void* cookie = nullptr;
        const auto increment = reinterpret_cast<HRESULT(WINAPI*)(void**)>(
            Address(GetProcAddress(GetModuleHandleW(L"ole32.dll"), "CoIncrementMTAUsage")));
        return SUCCEEDED(increment(&cookie));
    }();
}

}  // namespace

Machine::Machine(Server& server) : m_state(std::make_unique<State>(server)) {
    g_machine = m_state.get();
    KeepComRunning();
}

Machine::~Machine() {
    if (m_state->snapSchedule != nullptr) {
        FreeLibrary(m_state->snapSchedule);
    }
    g_machine = nullptr;
}

void Machine::Load(const std::string& name) {
    m_state->path = ProgramFolder() / (name + ".dll");
    m_state->library = LoadLibraryW(m_state->path.c_str());
    if (m_state->library == nullptr) {
        throw std::runtime_error("cannot load " + name + ".dll: error " + std::to_string(GetLastError()));
    }
    Redirect(m_state->library, {{"CreateFileW", Address(OnCreateFile)},
                                {"CloseHandle", Address(OnCloseHandle)},
                                {"DeviceIoControl", Address(OnDeviceIoControl)},
                                {"ReadFile", Address(OnReadFile)},
                                {"WriteFile", Address(OnWriteFile)},
                                {"FlushFileBuffers", Address(OnFlushFileBuffers)},
                                {"MoveFileExW", Address(OnMoveFileEx)},
                                {"GetFileSecurityW", Address(OnGetFileSecurity)},
                                {"CreateEventW", Address(OnCreateEvent)},
                                {"CreateThread", Address(OnCreateThread)},
                                {"WaitForSingleObject", Address(OnWaitForSingleObject)},
                                {"HeapCreate", Address(OnHeapCreate)},
                                {"HeapDestroy", Address(OnHeapDestroy)},
                                {"GetSystemInfo", Address(OnGetSystemInfo)},
                                {"GetNativeSystemInfo", Address(OnGetSystemInfo)},
                                {"GlobalMemoryStatusEx", Address(OnGlobalMemoryStatusEx)},
                                {"GetUserDefaultLCID", Address(OnGetUserDefaultLcid)},
                                {"CoInitializeEx", Address(OnCoInitializeEx)},
                                {"CoUninitialize", Address(OnCoUninitialize)},
                                {"CoCreateInstance", Address(OnCoCreateInstance)},
                                {"LoadLibraryExW", Address(OnLoadLibraryEx)}});
}

void* Machine::Symbol(const char* name) const {
    return Address(GetProcAddress(m_state->library, name));
}

void Machine::Unload() {
    FreeLibrary(std::exchange(m_state->library, nullptr));
    m_state->stayedLoaded = GetModuleHandleW(m_state->path.c_str()) != nullptr;
    m_state->snapScheduleKept = m_state->snapSchedule == nullptr && GetModuleHandleW(kSnapSchedule) != nullptr;
    m_state->forwardedToKept = GetModuleHandleW(kForwardedTo) != nullptr;
}

void Machine::UseSnapSchedule(const std::string& kind) {
    const std::optional<std::filesystem::path> folder = SnapScheduleFolder(kind);
    if (m_state->snapSchedule != nullptr) {
        FreeLibrary(std::exchange(m_state->snapSchedule, nullptr));
    }
    m_state->snapScheduleMissing = !folder;
    if (folder) {
        m_state->snapSchedule = LoadLibraryW((ProgramFolder() / *folder / kSnapSchedule).c_str());
        if (m_state->snapSchedule == nullptr) {
            throw std::runtime_error("cannot load QzSnapSchedule.dll: error " + std::to_string(GetLastError()));
        }
    }
}

void Machine::FreeProcessMemory(void* memory) {
    HeapFree(GetProcessHeap(), 0, memory);
}

std::vector<std::string> Machine::Outstanding() const {
    const std::scoped_lock lock(m_state->mutex);
    const std::pair<int, const char*> counts[] = {
        {static_cast<int>(m_state->handles.size()), " handles"},
        {m_state->apartments, " COM apartments"},
        {m_state->heaps, " heaps"},
        {SimulatedObjectsAlive(), " COM objects"},
        {m_state->stayedLoaded ? 1 : 0, " library that did not unload"},
        {m_state->snapScheduleKept ? 1 : 0, " QzSnapSchedule library that the library did not let go"},
        {m_state->forwardedToKept ? 1 : 0,
         " library that QzSnapSchedule forwards to, which the library did not let go"},
    };
    std::vector<std::string> report;
    for (const auto& [count, what] : counts) {
        if (count != 0) {
            report.push_back(std::to_string(count) + what);
        }
    }
    return report;
}

PosixServices* Machine::Services() const {
    return nullptr;
}

}  // namespace qz::sim
