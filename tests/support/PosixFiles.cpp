/*
 * Gives a file mode 0640 and tells a file's mode as decimal text: 0640 reads back as "416".
 */
#include "tests/support/SystemTest.h"

namespace qz::test {

void RestrictRights(const std::filesystem::path& file) {
    using enum std::filesystem::perms;
    std::filesystem::permissions(file, owner_read | owner_write | group_read);
}

std::string RightsOf(const std::filesystem::path& file) {
    return std::to_string(static_cast<int>(std::filesystem::status(file).permissions()));
}

}  // namespace qz::test
