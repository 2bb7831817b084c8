/*
 * Changes and reads a file's access list on Windows by way of its text form. RightsOf gives the
 * list as such text; RestrictRights cuts the last entry off that text and sets the rest.
 */
#include "tests/support/SystemTest.h"

#include <windows.h>

#include <sddl.h>

namespace qz::test {
namespace {

constexpr SECURITY_INFORMATION kAccessList = DACL_SECURITY_INFORMATION;

}  // namespace

// Takes away the last entry of the usual list, which lets everyone read.
void RestrictRights(const std::filesystem::path& file) {
    const std::string rights = RightsOf(file);
    void* descriptor = nullptr;
    // Cutting at the last bracket turns "D:(A)(B)" into "D:(A)". If the conversion fails, the
    // function returns here and the file keeps its list.
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorA(rights.substr(0, rights.rfind('(')).c_str(),
                                                                     SDDL_REVISION_1, &descriptor, nullptr));
    EXPECT_TRUE(SetFileSecurityW(file.c_str(), kAccessList, descriptor));
    // The conversion allocates the descriptor, and the caller must release it with LocalFree.
    LocalFree(descriptor);
}

std::string RightsOf(const std::filesystem::path& file) {
    std::vector<std::byte> descriptor(4096);
    DWORD size = 0;
    char* text = nullptr;
    EXPECT_TRUE(GetFileSecurityW(file.c_str(), kAccessList, descriptor.data(), 4096, &size));
    EXPECT_TRUE(ConvertSecurityDescriptorToStringSecurityDescriptorA(descriptor.data(), SDDL_REVISION_1, kAccessList,
                                                                     &text, nullptr));
    std::string rights = text != nullptr ? text : "";
    LocalFree(text);
    return rights;
}

}  // namespace qz::test
