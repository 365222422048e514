#pragma once
// The one way a tool that runs ffmpeg meets a video engine that is still being found: it checks
// its arguments first, then waits for the engine for a bounded time (well inside what an AI
// client waits for one call) and either goes on or answers the retryable refusal an agent can
// act on: "retryable", "reason": "video_engine_starting", "retry_after_ms".
#include "Tavlen/ai/router/AIToolRouter.h"
#include "mcp-kit/JSONValue.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace tavlen {

class MediaToolchain;
struct FFmpegRuntime;

namespace AIVideoEngine {

// The longest a call waits for the engine. The SDK clients give a call 60 s and the helper 120 s;
// finding ffmpeg takes well under a second on an idle machine and a few on a busy cold start.
inline constexpr std::chrono::milliseconds longestWait{20000};
inline constexpr int retryAfterMilliseconds = 500;

// The refusal while the engine is still starting: `message`, and in the details "status"
// "media_loading", "retryable" true, "retry_after_ms", "reason" "video_engine_starting" and the
// members of `extra` (the index of an item, say).
AIToolError startingRefusal(const std::string& message, mcpkit::JSONValue::Object extra = {});

// The refusal once the lookup has ended without a usable ffmpeg, in the toolchain's words, or
// `otherwise` when the toolchain has none.
AIToolError unavailableRefusal(const MediaToolchain& toolchain,
                               const std::string& otherwise = "ffmpeg could not be used.");

// Runs `then` with the engine on the main thread: at once when it is known, else as soon as the
// lookup ends within `wait`. Otherwise `done` gets `whileStarting` (a starting refusal) or, when
// there is no ffmpeg at all, the unavailable refusal. A refusal `then` throws goes to `done` too.
// Without `toolchain` and `wait`: the application's shared toolchain and `longestWait`.
void whenReady(std::function<void(const FFmpegRuntime&)> then, AIToolRouter::Done done, AIToolError whileStarting,
               MediaToolchain* toolchain = nullptr, std::optional<std::chrono::milliseconds> wait = std::nullopt);

// The toolchain every tool waits for: the one replaceForTests named, else the application's.
MediaToolchain& toolchain();

// For tests that hold the engine back: the toolchain and the wait every tool uses instead of the
// shared toolchain and `longestWait`, until it is called with none. Main thread only.
void replaceForTests(MediaToolchain* toolchain, std::chrono::milliseconds wait = longestWait);

}  // namespace AIVideoEngine
}  // namespace tavlen
