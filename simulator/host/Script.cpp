#include "simulator/host/Script.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>
#include <utility>

namespace qz::sim {
namespace {

// What a console knows. It is not taken from the provider's tables, so that it checks them.
struct Interface {
    QzGuid id;
    std::array<std::string_view, 9> methodsByMinor;
};

constexpr Interface kInterfaces[] = {
    {MakeGuid("6875d7ac-49ab-467f-8a38-4f74d416559d"),
     {"SystemPoliciesRefresh", "SystemPoliciesRescan", "SystemPoliciesStartCaching", "SystemPoliciesStopCaching",
      "SystemPoliciesChangeCacheSettings", "SystemPoliciesCommitPoliciesToDisk", "SystemPoliciesCreateNewSmtpUser",
      "SystemPoliciesSetCachingForVolume", "SystemPoliciesSyncCapmonPolicies"}},
    {MakeGuid("cfb6b57c-a4ff-497d-0dbb-b2157851c20d"),
     {"VolumeCachePolicyRefresh", "VolumeCachePolicyStartCaching", "VolumeCachePolicyStopCaching",
      "VolumeCachePolicyChangeIoPattern", "VolumeCachePolicyCommitPoliciesToDisk",
      "VolumeCachePolicyDropCachingOnVolume", "VolumeCachePolicySetKrpControl"}},
    {MakeGuid("8563097a-0530-4e22-43c9-96469d2b63bb"),
     {"VolumeCapacityPolicyUpdatecapmonsettings", "VolumeCapacityPolicyQueryvolumeautogrow",
      "VolumeCapacityPolicyGetCapmonSettings", "VolumeCapacityPolicyUpdateAutoGrowSettingsToXML",
      "VolumeCapacityPolicyUpdateCapmonSettingsToReg", "VolumeCapacityPolicyDelAutoGrowSettingsInXML"}},
    {MakeGuid("96e3a3c1-9dd6-43c0-4ad0-f93625fa0d45"), {"SmtpUserSetsmtpuser"}},
    {MakeGuid("e89e2fd0-07fb-11d2-a7c4-00a0c9249029"), {"", "SystemRefreshControl", "SystemRescanControl"}},
};

[[noreturn]] void Reject(std::string_view word, std::string_view why) {
    throw std::invalid_argument(std::string(word) + " " + std::string(why));
}

// Takes what follows a backslash between quotes. Before anything but an escape it is itself.
char TakeEscape(std::string_view& rest) {
    if (rest.starts_with('"') || rest.starts_with('\\')) {
        return std::exchange(rest, rest.substr(1)).front();
    }
    if (!rest.starts_with('x')) {
        return '\\';
    }
    if (rest.size() < 3) {
        Reject("\\x", "needs two hexadecimal digits");
    }
    return static_cast<char>(ParseNumber("0" + std::string(std::exchange(rest, rest.substr(3)).substr(0, 3)), 0xFF));
}

Value ParseSingle(std::string_view type, const std::string& text, const Directory& directory) {
    if (type == "wstr") {
        return Value::Wide(text);
    }
    if (type == "str") {
        return Value::Narrow(text);
    }
    if (type == "bool") {
        if (text != "true" && text != "false") {
            Reject(text, "is neither true nor false");
        }
        return Value::Bool(text == "true");
    }
    if (type == "i32") {
        return Value::Int32(static_cast<std::int32_t>(
            text.starts_with('-') ? 0 - ParseNumber(text.substr(1), 1ULL << 31) : ParseNumber32(text)));
    }
    if (type == "u32") {
        return Value::UInt32(ParseNumber32(text));
    }
    if (type == "u64") {
        return Value::UInt64(ParseNumber(text));
    }
    if (type == "id") {
        return Value::Id(directory.Require(text));
    }
    Reject(type, "is not a type");
}

Value ParseValue(std::string_view type, const std::string& text, const Directory& directory) {
    const std::map<std::string_view, std::uint32_t> lists = {
        {"wstrs", TYPE_WSTR}, {"strs", TYPE_STR}, {"ids", TYPE_QZOBJID}};
    if (!lists.contains(type)) {
        return ParseSingle(type, text, directory);
    }
    std::vector<Value> singles;
    for (std::size_t start = 0; !text.empty() && start <= text.size();) {
        const std::string item = text.substr(start, text.find(',', start) - start);
        singles.push_back(ParseSingle(type.substr(0, type.size() - 1), item, directory));
        start += item.size() + 1;
    }
    return Value::Array(lists.at(type), singles);
}

}  // namespace

std::vector<std::string> SplitWords(std::string_view line) {
    constexpr std::string_view kBlanks = " \t\r";
    std::vector<std::string> words;
    bool inWord = false;
    bool quoted = false;
    while (!line.empty()) {
        const char character = std::exchange(line, line.substr(1)).front();
        if (!quoted && kBlanks.find(character) != std::string_view::npos) {
            inWord = false;
            continue;
        }
        if (words.empty() && character == '#') {
            break;
        }
        if (!std::exchange(inWord, true)) {
            words.emplace_back();
        }
        if (character == '"') {
            quoted = !quoted;
        } else {
            words.back() += quoted && character == '\\' ? TakeEscape(line) : character;
        }
    }
    if (quoted) {
        Reject("a quotation mark", "is not closed");
    }
    return words;
}

std::uint64_t ParseNumber(std::string_view word, std::uint64_t maximum) {
    const std::size_t unit = word.empty() ? std::string_view::npos : std::string_view("KMGT").find(word.back());
    const std::size_t shift = unit == std::string_view::npos ? 0 : 10 * (unit + 1);
    const bool hexadecimal = word.starts_with("0x");
    const char* end = word.data() + word.size() - (shift != 0 ? 1 : 0);
    std::uint64_t number = 0;
    const auto result = std::from_chars(word.data() + (hexadecimal ? 2 : 0), end, number, hexadecimal ? 16 : 10);
    if (result.ec != std::errc() || result.ptr != end || number > maximum >> shift) {
        Reject(word, "is not a number that fits");
    }
    return number << shift;
}

std::uint32_t ParseNumber32(std::string_view word) {
    return static_cast<std::uint32_t>(ParseNumber(word, UINT32_MAX));
}

Property ParseProperty(const std::string& word, const Directory& directory) {
    const std::size_t equals = word.find('=');
    if (equals == std::string::npos || equals == 0) {
        Reject(word, "is not name=value");
    }
    const std::string name = word.substr(0, equals);
    const std::size_t colon = name.rfind(':');
    const std::string type = colon == std::string::npos ? "wstr" : name.substr(colon + 1);
    return {name.substr(0, colon), ParseValue(type, word.substr(equals + 1), directory)};
}

Method ParseMethod(std::string_view word) {
    if (constexpr std::size_t kGuidLength = 36; word.find('/') == kGuidLength) {
        return {MakeGuid(word.substr(0, kGuidLength)), ParseNumber32(word.substr(kGuidLength + 1))};
    }
    for (const auto& [id, methods] : kInterfaces) {
        if (const auto* method = std::ranges::find(methods, word); method != methods.end() && !word.empty()) {
            return {id, static_cast<std::uint32_t>(method - methods.begin())};
        }
    }
    Reject(word, "is not a method");
}

}  // namespace qz::sim
