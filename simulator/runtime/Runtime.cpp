/*
 * Lets the host set up and inspect the simulated server, and see what the provider still holds. A
 * Runtime owns one RuntimeState and publishes it through g_current, where State() finds it for
 * code that has no Runtime at hand. The methods that read or change the simulated data take the
 * state's mutex, look objects up under kDatabase and return copies, so a result does not depend on
 * the lock. An object that does not exist is passed over silently, while a stale set handle is
 * noted as a misuse. Misuses gather until TakeMisuses empties the list.
 */
#include "simulator/runtime/Runtime.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "simulator/runtime/State.h"

namespace qz::sim {
namespace {

// Not owned: it points into the living Runtime's m_state and is null when there is none.
RuntimeState* g_current = nullptr;

}  // namespace

RuntimeState& State() {
    if (g_current == nullptr) {
        // Without a state there is nowhere to note a misuse, so the process ends here.
        std::fputs("qzobk3: called while no host runs\n", stderr);
        std::abort();
    }
    return *g_current;
}

// Makes registry paths and names compare without regard to case. The parameter is unsigned because
// toupper is undefined for negative values, which a plain char can have.
std::string Folded(std::string name) {
    std::ranges::transform(name, name.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return name;
}

// Returns kBadHandle so that a caller can note the misuse and fail in one statement. It takes no
// lock itself; DestroySet, for one, calls it with the mutex held.
Status RuntimeState::Misuse(const std::string& what) {
    misuses.push_back(what);
    return kBadHandle;
}

Runtime::Runtime(Environment& environment) : m_state(std::make_unique<RuntimeState>(environment)) {
    g_current = m_state.get();
}

Runtime::~Runtime() {
    // Runs before m_state is destroyed, so g_current never points to a dead state.
    g_current = nullptr;
}

Environment& Runtime::CurrentEnvironment() {
    return State().environment;
}

void Runtime::SetController(QzHandle provider, std::function<Status(const Request&)> controller) {
    const std::scoped_lock lock(m_state->mutex);
    m_state->controllers[provider] = std::move(controller);
}

QzObjId Runtime::CreateObject(const std::string& type, const PropertyList& properties) {
    const std::scoped_lock lock(m_state->mutex);
    // Owned by kServerProvider, so Outstanding does not count it among the provider's objects.
    Object& object = m_state->NewObject(kServerProvider, type);
    for (const auto& [name, value] : properties) {
        Put(object.properties, name, value);
    }
    return object.id;
}

void Runtime::DeleteObject(const QzObjId& id) {
    const std::scoped_lock lock(m_state->mutex);
    if (Object* object = m_state->FindObject(kDatabase, id)) {
        m_state->DeleteObject(*object);
    }
}

void Runtime::Link(const QzObjId& parent, const QzObjId& child) {
    const std::scoped_lock lock(m_state->mutex);
    Object* from = m_state->FindObject(kDatabase, parent);
    Object* to = m_state->FindObject(kDatabase, child);
    if (from != nullptr && to != nullptr) {
        RuntimeState::Link(*from, *to);
    }
}

void Runtime::Set(const QzObjId& id, const std::string& name, const Value& value) {
    const std::scoped_lock lock(m_state->mutex);
    if (Object* object = m_state->FindObject(kDatabase, id)) {
        Put(object->properties, name, value);
    }
}

std::optional<Value> Runtime::Get(const QzObjId& id, const std::string& name) const {
    const std::scoped_lock lock(m_state->mutex);
    const Object* object = m_state->FindObject(kDatabase, id);
    const Value* value = object != nullptr ? Find(object->properties, name) : nullptr;
    return value != nullptr ? std::optional(*value) : std::nullopt;
}

std::optional<PropertyList> Runtime::Properties(const QzObjId& id) const {
    const std::scoped_lock lock(m_state->mutex);
    const Object* object = m_state->FindObject(kDatabase, id);
    return object != nullptr ? std::optional(object->properties) : std::nullopt;
}

std::vector<QzObjId> Runtime::Objects(const std::string& type) const {
    const std::scoped_lock lock(m_state->mutex);
    // Asking for an unknown type adds an empty entry for it and returns an empty list.
    return m_state->types[type].objects;
}

std::vector<QzObjId> Runtime::Parents(const QzObjId& id) const {
    const std::scoped_lock lock(m_state->mutex);
    std::vector<QzObjId> ids;
    if (const Object* object = m_state->FindObject(kDatabase, id)) {
        std::ranges::transform(object->parents, std::back_inserter(ids), &Object::id);
    }
    return ids;
}

std::vector<QzGuid> Runtime::InterfacesOnType(const std::string& type) const {
    const std::scoped_lock lock(m_state->mutex);
    return m_state->types[type].interfaces;
}

QzHandle Runtime::CreateSet(const PropertyList& properties) {
    const std::scoped_lock lock(m_state->mutex);
    return m_state->NewSet(properties);
}

std::optional<PropertyList> Runtime::ReadSet(QzHandle set) const {
    const std::scoped_lock lock(m_state->mutex);
    const PropertyList* properties = m_state->FindSet(set);
    return properties != nullptr ? std::optional(*properties) : std::nullopt;
}

void Runtime::AddToSet(QzHandle set, const std::string& name, const Value& value) {
    const std::scoped_lock lock(m_state->mutex);
    if (PropertyList* properties = m_state->FindSet(set)) {
        Put(*properties, name, value);
    }
}

void Runtime::DestroySet(QzHandle set) {
    const std::scoped_lock lock(m_state->mutex);
    if (m_state->sets.erase(set) == 0) {
        m_state->Misuse("a set of the host's was destroyed");
    }
}

// Creates the key and its ancestors; keys that exist keep their values. For "HKLM\A\B" the
// separators found at 4 and 6 give "HKLM" and "HKLM\A", then npos makes substr return the whole
// path and ends the loop.
void Runtime::CreateKey(const std::string& path) {
    const std::scoped_lock lock(m_state->mutex);
    for (std::size_t end = 0; end != std::string::npos;) {
        end = path.find('\\', end + 1);
        m_state->registry[Folded(path.substr(0, end))];
    }
}

void Runtime::SetRegistryValue(const std::string& path, const std::string& name, const std::string& bytes) {
    // Comes before the lock because CreateKey takes the same mutex itself.
    CreateKey(path);
    const std::scoped_lock lock(m_state->mutex);
    m_state->registry[Folded(path)][Folded(name)] = bytes;
}

std::optional<std::string> Runtime::RegistryValue(const std::string& path, const std::string& name) const {
    const std::scoped_lock lock(m_state->mutex);
    const auto key = m_state->registry.find(Folded(path));
    if (key == m_state->registry.end() || !key->second.contains(Folded(name))) {
        return std::nullopt;
    }
    return key->second.at(Folded(name));
}

std::optional<PublishedAlert> Runtime::Alert(const std::string& name) const {
    const std::scoped_lock lock(m_state->mutex);
    return m_state->alerts.contains(name) ? std::optional(m_state->alerts.at(name)) : std::nullopt;
}

std::vector<std::string> Runtime::Registrations() const {
    const std::scoped_lock lock(m_state->mutex);
    std::vector<std::string> names;
    for (const auto& [handle, name] : m_state->registrations) {
        names.push_back(name);
    }
    return names;
}

std::vector<std::string> Runtime::TakeMisuses() {
    const std::scoped_lock lock(m_state->mutex);
    return std::exchange(m_state->misuses, {});
}

// Reports the misuses and then a line for each count that is not 0, such as "2 property sets". An
// unfreed record of one TYPE_I18NFORMATSTRING shows up twice, as a property record and as the
// insertion set it owns.
std::vector<std::string> Runtime::Outstanding() const {
    const std::scoped_lock lock(m_state->mutex);
    const RuntimeState& state = *m_state;
    std::vector<std::string> report = state.misuses;
    const auto count = [&report](auto number, const char* what) {
        if (number != 0) {
            report.push_back(std::to_string(number) + " " + what);
        }
    };
    count(state.sets.size(), "property sets");
    count(state.iterators.size(), "iterators");
    count(state.records.size(), "property records");
    count(state.buffers.size(), "buffers");
    count(state.registrations.size(), "event registrations");
    count(state.alerts.size(), "published alerts");
    count(state.openKeys.size(), "registry keys");
    count(state.delegations.size(), "delegations");
    // Entries of objects can be null, so each is tested before its provider is read.
    count(std::ranges::count_if(state.objects,
                                [](const auto& object) { return object && object->provider == kPolicyProvider; }),
          "objects");
    count(state.databaseLocks, "database locks held");
    // Relative to the count in sectionsAtStart, so sections already included there are not
    // reported.
    count(g_sectionsAlive - state.sectionsAtStart, "critical sections");
    count(g_sectionsHeld.load(), "critical sections held");
    return report;
}

}  // namespace qz::sim
