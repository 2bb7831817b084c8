/*
 * Reacts to volumes that arrive and leave. Each event gives up its GUID first, and the work then
 * runs under the policy lock, with exceptions traced. An arrival updates the policy objects that
 * are already in the database, or has them made from the policy file if there are none. A removal
 * destroys the database objects, which is why the next arrival takes the path through the file.
 */
#include "provider/lifecycle/QzPolicyManagerAlertHandler.h"

#include "policies/cache/CacheLoaders.h"
#include "policies/capacity/CapacityLoaders.h"
#include "policies/capacity/QzPolicyManagerVolumeCapacityPolicy.h"
#include "provider/core/Lookups.h"
#include "provider/core/PolicyLock.h"
#include "provider/lifecycle/PolicyLoading.h"

namespace qz {
namespace {

// Policies go by the GUID alone, but only in an event that names the volume's object too: one that
// lacks the object id, or carries it with another type, counts as one without a GUID.
WideString VolumeGuidOf(const QzNotification& event) {
    const CQzPropertySet properties = GetNotificationPropertySet(event);
    WideString guid;
    TryQuietly([&] {
        // Read as a check, with the result dropped: if the object id is missing or of another
        // type, this throws before the GUID is read, and the GUID stays empty.
        properties.Get<QzObjId>("MEMBERID");
        properties.GetProp("VOLUME GUID", guid);
    });
    return guid;
}

// The caller holds the policy lock, so that finding no policy and creating one is a single step to
// others that take it.
void HandleQzVMVolArrivalEvent(const CQzObject& systemPolicies, const WideString& guid) {
    TraceInfo("VAZURI:HandleQzVMVolArrivalEvent: Volume [%S] is arrived.", guid);
    if (guid.empty()) {
        TraceError("VAZURI:HandleQzVMVolArrivalEvent: Invalid GUID.");
        return;
    }
    std::optional<CQzObject> cache;
    // Without a running cache driver the cache policy is not looked up, and `cache` stays empty
    // even if there is such an object. Only the capacity policy then decides between updating and
    // creating.
    if (IsLumoRunning()) {
        cache = FindPolicyForGuid(guid, kCachePolicyType);
    } else {
        TraceInfo("VAZURI:HandleQzVMVolArrivalEvent: Either Cache feature is disabled or Cache driver is NOT running.");
    }
    const std::optional<CQzObject> capacity = FindPolicyForGuid(guid, kCapacityPolicyType);

    if (cache) {
        TraceInfo("VAZURI:HandleQzVMVolArrivalEvent: Cache Policy exists.");
        UpdateDOMCachePolicy(*cache, guid);
    }
    if (capacity) {
        TraceInfo("VAZURI:HandleQzVMVolArrivalEvent: Capacity Policy exists");
        UpdateDOMCapmonPolicy(*capacity, guid);
        UpdDOMCapmonObjects(*capacity, guid);
    }
    // One policy found is enough to leave the file alone. With a capacity policy and no cache
    // policy, the first is updated and the second is not created.
    if (cache || capacity) {
        TraceInfo("VAZURI:HandleQzVMVolArrivalEvent: Cache & Capacity Policies have been updated already.");
    } else {
        TraceInfo("VAZURI:HandleQzVMVolArrivalEvent: Create new Cache & Capacity Policy.");
        CreateNewVolumePolicyObjectsFromXML(systemPolicies, guid);
    }
}

// From the database only: a request may be running on the in-process objects, which therefore stay
// until the provider goes. An empty GUID finds nothing.
void HandleQzVMVolRemovalEvent(const WideString& guid) {
    TraceInfo("VAZURI:HandleQzVMVolRemovalEvent: Policy objects of Volume [%S] are to be removed.", guid);
    // The two kinds are looked up one by one, since a volume may have either without the other.
    if (std::optional<CQzObject> cache = FindPolicyForGuid(guid, kCachePolicyType)) {
        cache->Destroy();
        TraceInfo("VAZURI:HandleQzVMVolRemovalEvent: Cache policy object for Volume [%S] is deleted.", guid);
    }
    if (std::optional<CQzObject> capacity = FindPolicyForGuid(guid, kCapacityPolicyType)) {
        // Destroys the object but not the volume's records, from which a later arrival builds it
        // anew.
        capacity->Destroy();
        TraceInfo("VAZURI:HandleQzVMVolRemovalEvent: Capacity policy object for Volume [%S] is deleted.", guid);
    }
}

}  // namespace

// Subscribing makes events possible at once, so m_systemPolicies has to be set before the first
// Register. The initialiser list sees to that.
CQzPolicyManagerAlertHandler::CQzPolicyManagerAlertHandler(const CQzObject& systemPolicies)
    : m_systemPolicies(systemPolicies) {
    using Self = CQzPolicyManagerAlertHandler;
    Register<Self, &Self::OnDeviceArrival>("event.mbrk.qzvm.device.arrival");
    Register<Self, &Self::OnDeviceRemoval>("event.mbrk.qzvm.device.removal");
}

void CQzPolicyManagerAlertHandler::OnDeviceArrival(const QzNotification& event) {
    const TraceScope scope("VAZURI: Enter HandleQzVMVolArrivalEvent.", "VAZURI: Leave HandleQzVMVolArrivalEvent.");
    // Needs no lock, since it reads nothing but the event. The lock is taken afterwards and so is
    // held for the policy work alone.
    const WideString guid = VolumeGuidOf(event);
    const CQzAutoLock lock(PolicyLock());
    TryOrTrace("VAZURI:HandleQzVMVolArrivalEvent: Exception.",
               [&] { HandleQzVMVolArrivalEvent(m_systemPolicies, guid); });
}

void CQzPolicyManagerAlertHandler::OnDeviceRemoval(const QzNotification& event) {
    const TraceScope scope("VAZURI: Enter HandleQzVMVolRemovalEvent.", "VAZURI: Leave HandleQzVMVolRemovalEvent.");
    const WideString guid = VolumeGuidOf(event);
    // The same lock as for an arrival, so that a volume that leaves and returns quickly is not
    // removed and created at the same time. Declared after the scope, it is released before the
    // leaving trace.
    const CQzAutoLock lock(PolicyLock());
    TryOrTrace("VAZURI:HandleQzVMVolRemovalEvent: Exception in HandleQzVMVolRemovalEvent.",
               [&] { HandleQzVMVolRemovalEvent(guid); });
}

}  // namespace qz
