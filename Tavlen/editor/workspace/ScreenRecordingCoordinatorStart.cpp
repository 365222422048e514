// The road from a configured session to a running capture: source, size, output checks, the
// request, the control panel, the manifest on disk before any writer, the countdown, the capture.
#include "Tavlen/editor/workspace/ScreenRecordingCoordinator.h"

#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/workspace/recording/ScreenRecordingMessages.h"
#include "Tavlen/editor/workspace/recording/ScreenRecordingWindows.h"
#include "core/recording/ScreenRecordingDiskBudget.h"
#include "model/edits/RecordingLandingEdits.h"
#include "model/project/Localized.h"
#include "model/timeline/CanvasRatio.h"

#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <utility>

namespace tavlen {

namespace {

// A bare file name has no parent and gives an empty string, which checkOutput refuses;
// "/a/b/clip.mp4" gives "/a/b".
std::string folderOf(const std::string& path) { return std::filesystem::path(path).parent_path().string(); }

}  // namespace

void ScreenRecordingCoordinator::start(const ScreenRecordingOptions& options, VideoEditProject& project) {
    if (state_.kind() != ScreenRecordingState::Kind::configuring) return;
    const platform::Uuid sessionID = platform::Uuid::random();
    // Marks which session asked: if sessionEpoch_ has moved on by the time the source is chosen,
    // continueStart drops the answer.
    const std::int64_t epoch = sessionEpoch_;
    transition(ScreenRecordingState::choosingSource());
    // The project may be destroyed while the picker is open; the pointer then reads null and the
    // start fails with sourceUnavailable.
    QPointer<VideoEditProject> target(&project);
    chooseSource(options, [this, guard = QPointer<ScreenRecordingCoordinator>(this), epoch, sessionID, options,
                           target](ScreenRecordingSourceChoice choice) {
        if (!guard) return;
        continueStart(epoch, sessionID, options, target, std::move(choice));
    });
}

// A preset is answered before this returns, so continueStart then runs inside start(). The picker
// is open to a user for each source kind, but to another driver only for a region; for the rest
// that driver must bring a preset.
void ScreenRecordingCoordinator::chooseSource(const ScreenRecordingOptions& options,
                                              std::function<void(ScreenRecordingSourceChoice)> done) {
    if (options.preset) return done({options.preset, std::nullopt, std::nullopt});
    const bool user = session_.driver == ScreenRecordingSession::Driver::user;
    if (options.sourceKind == ScreenRecordingOptions::SourceKind::region) {
        if (!windows_->hasScreenCaptureAccess()) {
            // Asked once more; then the once-per-build reset and the system's own question, whose
            // answers come too late for this start: the person starts again once access is granted.
            if (!windows_->hasScreenCaptureAccess()) {
                windows_->resetScreenCapturePermissionIfNewBuild();
                windows_->requestScreenCaptureAccess();
                windows_->hasScreenCaptureAccess();
            }
            return done({std::nullopt, ScreenRecordingError::screenCaptureNotAuthorized(), std::nullopt});
        }
    } else if (!user) {
        return done({std::nullopt, ScreenRecordingError::sourceUnavailable(), std::nullopt});
    }
    // The picker answers once; a cancellation closes it and drops whatever it says later.
    choosingSource_ = true;
    // Shared by the copies of the callback, so a second answer is recognised whichever copy
    // delivers it.
    auto answered = std::make_shared<bool>(false);
    windows_->chooseSource(options.sourceKind, options.regionRatio, user,
                           [this, guard = QPointer<ScreenRecordingCoordinator>(this), answered,
                            done = std::move(done)](ScreenRecordingSourceChoice choice) {
                               if (*answered || !guard) return;
                               *answered = true;
                               choosingSource_ = false;
                               done(std::move(choice));
                           });
}

void ScreenRecordingCoordinator::continueStart(std::int64_t epoch, const platform::Uuid& sessionID,
                                               const ScreenRecordingOptions& options,
                                               QPointer<VideoEditProject> project,
                                               ScreenRecordingSourceChoice choice) {
    // Comes first so that a late answer for an earlier session does nothing at all, not even fail
    // the current one.
    if (sessionEpoch_ != epoch) return;
    // choice.chosen is read without a check further down, so a choice that holds none has to leave
    // through one of these returns.
    if (choice.isCancelled()) return fail(ScreenRecordingError::pickerCancelled());
    if (choice.pickerFailure) return failWithMessage(*choice.pickerFailure);
    if (choice.error) return fail(*choice.error);
    if (!project) return fail(ScreenRecordingError::sourceUnavailable());

    const ScreenRecordingSource source = choice.chosen->source;
    const auto geometry = backend_->displayGeometry(source.displayID());
    if (!geometry) return fail(ScreenRecordingError::sourceUnavailable());
    const auto size = captureSize(source, *geometry, choice.chosen->filter);
    if (!size) return fail(ScreenRecordingError::sourceUnavailable());

    transition(ScreenRecordingState::choosingDestination());
    if (!options.outputURL) return fail(ScreenRecordingError::outputNotWritable());
    const TimelineState& timeline = project->state();
    if (auto error = checkOutput(*options.outputURL, timeline.frameRate, *size)) return fail(*error);

    std::optional<std::string> micOverride;
    if (options.microphone.isEnabled()) {
        micOverride = ScreenRecordingRequest::availableMicrophoneURL(
            *options.outputURL, [this](const std::string& path) { return backend_->fileExists(path); });
    }

    // A snapshot of the project at this moment: its generations, canvas ratio and whether it had
    // visual media are copied, so edits made during the countdown do not alter the request.
    ScreenRecordingRequest request;
    request.sessionID = sessionID;
    request.source = source;
    request.capturesSystemAudio = options.capturesSystemAudio;
    request.microphone = options.microphone;
    request.cursor = options.cursor;
    request.frameRate = timeline.frameRate;
    request.outputURL = *options.outputURL;
    request.capturePixelSize = {size->width, size->height};
    request.documentGeneration = static_cast<std::int64_t>(project->documentGeneration());
    request.canvasRatioSnapshot = std::string(rawValue(timeline.canvasRatio));
    request.canvasEditGeneration = project->canvasEditGeneration();
    request.projectHadVisualMedia = RecordingLandingEdits::hasVisualMedia(timeline);
    request.microphoneOutputOverride = micOverride;
    request_ = request;
    targetProject_ = project;
    // Taken before the manifest and the writer exist, so it describes what stood at the output
    // path before this recording touched the disk.
    agreedTarget_ = backend_->fileIdentity(*options.outputURL);

    transition(ScreenRecordingState::preparing());
    // The panel has to exist before the filter is built, because its window ID is what
    // contentFilter leaves out of the picture. Its callback only queues stopOrCancel, so it
    // returns to the panel before the stop runs.
    const auto panelWindow = windows_->showControlPanel(
        session_.panelPlacement, [guard = QPointer<ScreenRecordingCoordinator>(this)] {
            QMetaObject::invokeMethod(
                guard, [guard] { if (guard) guard->stopOrCancel(); }, Qt::QueuedConnection);
        });
    if (!panelWindow) return fail(ScreenRecordingError::controlWindowUnavailable());
    controlPanelShown_ = true;

    try {
        filter_ = contentFilter(source, choice.chosen->filter, *panelWindow);
    } catch (const ScreenRecordingFailure& failure) {
        return fail(failure.error());
    }
    // Checked again before anything is written: if the session moved on while the panel and filter
    // were made, going on would leave a manifest and a writer for a session that is gone.
    if (sessionEpoch_ != epoch) return;

    const ScreenRecordingManifest manifest = ScreenRecordingManifest::writing(request, std::chrono::system_clock::now());
    try {
        // A writer opened without a stored manifest would create temporary files that nothing on
        // disk accounts for, so a failed save ends the start here.
        store_.persist(manifest);
    } catch (const std::exception& e) {
        return fail(ScreenRecordingError::writerFailed(e.what()));
    }
    manifest_ = manifest;

    try {
        writer_ = backend_->makeWriter(manifest.mainTemporaryPath, manifest.micTemporaryPath, request.frameRate,
                                       request.capturesSystemAudio, static_cast<int>(size->width),
                                       static_cast<int>(size->height));
        // Started before the countdown, so an error in starting the writer shows up now and not
        // when the capture should begin.
        writer_->start();
    } catch (const std::exception& e) {
        return fail(ScreenRecordingError::writerFailed(e.what()));
    }
    engine_ = backend_->makeEngine(*writer_, sessionID);
    engine_->setOnStreamStopped(
        [guard = QPointer<ScreenRecordingCoordinator>(this)](const platform::Uuid& id, const std::string& error) {
            // Arrives on the engine's thread: only the hand-over happens here.
            QMetaObject::invokeMethod(
                guard, [guard, id, error] { if (guard) guard->streamDidStop(id, error); }, Qt::QueuedConnection);
        });
    // Reached only once the writer has started, so a folder that failed is not remembered, nor one
    // set by another driver.
    if (session_.driver == ScreenRecordingSession::Driver::user)
        ScreenRecordingOptions::rememberDirectory(folderOf(request.outputURL));
    beginCountdown();
}

// Empty when a window's content cannot be measured. A region is sized from its own rectangle and a
// window from its filter, fitted to hardwareEncoderMaxSide. A window without a filter falls
// through to the full display size, but gets no further than contentFilter, which throws for it.
std::optional<ScreenSize> ScreenRecordingCoordinator::captureSize(
    const ScreenRecordingSource& source, const ScreenRecordingCoordinateMapper::DisplayGeometry& geometry,
    const std::optional<platform::capture::CaptureContentFilter>& filter) {
    using Mapper = ScreenRecordingCoordinateMapper;
    if (const auto* region = std::get_if<ScreenRecordingSource::Region>(&source.value()))
        return Mapper::captureSize(ScreenSize{region->rectInPoints.width, region->rectInPoints.height}, geometry);
    if (std::holds_alternative<ScreenRecordingSource::Window>(source.value()) && filter) {
        const auto content = backend_->windowContentPixelSize(*filter);
        if (!content) return std::nullopt;
        return Mapper::fitToHardwareEncoder(*content, Mapper::hardwareEncoderMaxSide);
    }
    return Mapper::captureSize(geometry);
}

// Returns empty when the start may go on. Exactly the required bytes are enough: with 500
// required, 500 passes and 499 gives insufficientDiskSpace. An unknown capacity passes too, since
// only a known shortage is refused.
std::optional<ScreenRecordingError> ScreenRecordingCoordinator::checkOutput(const std::string& outputURL,
                                                                            ProjectFrameRate frameRate,
                                                                            const ScreenSize& pixelSize) {
    const std::string folder = folderOf(outputURL);
    if (folder.empty() || !backend_->isWritableFolder(folder)) return ScreenRecordingError::outputNotWritable();
    const std::int64_t required = ScreenRecordingDiskBudget::minimumRequiredBytes(
        pixelSize, frameRate, ScreenRecordingDiskBudget::estimateWindowSeconds);
    const auto available = backend_->availableCapacity(folder);
    if (!available || *available >= required) return std::nullopt;
    return ScreenRecordingError::insufficientDiskSpace(required, *available);
}

// Uses a ready-made filter when there is one and otherwise builds a display filter without the
// control panel. A region's rectangle is not part of the filter built here: it reaches the engine
// in the request's source.
platform::capture::CaptureContentFilter ScreenRecordingCoordinator::contentFilter(
    const ScreenRecordingSource& source, const std::optional<platform::capture::CaptureContentFilter>& filter,
    std::uint32_t excludingWindow) {
    if (filter) {
        // A ready-made display filter (the AI's) was made before the control panel existed:
        // the panel is left out of its picture as it is out of the user's.
        if (filter->kind != platform::capture::CaptureContentFilter::Kind::display || filter->portal ||
            !source.needsControlWindowExclusion())
            return *filter;
        platform::capture::CaptureContentFilter excluding = *filter;
        auto& excluded = excluding.excludedWindowIDs;
        if (std::find(excluded.begin(), excluded.end(), excludingWindow) == excluded.end())
            excluded.push_back(excludingWindow);
        return excluding;
    }
    if (std::holds_alternative<ScreenRecordingSource::Window>(source.value()))
        throw ScreenRecordingFailure(ScreenRecordingError::sourceUnavailable());
    return backend_->displayFilter(source.displayID().value_or(0), excludingWindow);
}

// A count of 3 shows 3, 2 and 1 for a second each and starts the capture at 0. A count of 0 calls
// startCapture right away, still inside continueStart.
void ScreenRecordingCoordinator::beginCountdown() {
    const int n = session_.effectiveCountdownSeconds();
    if (!transition(ScreenRecordingState::countingDown(n))) return;
    windows_->setCountdown(n);
    countdownStep(++countdownToken_, n);
}

// One second per step, each step on a single-shot timer that a cancellation stops; a token
// drops a step that a cancelled countdown left queued.
void ScreenRecordingCoordinator::countdownStep(std::int64_t token, int remaining) {
    if (token != countdownToken_ || state_.kind() != ScreenRecordingState::Kind::countingDown) return;
    if (remaining < 1) return startCapture();
    transition(ScreenRecordingState::countingDown(remaining));
    windows_->setCountdown(remaining);
    if (!countdownTimer_) {
        countdownTimer_ = new QTimer(this);
        countdownTimer_->setSingleShot(true);
    }
    // The timer is reused, so the previous step's connection has to go: otherwise the second
    // timeout of a count of 3 would run both the old step for 2 and the new one for 1.
    countdownTimer_->disconnect();
    connect(countdownTimer_, &QTimer::timeout, this, [this, token, remaining] { countdownStep(token, remaining - 1); });
    countdownTimer_->start(1000);
}

// Entered from the last countdown step. The state becomes recording only when the engine calls
// back without an error, so the region indicator, the elapsed timer and the observer all wait for
// that answer.
void ScreenRecordingCoordinator::startCapture() {
    if (!transition(ScreenRecordingState::starting())) return;
    if (!request_ || !engine_ || !filter_) return stop(ScreenRecordingError::streamFailed("inconsistent state"));
    sleepHold_ = backend_->holdSleep();
    const std::int64_t epoch = sessionEpoch_;
    engine_->start(*request_, *filter_,
                   [this, guard = QPointer<ScreenRecordingCoordinator>(this), epoch](std::optional<std::string> error) {
                       // An answer for a session that has since ended must not touch the one that
                       // replaced it.
                       if (!guard || epoch != sessionEpoch_) return;
                       if (error) return stop(ScreenRecordingError::streamFailed(*error));
                       // If the transition is refused, the stream that has just started is stopped
                       // without reporting an error.
                       if (!transition(ScreenRecordingState::recording(std::chrono::system_clock::now())))
                           return stop(std::nullopt);
                       windows_->setCountdown(std::nullopt);
                       if (request_ && std::holds_alternative<ScreenRecordingSource::Region>(request_->source.value())) {
                           if (const auto geometry = backend_->displayGeometry(request_->source.displayID())) {
                               windows_->showRegionIndicator(request_->source, *geometry);
                               regionIndicatorShown_ = true;
                           }
                       }
                       startElapsedTimer();
                       if (const auto watcher = observer()) {
                           double written = writer_ ? writer_->observedEndSeconds() : 0;
                           if (!std::isfinite(written) || written < 0) written = 0;
                           watcher->recorderDidStart(request_->sessionID, written);
                       }
                   });
}

// Handles a stream that ends by itself. The report was queued from the engine's thread and may
// arrive late, so one for another session or outside the recording state is ignored.
void ScreenRecordingCoordinator::streamDidStop(const platform::Uuid& sessionID, const std::string& error) {
    if (!request_ || request_->sessionID != sessionID) return;
    if (state_.kind() != ScreenRecordingState::Kind::recording) return;
    stop(ScreenRecordingError::streamFailed(error));
}

// The connection is made only together with the timer; making it on each call would run
// recordingTick several times per timeout from the second recording on.
void ScreenRecordingCoordinator::startElapsedTimer() {
    if (!timer_) {
        timer_ = new QTimer(this);
        connect(timer_, &QTimer::timeout, this, &ScreenRecordingCoordinator::recordingTick);
    }
    timer_->start(500);
}

// Twice a second, shows the elapsed time and looks for reasons to stop: low disk space, a writer
// failure or dropped audio.
void ScreenRecordingCoordinator::recordingTick() {
    if (state_.kind() != ScreenRecordingState::Kind::recording) return;
    if (!writer_ || !request_) return;
    if (controlPanelShown_) {
        // The time comes from the writer, not from the wall clock; a value that is not finite or
        // not above 0 is shown as 0.
        const double seconds = writer_->observedEndSeconds();
        windows_->setElapsed(std::isfinite(seconds) && seconds > 0 ? seconds : 0);
    }
    // Queued, so that this tick finishes with writer_ and request_ before stopOrCancel can change
    // them.
    const auto stopSoon = [guard = QPointer<ScreenRecordingCoordinator>(this)] {
        QMetaObject::invokeMethod(
            guard, [guard] { if (guard) guard->stopOrCancel(); }, Qt::QueuedConnection);
    };
    const ScreenSize size{request_->capturePixelSize.width, request_->capturePixelSize.height};
    const auto available = backend_->availableCapacity(folderOf(request_->outputURL));
    // As in checkOutput, an unknown capacity is not treated as a shortage.
    if (available && *available < ScreenRecordingDiskBudget::runtimeWarningBytes(size, request_->frameRate)) {
        if (controlPanelShown_) windows_->setWarning(localized("Low disk space — stopping soon."));
        stopSoon();
    }
    if (writer_->failure() || writer_->audioOverflowDrops() >= 1) stopSoon();
}

void ScreenRecordingCoordinator::cancelCountdown() {
    if (state_.kind() != ScreenRecordingState::Kind::countingDown) return;
    // Fetched before resetSession and told last, after the move to idle.
    const auto watcher = observer();
    ++countdownToken_;
    if (countdownTimer_) countdownTimer_->stop();
    if (engine_) engine_->stop();
    if (writer_) writer_->cancel();
    windows_->hideControlPanel();
    controlPanelShown_ = false;
    if (choosingSource_) windows_->closeSourceChoice();
    clearManifestQuietly();
    resetSession();
    transition(ScreenRecordingState::idle());
    if (watcher) watcher->recorderDidChange(ScreenRecordingOutcome::nothingRecorded());
}

}  // namespace tavlen
