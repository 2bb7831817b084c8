#pragma once

#include "framework/QzControlPath.h"

namespace qz {

// The one provider of this library, and the host's way to it.
//
// The host may call from any thread at any time. Shutting down is final: it refuses new callbacks,
// waits for those under way, and only then deletes anything. No exception reaches the host.
class CQzProvider : Pinned {
public:
    // The bodies of the two exports.
    static Status Entry(const char16_t* name, QzProviderCallbacks* callbacks) noexcept;
    static Status Detect(void* first, void* second) noexcept;

    // Creates the provider and the framework's singletons on first use.
    static CQzProvider& Instance();

    // Stops the framework's threads and deletes the custom objects and the event registrations.
    virtual ~CQzProvider();

    virtual WideString GetName() const { return kProviderName; }
    virtual Status Initialize() { return kOk; }
    virtual Status Shutdown(void* /*argument*/) { return kOk; }
    // The text is from the runtime's allocator and the caller's to free.
    virtual Status GetVersion(char16_t** /*version*/) { return kNotImplemented; }
    virtual Status RunDetection(void* /*first*/, void* /*second*/) { return kOk; }
    virtual Status GetAttr(void* /*first*/, void* /*second*/) { return kOk; }
    virtual Status ChangeNotify(const QzNotification* event);
    virtual Status Control(const CQzControlRequest& request);

private:
    static Status __QzApiControl(const QzObjId* target, std::uint32_t major, std::uint32_t minor, QzHandle input,
                                 QzHandle output, std::uint32_t word1, std::uint32_t word2, const void* pointer1,
                                 const void* pointer2, const QzGuid* interfaceId, const void* pointer4,
                                 QzHandle* providerOut) noexcept;
    static Status __QzApiInit(QzHandle database, QzHandle provider) noexcept;
    static Status __QzApiShutdown(void* argument) noexcept;
    static Status __QzApiGetAttr(void* first, void* second) noexcept;
    static Status __QzApiChangeNotify(const QzNotification* event) noexcept;
    static Status __QzApiGetVersion(char16_t** version) noexcept;
};

// The library defines these two: its concrete provider, and the end of the lock over its policies,
// which is called when nothing can take that lock any more.
std::unique_ptr<CQzProvider> CreateProvider();
void DeletePolicyLock();

}  // namespace qz
