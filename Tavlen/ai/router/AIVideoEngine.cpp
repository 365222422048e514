/*
 * Holds a tool's work back until the ffmpeg lookup has ended or a bounded wait is over, then
 * either runs the work or answers a refusal. The lookup's signal and a timer compete to end the
 * wait, and a shared flag lets only the first one through. A process-wide replacement can put
 * another toolchain and wait in place of the usual ones.
 */
#include "Tavlen/ai/router/AIVideoEngine.h"

#include "Tavlen/media/ffmpeg/MediaToolchain.h"

#include <QObject>
#include <QTimer>

#include <exception>
#include <memory>
#include <utility>

namespace tavlen::AIVideoEngine {

using mcpkit::JSONValue;

AIToolError startingRefusal(const std::string& message, JSONValue::Object extra) {
    JSONValue::Object details{{"status", "media_loading"},
                              {"retryable", true},
                              {"retry_after_ms", retryAfterMilliseconds},
                              {"reason", "video_engine_starting"}};
    for (auto& [key, value] : extra) details.emplace(key, std::move(value));
    return AIToolError(message, JSONValue(std::move(details)));
}

AIToolError unavailableRefusal(const MediaToolchain& toolchain, const std::string& otherwise) {
    return AIToolError("Orvik's video engine (ffmpeg) is not available. " + toolchain.unavailableMessage().value_or(otherwise));
}

namespace {

struct Replacement {
    MediaToolchain* toolchain = nullptr;
    std::chrono::milliseconds wait = longestWait;
};
Replacement& replacement() {
    static Replacement current;
    return current;
}

}  // namespace

void replaceForTests(MediaToolchain* toolchain, std::chrono::milliseconds wait) { replacement() = {toolchain, wait}; }

MediaToolchain& toolchain() {
    MediaToolchain* replaced = replacement().toolchain;
    return replaced ? *replaced : MediaToolchain::shared();
}

void whenReady(std::function<void(const FFmpegRuntime&)> then, AIToolRouter::Done done, AIToolError whileStarting,
               MediaToolchain* toolchain, std::optional<std::chrono::milliseconds> longest) {
    const Replacement& replaced = replacement();
    MediaToolchain& engine = toolchain ? *toolchain : replaced.toolchain ? *replaced.toolchain : MediaToolchain::shared();
    // The caller's own wait comes first. The replacement's wait counts only while a replacement
    // toolchain is set, so a call of replaceForTests with none brings back the 20 seconds.
    const std::chrono::milliseconds wait = longest.value_or(replaced.toolchain ? replaced.wait : longestWait);
    engine.resolveIfNeeded();
    // Looks at the engine's state when it runs, not when it was made, so the same code serves both
    // an immediate answer and the end of a wait. What the work throws becomes an answer here,
    // since nothing above an event loop callback would turn it into one.
    auto settle = [&engine, then = std::move(then), done, whileStarting = std::move(whileStarting)] {
        try {
            if (const auto& runtime = engine.runtime()) return then(*runtime);
            if (engine.isResolving()) return done(whileStarting);
            done(unavailableRefusal(engine));
        } catch (const AIToolError& error) {
            done(error);
        } catch (const AIToolFailure& failure) {
            done(AIToolError(failure.message()));
        } catch (const std::exception& error) {
            done(AIToolError(std::string("Orvik could not do that: ") + error.what()));
        }
    };
    // A lookup that has already failed is settled here as well, since no further signal would end
    // the wait.
    if (engine.runtime() || !engine.isResolving()) return settle();
    // Whichever comes first, the end of the lookup or the end of the wait, settles the call once.
    struct Waiting {
        bool settled = false;
        QMetaObject::Connection lookupEnded;
    };
    // Shared, because the signal and the timer each hold their own copy of the callback and must
    // see the same flag.
    auto waiting = std::make_shared<Waiting>();
    auto end = [waiting, settle = std::move(settle)] {
        if (waiting->settled) return;
        // Set before the work runs, so that a timer firing while the work is under way finds the
        // call settled. The timer is not cancelled and relies on this flag.
        waiting->settled = true;
        QObject::disconnect(waiting->lookupEnded);
        settle();
    };
    // The engine is the context of both callbacks, so Qt drops them if it is destroyed; settle
    // refers to it by reference.
    waiting->lookupEnded = QObject::connect(&engine, &MediaToolchain::isResolvingChanged, &engine, end);
    QTimer::singleShot(wait, &engine, end);
}

}  // namespace tavlen::AIVideoEngine
