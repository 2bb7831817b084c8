/*
 * Saves, reloads and breaks the stored SMTP settings, then compares the settings in memory, the
 * bytes of the file and the order of the traces. Settings are written when they are set and read
 * at a start, so a test stops and starts the service to see what the file really holds. Traces
 * pile up until they are taken, which is why tests discard them just before the step they examine.
 */
#include "tests/support/SystemTest.h"

namespace qz::test {
namespace {

using SmtpTest = SystemTest;

TEST_F(SmtpTest, EveryPortIsKeptAndAFileWithoutTheSectionChangesNothing) {
    Given("start");
    // Neither 0 nor anything above 65535 is a usable TCP port, yet the number is stored and read
    // back unchanged, up to the largest u32.
    for (const std::string port : {"0", "65536", "4294967295"}) {
        Given("smtp Servername=mail PortNumber:u32=" + port + "\nstop\nstart");
        EXPECT_EQ(Property("smtp", "PortNumber"), port);
        EXPECT_THAT(Xml(kSystemFile), HasSubstr("<PortNumber>" + port + "</PortNumber>"));
    }

    Write(kSystemFile, "<SystemPolicies/>");
    TakeTraces();
    Given("stop\nstart");
    // Nothing survives from the previous run: without the section the server name is empty and the
    // port is 25.
    EXPECT_EQ(Property("smtp", "ServerName") + Property("smtp", "PortNumber"), "25");
    EXPECT_THAT(TakeTraces(), HasSubstr("trace 6 QZOV::VAZURI::CP: No SMTPINFO node on "));
}

TEST_F(SmtpTest, AFailedSaveIsTracedOnceTheWriterHasUnwound) {
    Given("start\nsmtp Servername=old");
    const std::string before = Bytes(kSystemFile);
    TakeTraces();
    Expect("fail RenameFile 5\nsmtp Servername=new\n> status 0xE9010004");
    const std::string traces = TakeTraces();
    // The "Leaving" line comes before the error line, so the writer has already unwound when the
    // error is traced.
    EXPECT_TRUE(InOrder(
        traces, {"trace 4 QZOV::VAZURI::CP: Entering WriteSMTPPolicyToFile\n",
                 "trace 4 QZOV::VAZURI::CP SMTP values , , new, 25\n",
                 "trace 4 QZOV::VAZURI::CP: Leaving WriteSMTPPolicyToFile\n",
                 "trace 6  Unexcept Error on WriteSMTPPolicyToFile()\n",
                 "trace 4 qzpolicymanager: Leaving method CQzPolicyManagerSmtpUser::SmtpUserSetsmtpuser(*)\n"}));
    EXPECT_THAT(traces, Not(HasSubstr("Exception in WriteSMTPPolicyToFile")));
    EXPECT_THAT(traces, Not(HasSubstr("Unable to get SMTP properties")));
    // The failed rename leaves the old file untouched, while memory already holds the new server
    // name.
    EXPECT_EQ(Bytes(kSystemFile), before);
    EXPECT_EQ(Property("smtp", "ServerName"), "new");
}

TEST_F(SmtpTest, AStartWhoseDocumentsCannotBeMadeReadsNoSettingsAndSaysSoOnce) {
    Given("start\nsmtp Servername=mail\nstop");
    // Only the Windows build makes its documents through a call that can fail.
    server.faults.SetInterceptor([](std::string_view call) { return call == "CreateDocument" ? 0x80004005 : kOk; });
    TakeTraces();
    Given("start");
    server.faults.SetInterceptor(nullptr);
    const std::string traces = TakeTraces();
    EXPECT_THAT(traces, Not(HasSubstr("Exception found in CreateTolmSMTPObjects")));
    EXPECT_TRUE(InOrder(traces, {"trace 4 QZOV::VAZURI::CP: Entering CreateTolmSMTPObjects.\n",
                                 "trace 4 QZOV::VAZURI::CP: Leaving CreateTolmSMTPObjects.\n"}));
    // The trace tells which build is running. Where making the document failed, no setting was
    // read; elsewhere the start went normally.
    if (traces.find("PDoc.createInstance failed") != std::string::npos) {
        EXPECT_TRUE(InOrder(traces, {"trace 6 QZOV::VAZURI:CreateTolmSMTPObjects: PDoc.createInstance failed. err(",
                                     "trace 4 QZOV::VAZURI::CP: Leaving CreateTolmSMTPObjects.\n"}));
        EXPECT_EQ(Property("smtp", "ServerName"), "");
    } else {
        EXPECT_EQ(Property("smtp", "ServerName"), "mail");
    }
}

}  // namespace
}  // namespace qz::test
