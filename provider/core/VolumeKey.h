// How a stored volume name or GUID is matched with a wanted one.
#pragma once

#include <optional>
#include <ranges>

#include "platform/Types.h"

namespace qz {

enum class KeyMatch { None, Folder, Equal };

// A key that is only the leading part matches when the rest is a folder on that volume: E: matches
// E:\mnt, but Volume1 does not match Volume10. An empty key matches nothing.
constexpr KeyMatch MatchVolumeKey(WideView stored, WideView wanted) {
    if (stored.empty() || !wanted.starts_with(stored)) {
        return KeyMatch::None;
    }
    if (stored.size() == wanted.size()) {
        return KeyMatch::Equal;
    }
    return wanted[stored.size()] == u'\\' ? KeyMatch::Folder : KeyMatch::None;
}

// The first item whose key is equal, wherever it stands; failing that, the first that matches.
template <std::ranges::range Items, class KeyOf>
std::optional<std::ranges::range_value_t<Items>> FindByVolumeKey(const Items& items, WideView wanted, KeyOf keyOf) {
    std::optional<std::ranges::range_value_t<Items>> best;
    for (const auto& item : items) {
        const KeyMatch match = MatchVolumeKey(keyOf(item), wanted);
        if (match == KeyMatch::Equal) {
            return item;
        }
        if (match == KeyMatch::Folder && !best) {
            best = item;
        }
    }
    return best;
}

}  // namespace qz
