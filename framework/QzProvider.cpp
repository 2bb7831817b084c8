#include "framework/QzProvider.h"

#include <atomic>
#include <new>

#include "framework/QzControlManager.h"
#include "framework/QzCustomObjectContainer.h"
#include "framework/QzEventManager.h"
#include "framework/QzThreadContainer.h"

namespace qz {
namespace {

std::atomic<bool> g_shutDown;
std::atomic<bool> g_initialized;
// Owned, but deleted by the shut-down callback alone: the unloading of the library is no time to
// wait for threads or to call the host.
std::atomic<CQzProvider*> g_provider;

// The frame of every callback but shutdown. It counts itself before it looks at the flag, and
// shutdown sets the flag before it looks at the count, so one of the two always sees the other.
template <class Body>
Status Callback(const char* name, Body body) noexcept {
    const CQzControlManager::Busy busy;
    if (g_shutDown) {
        return kShutDown;
    }
    try {
        return body();
    } catch (...) {
        TraceError("%S: ERROR: in CQzProvider::%s(), caught unhandled exception.", kProviderName, name);
        return kUnexpected;
    }
}

CQzProvider* InitializedProvider() {
    return g_initialized ? g_provider.load() : nullptr;
}

template <class Body>
Status ForwardToProvider(const char* name, Body body) noexcept {
    return Callback(name, [&] {
        CQzProvider* provider = InitializedProvider();
        if (provider == nullptr) {
            TraceError("%S: ERROR: in CQzProvider::%s(), provider object is not instantiated.", kProviderName, name);
            return kUnexpected;
        }
        return body(*provider);
    });
}

Status ShutDownAndDelete(CQzProvider* provider, void* argument) {
    const bool idle = CQzControlManager::WaitUntilIdle();
    const Status status = provider->Shutdown(argument);
    if (!idle) {
        TraceError("%S::__QzApiShutdown(), ERROR: A callback is still under way; nothing is deleted.", kProviderName);
        return kUnexpected;
    }
    delete provider;
    g_provider = nullptr;
    return status;
}

}  // namespace

Status CQzProvider::Entry(const char16_t* name, QzProviderCallbacks* callbacks) noexcept {
    if (name == nullptr || WideView(name) != kProviderName) {
        return kWrongProvider;
    }
    if (callbacks == nullptr) {
        return kInvalidArgument;
    }
    *callbacks = {__QzApiControl, __QzApiInit, __QzApiShutdown, __QzApiGetAttr, __QzApiChangeNotify, __QzApiGetVersion};
    return kOk;
}

Status CQzProvider::Detect(void* first, void* second) noexcept {
    return Callback("RunDetection", [&] { return Instance().RunDetection(first, second); });
}

CQzProvider& CQzProvider::Instance() {
    static const CQzCriticalSection kLock;
    const CQzAutoLock lock(kLock);
    if (g_provider == nullptr) {
        CQzCustomObjectContainer::Instance();
        CQzControlManager::Instance();
        CQzEventManager::Instance();
        CQzThreadContainer::Instance();
        try {
            g_provider = CreateProvider().release();
        } catch (const std::bad_alloc&) {
            TraceError("%S: ERROR: CQzProvider::Instance(), Unable to construct provider", kProviderName);
            throw QzError(kUnexpected);
        }
    }
    return *g_provider;
}

CQzProvider::~CQzProvider() {
    CQzThreadContainer::Instance().StopAll();
    TraceInfo("%S::__QzApiShutdown(), CQzThreadContainer shutdown completed.", kProviderName);
    CQzCustomObjectContainer::Instance().Clear();
    TraceInfo("%S::__QzApiShutdown(), CQzCustomObjectContainer shutdown completed.", kProviderName);
    TraceInfo("%S::__QzApiShutdown(), CQzControlManager shutdown completed.", kProviderName);
    CQzEventManager::Instance().Clear();
    TraceInfo("%S::__QzApiShutdown(), CQzEventManager shutdown completed.", kProviderName);
    DeletePolicyLock();
}

Status CQzProvider::ChangeNotify(const QzNotification* event) {
    return CQzEventManager::Instance().Notify(event);
}

Status CQzProvider::Control(const CQzControlRequest& request) {
    return CQzControlManager::Instance().Invoke(request);
}

Status CQzProvider::__QzApiInit(QzHandle database, QzHandle provider) noexcept {
    return Callback("__QzApiInit", [&] {
        try {
            CQzProvider& instance = Instance();
            SetHost({database, provider});
            g_initialized = true;
            return instance.Initialize();
        } catch (...) {
            g_initialized = false;
            const CQzProvider* instance = g_provider;
            TraceError("%S: ERROR: An exception was thrown in [%S] CQzProvider::Initialize()", kProviderName,
                       instance != nullptr ? instance->GetName() : kProviderName);
            return kUnexpected;
        }
    });
}

Status CQzProvider::__QzApiShutdown(void* argument) noexcept {
    TraceError("%S::__QzApiShutdown(), started.", kProviderName);
    CQzProvider* provider = g_provider;
    if (provider == nullptr) {
        if (g_shutDown) {
            return kShutDown;
        }
        TraceError("%S::__QzApiShutdown(), ERROR: Provider object is not instantiated.", kProviderName);
        return kUnexpected;
    }
    if (g_shutDown.exchange(true)) {
        return kShutDown;
    }
    Status status = kUnexpected;
    if (!TryQuietly([&] { status = ShutDownAndDelete(provider, argument); })) {
        TraceError("%S::__QzApiShutdown(), caught unhandled exception.", kProviderName);
    }
    g_initialized = false;
    TraceError("%S::__QzApiShutdown(), completed.", kProviderName);
    return status;
}

Status CQzProvider::__QzApiControl(const QzObjId* target, std::uint32_t major, std::uint32_t minor, QzHandle input,
                                   QzHandle output, std::uint32_t word1, std::uint32_t word2, const void* pointer1,
                                   const void* pointer2, const QzGuid* interfaceId, const void* pointer4,
                                   QzHandle* providerOut) noexcept {
    return ForwardToProvider("__QzApiControl", [&](CQzProvider& provider) {
        if (providerOut != nullptr) {
            *providerOut = Host().provider;
        }
        return provider.Control({
            .target = CQzObject(target != nullptr ? *target : QzObjId{}),
            .interfaceId = interfaceId != nullptr ? *interfaceId : QzGuid{},
            .major = major,
            .minor = minor,
            .input = CQzPropertySet(input),
            .output = CQzPropertySet(output),
            .hostWords = {word1, word2},
            .hostPointers = {pointer1, pointer2, interfaceId, pointer4},
            .providerOut = providerOut,
        });
    });
}

Status CQzProvider::__QzApiGetAttr(void* first, void* second) noexcept {
    return ForwardToProvider("__QzApiGetAttr", [&](CQzProvider& provider) { return provider.GetAttr(first, second); });
}

Status CQzProvider::__QzApiChangeNotify(const QzNotification* event) noexcept {
    return ForwardToProvider("__QzApiChangeNotify",
                             [&](CQzProvider& provider) { return provider.ChangeNotify(event); });
}

Status CQzProvider::__QzApiGetVersion(char16_t** version) noexcept {
    return Callback("__QzApiGetVersion", [&] {
        CQzProvider* provider = InitializedProvider();
        return provider != nullptr ? provider->GetVersion(version) : kNotImplemented;
    });
}

}  // namespace qz
