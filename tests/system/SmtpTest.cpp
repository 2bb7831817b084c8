#include "tests/support/SystemTest.h"

namespace qz::test {
namespace {

using SmtpTest = SystemTest;

TEST_F(SmtpTest, EveryPortIsKeptAndAFileWithoutTheSectionChangesNothing) {
    Given("start");
    for (const std::string port : {"0", "65536", "4294967295"}) {
        Given("smtp Servername=mail PortNumber:u32=" + port + "\nstop\nstart");
        EXPECT_EQ(Property("smtp", "PortNumber"), port);
        EXPECT_THAT(Xml(kSystemFile), HasSubstr("<PortNumber>" + port + "</PortNumber>"));
    }

    Write(kSystemFile, "<SystemPolicies/>");
    TakeTraces();
    Given("stop\nstart");
    EXPECT_EQ(Property("smtp", "ServerName") + Property("smtp", "PortNumber"), "25");
    EXPECT_THAT(TakeTraces(), HasSubstr("trace 6 QZOV::VAZURI::CP: No SMTPINFO node on "));
}

}  // namespace
}  // namespace qz::test
