// The framework, linked into the test, on a simulated runtime. A test fails if it leaks.
#pragma once

#include <gmock/gmock.h>

#include "framework/QzControlManager.h"
#include "framework/QzCustomObject.h"
#include "framework/QzTypeObject.h"
#include "simulator/server/Server.h"

namespace qz::test {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

class RuntimeTest : public ::testing::Test {
protected:
    RuntimeTest() {
        SetHost({sim::kDatabase, sim::kPolicyProvider});
        server.runtime.SetController(sim::kPolicyProvider, [](const sim::Request& request) {
            return CQzControlManager::Instance().Invoke({CQzObject(request.target), request.interfaceId, request.major,
                                                         request.minor, CQzPropertySet(request.input),
                                                         CQzPropertySet(request.output)});
        });
    }

    ~RuntimeTest() override {
        // The locks of the framework's singletons live as long as this program.
        std::vector<std::string> leaks = server.Outstanding();
        std::erase_if(leaks, [](const std::string& leak) { return leak.ends_with("critical sections"); });
        EXPECT_THAT(leaks, IsEmpty());
    }

    // Each test has a new database, so this goes past RegisterType's memory of what it has done.
    static void DefineType(const char* name) { CQzTypeObject({name}).Register(); }

    std::string traces;
    sim::Server server{{.traceLevel = 1, .traces = [this](const std::string& line) { traces += line + "\n"; }}};
};

// The status that the step throws; 0 if it throws none.
template <class Step>
Status Thrown(Step step) {
    try {
        step();
        return kOk;
    } catch (const QzError& error) {
        return error.Code();
    }
}

}  // namespace qz::test
