// The wait for the video engine before paid video work: it lasts as long as the lookup does
// (no retryable refusal), gives the executable, fails in its one sentence when there is no
// ffmpeg, and ends with its owner. The toolchain here finds nothing real: its lookup waits for
// the test to let it end.
#include "Tavlen/tests/ai/AIBridgeTestSupport.h"

#include "Tavlen/ai/cloud/PellamVideoEngine.h"
#include "Tavlen/ai/router/AIToolResult.h"
#include "Tavlen/media/ffmpeg/MediaToolchain.h"

#include <gtest/gtest.h>

#include <QObject>

#include <future>
#include <memory>
#include <optional>

namespace tavlen {
namespace {

struct EngineHeldLookup {
    std::promise<FFmpegRuntime::Lookup> release;
    std::shared_future<FFmpegRuntime::Lookup> found = release.get_future().share();
    MediaToolchain toolchain{[found = found] { return found.get(); }};
};

FFmpegRuntime::Lookup engineFoundAt(const char* path) {
    FFmpegRuntime runtime;
    runtime.url = path;
    return FFmpegRuntime::Found{runtime};
}

struct EngineEnding {
    int calls = 0;
    std::optional<std::string> executable;
    std::optional<std::string> refusal;
    std::optional<mcpkit::JSONValue> details;
};

std::shared_ptr<EngineEnding> requireFrom(MediaToolchain& toolchain, QObject* owner = nullptr) {
    auto ending = std::make_shared<EngineEnding>();
    requireVideoEngine(
        owner,
        [ending](const std::filesystem::path& url) {
            ++ending->calls;
            ending->executable = url.string();
        },
        [ending](const AIToolError& error) {
            ++ending->calls;
            ending->refusal = error.message();
            ending->details = error.details;
        },
        &toolchain);
    return ending;
}

void pumpUntilResolved(MediaToolchain& toolchain) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (toolchain.isResolving() && std::chrono::steady_clock::now() < limit)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::processEvents();
}

TEST(PellamVideoEngine, WaitsForTheWholeLookupAndGivesTheExecutable) {
    testing::eventLoop();
    EngineHeldLookup lookup;
    const auto ending = requireFrom(lookup.toolchain);
    EXPECT_EQ(lookup.toolchain.resolutionsStarted(), 1) << "the wait starts the lookup";
    // Longer than any tool call's bounded wait would matter here: still nothing, no refusal.
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_EQ(ending->calls, 0);
    lookup.release.set_value(engineFoundAt("/opt/ffmpeg/bin/ffmpeg"));
    pumpUntilResolved(lookup.toolchain);
    EXPECT_EQ(ending->calls, 1);
    EXPECT_EQ(ending->executable, "/opt/ffmpeg/bin/ffmpeg");

    // Once known, the executable comes at once, and no second lookup starts.
    const auto next = requireFrom(lookup.toolchain);
    EXPECT_EQ(next->executable, "/opt/ffmpeg/bin/ffmpeg");
    EXPECT_EQ(lookup.toolchain.resolutionsStarted(), 1);
}

TEST(PellamVideoEngine, NoFFmpegIsItsOneSentenceWithoutDetails) {
    testing::eventLoop();
    EngineHeldLookup lookup;
    const auto waiting = requireFrom(lookup.toolchain);
    lookup.release.set_value(FFmpegRuntime::Missing{});
    pumpUntilResolved(lookup.toolchain);
    ASSERT_EQ(waiting->calls, 1);
    EXPECT_EQ(waiting->refusal, "Orvik's video engine is unavailable; no paid generation was retried.");
    EXPECT_FALSE(waiting->details) << "no details: the message is the whole answer";
    EXPECT_FALSE(waiting->executable);
    // Asked again after the lookup ended without one: the same at once.
    const auto again = requireFrom(lookup.toolchain);
    EXPECT_EQ(again->calls, 1);
    EXPECT_EQ(again->refusal, waiting->refusal);
}

TEST(PellamVideoEngine, AGoneOwnerEndsTheWait) {
    testing::eventLoop();
    EngineHeldLookup lookup;
    auto owner = std::make_unique<QObject>();
    const auto ending = requireFrom(lookup.toolchain, owner.get());
    const auto other = requireFrom(lookup.toolchain);
    owner.reset();
    lookup.release.set_value(engineFoundAt("/usr/bin/ffmpeg"));
    pumpUntilResolved(lookup.toolchain);
    EXPECT_EQ(ending->calls, 0) << "nothing reaches a run that is gone";
    EXPECT_EQ(other->calls, 1) << "the other wait goes on";
}

}  // namespace
}  // namespace tavlen
