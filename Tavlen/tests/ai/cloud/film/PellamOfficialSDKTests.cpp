// One official film shot through the official MCP SDK client, orvik-mcp and the real application
// against the cloud service's stand-in. The client script (official.mjs) is the agent and judges
// the answers, the files (ffprobe, ffmpeg) and the receipts (jq); this side writes the agent's
// three-shot production plan from the shared plan fixtures and runs the script: once for the
// paid road, once for the kills around the paid POST. A second script (filmnulls.mjs) sends the
// same plan and its films with nulls inside them, which their readers refuse; a third
// (plantimes.mjs) sends the plan with seconds past the day, which its reader refuses.
#include "Tavlen/tests/ai/film/AIFilmAuthoringFixture.h"
#include "Tavlen/tests/cloud/PellamStandIn.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

namespace fs = std::filesystem;

namespace tavlen {
namespace {

using mcpkit::JSONValue;

// The agent's plan: three text-to-video shots of a model the stand-in offers, bound to no clip
// yet; the road generates the middle one from a first frame.
JSONValue officialSDKPlan() {
    filmplan::Story story = filmplan::story(3);
    for (JSONValue& render : story.renders) render = filmauthoring::with(render, "model", "seedance-2-pro");
    return filmauthoring::plan("A pilot opens the hatch, turns the valve and looks out.",
                               filmauthoring::shotObjects(story));
}

std::pair<int, std::string> officialSDKRun(const std::string& command) {
    std::string out;
    FILE* pipe = ::popen(("timeout 900 " + command + " 2>&1").c_str(), "r");
    if (!pipe) return {-1, out};
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    const int status = ::pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

// The client tests' requirements, and the agent's plan written where a script reads it.
class PellamOfficialSDKScript {
public:
    PellamOfficialSDKScript() : work_(fs::temp_directory_path() / ("orvik-official-plan-" + std::to_string(::getpid()))) {
        fs::create_directories(work_);
        std::ofstream(plan()) << officialSDKPlan().encodedString();
    }
    ~PellamOfficialSDKScript() { fs::remove_all(work_); }

    static fs::path client() { return fs::path(ORVIK_SOURCE_DIR) / "mcp-helper/tests/client"; }
    fs::path plan() const { return work_ / "plan.json"; }
    // The script run on the built helper and application with the plan, and what it printed.
    std::pair<int, std::string> run(const std::string& script, const std::string& arguments = "") const {
        return officialSDKRun("node '" + (client() / script).string() + "' '" + ORVIK_BINARY_DIR + "/orvik-mcp' '" +
                              ORVIK_BINARY_DIR + "/orvik' '" + plan().string() + "'" + arguments);
    }

private:
    fs::path work_;
};

#define ORVIK_REQUIRE_OFFICIAL_SDK_JUDGES()                                                                     \
    ORVIK_REQUIRE_JUDGE(fs::exists(PellamOfficialSDKScript::client() / "node_modules/@modelcontextprotocol/sdk"), \
                        "the MCP SDK client (scripts/install-deps)");                                           \
    ORVIK_REQUIRE_TOOL("node");                                                                                 \
    ORVIK_REQUIRE_TOOL("curl");                                                                                 \
    ORVIK_REQUIRE_JUDGE(cloudtest::PellamStandIn::toolsAvailable(), "python3 and openssl")

class PellamOfficialSDK : public ::testing::TestWithParam<const char*> {};

TEST_P(PellamOfficialSDK, TheAgentsShotIsPaidOnceAndRecovered) {
    ORVIK_REQUIRE_OFFICIAL_SDK_JUDGES();
    ORVIK_REQUIRE_TOOL("ffmpeg");
    ORVIK_REQUIRE_TOOL("ffprobe");
    ORVIK_REQUIRE_TOOL("jq");

    const PellamOfficialSDKScript script;
    const std::string mode = GetParam();
    const auto [status, output] = script.run("official.mjs", " " + mode);
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("official " + mode + ": all checks passed"), std::string::npos) << output;
}

TEST(PellamOfficialSDKNulls, ANullInsideTheFilmOrThePlanReachesItsReader) {
    ORVIK_REQUIRE_OFFICIAL_SDK_JUDGES();
    const PellamOfficialSDKScript script;
    const auto [status, output] = script.run("filmnulls.mjs");
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("film nulls: all checks passed"), std::string::npos) << output;
}

TEST(PellamOfficialSDKPlanTimes, APlansSecondsPastTheDayReachItsReader) {
    ORVIK_REQUIRE_OFFICIAL_SDK_JUDGES();
    const PellamOfficialSDKScript script;
    const auto [status, output] = script.run("plantimes.mjs");
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("plan times: all checks passed"), std::string::npos) << output;
}

INSTANTIATE_TEST_SUITE_P(Roads, PellamOfficialSDK, ::testing::Values("road", "kills"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
}  // namespace tavlen
