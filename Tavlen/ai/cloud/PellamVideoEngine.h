#pragma once
// The wait for the video engine (the ffmpeg executable) before paid video work. Unlike a tool
// call's bounded wait it lasts until the lookup has ended: a paid generation must not fail
// because the engine was still being found. Main thread only.
#include <filesystem>
#include <functional>

class QObject;

namespace tavlen {

class AIToolError;
class MediaToolchain;

// The refusal when the lookup ended without a usable ffmpeg.
inline constexpr const char* kPellamVideoEngineUnavailable =
    "Orvik's video engine is unavailable; no paid generation was retried.";

// Gives the executable to `then`, at once when it is known, else once the lookup (started here
// when none has run) ends with one; when it ends without one, `fail` gets the AIToolError
// kPellamVideoEngineUnavailable. Nothing is called once `owner` is gone: destroying the owner
// ends the wait. Without `toolchain`, the one every tool waits for (AIVideoEngine::toolchain).
void requireVideoEngine(QObject* owner, std::function<void(const std::filesystem::path&)> then,
                        std::function<void(const AIToolError&)> fail, MediaToolchain* toolchain = nullptr);

}  // namespace tavlen
