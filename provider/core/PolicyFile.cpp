/*
 * Reads and edits XML policy files on behalf of callers that supply a callback and their own trace
 * texts. EditPolicyFile enters the apartment and the policy lock in the order the writer asks for,
 * then LoadChangeSave loads the file, builds a root if wanted, runs the change and saves.
 * ReadPolicyFile shares only the loading step. LoadedFile carries the fate of the file from
 * loading to saving, and failures end as trace lines and a status.
 */
#include "provider/core/PolicyFile.h"

#include "framework/QzRegistry.h"
#include "framework/Text.h"
#include "platform/Com.h"
#include "platform/File.h"
#include "provider/core/Lookups.h"
#include "provider/core/MessageCatalog.h"
#include "provider/core/PolicyLock.h"

namespace qz {
namespace {

// Allows the names ".damaged" and ".damaged.1" to ".damaged.999".
constexpr int kMostDamagedCopies = 1000;

// The default is set first, so there is a folder to go on with if the registry throws a QzError.
// Any other exception passes to the caller.
WideString GetXMLDirectory() {
    constexpr char16_t kValue[] = u"XMLDIR";
    WideString directory = u"C:\\";
    try {
        CQzRegistry key;
        key.OpenKey(kHkeyLocalMachine, uR"(SOFTWARE\TALVERN\QzSvc\CurrentVersion\VolumeManager)");
        TraceIfFailed(key.QueryValue(kValue, directory));
        key.CloseKey();
    } catch (const QzError&) {
        TraceError("QzOV:VAZURI: - Exception getting '%S' from registry, using default value '%S'", kValue, directory);
    }
    TraceInfo("QzOV:VAZURI: - XMLDirectory: '%S'", directory);
    return directory;
}

// A document together with what became of its file.
struct LoadedFile : PolicyDocument {
    // Reading threw, so nothing is known of the content and the file must not be replaced. An
    // absent file does not set this.
    bool unreadable = false;
    std::string malformedBytes;  // empty unless the file has content that does not parse
};

// Never returns null. Absent and empty files both give empty bytes, so malformedBytes stays empty
// and there is nothing to keep before a save.
std::unique_ptr<LoadedFile> Load(const WideString& path, const PolicyFileTexts& texts) {
    std::unique_ptr<LoadedFile> file;
    try {
        file = std::make_unique<LoadedFile>();
    } catch (const QzError& error) {
        texts.noDocument(error.Code());
        throw;
    }
    file->path = path;
    std::string bytes;
    try {
        bytes = ReadWholeFile(path).value_or("");
    } catch (const QzError& error) {
        texts.notLoaded(path, error.Code());
        file->unreadable = true;
        return file;
    }
    file->loaded = file->xml.Load(bytes);
    if (!file->loaded) {
        texts.notLoaded(path, kOk);
        file->malformedBytes = std::move(bytes);
    }
    return file;
}

// An earlier copy is never written over: later ones are numbered. The same bytes are kept once.
void KeepDamagedCopy(const WideString& path, const std::string& bytes) {
    // `earlier` starts as an empty string, not as absent: a copy that cannot be read then counts
    // as different content, since `bytes` is never empty here, and the next number is tried. If
    // ".damaged" holds other bytes and ".damaged.1" holds these, the loop ends at 1 without
    // writing.
    for (int number = 0; number < kMostDamagedCopies; ++number) {
        const WideString copy = path + u".damaged" + (number == 0 ? u"" : u"." + ToDecimal(number));
        std::optional<std::string> earlier = "";
        TryQuietly([&] { earlier = ReadWholeFile(copy); });
        if (!earlier) {
            WriteNewFile(copy, bytes, path);
        } else if (*earlier != bytes) {
            continue;
        }
        TraceError("QZOV::VAZURI: Policy file %S is damaged; its content is kept as %S", path, copy);
        return;
    }
    // Every name is taken by other content. Throwing stops Save before it replaces the policy
    // file.
    throw QzError(kUnknownError);
}

// The order matters: a failure to serialise leaves the disk untouched, and the damaged content
// must be kept before its only source is replaced.
void Save(const LoadedFile& file) {
    const std::string bytes = file.xml.Save();
    if (!file.malformedBytes.empty()) {
        KeepDamagedCopy(file.path, file.malformedBytes);
    }
    ReplaceWholeFile(file.path, bytes);
}

// `failure` follows the work, so that the caller can trace an exception in the words for that step.
Status LoadChangeSave(const PolicyWriter& writer, const WideString& path, const PolicyChange& change,
                      const TraceLine<>*& failure) {
    const std::unique_ptr<LoadedFile> file = Load(path, writer.texts);
    if (file->unreadable) {
        return kUnknownError;
    }
    if (writer.buildsRoot) {
        const bool hasRoot = file->xml.FindElement(writer.file.root).has_value();
        writer.hasRoot(hasRoot);
        if (!hasRoot) {
            CreateDocumentRootNode(file->xml, writer.file.root, writer.file.comment);
        }
    }
    // An exception up to here is traced with the general line, one in `change` with this one.
    failure = &writer.changeFailed;
    // `change` runs even on a document that will not be saved. Without buildsRoot, an absent file
    // then answers 0 and a malformed one kUnknownError. With it, Edit::Save replaces either.
    if (change(*file) == Edit::Leave || !(file->loaded || writer.buildsRoot)) {
        // What was to be changed may well stand in a file that does not parse.
        return file->malformedBytes.empty() ? kOk : kUnknownError;
    }
    failure = &writer.saveFailed;
    Save(*file);
    return kOk;
}

}  // namespace

// No separator is added: installations store the folder with its last backslash.
WideString PolicyFile::Path() const {
    return GetXMLDirectory() + name;
}

XmlElement PolicyDocument::FindOrCreateSection(WideView name) const {
    const XmlElement root = RequiredRoot(xml);
    std::optional<XmlElement> section = root.FindElement(name);
    return section ? std::move(*section) : root.AppendElement(name);
}

XmlElement PolicyDocument::ReplaceSection(WideView name) const {
    const XmlElement root = RequiredRoot(xml);
    // A reader takes the first, so a second one left behind would bring old values back.
    for (const XmlElement& section : root.GetElementsByTagName(name)) {
        section.RemoveFromParent();
    }
    return root.AppendElement(name);
}

Status ReadPolicyFile(const WideString& path, const PolicyFileTexts& texts,
                      const std::function<void(const PolicyDocument&)>& read) {
    // Declared first, so the document below is gone before the apartment is left.
    const ComApartment apartment;
    if (apartment.Error() != kOk) {
        texts.noApartment(apartment.Error());
        return kNoApartment;
    }
    // The document ends with this statement, so `read` may not keep a reference to it. An
    // unreadable file still answers 0; `read` has to check `loaded`.
    if (!TryQuietly([&] { read(*Load(path, texts)); })) {
        texts.failed();
        return kUnknownError;
    }
    return kOk;
}

// The path is found before the lock is taken, under a guard of its own because the other
// overload's catch does not cover it.
Status EditPolicyFile(const PolicyWriter& writer, const PolicyChange& change) {
    WideString path;
    if (!TryQuietly([&] { path = writer.file.Path(); })) {
        writer.texts.failed();
        return kUnknownError;
    }
    return EditPolicyFile(writer, path, change);
}

Status EditPolicyFile(const PolicyWriter& writer, const WideString& path, const PolicyChange& change) {
    using enum PolicyWriter::Entry;
    const TraceLine<>* failure = &writer.texts.failed;
    try {
        std::optional<CQzAutoLock> earlyLock;
        std::optional<ComApartment> apartment;
        if (writer.entry != ApartmentThenLock) {
            earlyLock.emplace(PolicyLock());
        }
        if (writer.entry != LockOnly) {
            // The apartment object is kept even when entering failed, and LockThenAnyApartment
            // simply goes on.
            if (const Status error = apartment.emplace().Error();
                error != kOk && writer.entry != LockThenAnyApartment) {
                writer.texts.noApartment(error);
                return kNoApartment;
            }
        }
        // Except with ApartmentThenLock, this thread already holds the lock through earlyLock, so
        // the section must be re-entrant. earlyLock is released last, after the apartment is left.
        const CQzAutoLock lock(PolicyLock());
        return LoadChangeSave(writer, path, change, failure);
    } catch (...) {
        // A line the writer left empty falls back to texts.failed.
        if (failure != &writer.saveFailed || !writer.callerTracesFailedSave) {
            (*failure ? *failure : writer.texts.failed)();
        }
        return kUnknownError;
    }
}

}  // namespace qz
