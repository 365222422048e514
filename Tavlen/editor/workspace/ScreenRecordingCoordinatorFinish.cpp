// Finishing a stopped capture: the writer closes its files (within a bounded wait), the audio
// tracks are checked, the files are committed through the manifest, read back, and the result is
// handed to the user or landed on the project's timeline as one undoable step.
#include "Tavlen/editor/workspace/ScreenRecordingCoordinator.h"

#include "Tavlen/editor/controller/ProjectItemCommands.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/toolbar/ClockPlayback.h"
#include "Tavlen/editor/workspace/recording/ScreenRecordingProjectLanding.h"
#include "Tavlen/editor/workspace/recording/ScreenRecordingMediaReader.h"
#include "Tavlen/editor/workspace/recording/ScreenRecordingMessages.h"
#include "Tavlen/editor/workspace/recording/ScreenRecordingProjects.h"
#include "Tavlen/editor/workspace/recording/ScreenRecordingWindows.h"
#include "Tavlen/media/formatting/MediaFormatters.h"
#include "core/recording/ScreenRecordingAudioCoverage.h"
#include "model/project/Localized.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <thread>
#include <utility>

namespace tavlen {

namespace {

// Gives the name alone for use in notices: "/clips/take.mov" becomes "take.mov".
std::string lastComponent(const std::string& path) { return std::filesystem::path(path).filename().string(); }

}  // namespace

// A late start is checked first and returns at once, so a track that both starts late and stops
// early gets only the first sentence. A track missing from both maps gives none.
std::optional<std::string> ScreenRecordingCoordinator::coverageWarning(const std::string& track,
                                                                       const std::string& label,
                                                                       const ScreenRecordingFinishResult& finish) {
    if (const auto first = finish.firstAppendedSeconds.find(track);
        first != finish.firstAppendedSeconds.end() && ScreenRecordingAudioCoverage::isSignificant(first->second))
        return localizedNumbered("%1$@ starts %2$@ after the recording begins.", {label, formatDuration(first->second)});
    if (const auto last = finish.lastAppendedEndSeconds.find(track); last != finish.lastAppendedEndSeconds.end()) {
        // For a 60 second recording whose last audio ends at 52 seconds the gap is 8 seconds, and
        // isSignificant decides whether that is worth a sentence.
        const double gap = finish.duration - last->second;
        if (ScreenRecordingAudioCoverage::isSignificant(gap))
            return localizedNumbered("%1$@ stops %2$@ before the end of the recording.", {label, formatDuration(gap)});
    }
    return std::nullopt;
}

// Ends a capture and hands over to the writer. The error is empty for an ordinary stop; otherwise
// it travels to finishWritten, where it marks the result as partial. If the state doesn't allow
// stopping, nothing is touched.
void ScreenRecordingCoordinator::stop(std::optional<ScreenRecordingError> error) {
    if (!transition(ScreenRecordingState::stopping())) return;
    if (timer_) timer_->stop();
    if (regionIndicatorShown_) windows_->hideRegionIndicator();
    regionIndicatorShown_ = false;
    windows_->setFinalizing(true);
    // The engine stops before the writer is asked to finish, since it is the one feeding it. It
    // isn't destroyed yet: its stop time is read below and its microphone state in finishWritten.
    if (engine_) engine_->stop();

    // The reason the caller gave wins over the internal one, so the user reads why the capture
    // really ended.
    if (!transition(ScreenRecordingState::finishing()) || !writer_ || !request_)
        return endWithFailure(error.value_or(ScreenRecordingError::writerFailed("inconsistent state")), true);

    // The writer answers once; when it takes longer than the bound the session ends without it,
    // so a stop (and a quit waiting on it) always ends.
    const std::int64_t token = ++finishToken_;
    if (!finishTimer_) {
        finishTimer_ = new QTimer(this);
        finishTimer_->setSingleShot(true);
    }
    // The timer is reused between recordings, so the connection of the previous stop has to go
    // before a new one is made.
    finishTimer_->disconnect();
    connect(finishTimer_, &QTimer::timeout, this, [this, token] {
        // The timer and the writer race for one token, and the first to arrive raises it. With
        // token 5, a writer that answers first makes it 6, and the timeout then finds 5 unequal to
        // 6 and returns. resetSession raises it too, so neither can act on a session that has
        // ended.
        if (token != finishToken_) return;
        ++finishToken_;
        writerLate();
    });
    finishTimer_->start(finishTimeoutMs_);
    const auto stopTime = engine_ ? engine_->stopHostTime() : std::nullopt;
    writer_->finish(stopTime, [this, guard = QPointer<ScreenRecordingCoordinator>(this), token,
                               error](ScreenRecordingFinishResult finish) {
        // The guard has to come first in this test, because finishToken_ is read from the recorder
        // itself, which may be gone when the writer answers.
        if (!guard || token != finishToken_) return;
        ++finishToken_;
        finishTimer_->stop();
        finishWritten(error, std::move(finish));
    });
}

// The writer still holds the files, so what it wrote can't be judged yet and nothing may be moved
// or deleted: the files stay under their temporary names and the manifest stays on disk. The
// writer is let go off the main thread (its end waits for the files to close); once it is gone
// the recovery judges the files as they are and offers the recording, as it would at the next
// launch.
void ScreenRecordingCoordinator::writerLate() {
    // Taken out of writer_ before endWithFailure, whose resetSession would otherwise destroy it
    // here and block the main thread until the files close.
    std::unique_ptr<ScreenRecordingWriterSession> late = std::move(writer_);
    // Must come before the session ends, because the reset empties request_ and the session's id
    // with it.
    if (late && request_) recovery_->noteLateWriter(request_->sessionID);
    if (engine_) engine_->stop();
    engine_.reset();  // it feeds the writer: gone before the writer is
    endWithFailure(ScreenRecordingError::writerFailed(localized(
                       "The recording’s files took too long to close. Orvik keeps them and offers the recording "
                       "once they are closed.")),
                   false);
    if (!late) return;
    // The thread owns the writer alone. It only carries the QPointer along and tests it back on
    // the main thread, inside the queued call. That call is posted to the application object,
    // which doesn't depend on the recorder still being there.
    std::thread([late = std::move(late), guard = QPointer<ScreenRecordingCoordinator>(this)]() mutable {
        late.reset();
        if (auto* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, [guard] { if (guard) guard->lateWriterClosed(); }, Qt::QueuedConnection);
    }).detach();
}

void ScreenRecordingCoordinator::lateWriterClosed() {
    // A session that has opened meanwhile is not disturbed. The manifest stays on disk for a later
    // check.
    if (state_.kind() != ScreenRecordingState::Kind::idle || manifest_) return;
    recovery_->setHasAttemptedRecovery(false);
    recovery_->checkForPendingRecovery();
}

// Judges what the writer left, commits it and decides who hears of the result. Problems with an
// audio track become warnings that make the result partial; only a missing video or a failed
// commit ends in failure.
void ScreenRecordingCoordinator::finishWritten(std::optional<ScreenRecordingError> error,
                                               ScreenRecordingFinishResult finish) {
    if (state_.kind() != ScreenRecordingState::Kind::finishing || !request_) return;
    windows_->hideControlPanel();
    controlPanelShown_ = false;
    sleepHold_.reset();

    const ScreenRecordingRequest request = *request_;
    const std::string tempMovie = request.temporaryURL(ScreenRecordingRequest::TemporaryKind::main);
    const std::string tempMic = request.temporaryURL(ScreenRecordingRequest::TemporaryKind::microphone);
    // Read from the temporary file before the commit. The same reading serves the audio check, the
    // test for usable video and the duration of the result.
    const auto probed = backend_->probe(tempMovie);
    std::vector<std::string> warnings;

    if (request.capturesSystemAudio) {
        const auto written = finish.written.find("audio");
        const bool wroteAudio = written != finish.written.end() && written->second > 0;
        // A movie that can't be read at all is not blamed on the audio here; the check for usable
        // video below deals with it. Samples must have been written either way.
        if ((!probed || probed->hasAudio) && wroteAudio) {
            if (auto sentence = coverageWarning("audio", localized("Computer audio"), finish))
                warnings.push_back(std::move(*sentence));
        } else {
            warnings.push_back(localized("Computer audio was on, but nothing was recorded on the audio track."));
        }
    }

    bool commitsMicrophone = false;
    if (request.microphone.isEnabled()) {
        const auto written = finish.written.find("microphone");
        // The causes run from the most specific to the most general, so the user gets one sentence
        // and not several about the same fault. Only the last branch commits the microphone file;
        // in the others the screen recording goes on without it.
        if (const auto degraded = engine_ ? engine_->microphoneDegraded() : std::nullopt) {
            warnings.push_back(fillPlaceholders(
                localized("The microphone couldn’t be used, so only the screen was recorded: %@"), {*degraded}));
        } else if (finish.microphoneFailure) {
            warnings.push_back(fillPlaceholders(localized("The microphone stopped partway through: %@"),
                                                {*finish.microphoneFailure}));
        } else if (!backend_->fileExists(tempMic) || written == finish.written.end() || written->second <= 0) {
            warnings.push_back(localized("The microphone track wasn’t written."));
        } else if (!backend_->audioTrackDuration(tempMic)) {
            warnings.push_back(localized("The microphone track can’t be read."));
        } else {
            // A track that starts late or stops early is still committed, with a warning beside
            // it.
            if (auto sentence = coverageWarning("microphone", localized("The microphone"), finish))
                warnings.push_back(std::move(*sentence));
            commitsMicrophone = true;
        }
    }

    // Written as a negation so that a duration that is not a number fails as well as zero or a
    // negative one.
    if (!probed || !(probed->duration > 0)) {
        std::vector<std::string> left;
        std::vector<std::string> paths{tempMovie};
        // The microphone file is tried only when the request had a microphone, so a file that was
        // never planned isn't listed as undeletable.
        if (request.microphone.isEnabled()) paths.push_back(tempMic);
        for (const auto& path : paths)
            if (!backend_->removeFile(path)) left.push_back(lastComponent(path));
        if (!left.empty()) {
            std::string names;
            for (const auto& name : left) names += (names.empty() ? "" : ", ") + name;
            if (auto* primary = projects_ ? projects_->primary() : nullptr)
                primary->setNotice(fillPlaceholders(
                    localized("These files couldn’t be deleted, so the recording is still on record: %@"), {names}));
        }
        // The manifest is cleared only when every file is gone. If the movie was deleted but the
        // microphone file was not, left holds one name and the manifest stays to keep track of it.
        return endWithFailure(
            error.value_or(ScreenRecordingError::writerFailed(localized("The recording has no usable video."))),
            left.empty());
    }

    // The commit works from the manifest, so without one the files are left where they are.
    if (!manifest_) return endWithFailure(ScreenRecordingError::writerFailed("no manifest"), false);
    ScreenRecordingBackend::Committed committed;
    try {
        // An existing file may be replaced only when the session allows it, and then the identity
        // noted at the start goes along; otherwise none is passed. The callback keeps manifest_ in
        // step with the stages the commit reports.
        committed = backend_->commit(request, *manifest_, commitsMicrophone,
                                     session_.replacesExistingOutput ? agreedTarget_ : std::nullopt,
                                     [this](const ScreenRecordingManifest& stage) { manifest_ = stage; });
    } catch (const ScreenRecordingFailure& failure) {
        // After a failed commit the manifest stays on disk, because the files may be at either
        // name and the recovery needs it to find them.
        return endWithFailure(ScreenRecordingError::writerFailed(message(failure.error())), false);
    } catch (const std::exception& e) {
        return endWithFailure(ScreenRecordingError::writerFailed(e.what()), false);
    }

    // The files are already in place at this point, so a failed reading only adds a warning and
    // doesn't end the session.
    if (!backend_->probe(committed.mainURL)) warnings.push_back(localized("The saved recording can’t be read back."));
    if (committed.microphoneURL && !backend_->audioTrackDuration(*committed.microphoneURL))
        warnings.push_back(localized("The saved microphone track can’t be read back."));

    ScreenRecordingResult result;
    result.mainURL = committed.mainURL;
    result.microphoneURL = committed.microphoneURL;
    result.duration = probed->duration;
    result.pixelSize = request.capturePixelSize;
    result.frameRate = request.frameRate;
    // One warning is enough to make the result partial. A user's normal stop with a good movie but
    // no microphone track is partial, with that track's sentence as the reason.
    result.isPartial = finish.isPartial || error.has_value() || !warnings.empty();
    // One reason: the writer's own (a full disk), else the checks' sentences, else why it stopped.
    if (finish.partialReason) {
        result.partialReason = finish.partialReason;
    } else if (!error) {
        std::string joined;
        for (const auto& w : warnings) joined += (joined.empty() ? "" : " ") + w;
        if (!joined.empty()) result.partialReason = joined;
    } else {
        result.partialReason = message(*error);
    }

    // Only a session driven by the user stops here to ask. Any other goes on to land its partial
    // result directly, and its observer learns of the flaw from the result.
    if (result.isPartial && session_.driver == ScreenRecordingSession::Driver::user) {
        // Set before the transition, so listeners to stateChanged already find the result. A
        // waiting quit is held until the decision is made.
        setPendingPartial(result);
        transition(ScreenRecordingState::partialRecovery(result));
        if (const auto watcher = observer()) watcher->recorderDidChange(ScreenRecordingOutcome::awaitingDecision(result));
        // The observer's part ends with this message. The request, manifest and landing stay for
        // resolvePartial, and adoptSession can put a new observer in.
        session_.observer.reset();
        return;
    }
    transition(ScreenRecordingState::importing());
    land(result);
}

// Reached straight from finishWritten or later through resolvePartial. Both pass a result of their
// own and not the one inside state_, so the reference survives the transitions below.
void ScreenRecordingCoordinator::land(const ScreenRecordingResult& result) {
    if (!request_) {
        transition(ScreenRecordingState::failed(ScreenRecordingError::writerFailed("no request")));
        return;
    }
    const ScreenRecordingRequest request = *request_;
    const auto watcher = observer();
    // The shared good ending, called only while land() is running, so capturing its locals by
    // reference is sound. The partial result and the manifest go before the transitions, which may
    // answer a waiting quit. An empty clips value means saved but not on the timeline.
    const auto settle = [this, &result, &watcher](std::optional<std::vector<platform::Uuid>> clips) {
        setPendingPartial(std::nullopt);
        clearManifestQuietly();
        resetSession();
        transition(ScreenRecordingState::finished(result));
        transition(ScreenRecordingState::idle());
        if (watcher)
            watcher->recorderDidChange(clips ? ScreenRecordingOutcome::added(result, std::move(*clips))
                                             : ScreenRecordingOutcome::savedOnly(result));
    };
    if (!session_.addsToTimeline) return settle(std::nullopt);

    VideoEditProject* project = noticeProject();
    if (!project) return endWithFailure(ScreenRecordingError::writerFailed("no project"), false);
    // If the request was made at generation 3 and the project is now at 4, its document is no
    // longer the one recorded for. The clip is not added, but the file and the manifest both stay.
    if (static_cast<std::int64_t>(project->documentGeneration()) != request.documentGeneration)
        return endWithFailure(
            ScreenRecordingError::writerFailed(fillPlaceholders(
                localized("The project changed, so the recording wasn’t added to the timeline. It’s saved as %@."),
                {lastComponent(result.mainURL)})),
            false);

    const auto finished = ScreenRecordingProjectLanding::finishedRecording(result);
    // Holds the canvas as it was when the recording was requested. The current edit generation is
    // passed separately below, so the two can be compared.
    ProjectItemCommands::RecordingRequest snapshot{static_cast<std::uint64_t>(request.documentGeneration),
                                                   request.canvasRatioSnapshot,
                                                   static_cast<std::uint64_t>(request.canvasEditGeneration),
                                                   request.projectHadVisualMedia};
    RecorderMediaReader reader(*backend_);
    ClockPlayback playback(project->clock(), *project);
    const auto clips = ProjectItemCommands::landScreenRecording(
        *project, finished, snapshot, static_cast<std::uint64_t>(project->canvasEditGeneration()), reader, playback,
        session_.landing.reveals, session_.landing.commit);
    if (clips) return settle(clips);
    endWithFailure(ScreenRecordingError::writerFailed(fillPlaceholders(
                       localized("The recording is saved as %@, but it couldn’t be added to the timeline."),
                       {lastComponent(result.mainURL)})),
                   false);
}

// The shared bad ending once a stop has begun. The flag is true when no files are left worth
// recovering, and false when files remain that the manifest should still lead to.
void ScreenRecordingCoordinator::endWithFailure(const ScreenRecordingError& error, bool clearingManifest) {
    const std::string text = message(error);
    report(text);
    if (clearingManifest) clearManifestQuietly();
    setPendingPartial(std::nullopt);
    // Fetched before the reset, which drops the session's observer, and told only after the
    // recorder is idle.
    const auto watcher = observer();
    resetSession();
    transition(ScreenRecordingState::failed(error));
    transition(ScreenRecordingState::idle());
    if (watcher) watcher->recorderDidChange(ScreenRecordingOutcome::failed(text));
}

// Releases all that belongs to one session and tolerates parts that were never created, so it can
// run from any phase. It leaves the state, the pending partial result and the target project to
// its callers.
void ScreenRecordingCoordinator::resetSession() {
    sleepHold_.reset();
    if (timer_) timer_->stop();
    // Stopping a timer doesn't recall a callback already on its way; the raised tokens make such a
    // callback out of date.
    ++countdownToken_;
    if (countdownTimer_) countdownTimer_->stop();
    ++finishToken_;
    if (finishTimer_) finishTimer_->stop();
    // Engine before writer, as everywhere, because the engine feeds it.
    engine_.reset();
    writer_.reset();
    if (controlPanelShown_) windows_->hideControlPanel();
    controlPanelShown_ = false;
    if (regionIndicatorShown_) windows_->hideRegionIndicator();
    regionIndicatorShown_ = false;
    if (choosingSource_) windows_->closeSourceChoice();
    choosingSource_ = false;
    filter_.reset();
    request_.reset();
    manifest_.reset();
    agreedTarget_.reset();
    // This also drops the observer, so a caller that has to notify one must fetch it beforehand.
    session_ = ScreenRecordingSession::standard();
}

}  // namespace tavlen
