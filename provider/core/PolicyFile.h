// The two policy files, and the frames in which every reader and every writer works.
//
// Each call loads the whole file, and a writer saves the whole file in one step; no document
// outlives its call. A file is never lost to a writer: one that cannot be read is not written, and
// one that does not parse is first kept as "<file>.damaged".
#pragma once

#include <functional>

#include "framework/Trace.h"
#include "provider/core/PolicyXml.h"

namespace qz {

struct PolicyFile {
    const char16_t* name;
    const char16_t* root;
    const char16_t* comment;

    // Asks the registry for the folder each time.
    WideString Path() const;
};

inline constexpr PolicyFile kSystemPolicyFile{u"QzSysPolicies.xml", u"SystemPolicies", u"Orvane System Policy Data"};
inline constexpr PolicyFile kVolumePolicyFile{u"QzVolPolicies.xml", u"OVVolumePolicies", u"Orvane Volume Policy Data"};

// The COM apartment could not be entered, so the file was not looked at.
constexpr Status kNoApartment = 0xC0000005;

// A reader's or writer's own words for what can go wrong in the frame.
struct PolicyFileTexts {
    TraceLine<Status> noApartment;
    TraceLine<Status> noDocument;
    TraceLine<WideString, Status> notLoaded;  // with the path
    TraceLine<> failed;                       // any exception that has no line of its own below
};

struct PolicyDocument {
    WideString path;
    XmlDocument xml;
    bool loaded = false;  // if not, `xml` was empty

    // The root's first section of that name, which is appended if there is none. Replacing removes
    // every section of that name and appends an empty one. Both need a writer that builds the root.
    XmlElement FindOrCreateSection(WideView name) const;
    XmlElement ReplaceSection(WideView name) const;
};

// Calls `read`, also if the file did not load. Answers 0, kNoApartment, or kUnknownError after an
// exception. It takes no lock: a file is replaced in one step, so it is whole whenever it is read.
Status ReadPolicyFile(const WideString& path, const PolicyFileTexts& texts,
                      const std::function<void(const PolicyDocument&)>& read);

struct PolicyWriter {
    enum class Entry {
        ApartmentThenLock,
        LockThenApartment,
        LockThenAnyApartment,  // goes on in the thread's own apartment if it cannot enter one
        LockOnly,              // works in the apartment of the host's thread
    };

    const PolicyFile& file;
    Entry entry;
    bool buildsRoot;  // for a file that has none; otherwise a file that did not load is left alone
    PolicyFileTexts texts;
    TraceLine<bool> hasRoot;
    TraceLine<> changeFailed;
    TraceLine<> saveFailed;
    bool callerTracesFailedSave = false;  // then neither line above is traced for a failed save
};

enum class Edit { Save, Leave };
using PolicyChange = std::function<Edit(const PolicyDocument&)>;

// Loads the file, calls `change` and saves, all under the policy lock; never throws. Answers 0 if
// the file now is as `change` wants it. Otherwise the file is as it was, and the answer is
// kNoApartment or kUnknownError.
[[nodiscard]] Status EditPolicyFile(const PolicyWriter& writer, const PolicyChange& change);
[[nodiscard]] Status EditPolicyFile(const PolicyWriter& writer, const WideString& path, const PolicyChange& change);

}  // namespace qz
