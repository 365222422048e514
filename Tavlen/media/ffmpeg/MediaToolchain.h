#pragma once
// The single main-thread owner of the resolved ffmpeg runtime, its resolving flag and the
// message the tools show when ffmpeg cannot be used.
#include "Tavlen/media/ffmpeg/FFmpegRuntime.h"

#include <QObject>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

class QWidget;

namespace tavlen {

class MediaToolchain : public QObject {
    Q_OBJECT
public:
    using LookupFunction = std::function<FFmpegRuntime::Lookup()>;

    static MediaToolchain& shared();
    // A toolchain with its own lookup, for checks of the resolution itself.
    explicit MediaToolchain(LookupFunction lookup, QObject* parent = nullptr);

    const std::optional<FFmpegRuntime>& runtime() const { return runtime_; }
    bool isResolving() const { return isResolving_; }

    // Starts the one lookup of this run of the application, when none has run yet.
    void resolveIfNeeded();
    // resolveIfNeeded once `shown` has drawn its first frame from now, or a short while later
    // when no frame comes (a window shown minimised): the lookup runs ffmpeg three times, and a
    // window that appears draws sooner without them beside it.
    static constexpr std::chrono::milliseconds kLatestStartAfterShown{500};
    void resolveAfterFirstFrame(QWidget* shown, std::chrono::milliseconds latest = kLatestStartAfterShown);
    // Calls `then` once the lookup has ended (at once when it has), starting it when none ran:
    // a step that needs ffmpeg decides only then whether it is missing. Nothing is called once
    // `context` is gone.
    void whenSettled(QObject* context, std::function<void()> then);
    std::optional<std::string> unavailableMessage() const;
    // Lookups started so far (at most one).
    int resolutionsStarted() const { return resolutionsStarted_; }

signals:
    void runtimeChanged();
    void isResolvingChanged();

private:
    void finish(const FFmpegRuntime::Lookup& result);

    LookupFunction lookup_;
    std::optional<FFmpegRuntime> runtime_;
    bool isResolving_ = true;
    bool resolutionTask_ = false;
    int resolutionsStarted_ = 0;
};

}  // namespace tavlen
