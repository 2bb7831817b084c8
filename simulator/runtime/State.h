// The inside of the simulated runtime, shared by the files that implement its calls.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "simulator/runtime/Runtime.h"

namespace qz::sim {

struct Type {
    bool registered = false;
    PropertyList defaults;
    std::vector<QzGuid> interfaces;
    std::vector<QzObjId> objects;  // in the order of their creation
};

struct Object {
    QzObjId id;
    const std::string* type;
    QzHandle provider;
    PropertyList properties;
    std::vector<Object*> children;
    std::vector<Object*> parents;
    std::set<QzGuid> interfaces;
};

// Critical sections may outlive a Runtime, so they are counted for the whole process.
extern std::atomic<int> g_sectionsAlive;
extern std::atomic<int> g_sectionsHeld;

struct RuntimeState {
    explicit RuntimeState(Environment& outside) : environment(outside) {}

    // Handles are never used twice, so a stale one is always recognised.
    QzHandle NewHandle() { return ++lastHandle; }
    Status Misuse(const std::string& what);

    QzHandle NewSet(PropertyList properties);
    // Null for handle 0, and as a misuse for any other that is not a set's.
    PropertyList* FindSet(QzHandle set);
    // Between the provider's records and values. Import checks the record as a real runtime would.
    tolm_property* Export(const std::string& name, const Value& value);
    std::optional<Value> Import(const tolm_property& record);

    Object& NewObject(QzHandle provider, const std::string& type);
    // Null if there is none, and as a misuse if the database is not this one.
    Object* FindObject(QzHandle db, const QzObjId& id);
    void DeleteObject(Object& object);
    static Status Link(Object& parent, Object& child);

    void* Allocate(std::size_t size);
    template <class Range>
    auto* CopyOut(const Range& range, std::size_t terminators) {
        using Item = typename Range::value_type;
        auto* copy = static_cast<Item*>(Allocate((range.size() + terminators) * sizeof(Item)));
        std::fill_n(std::copy(range.begin(), range.end(), copy), terminators, Item{});
        return copy;
    }

    Environment& environment;
    std::mutex mutex;
    QzHandle lastHandle = 0x5E70'0000'0000;
    const int sectionsAtStart = g_sectionsAlive;
    std::vector<std::string> misuses;

    std::unordered_map<QzHandle, PropertyList> sets;
    std::unordered_map<QzHandle, std::size_t> iterators;
    std::unordered_map<tolm_property*, std::vector<QzHandle>> records;  // with their insertion sets
    std::unordered_set<void*> buffers;

    std::map<std::string, Type, std::less<>> types;
    std::vector<std::unique_ptr<Object>> objects;  // by the serial number in their ids; null once deleted
    std::map<QzObjId, QzObjId> delegations;        // from the proxy to the object that it stands for
    std::map<QzHandle, std::function<Status(const Request&)>> controllers;
    int databaseLocks = 0;

    std::map<std::string, PublishedAlert> alerts;
    std::map<QzHandle, std::string> registrations;

    std::map<std::string, std::map<std::string, std::string>> registry;
    std::map<QzHandle, std::string> openKeys;
};

RuntimeState& State();
// Registry paths and value names have no case.
std::string Folded(std::string name);

template <class Body>
Status Locked(Body body) {
    const std::scoped_lock lock(State().mutex);
    return body(State());
}

// The frame of a call that can fail.
template <class Body>
Status Call(std::string_view name, Body body) {
    const Status injected = State().environment.Intercept(name);
    return injected != kOk ? injected : Locked(body);
}

// The frame of a call that gives something back: it may be made to fail, but it takes effect.
template <class Body>
Status Release(std::string_view name, Body body) {
    const Status injected = State().environment.Intercept(name);
    const Status status = Locked(body);
    return status != kOk ? status : injected;
}

}  // namespace qz::sim
