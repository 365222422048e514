// The progress members as an AI client's JSON reader sees them, merged into a status answer and
// read back by jq; once under a locale that writes decimal commas.
#include "Tavlen/cloud/progress/CloudJobProgress.h"
#include "platform/system/tests/JqJudge.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace tavlen {
namespace {

using Clock = CloudJobProgress::Clock;
using mcpkit::JSONValue;

std::string jq(const std::string& json, const std::string& filter) { return orviktest::jqOf(json, filter); }

// A status answer of an AI tool with the progress members merged in.
std::string statusAnswer(const CloudJobProgress& progress, Clock::time_point now) {
    JSONValue::Object answer = {{"job_id", "j1"}, {"status", "running"}};
    for (auto& [key, value] : progress.jsonValue(now)) answer[key] = value;
    return JSONValue(answer).encodedString();
}

const Clock::time_point t0 = Clock::time_point(std::chrono::seconds(1'800'000'000));

TEST(CloudJobProgressJudge, MembersReadBackByJq) {
    ORVIK_REQUIRE_TOOL("jq");
    const std::string processing =
        statusAnswer({CloudJobPhase::processing(), t0, 150.4}, t0 + std::chrono::milliseconds(59'900));
    EXPECT_EQ(jq(processing, "[.phase, .phase_seconds, .typical_seconds, has(\"transfer_percent\"), "
                             "has(\"queue_position\"), .job_id]"),
              R"(["processing",60,150,false,false,"j1"])");
    const std::string queued = statusAnswer({CloudJobPhase::queued(3), t0 + std::chrono::seconds(5), std::nullopt}, t0);
    EXPECT_EQ(jq(queued, "[.phase, .phase_seconds, .queue_position, has(\"typical_seconds\")]"),
              R"(["queued",0,3,false])");
}

TEST(CloudJobProgressJudge, NumbersIgnoreTheLocale) {
    ORVIK_REQUIRE_TOOL("jq");
    const std::string locale = std::setlocale(LC_ALL, nullptr);
    ORVIK_REQUIRE_LOCALE("de_DE.UTF-8");
    const CloudJobProgress upload{CloudJobPhase::uploading(0.43), t0, 89.5};
    const std::string answer = statusAnswer(upload, t0 + std::chrono::milliseconds(2'500));
    const std::string title = upload.title(t0);
    std::setlocale(LC_ALL, locale.c_str());
    EXPECT_EQ(jq(answer, "[.phase_seconds, .transfer_percent, .typical_seconds]"), "[3,43,90]");
    EXPECT_EQ(title, "Uploading 43%");
}

}  // namespace
}  // namespace tavlen
