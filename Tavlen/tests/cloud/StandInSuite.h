#pragma once
// A test suite that shares one stand-in of the service: started once for the suite in a folder
// of its own with the suites' key, reset before every test, stopped with the suite.
#include "Tavlen/cloud/api/PellamAPI.h"
#include "Tavlen/cloud/jobs/PellamJobStatus.h"
#include "Tavlen/tests/cloud/PellamStandIn.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

namespace cloudtest {

inline constexpr const char* kStandInKey = "pk_test_standin_key_1";

class StandInSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    // Fails (under CI) or skips without python3 and openssl, fails when the stand-in did not
    // start; callers that go on check IsSkipped() and HasFatalFailure().
    void SetUp() override;

    static PellamStandIn& s() { return *standIn_; }
    // A folder of this test's own inside the suite's, made now.
    static std::filesystem::path ownFolder() {
        std::filesystem::path dir = folder_ / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::create_directories(dir);
        return dir;
    }
    // A client of the stand-in as tests build it: its certificate and base.
    static tavlen::PellamAPI standInAPI(std::string version = "1.2.3", std::optional<std::string> machine = {});
    // Polls the job with the suite's key until it ends (the stand-in moves one step a poll, so no
    // waiting is needed); a failure of the test when it never does.
    static tavlen::PellamJobStatus finishedJob(const tavlen::PellamAPI& api, const std::string& id) {
        using State = tavlen::PellamJobStatus::State;
        for (int poll = 0; poll < 100; ++poll) {
            tavlen::PellamJobStatus status = api.jobStatus(id, kStandInKey);
            if (status.state == State::done || status.state == State::failed || status.state == State::cancelled)
                return status;
        }
        ADD_FAILURE() << "job " << id << " never ended";
        return {};
    }

    static inline std::filesystem::path folder_;
    static inline PellamStandIn* standIn_ = nullptr;
    static inline std::string startError_;
};

}  // namespace cloudtest
