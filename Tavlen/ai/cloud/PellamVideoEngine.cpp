/*
 * Waits until the chosen toolchain's lookup has settled, then calls one of two callbacks: `then`
 * with the executable's path, or `fail`.
 */
#include "Tavlen/ai/cloud/PellamVideoEngine.h"

#include "Tavlen/ai/router/AIToolResult.h"
#include "Tavlen/ai/router/AIVideoEngine.h"
#include "Tavlen/media/ffmpeg/MediaToolchain.h"

#include <QObject>

#include <memory>
#include <utility>

namespace tavlen {

void requireVideoEngine(QObject* owner, std::function<void(const std::filesystem::path&)> then,
                        std::function<void(const AIToolError&)> fail, MediaToolchain* toolchain) {
    MediaToolchain& engine = toolchain ? *toolchain : AIVideoEngine::toolchain();
    // The toolchain is captured by reference, so one passed in must outlive the wait.
    engine.whenSettled(owner, [&engine, then = std::move(then), fail = std::move(fail)] {
        if (const auto& runtime = engine.runtime()) return then(runtime->url);
        fail(AIToolError(kPellamVideoEngineUnavailable));
    });
}

}  // namespace tavlen
