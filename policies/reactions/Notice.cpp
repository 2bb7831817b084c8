/*
 * Puts together the subject and body of the mails about a volume. The public functions choose the
 * catalog ids and turn names, percentages and sizes into text. Compose passes the sentences in
 * order to Build, which fetches one text and puts its insert where %1 stands. An exception on the
 * way is traced and leaves the rest of the notice empty.
 */
#include "policies/reactions/Notice.h"

#include "framework/Text.h"
#include "provider/core/LocalizedText.h"

namespace qz {
namespace {

// A text takes one insert, so a body with two figures is made of two sentences.
struct Sentence {
    std::uint32_t messageId;
    WideString insert;
};

// With a sign, so that a threshold which could not be read shows as -1.
WideString LongToString(std::uint32_t value) {
    return ToDecimal(static_cast<std::int32_t>(value));
}

WideString Int64ToString(std::int64_t value) {
    return ToDecimal(value);
}

WideString Megabytes(std::uint64_t bytes) {
    // The shift divides by 1,048,576 and drops the rest, so 1,572,864 bytes show as 1. It leaves
    // at most 44 bits, so the cast cannot turn negative.
    return Int64ToString(static_cast<std::int64_t>(bytes >> 20));
}

WideString NameOf(const CQzObject& volume) {
    WideString name = volume.DisplayName();
    TraceInfo("QZOV::POLMON::CP: Volume Name is %S", name);
    return name;
}

void Build(const CQzObject& policy, const Sentence& sentence, WideString& text) {
    ProcessHeapText fetched;
    GetLocalizedText(Host().database, policy.GetProviderHandle(), sentence.messageId, fetched);
    // Stored before the insert is looked for: if there is no %1, the raw text is already in place
    // when replace throws, and a subject keeps it.
    text = fetched ? fetched.get() : u"";
    if (!text.empty()) {
        text.replace(text.find(u"%1"), 2, sentence.insert);  // throws if there is no place for it
    }
}

Notice Compose(const CQzObject& policy, const Sentence& subject, std::initializer_list<Sentence> sentences,
               TraceFormat<> failure = "QZOV::POLMON::CP:Could not complete insertion ") {
    Notice notice;
    TryOrTrace(failure, [&] {
        Build(policy, subject, notice.subject);
        // Collected apart from the notice, so that an exception in the second sentence does not
        // leave a body with just the first.
        WideString body;
        for (const Sentence& sentence : sentences) {
            WideString text;
            Build(policy, sentence, text);
            body += text;
        }
        notice.body = body;
    });
    return notice;
}

}  // namespace

Notice WarningNotice(const CQzObject& policy, const CQzObject& volume, std::uint32_t threshold, std::uint32_t percent) {
    return Compose(policy, {0x6901000E, NameOf(volume)},
                   {{0x6901000F, LongToString(threshold)}, {0x69010010, LongToString(percent)}},
                   "QZOV::POLMON::CP:caught exception during construct email subject and message body. ");
}

Notice ErrorNotice(const CQzObject& policy, const CQzObject& volume, std::uint32_t threshold, std::uint32_t percent) {
    return Compose(policy, {0x69010011, volume.DisplayName()},
                   {{0x69010012, LongToString(threshold)}, {0x69010013, LongToString(percent)}});
}

Notice GrownNotice(const CQzObject& policy, const CQzObject& volume, std::uint64_t oldSize, std::uint64_t newSize) {
    return Compose(policy, {0x69010014, volume.DisplayName()},
                   {{0x69010015, Megabytes(oldSize)}, {0x69010016, Megabytes(newSize)}});
}

Notice GrowthFailedNotice(const CQzObject& policy, const CQzObject& volume) {
    const WideString name = NameOf(volume);
    return Compose(policy, {0x69010026, name}, {{0x69010027, name}});
}

Notice LimitNotice(const CQzObject& policy, const CQzObject& volume) {
    const WideString name = NameOf(volume);
    return Compose(policy, {0x69010018, name}, {{0x69010019, name}});
}

}  // namespace qz
