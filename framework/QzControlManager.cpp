#include "framework/QzControlManager.h"

#include <map>
#include <mutex>

#include "framework/QzCustomObjectContainer.h"
#include "framework/Text.h"

namespace qz {
namespace {

constexpr int kIdleChecks = 120;
constexpr std::uint32_t kIdleCheckIntervalMs = 1000;

TraceLevel TraceLevelOf(const CQzControlRequest& request) {
    bool loud = true;
    TryQuietly([&] { request.input.GetProp("itl trace", loud, true); });
    return loud ? TraceLevel::Error : TraceLevel::Info;
}

// Interfaces are few and fixed, and every key names one, so each is put into words only once.
std::string InterfaceText(const QzGuid& interfaceId) {
    static std::mutex mutex;
    static std::map<QzGuid, std::string> texts;
    {
        const std::scoped_lock lock(mutex);
        if (const auto known = texts.find(interfaceId); known != texts.end()) {
            return known->second;
        }
    }
    std::string text = GuidToText(interfaceId);
    const std::scoped_lock lock(mutex);
    return texts.try_emplace(interfaceId, std::move(text)).first->second;
}

// Counts the requests that the holder of the dispatch lock is serving. When the outermost one
// ends, no request is running, so what was given up meanwhile can be freed.
class Outermost : Pinned {
public:
    explicit Outermost(int& depth) : m_depth(depth) { ++m_depth; }
    ~Outermost() {
        if (--m_depth == 0) {
            CQzCustomObjectContainer::Instance().FreeRetired();
        }
    }

private:
    int& m_depth;
};

}  // namespace

std::string MakeControlPathKey(const ControlAddress& address) {
    return "OBJ:" + GuidToText(address.objectId) + ",INTF:" + InterfaceText(address.interfaceId) +
           ",MJ:" + std::to_string(static_cast<std::int32_t>(address.major)) +
           ",MN:" + std::to_string(static_cast<std::int32_t>(address.minor));
}

CQzControlManager& CQzControlManager::Instance() {
    static CQzControlManager instance;
    return instance;
}

Status CQzControlManager::Invoke(const CQzControlRequest& request) {
    const CQzAutoLock lock(m_dispatchLock);
    const Outermost outermost(m_depth);
    if (const Status verdict = RunFilters(request); verdict != CONTROL_FILTER_CONTINUE) {
        return verdict;
    }

    const std::string key =
        MakeControlPathKey({request.interfaceId, request.major, request.minor, request.target.Id()});
    const CQzControlPath* path = FindPath(key);
    if (path == nullptr) {
        path = FindPath(MakeControlPathKey({request.interfaceId, request.major, request.minor, QzObjId{}}));
    }
    if (path == nullptr) {
        TraceError("%S: ERROR: CQzControlManager::Invoke(), Control path not found (%s)", kProviderName, key);
        return kUnexpected;
    }

    const TraceLevel level = TraceLevelOf(request);
    Trace(level, "%S: CQzControlManager::Invoke(), going to invoke (%s, %d, %d)", kProviderName, key, request.major,
          request.minor);
    try {
        const Status status = path->Invoke(request);
        Trace(QZ_FAILED(status) ? TraceLevel::Error : level,
              "%S: CQzControlManager::Invoke(), finished service request %s. (err = 0x%x) ", kProviderName, key,
              status);
        return status;
    } catch (const QzError& error) {
        TraceError("%S: ERROR: CQzControlManager::Invoke(), Unresolved exception (%x) in Invoke(%s)", kProviderName,
                   error.Code(), key);
        return error.Code();
    } catch (...) {
        TraceError("%S: ERROR: CQzControlManager::Invoke(), Unresolved exception in Invoke(%s)", kProviderName, key);
        return kUnexpected;
    }
}

Status CQzControlManager::RunFilters(const CQzControlRequest& request) const {
    const CQzAutoLock lock(m_filterLock);
    try {
        // By index, because a filter may add or remove one.
        for (std::size_t next = 0; next < m_filters.size();) {
            if (const Status verdict = m_filters[next++]->Filter(request); verdict != CONTROL_FILTER_CONTINUE) {
                return verdict;
            }
        }
        return CONTROL_FILTER_CONTINUE;
    } catch (const QzError& error) {
        TraceInfo("%S: WARNING: CQzControlManager::Invoke()  A control filter threw exception %x.", kProviderName,
                  error.Code());
        return error.Code();
    }
}

const CQzControlPath* CQzControlManager::FindPath(const std::string& key) const {
    const CQzAutoLock lock(m_mapLock);
    const auto entry = m_paths.find(key);
    return entry != m_paths.end() ? entry->second : nullptr;
}

Status CQzControlManager::RegisterPath(const CQzControlPath& path) {
    const std::string key = MakeControlPathKey(path.Address());
    const CQzAutoLock lock(m_mapLock);
    const auto [entry, added] = m_paths.try_emplace(key, &path);
    if (!added) {
        TraceError("%S: ERROR: CQzControlManager::RegisterPath() : QZERROR_DUPLICATE_INTERFACE %s", kProviderName, key);
        return kDuplicateInterface;
    }
    try {
        m_keys.emplace(&path, &entry->first);
    } catch (...) {
        m_paths.erase(entry);
        throw;
    }
    return kOk;
}

Status CQzControlManager::UnRegisterPath(const ControlAddress& address) {
    const std::string key = MakeControlPathKey(address);
    const CQzAutoLock lock(m_mapLock);
    const CQzControlPath* path = FindPath(key);
    if (path == nullptr) {
        TracePathNotFound(key);
        return kUnexpected;
    }
    Forget(*path);
    return kOk;
}

void CQzControlManager::Forget(const CQzControlPath& path) noexcept {
    const CQzAutoLock lock(m_mapLock);
    if (const auto key = m_keys.extract(&path)) {
        m_paths.erase(m_paths.find(*key.mapped()));
    } else {
        // Another map unregistered its key; whatever serves the key now is left alone. This runs in
        // destructors, and forming the key asks the runtime, so a key that cannot be formed goes untraced.
        TryQuietly([&] { TracePathNotFound(MakeControlPathKey(path.Address())); });
    }
}

void CQzControlManager::TracePathNotFound(const std::string& key) {
    TraceDetail("%S: ERROR: CQzControlManager::UnRegisterPath() : specified path %s not found. QZERROR_UNEXPECTED",
                kProviderName, key);
}

void CQzControlManager::AddFilter(CQzControlFilter& filter) {
    const CQzAutoLock lock(m_filterLock);
    m_filters.push_back(&filter);
}

void CQzControlManager::RemoveFilter(CQzControlFilter& filter) {
    const CQzAutoLock lock(m_filterLock);
    std::erase(m_filters, &filter);
}

// Idle once no callback is seen under way. One that starts after that sees the shutdown and leaves
// without touching the provider, so the count must not be read a second time.
bool CQzControlManager::WaitUntilIdle() {
    for (int check = 0; check < kIdleChecks; ++check) {
        if (s_busy == 0) {
            return true;
        }
        QzSleep(kIdleCheckIntervalMs);
    }
    return s_busy == 0;
}

}  // namespace qz
