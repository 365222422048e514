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
    if (!engine.runtime()) engine.resolveIfNeeded();
    auto settle = [&engine, then = std::move(then), fail = std::move(fail)] {
        if (const auto& runtime = engine.runtime()) return then(runtime->url);
        fail(AIToolError(kPellamVideoEngineUnavailable));
    };
    if (engine.runtime() || !engine.isResolving()) return settle();
    // The lookup says when it ends; the connection goes with the owner, or once it has settled.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(&engine, &MediaToolchain::isResolvingChanged, owner ? owner : &engine,
                                   [&engine, connection, settle = std::move(settle)] {
                                       if (engine.isResolving()) return;
                                       QObject::disconnect(*connection);
                                       settle();
                                   });
}

}  // namespace tavlen
