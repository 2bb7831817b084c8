/*
 * Plays test scripts against the simulated server and host, and checks what they print. Given and
 * Expect cut their text into lines and hand each command to Play, which expands a shorthand, has
 * the host execute the line and takes the collected output. The server's callbacks fill the output
 * and trace buffers under m_mutex, because scripts may be played from more than one thread. The
 * file helpers go to the state folder directly, past the provider.
 */
#include "tests/support/SystemTest.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace qz::test {
namespace {

constexpr std::string_view kSuccess = "status 0x00000000";

// The rest of the line follows the expansion, so "monitor E:" ends in "VolumeId=E:". The space in
// "cache " keeps it from matching "cachevolume E:". An expanded line begins with "call ", which no
// entry matches, so Play can run through the whole table without a break.
constexpr std::pair<std::string_view, std::string_view> kShorthands[] = {
    {"monitor ", "call capacity VolumeCapacityPolicyUpdatecapmonsettings VolumeId="},
    {"grow ",
     "call capacity VolumeCapacityPolicyUpdatecapmonsettings Isautogrowcall:bool=true "
     "Isgrowththresholdenabled:bool=true VolumeId="},
    {"get ", "call capacity VolumeCapacityPolicyGetCapmonSettings VolumeId="},
    {"store ", "call capacity VolumeCapacityPolicyUpdateAutoGrowSettingsToXML "},
    {"forget ", "call capacity VolumeCapacityPolicyDelAutoGrowSettingsInXML VolumeGuid:wstrs="},
    {"smtp ", "call smtp SmtpUserSetsmtpuser "},
    {"cache ", "call system SystemPoliciesChangeCacheSettings EnableCaching:bool=true NewCacheSize:u64="},
    {"uncache", "call system SystemPoliciesChangeCacheSettings EnableCaching:bool=false"},
    {"cachevolume ", "call system SystemPoliciesSetCachingForVolume VolumeId="},
};

std::vector<std::string> LinesOf(std::string_view script) {
    std::vector<std::string> lines;
    std::istringstream stream{std::string(script)};
    // std::ws also skips line ends, so indentation and blank lines vanish. With only white space
    // left, getline fails and no empty command is added.
    for (std::string line; std::getline(stream >> std::ws, line);) {
        lines.push_back(line);
    }
    return lines;
}

// The text before the first star must agree; then each possible tail of the text is tried against
// the rest of the pattern. For "alert *failed | E:" the tails start at index 6 and move right
// until one equals "failed | E:".
bool Matches(std::string_view pattern, std::string_view text) {
    const std::size_t star = pattern.find('*');
    if (star == std::string_view::npos || !text.starts_with(pattern.substr(0, star))) {
        return pattern == text;
    }
    // The tail may be empty, so a star at the end also matches nothing.
    for (std::size_t rest = star; rest <= text.size(); ++rest) {
        if (Matches(pattern.substr(star + 1), text.substr(rest))) {
            return true;
        }
    }
    return false;
}

std::string Listing(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += "    " + line + "\n";
    }
    return text;
}

}  // namespace

// The callbacks use the mutex and both buffers, which are therefore declared before the server:
// they exist before it and outlive it.
System::System()
    : server({.traceLevel = 1,
              .output =
                  [this](const std::string& line) {
                      const std::scoped_lock lock(m_mutex);
                      m_output.push_back(line);
                  },
              .traces =
                  [this](const std::string& line) {
                      const std::scoped_lock lock(m_mutex);
                      m_traces.append(line).push_back('\n');
                  }}) {}

System::~System() {
    // The host stops first, so that what is still outstanding afterwards counts as leaked.
    host.Stop();
    EXPECT_THAT(server.Outstanding(), IsEmpty());
    EXPECT_EQ(server.volumes.Shrinks(), 0);
}

std::vector<std::string> System::Play(std::string_view script) {
    for (std::string& line : LinesOf(script)) {
        for (const auto& [word, command] : kShorthands) {
            if (line.starts_with(word)) {
                line.replace(0, word.size(), command);
            }
        }
        // The mutex must be free here: the output callback locks it, and a std::mutex cannot be
        // locked twice by one thread.
        host.Execute(line);
        if (line == "stop") {
            EXPECT_THAT(host.Leaks(), IsEmpty());
        }
    }
    const std::scoped_lock lock(m_mutex);
    // The buffer is left empty for the next call. If two threads play at once, whichever ends
    // first also takes the lines that the other has printed so far.
    return std::exchange(m_output, {});
}

void System::Given(std::string_view script, Where where) {
    // Commands are played one by one, so that a failure can name the command and the line of the
    // test that called.
    for (const std::string& command : LinesOf(script)) {
        for (const std::string& line : Play(command)) {
            if (line.starts_with("status ") && line != kSuccess) {
                ADD_FAILURE_AT(where.file_name(), static_cast<int>(where.line())) << command << "\n    " << line;
            }
        }
    }
}

void System::Expect(std::string_view transcript, Where where) {
    const std::vector<std::string> lines = LinesOf(transcript);
    for (auto line = lines.begin(); line != lines.end();) {
        const std::string& command = *line++;
        std::vector<std::string> expected;
        for (; line != lines.end() && line->starts_with("> "); ++line) {
            expected.push_back(line->substr(2));
        }
        std::vector<std::string> printed = Play(command);
        // The closing success line is dropped only if it is the one line too many. A transcript
        // that does write it has equal counts here, and the line is compared like the others.
        if (printed.size() == expected.size() + 1 && printed.back() == kSuccess) {
            printed.pop_back();
        }
        // The expected line comes first because it is the pattern. Lists of different lengths are
        // unequal.
        if (!std::ranges::equal(expected, printed, Matches)) {
            ADD_FAILURE_AT(where.file_name(), static_cast<int>(where.line())) << command << "\n  was to print\n"
                                                                              << Listing(expected) << "  but printed\n"
                                                                              << Listing(printed);
        }
    }
}

std::string System::Property(const std::string& target, const std::string& name) const {
    const std::optional<sim::Value> value = server.runtime.Get(server.directory.Find(target).value_or(QzObjId{}), name);
    return value ? server.directory.Describe(*value) : "none";
}

std::string System::TakeTraces() {
    const std::scoped_lock lock(m_mutex);
    return std::exchange(m_traces, {});
}

std::string System::Bytes(const std::string& file) const {
    std::ostringstream bytes;
    // A file that cannot be opened gives an empty string, just as an empty file does.
    bytes << std::ifstream(PathOf(file), std::ios::binary).rdbuf();
    return bytes.str();
}

std::string System::Xml(const std::string& file) const {
    std::string xml = Bytes(file);
    for (std::size_t end = xml.find('>'); end != std::string::npos; end = xml.find('>', end + 1)) {
        // In "<a>", line end, tab, "<b>" the bracket is at 2 and the next tag at 5, so two
        // characters go. Text that follows a tag keeps its white space.
        const std::size_t next = std::min(xml.find_first_not_of("\t\r\n", end + 1), xml.size());
        if (next == xml.size() || xml[next] == '<') {
            xml.erase(end + 1, next - end - 1);
        }
    }
    return xml;
}

void System::Write(const std::string& file, std::string_view bytes) const {
    std::ofstream(PathOf(file), std::ios::binary) << bytes;
}

std::vector<std::string> System::Files() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(server.StateFolder())) {
        names.push_back(entry.path().filename().string());
    }
    // A directory is listed in no particular order.
    std::ranges::sort(names);
    return names;
}

::testing::AssertionResult InOrder(std::string_view text, std::initializer_list<std::string_view> pieces) {
    std::size_t from = 0;
    for (const std::string_view piece : pieces) {
        const std::size_t at = text.find(piece, from);
        if (at == std::string_view::npos) {
            return ::testing::AssertionFailure() << '"' << piece << "\" is missing or out of order in\n" << text;
        }
        // The search goes on behind the piece found, so a text that is listed twice must occur
        // twice.
        from = at + piece.size();
    }
    return ::testing::AssertionSuccess();
}

std::string VolumeFile(const std::string& cacheRecords, const std::string& capacityRecords) {
    return "<OVVolumePolicies><VolumeCachePolicies>" + cacheRecords + "</VolumeCachePolicies><CapmonPolicies>" +
           capacityRecords + "</CapmonPolicies></OVVolumePolicies>";
}

// Tests look for this as one string in saved files, so the order of the children matters. The
// VolumeName element holds the GUID.
std::string CacheRecord(const std::string& guid, const std::string& enabled, const std::string& pattern) {
    return "<VolumePolicy><CacheEnabled>" + enabled + "</CacheEnabled><VolumeName>" + guid +
           "</VolumeName><IOPattern>" + pattern + "</IOPattern></VolumePolicy>";
}

std::string CapacityRecord(const std::string& guid, const std::string& children) {
    return "<VolumePolicy><VolumeName>" + guid + "</VolumeName>" + children + "</VolumePolicy>";
}

}  // namespace qz::test
