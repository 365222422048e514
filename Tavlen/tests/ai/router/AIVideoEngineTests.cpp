// The one road of the tools that need ffmpeg while it is still being looked for: on at once when
// it is known, on when the lookup ends within the wait, the one retryable refusal when the wait
// runs out first, and the toolchain's words when there is no ffmpeg. The toolchain here looks up
// nothing real: its lookup waits for the test to let it end.
#include "Tavlen/tests/EventTurn.h"
#include "Tavlen/tests/ai/AIBridgeTestSupport.h"

#include "Tavlen/ai/router/AIVideoEngine.h"
#include "Tavlen/media/ffmpeg/MediaToolchain.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <optional>

namespace tavlen {
namespace {

using mcpkit::JSONValue;

// A lookup held until `release` says what it found.
struct HeldLookup {
    std::promise<FFmpegRuntime::Lookup> release;
    std::shared_future<FFmpegRuntime::Lookup> found = release.get_future().share();
    MediaToolchain toolchain{[found = found] { return found.get(); }};
};

FFmpegRuntime::Lookup foundAt(const char* path) {
    FFmpegRuntime runtime;
    runtime.url = path;
    return FFmpegRuntime::Found{runtime};
}

// What one call came to: the engine it went on with, or its refusal.
struct Ending {
    std::optional<std::string> ranWith;
    std::optional<AIToolError> refused;
};

std::shared_ptr<Ending> wait(MediaToolchain& toolchain, std::chrono::milliseconds longest) {
    auto ending = std::make_shared<Ending>();
    AIVideoEngine::whenReady([ending](const FFmpegRuntime& runtime) { ending->ranWith = runtime.url.string(); },
                             [ending](AIToolRouter::BodyEnd end) {
                                 if (const auto* error = std::get_if<AIToolError>(&end)) ending->refused = *error;
                             },
                             AIVideoEngine::startingRefusal("The video engine is starting; retry shortly.",
                                                            {{"index", 2}}),
                             &toolchain, longest);
    return ending;
}

void pumpUntilSettled(const Ending& ending) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!ending.ranWith && !ending.refused && std::chrono::steady_clock::now() < limit)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

TEST(AIVideoEngine, GoesOnWhenTheLookupEndsWithinTheWait) {
    testing::eventLoop();
    HeldLookup lookup;
    const auto ending = wait(lookup.toolchain, std::chrono::minutes(1));
    EXPECT_EQ(lookup.toolchain.resolutionsStarted(), 1) << "waiting starts the lookup";
    EXPECT_FALSE(ending->ranWith || ending->refused) << "nothing before the lookup ends";
    lookup.release.set_value(foundAt("/opt/ffmpeg"));
    pumpUntilSettled(*ending);
    EXPECT_EQ(ending->ranWith, "/opt/ffmpeg");
    EXPECT_FALSE(ending->refused);
    // Once it is known, a call goes on at once.
    const auto next = wait(lookup.toolchain, std::chrono::milliseconds(0));
    EXPECT_EQ(next->ranWith, "/opt/ffmpeg");
}

TEST(AIVideoEngine, AWaitThatRunsOutIsTheRetryableRefusal) {
    testing::eventLoop();
    HeldLookup lookup;
    const auto ending = wait(lookup.toolchain, std::chrono::milliseconds(1));
    pumpUntilSettled(*ending);
    ASSERT_TRUE(ending->refused);
    EXPECT_FALSE(ending->ranWith);
    EXPECT_EQ(ending->refused->message(), "The video engine is starting; retry shortly.");
    EXPECT_EQ(ending->refused->details,
              JSONValue::object({{"status", "media_loading"},
                                 {"retryable", true},
                                 {"retry_after_ms", 500},
                                 {"reason", "video_engine_starting"},
                                 {"index", 2}}));
    // The lookup ending later does not answer the call a second time.
    lookup.release.set_value(foundAt("/opt/ffmpeg"));
    while (lookup.toolchain.isResolving()) tavlen::testing::turnEvents(5);
    EXPECT_FALSE(ending->ranWith);
}

TEST(AIVideoEngine, NoFFmpegAtAllIsSaidInTheToolchainsWords) {
    testing::eventLoop();
    HeldLookup lookup;
    const auto ending = wait(lookup.toolchain, std::chrono::minutes(1));
    lookup.release.set_value(FFmpegRuntime::Missing{});
    pumpUntilSettled(*ending);
    ASSERT_TRUE(ending->refused);
    EXPECT_EQ(ending->refused->message(), "Orvik's video engine (ffmpeg) is not available. ffmpeg was not found. Install "
                                          "it with: sudo apt install ffmpeg");
    EXPECT_FALSE(ending->refused->details) << "not retryable: waiting does not help";
}

}  // namespace
}  // namespace tavlen
