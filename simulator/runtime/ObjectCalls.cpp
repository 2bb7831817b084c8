// The object database, dispatch, alerts and events.
#include <algorithm>

#include "simulator/runtime/State.h"

namespace qz::sim {
namespace {

std::size_t SerialOf(const QzObjId& id) {
    return std::size_t{id.data2} << 16 | id.data3;
}

bool IsThisHost(RuntimeState& state, QzHandle db, QzHandle provider = kPolicyProvider) {
    if (db != kDatabase || provider != kPolicyProvider) {
        state.Misuse("a wrong database or provider handle was passed");
        return false;
    }
    return true;
}

template <class Body>
auto OnObject(QzHandle db, const QzObjId* id, Body body) {
    return [=](RuntimeState& state) -> Status {
        Object* object = state.FindObject(db, *id);
        return object != nullptr ? body(state, *object) : kNoObject;
    };
}

Status HandOut(RuntimeState& state, const std::vector<QzObjId>& found, std::uint32_t* count, QzObjId** ids) {
    *count = static_cast<std::uint32_t>(found.size());
    *ids = found.empty() ? nullptr : state.CopyOut(found, 0);
    return kOk;
}

Status Relatives(std::string_view call, std::vector<Object*> Object::* side, QzHandle db, const QzObjId* id,
                 const char* type, std::uint32_t* count, QzObjId** ids) {
    return Call(call, OnObject(db, id, [&](RuntimeState& state, const Object& object) {
                    const auto wanted = state.types.find(type);
                    std::vector<QzObjId> found;
                    for (const Object* relative : object.*side) {
                        if (wanted != state.types.end() && relative->type == &wanted->first) {
                            found.push_back(relative->id);
                        }
                    }
                    return HandOut(state, found, count, ids);
                }));
}

Status Subscribe(std::string_view call, QzHandle db, const std::string& name, QzHandle* registration) {
    return Call(call, [&](RuntimeState& state) {
        if (!IsThisHost(state, db)) {
            return kBadHandle;
        }
        *registration = state.registrations.emplace(state.NewHandle(), name).first->first;
        return kOk;
    });
}

Status Unsubscribe(std::string_view call, std::string_view kind, QzHandle db, QzHandle registration) {
    return Release(call, [&](RuntimeState& state) {
        const auto entry = state.registrations.extract(registration);
        return IsThisHost(state, db) && entry && entry.mapped().starts_with(kind)
                   ? kOk
                   : state.Misuse("a stale registration was ended");
    });
}

}  // namespace

Object& RuntimeState::NewObject(QzHandle provider, const std::string& type) {
    // The first field is scrambled, so that nothing can rely on ids following the order of creation.
    const auto serial = static_cast<std::uint32_t>(objects.size());
    const QzObjId id{
        {(serial + 1) * 0x9E3779B1U, static_cast<std::uint16_t>(serial >> 16), static_cast<std::uint16_t>(serial)}};
    auto& [name, entry] = *types.try_emplace(type).first;
    entry.objects.push_back(id);
    Object& object = *objects.emplace_back(std::make_unique<Object>(id, &name, provider, entry.defaults));
    Put(object.properties, "Name", Value::Wide("Noname"));
    return object;
}

Object* RuntimeState::FindObject(QzHandle db, const QzObjId& id) {
    Object* object = SerialOf(id) < objects.size() ? objects[SerialOf(id)].get() : nullptr;
    return IsThisHost(*this, db) && object != nullptr && object->id == id ? object : nullptr;
}

void RuntimeState::DeleteObject(Object& object) {
    for (Object* child : object.children) {
        std::erase(child->parents, &object);
    }
    for (Object* parent : object.parents) {
        std::erase(parent->children, &object);
    }
    const QzObjId id = object.id;
    std::erase(types[*object.type].objects, id);
    objects[SerialOf(id)].reset();
}

Status RuntimeState::Link(Object& parent, Object& child) {
    if (std::ranges::count(child.parents, &parent) != 0) {
        return kAlreadyLinked;
    }
    parent.children.push_back(&child);
    child.parents.push_back(&parent);
    return kOk;
}

}  // namespace qz::sim

namespace qz {

using namespace sim;

Status ObCreateObject(QzHandle db, QzHandle provider, const char* type, QzObjId* id) {
    return Call(__func__, [&](RuntimeState& state) {
        if (!IsThisHost(state, db, provider) || !state.types[type].registered) {
            return kNotFound;
        }
        *id = state.NewObject(provider, type).id;
        return kOk;
    });
}

Status ObCreateObjectEx(QzHandle db, QzHandle provider, const char* type, std::uint32_t /*flags*/,
                        std::uint32_t /*reserved*/, QzObjId* id) {
    return ObCreateObject(db, provider, type, id);
}

Status ObDeleteObject(QzHandle db, const QzObjId* id) {
    return Release(__func__, OnObject(db, id, [](RuntimeState& state, Object& object) {
                       if (object.provider != kPolicyProvider || state.delegations.contains(object.id)) {
                           return state.Misuse("another provider's object, or one that is still a proxy, was deleted");
                       }
                       state.DeleteObject(object);
                       return kOk;
                   }));
}

Status ObGetProperty(QzHandle db, const QzObjId* id, const char* name, tolm_property** record) {
    return Call(__func__, OnObject(db, id, [&](RuntimeState& state, const Object& object) {
                    const auto property = std::ranges::find(object.properties, std::string_view(name), &Property::name);
                    if (property == object.properties.end()) {
                        return kNotFound;
                    }
                    *record = state.Export(property->name, property->value);
                    return kOk;
                }));
}

Status ObSetProperty(QzHandle db, const QzObjId* id, const tolm_property* property) {
    return Call(__func__, OnObject(db, id, [&](RuntimeState& state, Object& object) {
                    std::optional<Value> value = state.Import(*property);
                    if (!value) {
                        return kInvalidArgument;
                    }
                    Put(object.properties, property->name, std::move(*value));
                    return kOk;
                }));
}

Status ObGetProperties(QzHandle db, const QzObjId* id, QzHandle* set) {
    return Call(__func__, OnObject(db, id, [&](RuntimeState& state, const Object& object) {
                    *set = state.NewSet(object.properties);
                    return kOk;
                }));
}

Status ObGetObjectType(QzHandle db, const QzObjId* id, char** type) {
    return Call(__func__, OnObject(db, id, [&](RuntimeState& state, const Object& object) {
                    *type = state.CopyOut(*object.type, 1);
                    return kOk;
                }));
}

Status ObAddChildObject(QzHandle db, const QzObjId* parent, const QzObjId* child) {
    return Call(__func__, OnObject(db, parent, [&](RuntimeState& state, Object& object) {
                    Object* other = state.FindObject(db, *child);
                    return other != nullptr ? RuntimeState::Link(object, *other) : kNoObject;
                }));
}

Status ObGetChildObjects(QzHandle db, const QzObjId* id, const char* type, std::uint32_t* count, QzObjId** ids) {
    return Relatives(__func__, &Object::children, db, id, type, count, ids);
}

Status ObGetParentObjects(QzHandle db, const QzObjId* id, const char* type, std::uint32_t* count, QzObjId** ids) {
    return Relatives(__func__, &Object::parents, db, id, type, count, ids);
}

Status ObGetProviderForObject(QzHandle db, const QzObjId* id, QzHandle* provider) {
    return Call(__func__, OnObject(db, id, [&](RuntimeState&, const Object& object) {
                    *provider = object.provider;
                    return kOk;
                }));
}

Status ObRegisterInterface(QzHandle db, const QzObjId* id, QzHandle provider, const QzGuid* interfaceId) {
    return Call(__func__, OnObject(db, id, [&](RuntimeState& state, Object& object) {
                    if (!IsThisHost(state, db, provider)) {
                        return kBadHandle;
                    }
                    return object.interfaces.insert(*interfaceId).second ? kOk : kDuplicateInterface;
                }));
}

Status ObRegisterInterfaceOnType(QzHandle db, const char* type, QzHandle provider, const QzGuid* interfaceId) {
    return Call(__func__, [&](RuntimeState& state) {
        std::vector<QzGuid>& interfaces = state.types[type].interfaces;
        if (!IsThisHost(state, db, provider) || std::ranges::count(interfaces, *interfaceId) != 0) {
            return kDuplicateInterface;
        }
        interfaces.push_back(*interfaceId);
        return kOk;
    });
}

Status ObCreateTypeObject(QzHandle db, const char* type, const char* const* bases, QzHandle defaults, QzObjId* id) {
    return Call(__func__, [&](RuntimeState& state) {
        const PropertyList* declared = state.FindSet(defaults);
        if (!IsThisHost(state, db) || declared == nullptr) {
            return kBadHandle;
        }
        if (state.types[type].registered) {
            return kTypeExists;
        }
        PropertyList all = *declared;
        for (; *bases != nullptr; ++bases) {
            const Type& base = state.types[*bases];
            if (!base.registered) {
                return kBadInheritance;
            }
            all.insert(all.end(), base.defaults.begin(), base.defaults.end());
        }
        state.types[type].registered = true;
        state.types[type].defaults = std::move(all);
        *id = state.NewObject(kServerProvider, "MBRK_Type").id;
        return kOk;
    });
}

Status ObCreateTypeObjectEx(QzHandle db, const char* type, const char* const* bases, QzHandle defaults,
                            std::uint32_t /*flags*/, std::uint32_t /*reserved*/, QzObjId* id) {
    return ObCreateTypeObject(db, type, bases, defaults, id);
}

Status ObAddDelegator(QzHandle db, const QzObjId* id, QzHandle /*delegation*/, const QzObjId* delegatedFor,
                      std::uint32_t /*reserved1*/, std::uint32_t /*reserved2*/) {
    return Call(__func__, OnObject(db, delegatedFor, [&](RuntimeState& state, const Object& object) {
                    return state.delegations.emplace(*id, object.id).second ? kOk : kAlreadyExists;
                }));
}

Status ObRemoveDelegation(QzHandle db, const QzObjId* id) {
    return Release(__func__, [&](RuntimeState& state) {
        return IsThisHost(state, db) && state.delegations.erase(*id) != 0 ? kOk : kNotFound;
    });
}

bool ObCompareId(const QzObjId* left, const QzObjId* right) {
    return *left == *right;
}

Status DbGetObjects(QzHandle db, const char* type, std::uint32_t* count, QzObjId** ids) {
    return Call(__func__, [&](RuntimeState& state) {
        const auto entry = state.types.find(type);
        return IsThisHost(state, db) && entry != state.types.end() ? HandOut(state, entry->second.objects, count, ids)
                                                                   : kNotFound;
    });
}

Status DbLockDatabase(QzHandle provider) {
    return Call(__func__, [&](RuntimeState& state) {
        if (!IsThisHost(state, kDatabase, provider)) {
            return kBadHandle;
        }
        ++state.databaseLocks;
        return kOk;
    });
}

Status DbUnlockDatabase(QzHandle provider) {
    return Release(__func__, [&](RuntimeState& state) {
        if (!IsThisHost(state, kDatabase, provider)) {
            return kBadHandle;
        }
        if (state.databaseLocks == 0) {
            return state.Misuse("the database was unlocked without a lock");
        }
        --state.databaseLocks;
        return kOk;
    });
}

Status PrCallDispatch(QzHandle db, const QzObjId* target, const QzGuid* interfaceId, std::uint32_t major,
                      std::uint32_t minor, QzHandle input, QzHandle output, std::uint32_t /*word1*/,
                      std::uint32_t /*word2*/, const void* /*pointer1*/, const void* /*pointer2*/, QzGuid* area1,
                      QzGuid* area2) {
    Request request{*target, *interfaceId, major, minor, input, output};
    std::function<Status(const Request&)> controller;
    const Status status = Call(__func__, OnObject(db, target, [&](RuntimeState& state, const Object& object) {
                                   controller = state.controllers[object.provider];
                                   for (const auto& [proxy, delegatedFor] : state.delegations) {
                                       if (delegatedFor == object.id) {
                                           request.target = proxy;
                                           controller = state.controllers[kPolicyProvider];
                                       }
                                   }
                                   const bool hasSets =
                                       state.FindSet(input) != nullptr && state.FindSet(output) != nullptr;
                                   return controller && hasSets ? kOk : kBadHandle;
                               }));
    *area1 = *area2 = {};
    return status != kOk ? status : controller(request);
}

Status ObPublishAlert(QzHandle db, QzHandle provider, const QzAlertRecord* definition) {
    return Call(__func__, [&](RuntimeState& state) {
        const QzAlertRecord& alert = *definition;
        const PublishedAlert published{alert.firstWord,
                                       alert.secondWord,
                                       alert.message->catalog,
                                       {alert.message->text, alert.alertClass->text, alert.title->text,
                                        alert.description->text, alert.recommendedAction->text}};
        return IsThisHost(state, db, provider) && state.alerts.emplace(alert.name, published).second ? kOk
                                                                                                     : kRedefiningAlert;
    });
}

Status ObUnpublishAlert(QzHandle db, QzHandle provider, const char* name) {
    return Release(__func__, [&](RuntimeState& state) {
        // A provider that was never initialised has no handles to pass.
        return db != 0 && IsThisHost(state, db, provider) && state.alerts.erase(name) != 0 ? kOk : kNotFound;
    });
}

Status ObRaiseAlert(QzHandle db, QzHandle provider, const char* name, QzHandle inserts, QzHandle /*extra*/) {
    PropertyList copy;
    const Status status = Call(__func__, [&](RuntimeState& state) {
        const PropertyList* properties = state.FindSet(inserts);
        if (!IsThisHost(state, db, provider) || properties == nullptr || !state.alerts.contains(name)) {
            return kNotFound;
        }
        copy = *properties;
        return kOk;
    });
    if (status == kOk) {
        State().environment.AlertRaised(name, copy);
    }
    return status;
}

Status ObRegisterAlert(QzHandle db, QzHandle /*object*/, const char* name, QzHandle* registration) {
    return Subscribe(__func__, db, std::string("alert ") + name, registration);
}

Status ObUnregisterAlert(QzHandle db, QzHandle registration) {
    return Unsubscribe(__func__, "alert ", db, registration);
}

Status EvRegisterEvent(QzHandle db, QzHandle /*object*/, const char* name, QzHandle* registration) {
    return Subscribe(__func__, db, std::string("event ") + name, registration);
}

Status EvUnregisterEvent(QzHandle db, QzHandle registration) {
    return Unsubscribe(__func__, "event ", db, registration);
}

// A pattern matches its own name and every name below it.
bool EvMatch(QzHandle /*db*/, const char* name, const char* pattern) {
    return (std::string(name) + '.').starts_with(std::string(pattern) + '.');
}

}  // namespace qz
