#pragma once
// The process's time zone set to Europe/Berlin for one test (a day with a DST change in spring
// and autumn), and `date` as the judge of what day a moment falls on there.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace tavlen::testing {

class BerlinTime : public ::testing::Test {
protected:
    using Clock = std::chrono::system_clock;

    void SetUp() override {
        if (const char* tz = std::getenv("TZ")) previous_ = tz;
        ::setenv("TZ", "Europe/Berlin", 1);
        ::tzset();
        std::tm probe{};
        const std::time_t summer = 1782864000;  // 2026-07-01 00:00 UTC
        localtime_r(&summer, &probe);
        if (probe.tm_gmtoff != 7200) refuseWithoutZone();
    }
    void TearDown() override {
        if (previous_)
            ::setenv("TZ", previous_->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

    static Clock::time_point at(std::time_t seconds) { return Clock::from_time_t(seconds); }

    // What `date` (in a child, under the same TZ) gives for the moment.
    static std::string judged(std::time_t seconds, const char* format = "+%F") {
        const std::string command = "date -d @" + std::to_string(seconds) + " '" + format + "'";
        std::FILE* pipe = ::popen(command.c_str(), "r");
        if (!pipe) return "(no date)";
        char line[128] = {};
        const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
        ::pclose(pipe);
        std::string text = read ? line : "(no date)";
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        return text;
    }

private:
    // Without the zone files the cases cannot say anything; on CI that is a failure.
    void refuseWithoutZone() {
        if (std::getenv("CI")) FAIL() << "the Europe/Berlin zone is not installed (tzdata)";
        GTEST_SKIP() << "the Europe/Berlin zone is not installed (tzdata)";
    }

    std::optional<std::string> previous_;
};

}  // namespace tavlen::testing
