// The host's runtime, qzobk3.dll, and the records that cross between it and the provider.
//
// Calls may be made on any thread. They answer a status for QZ_FAILED unless they return something
// else. Texts and arrays that a call hands out go back through _QzFree.
#pragma once

#include <cstddef>

#include "platform/Types.h"

#ifdef QZ_BUILDING_RUNTIME
#define QZ_RUNTIME QZ_EXPORT
#else
#define QZ_RUNTIME QZ_IMPORT
#endif

namespace qz {

constexpr std::uint32_t kArrayType = 0x80000000;

constexpr std::uint32_t TYPE_BOOLEAN = 1;
constexpr std::uint32_t TYPE_INT32 = 2;
constexpr std::uint32_t TYPE_UINT32 = 3;
constexpr std::uint32_t TYPE_INT64 = 4;
constexpr std::uint32_t TYPE_UINT64 = 5;
constexpr std::uint32_t TYPE_STR = 6;
constexpr std::uint32_t TYPE_WSTR = 7;
constexpr std::uint32_t TYPE_BINARY = 8;
constexpr std::uint32_t TYPE_GUID = 9;
constexpr std::uint32_t TYPE_PROPSET = 10;
constexpr std::uint32_t TYPE_QZOBJID = 11;
constexpr std::uint32_t TYPE_I18N = 16;
constexpr std::uint32_t TYPE_I18NFORMATSTRING = 17;
constexpr std::uint32_t TYPE_TIME = 0x10005;

constexpr std::uint32_t TYPE_BOOLEANZ = TYPE_BOOLEAN | kArrayType;
constexpr std::uint32_t TYPE_INT32Z = TYPE_INT32 | kArrayType;
constexpr std::uint32_t TYPE_UINT32Z = TYPE_UINT32 | kArrayType;
constexpr std::uint32_t TYPE_INT64Z = TYPE_INT64 | kArrayType;
constexpr std::uint32_t TYPE_UINT64Z = TYPE_UINT64 | kArrayType;
constexpr std::uint32_t TYPE_STRZ = TYPE_STR | kArrayType;
constexpr std::uint32_t TYPE_WSTRZ = TYPE_WSTR | kArrayType;
constexpr std::uint32_t TYPE_GUIDZ = TYPE_GUID | kArrayType;
constexpr std::uint32_t TYPE_PROPSETZ = TYPE_PROPSET | kArrayType;
constexpr std::uint32_t TYPE_QZOBJIDZ = TYPE_QZOBJID | kArrayType;
constexpr std::uint32_t TYPE_I18NZ = TYPE_I18N | kArrayType;
constexpr std::uint32_t TYPE_I18NFORMATSTRINGZ = TYPE_I18NFORMATSTRING | kArrayType;
constexpr std::uint32_t TYPE_TIMEZ = TYPE_TIME | kArrayType;

struct tolm_property {
    const char* name;
    std::uint32_t type;
    std::uint32_t flags;
    std::uint32_t size;  // bytes of a single value, elements of an array
    const void* value;   // points at the value or the array; for TYPE_PROPSET it is the handle itself
};
static_assert(sizeof(tolm_property) == 32 && offsetof(tolm_property, value) == 24);

struct QzI18NRecord {
    QzGuid catalog;
    std::uint32_t messageId = 0;
    const char* text = "";
};
static_assert(sizeof(QzI18NRecord) == 32 && offsetof(QzI18NRecord, text) == 24);

struct QzI18NFormatRecord {
    QzI18NRecord message;
    QzHandle insertions = 0;
};
static_assert(sizeof(QzI18NFormatRecord) == 40);

struct QzAlertRecord {
    const char* name;
    std::uint32_t secondWord;
    std::uint32_t firstWord;
    const QzI18NRecord* message;
    const QzI18NRecord* alertClass;
    const QzI18NRecord* title;
    const QzI18NRecord* description;
    const QzI18NRecord* recommendedAction;
    const void* reserved;
};
static_assert(sizeof(QzAlertRecord) == 64);

constexpr std::uint32_t kNotificationHasProperties = 1U << 16;

struct QzNotification {
    std::uint32_t hostWord;
    std::uint32_t flags;
    const char* name;
    std::uint64_t reserved;
    QzHandle database;
    QzHandle properties;
};
static_assert(sizeof(QzNotification) == 40);

// What ProviderEntry fills in for the host.
struct QzProviderCallbacks {
    Status (*control)(const QzObjId* target, std::uint32_t major, std::uint32_t minor, QzHandle input, QzHandle output,
                      std::uint32_t word1, std::uint32_t word2, const void* pointer1, const void* pointer2,
                      const QzGuid* interfaceId, const void* pointer4, QzHandle* provider);
    Status (*initialize)(QzHandle database, QzHandle provider);
    Status (*shutdown)(void* argument);
    Status (*getAttribute)(void* first, void* second);
    Status (*changeNotify)(const QzNotification* notification);
    Status (*getVersion)(char16_t** version);
};
static_assert(sizeof(QzProviderCallbacks) == 48);

constexpr QzHandle kHkeyLocalMachine = 0x80000002;
constexpr std::uint32_t kKeyQueryValue = 1;
constexpr std::uint32_t kRegistryString = 1;

extern "C" {

// Property sets. A record that is handed out is a copy and goes back through PsFreeProperty. That
// releases the insertions of a format record, but not the sets of a TYPE_PROPSET(Z) record: those
// belong to whoever asked for the record.
QZ_RUNTIME Status PsCreatePropset(QzHandle* set);
QZ_RUNTIME Status PsDestroyPropset(QzHandle set);
QZ_RUNTIME Status PsCopyPropset(QzHandle source, QzHandle* copy);
QZ_RUNTIME Status PsAddProperty(QzHandle set, const tolm_property* property);
QZ_RUNTIME Status PsSetProperty(QzHandle set, const tolm_property* property);
QZ_RUNTIME Status PsFindProperty(QzHandle set, const char* name, tolm_property** record);
QZ_RUNTIME Status PsFreeProperty(tolm_property* record);
QZ_RUNTIME Status PsOpenPropset(QzHandle set, QzHandle* iterator);
QZ_RUNTIME Status PsFindNextProperty(QzHandle set, QzHandle iterator, tolm_property** record);
QZ_RUNTIME Status QzCloseHandle(QzHandle iterator);

// Objects and their types.
QZ_RUNTIME Status ObCreateObject(QzHandle db, QzHandle provider, const char* type, QzObjId* id);
QZ_RUNTIME Status ObCreateObjectEx(QzHandle db, QzHandle provider, const char* type, std::uint32_t flags,
                                   std::uint32_t reserved, QzObjId* id);
QZ_RUNTIME Status ObDeleteObject(QzHandle db, const QzObjId* id);
QZ_RUNTIME Status ObGetProperty(QzHandle db, const QzObjId* id, const char* name, tolm_property** record);
QZ_RUNTIME Status ObSetProperty(QzHandle db, const QzObjId* id, const tolm_property* property);
QZ_RUNTIME Status ObGetProperties(QzHandle db, const QzObjId* id, QzHandle* set);
QZ_RUNTIME Status ObGetObjectType(QzHandle db, const QzObjId* id, char** type);
QZ_RUNTIME Status ObAddChildObject(QzHandle db, const QzObjId* parent, const QzObjId* child);
QZ_RUNTIME Status ObGetChildObjects(QzHandle db, const QzObjId* id, const char* type, std::uint32_t* count,
                                    QzObjId** ids);
QZ_RUNTIME Status ObGetParentObjects(QzHandle db, const QzObjId* id, const char* type, std::uint32_t* count,
                                     QzObjId** ids);
QZ_RUNTIME Status ObGetProviderForObject(QzHandle db, const QzObjId* id, QzHandle* provider);
QZ_RUNTIME Status ObRegisterInterface(QzHandle db, const QzObjId* id, QzHandle provider, const QzGuid* interfaceId);
QZ_RUNTIME Status ObRegisterInterfaceOnType(QzHandle db, const char* type, QzHandle provider,
                                            const QzGuid* interfaceId);
// `bases` ends with a null pointer; `defaults` is a set of the type's declared properties.
QZ_RUNTIME Status ObCreateTypeObject(QzHandle db, const char* type, const char* const* bases, QzHandle defaults,
                                     QzObjId* id);
QZ_RUNTIME Status ObCreateTypeObjectEx(QzHandle db, const char* type, const char* const* bases, QzHandle defaults,
                                       std::uint32_t flags, std::uint32_t reserved, QzObjId* id);
QZ_RUNTIME Status ObAddDelegator(QzHandle db, const QzObjId* id, QzHandle delegation, const QzObjId* delegatedFor,
                                 std::uint32_t reserved1, std::uint32_t reserved2);
QZ_RUNTIME Status ObRemoveDelegation(QzHandle db, const QzObjId* id);
QZ_RUNTIME bool ObCompareId(const QzObjId* left, const QzObjId* right);

// Alerts and events.
QZ_RUNTIME Status ObPublishAlert(QzHandle db, QzHandle provider, const QzAlertRecord* definition);
QZ_RUNTIME Status ObUnpublishAlert(QzHandle db, QzHandle provider, const char* name);
QZ_RUNTIME Status ObRaiseAlert(QzHandle db, QzHandle provider, const char* name, QzHandle inserts, QzHandle extra);
QZ_RUNTIME Status ObRegisterAlert(QzHandle db, QzHandle object, const char* name, QzHandle* registration);
QZ_RUNTIME Status ObUnregisterAlert(QzHandle db, QzHandle registration);
QZ_RUNTIME Status EvRegisterEvent(QzHandle db, QzHandle object, const char* name, QzHandle* registration);
QZ_RUNTIME Status EvUnregisterEvent(QzHandle db, QzHandle registration);
QZ_RUNTIME bool EvMatch(QzHandle db, const char* name, const char* pattern);

// The database, and requests to the provider that owns an object.
QZ_RUNTIME Status DbGetObjects(QzHandle db, const char* type, std::uint32_t* count, QzObjId** ids);
QZ_RUNTIME Status DbLockDatabase(QzHandle provider);
QZ_RUNTIME Status DbUnlockDatabase(QzHandle provider);
QZ_RUNTIME Status PrCallDispatch(QzHandle db, const QzObjId* target, const QzGuid* interfaceId, std::uint32_t major,
                                 std::uint32_t minor, QzHandle input, QzHandle output, std::uint32_t word1,
                                 std::uint32_t word2, const void* pointer1, const void* pointer2, QzGuid* area1,
                                 QzGuid* area2);

// Localised text. Provider 0 means the system provider's catalog.
QZ_RUNTIME Status I18nAddInsertionString(QzHandle set, std::uint32_t number, const char* text);
QZ_RUNTIME Status I18nAddInsertionWideString(QzHandle set, std::uint32_t number, const char16_t* text);
QZ_RUNTIME Status i18nGetLocalizedString(QzHandle db, QzHandle provider, std::uint32_t language,
                                         std::uint32_t messageId, char16_t** text);

// The registry. Sizes are in bytes.
QZ_RUNTIME QzHandle HkeyTolmRoot();
QZ_RUNTIME Status QzRegOpenKeyEx(QzHandle parent, const char16_t* path, std::uint32_t access, QzHandle* key);
QZ_RUNTIME Status QzRegQueryValueEx(QzHandle key, const char16_t* name, std::uint32_t* type, void* data,
                                    std::uint32_t* size);
QZ_RUNTIME Status QzRegSetValueEx(QzHandle key, const char16_t* name, std::uint32_t type, const void* data,
                                  std::uint32_t size);
QZ_RUNTIME Status QzRegCloseKey(QzHandle key);

// Call QzTrace through framework/Trace.h, which checks the format.
QZ_RUNTIME void QzTrace(std::uint32_t level, const char* format, ...);
QZ_RUNTIME void* _QzAlloc(std::size_t size, const char* file, int line);
QZ_RUNTIME void _QzFree(void* memory, const char* file, int line);
QZ_RUNTIME Status QzGUIDToString(const QzGuid* id, char** text);
// With a null destination these answer the length needed; SIZE_MAX if the text cannot be converted.
QZ_RUNTIME std::size_t Qzmbstowcs(char16_t* destination, const char* source, std::size_t count);
QZ_RUNTIME std::size_t Qzwcstombs(char* destination, const char16_t* source, std::size_t count);
QZ_RUNTIME std::size_t QzlstrlenW(const char16_t* text);
QZ_RUNTIME void QzSleep(std::uint32_t milliseconds);

// Critical sections, which the thread that holds one may enter again.
struct QzCriticalSection;
QZ_RUNTIME void QzInitializeCriticalSection(QzCriticalSection** section);
QZ_RUNTIME void QzEnterCriticalSection(QzCriticalSection* section);
QZ_RUNTIME void QzLeaveCriticalSection(QzCriticalSection* section);
QZ_RUNTIME void QzDeleteCriticalSection(QzCriticalSection* section);

}  // extern "C"

}  // namespace qz
