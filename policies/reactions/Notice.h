// The mails about a volume, put together from the message catalog in the client's language.
#pragma once

#include "framework/QzObject.h"

namespace qz {

struct Notice {
    WideString subject;
    WideString body;
};

// None of these throws. A text that the catalog lacks is left empty; after a text that cannot take
// its insert, the subject is as far as it came and the body is empty. Sizes are in bytes.
Notice WarningNotice(const CQzObject& policy, const CQzObject& volume, std::uint32_t threshold, std::uint32_t percent);
Notice ErrorNotice(const CQzObject& policy, const CQzObject& volume, std::uint32_t threshold, std::uint32_t percent);
Notice GrownNotice(const CQzObject& policy, const CQzObject& volume, std::uint64_t oldSize, std::uint64_t newSize);
Notice GrowthFailedNotice(const CQzObject& policy, const CQzObject& volume);
Notice LimitNotice(const CQzObject& policy, const CQzObject& volume);

}  // namespace qz
