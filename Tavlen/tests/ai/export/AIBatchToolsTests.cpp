// The batch file tools on the router as the bridge runs them: convert_subtitles converts every
// file within the call.
#include "Tavlen/ai/export/AIBatchTools.h"

#include "Tavlen/ai/bridge/AIJobs.h"
#include "Tavlen/tests/ai/AIRouterToolTest.h"
#include "platform/system/Uuid.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace tavlen {
namespace {

namespace fs = std::filesystem;
using mcpkit::JSONValue;

class AIBatchToolsTest : public testing::AIRouterToolTest {
protected:
    void SetUp() override {
        AIRouterToolTest::SetUp();
        folder = fs::temp_directory_path() / ("orvik-batch-" + platform::Uuid::random().toString());
        fs::create_directories(folder);
        workspace.open(folder, AICallContext{std::string("A"), "AI", std::nullopt, std::nullopt});
        tools.install(router);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    fs::path folder;
    AIJobs jobs;
    AIBatchTools tools{jobs, workspace};
};

// The answer is there when the call returns, before any other event is handled: the files were
// read and written in the call, and every output is on disk by then.
TEST_F(AIBatchToolsTest, ConvertSubtitlesAnswersWithinTheCall) {
    for (int i = 0; i < 3; ++i)
        std::ofstream(folder / ("lines" + std::to_string(i) + ".srt")) << "1\n00:00:00,200 --> 00:00:01,500\nLine " << i << "\n";
    const mcpkit::MCPBridge::Request request(
        "1", "convert_subtitles",
        JSONValue::object({{"files", JSONValue::array({"lines0.srt", "lines1.srt", "lines2.srt"})}, {"to", "vtt"}}), {}, {},
        std::string("A"));
    std::optional<AIToolRouter::Answer> answer;
    router.handleToolCall(request, [] { return true; }, [&answer](AIToolRouter::Answer a) { answer = std::move(a); });
    ASSERT_TRUE(answer);
    const JSONValue body = payload(answer->result);
    ASSERT_TRUE(body["converted"] && body["converted"]->arrayValue()) << testing::resultText(answer->result);
    ASSERT_EQ(body["converted"]->arrayValue()->size(), 3u);
    for (const JSONValue& converted : *body["converted"]->arrayValue()) {
        const std::string* output = converted.stringMember("output");
        ASSERT_TRUE(output);
        EXPECT_TRUE(fs::exists(*output)) << *output;
        EXPECT_TRUE(output->ends_with(".vtt")) << *output;
    }
}

}  // namespace
}  // namespace tavlen
