#pragma once

#include <atomic>
#include <unordered_map>

#include "framework/QzControlPath.h"

namespace qz {

constexpr Status CONTROL_FILTER_CONTINUE = 0x4EEE0001;

// Sees each request before its handler does. Any answer but CONTROL_FILTER_CONTINUE ends the request.
class CQzControlFilter {
public:
    virtual Status Filter(const CQzControlRequest& request) = 0;

protected:
    ~CQzControlFilter() = default;
};

std::string MakeControlPathKey(const ControlAddress& address);

// Routes control requests, one at a time. It owns neither its records nor its filters.
class CQzControlManager : Pinned {
public:
    static CQzControlManager& Instance();

    // A handler may send further requests on its own thread. What it throws is answered as a status.
    Status Invoke(const CQzControlRequest& request);

    Status RegisterPath(const CQzControlPath& path);
    Status UnRegisterPath(const ControlAddress& address);
    // Forgets exactly this record, without a runtime call that could fail and leave it dangling. A
    // record that is no longer registered is traced, as UnRegisterPath traces an unknown key. Never
    // throws, since a control map's destructor calls it.
    void Forget(const CQzControlPath& path) noexcept;

    void AddFilter(CQzControlFilter& filter);
    void RemoveFilter(CQzControlFilter& filter);

    // Keeps other threads' requests out. Outside a handler, hold this to destroy what serves requests.
    CQzAutoLock HoldRequests() const { return CQzAutoLock(m_dispatchLock); }

    // Counts a host callback in the busy word for as long as it runs.
    class Busy : Pinned {
    public:
        Busy() { ++s_busy; }
        ~Busy() { --s_busy; }
    };
    // False if a callback is still under way after 120 seconds. Call it once callbacks have been
    // told of the shutdown.
    static bool WaitUntilIdle();

private:
    CQzControlManager() = default;

    Status RunFilters(const CQzControlRequest& request) const;
    const CQzControlPath* FindPath(const std::string& key) const;
    static void TracePathNotFound(const std::string& key);

    static inline std::atomic<std::uint32_t> s_busy;

    CQzCriticalSection m_dispatchLock;
    int m_depth = 0;  // of requests, under the dispatch lock
    CQzCriticalSection m_mapLock;
    CQzCriticalSection m_filterLock;
    std::unordered_map<std::string, const CQzControlPath*> m_paths;
    std::unordered_map<const CQzControlPath*, const std::string*> m_keys;  // into m_paths
    std::vector<CQzControlFilter*> m_filters;
};

}  // namespace qz
