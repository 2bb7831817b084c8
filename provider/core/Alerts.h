// The alerts by which the provider tells consoles how its background work went.
#pragma once

#include <initializer_list>

#include "platform/Types.h"

namespace qz {

struct AlertPair {
    const char* success;
    const char* failed;

    constexpr const char* For(bool succeeded) const { return succeeded ? success : failed; }
};

inline constexpr AlertPair kEnableSystemCacheAlert{"event.alert.qzvm.vazuri.enablesystemcache.success",
                                                   "event.alert.qzvm.vazuri.enablesystemcache.failed"};
inline constexpr AlertPair kDisableSystemCacheAlert{"event.alert.qzvm.vazuri.disablesystemcache.success",
                                                    "event.alert.qzvm.vazuri.disablesystemcache.failed"};
inline constexpr AlertPair kEnableVolumeCacheAlert{"event.alert.qzvm.vazuri.enablevolumecache.success",
                                                   "event.alert.qzvm.vazuri.enablevolumecache.failed"};
inline constexpr AlertPair kDisableVolumeCacheAlert{"event.alert.qzvm.vazuri.disablevolumecache.success",
                                                    "event.alert.qzvm.vazuri.disablevolumecache.failed"};
inline constexpr AlertPair kReallocateSystemCacheAlert{"event.alert.qzvm.vazuri.reallocatesystemcache.success",
                                                       "event.alert.qzvm.vazuri.reallocatesystemcache.failed"};
inline constexpr AlertPair kCopyPolicyAlert{"event.alert.qzvm.vazuri.copypolicytoclusternode.success",
                                            "event.alert.qzvm.vazuri.copypolicytoclusternode.failed"};
inline constexpr AlertPair kSendEmailAlert{"event.alert.qzvm.vazuri.sendemail.success",
                                           "event.alert.qzvm.vazuri.sendemail.failed"};

// An alert can be raised only between these two. Failures are traced, and the other alerts go on.
Status RegisterAlertObjects();
Status UnRegisterAlertObjects();

// Never fails its caller: an alert that cannot be raised is traced.
void RaiseAlertVar(const char* name, std::initializer_list<WideString> inserts = {});

}  // namespace qz
