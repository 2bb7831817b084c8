// A simulated server and a host that loads the real library. A test fails if the provider leaks.
#pragma once

#include <gmock/gmock.h>

#include <source_location>

#include "simulator/host/Host.h"

namespace qz::test {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

inline constexpr char kSystemFile[] = "QzSysPolicies.xml";
inline constexpr char kVolumeFile[] = "QzVolPolicies.xml";

// Scripts are those of qzhost, with these words for the calls that most tests make:
//   monitor NAME ...   the update method, as a monitoring call
//   grow NAME ...      the update method, as a growth call that switches growth on
//   get NAME           the capacity settings
//   store ...          the capacity record from inputs alone
//   forget GUIDS       delete records
//   smtp ...           the SMTP settings
//   cache MB ...       switch the system cache on, or re-size it
//   uncache            switch it off
//   cachevolume NAME   give a volume a cache policy
class System {
public:
    using Where = std::source_location;

    System();
    ~System();

    // Plays the lines and answers what they print.
    std::vector<std::string> Play(std::string_view script);
    // Plays lines that set the scene. Whatever they print, each status must be 0.
    void Given(std::string_view script, Where where = Where::current());
    // Plays a transcript: each command must print exactly the "> " lines below it, in which * stands
    // for any text. A "status 0x00000000" at the end need not be written.
    void Expect(std::string_view transcript, Where where = Where::current());

    // As `show` would print it; "none" without the object or the property.
    std::string Property(const std::string& target, const std::string& name) const;
    // All traces since the last call, one on each line.
    std::string TakeTraces();

    std::filesystem::path PathOf(const std::string& file) const { return server.StateFolder() / file; }
    std::string Bytes(const std::string& file) const;
    // Without the white space between elements, in which the two XML libraries differ.
    std::string Xml(const std::string& file) const;
    void Write(const std::string& file, std::string_view bytes) const;
    std::vector<std::string> Files() const;

private:
    std::mutex m_mutex;
    std::vector<std::string> m_output;
    std::string m_traces;

public:
    sim::Server server;
    sim::Host host{server};
};

class SystemTest : public ::testing::Test, protected System {};

// The texts must all occur, in this order.
::testing::AssertionResult InOrder(std::string_view text, std::initializer_list<std::string_view> pieces);

// A volume policy file with these records.
std::string VolumeFile(const std::string& cacheRecords, const std::string& capacityRecords);
std::string CacheRecord(const std::string& guid, const std::string& enabled = "true", const std::string& pattern = "0");
std::string CapacityRecord(const std::string& guid, const std::string& children);

// Gives the file unusual access rights; and a text that stands for a file's rights.
void RestrictRights(const std::filesystem::path& file);
std::string RightsOf(const std::filesystem::path& file);

}  // namespace qz::test
