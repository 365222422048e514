/*
 * Turns the capture, probing, file and sleep modules into the calls a recorder makes in the course
 * of a session. A writer is made first, then an engine over that same writer. The engine answers
 * its start before the call returns, while the writer's finish answers later, through the Qt event
 * loop. Questions about displays and windows read the content anew at each call, so an answer
 * holds only for that moment. Capture errors caught here leave as empty answers, localized
 * messages or a ScreenRecordingFailure, depending on what the caller has to tell apart.
 */
#include "Tavlen/editor/workspace/recording/SystemScreenRecordingBackend.h"

#include "Tavlen/editor/recording/RecordingScreens.h"
#include "Tavlen/editor/workspace/recording/ScreenRecordingFileCommit.h"
#include "Tavlen/editor/workspace/recording/ScreenRecordingOptions.h"
#include "Tavlen/editor/workspace/recording/ScreenRecordingProbes.h"
#include "Tavlen/editor/workspace/recording/ScreenRecordingSleepHold.h"
#include "core/recording/ScreenRecordingError.h"
#include "model/project/Localized.h"
#include "platform/capture/CaptureContent.h"
#include "platform/capture/ScreenCaptureEngine.h"
#include "platform/capture/ScreenRecordingWriter.h"
#include "platform/capture/SystemCaptureStream.h"
#include "platform/system/VolumeCapacity.h"

#include <QObject>
#include <QPointer>

#include <cmath>
#include <thread>

namespace tavlen {

namespace capture = platform::capture;

namespace {

// The writer of one session. Finishing blocks, so it runs on a thread this object owns and
// joins; its answer comes back to the main thread through a context object that dies with it.
class SystemWriterSession final : public ScreenRecordingWriterSession {
public:
    // Has to run on the main thread: the context object belongs to the thread that creates it, and
    // that thread is where the answer to finish is delivered.
    SystemWriterSession(const std::string& mov, const std::optional<std::string>& mic, ProjectFrameRate rate,
                        bool audio, int width, int height)
        : writer_(mov, mic ? std::optional<std::filesystem::path>(*mic) : std::nullopt, rate.fps(), audio, width,
                  height, environment()),
          context_(new QObject) {}
    ~SystemWriterSession() override {
        // The join comes before any member goes, because the finishing thread still uses writer_
        // through `this`. Destroying the session during a finish therefore blocks until the writer
        // is done. An answer already queued stands ahead of the deferred delete in the event
        // queue, so `done` may still run after the session is gone and must not rely on it.
        if (finishing_.joinable()) finishing_.join();
        // A writer that was late to close is let go on a thread of its own: the context belongs
        // to the main thread and goes there.
        context_->deleteLater();
    }

    capture::ScreenRecordingWriter& writer() { return writer_; }

    void start() override {
        try {
            writer_.start();
        } catch (const capture::ScreenRecordingWriter::WriterError& e) {
            // Callers see a plain runtime_error whose text is already in the user's language, so
            // they can show it without knowing the writer's error type.
            throw std::runtime_error(e.description(localizedText));
        }
    }
    void finish(std::optional<std::int64_t> stopHostTime,
                std::function<void(ScreenRecordingFinishResult)> done) override {
        // The thread stays joinable until the destructor joins it, even after its work has ended.
        // So only the first call finishes the writer; a later one returns at once and its `done`
        // is never called.
        if (finishing_.joinable()) return;
        QPointer<QObject> context(context_);
        finishing_ = std::thread([this, stopHostTime, context, done = std::move(done)] {
            const auto finished = writer_.finish(stopHostTime);
            ScreenRecordingFinishResult result;
            result.duration = finished.duration;
            result.isPartial = finished.isPartial;
            result.partialReason = finished.partialReason;
            result.written = finished.counters.written;
            result.firstAppendedSeconds = finished.firstAppendedSeconds;
            result.lastAppendedEndSeconds = finished.lastAppendedEndSeconds;
            result.microphoneFailure = finished.microphoneFailure;
            // Queued, so `done` runs from the main thread's event loop and not on this thread.
            // Both captures are copies, since the thread's own may be gone by the time the call is
            // delivered.
            QMetaObject::invokeMethod(context, [done, result] { done(result); }, Qt::QueuedConnection);
        });
    }
    void cancel() override { writer_.cancel(); }
    double observedEndSeconds() const override { return writer_.elapsedSeconds(); }
    std::optional<std::string> failure() const override {
        if (const auto failed = writer_.failure()) return failed->description(localizedText);
        return std::nullopt;
    }
    std::int64_t audioOverflowDrops() const override { return writer_.counters().audioOverflowDrops; }

private:
    static std::string localizedText(const std::string& english) { return localized(english); }
    static capture::ScreenRecordingWriter::Environment environment() {
        auto env = capture::ScreenRecordingWriter::defaultEnvironment();
        // Only the translation is replaced; everything else in the environment keeps the writer's
        // default.
        env.localized = localizedText;
        return env;
    }

    capture::ScreenRecordingWriter writer_;
    // Owned, but released with deleteLater and not a plain delete, so that it dies on its own
    // thread whichever thread drops the session.
    QObject* context_;
    std::thread finishing_;
};

class SystemEngineSession final : public ScreenRecordingEngineSession {
public:
    SystemEngineSession(capture::ScreenRecordingWriter& writer, const platform::Uuid& sessionID)
        : engine_(writer, sessionID, capture::makeSystemCaptureStream) {}

    // `done` is called exactly once and before this returns, with a message on failure and none on
    // success. A caller must have its state ready before calling.
    void start(const ScreenRecordingRequest& request, const capture::CaptureContentFilter& filter,
               std::function<void(std::optional<std::string>)> done) override {
        capture::CaptureStreamConfiguration configuration;
        // The cast drops any fraction: a width of 1279.5 becomes 1279.
        configuration.width = static_cast<int>(request.capturePixelSize.width);
        configuration.height = static_cast<int>(request.capturePixelSize.height);
        configuration.frameRate = request.frameRate.fps();
        configuration.showsCursor = request.cursor.showsCursor;
        configuration.showsClicks = request.cursor.showsClicks;
        configuration.queueDepth = capture::ScreenCaptureEngine::queueDepth;
        // The region is in points while the width and height above are in pixels, so the two can
        // differ: 800 by 450 points may be delivered as 1600 by 900 pixels. For any other source
        // the rectangle keeps its default.
        if (const auto* region = std::get_if<ScreenRecordingSource::Region>(&request.source.value()))
            configuration.sourceRect = capture::CaptureRect{region->rectInPoints.x, region->rectInPoints.y,
                                                            region->rectInPoints.width, region->rectInPoints.height};
        configuration.capturesAudio = request.capturesSystemAudio;
        // Set whatever the request says, so the editor's own sounds stay out of the recording.
        configuration.excludesCurrentProcessAudio = true;
        try {
            engine_.start(configuration, request.microphone.deviceID(), filter);
        } catch (const std::exception& e) {
            return done(std::string(e.what()));
        }
        // Outside the try, so an exception thrown by `done` itself is not taken for a failed start
        // and answered a second time.
        done(std::nullopt);
    }
    void stop() override { engine_.stop(); }
    std::optional<std::int64_t> stopHostTime() const override { return engine_.stopHostTime(); }
    std::optional<std::string> microphoneDegraded() const override { return engine_.microphoneDegraded(); }
    void setOnStreamStopped(std::function<void(const platform::Uuid&, const std::string&)> handler) override {
        engine_.onStreamStopped = std::move(handler);
    }

private:
    capture::ScreenCaptureEngine engine_;
};

// Every window, Orvik's own too: the AI may record the main or a project window (the person's
// picker leaves them out by itself).
std::optional<capture::CaptureContent> currentContent() {
    try {
        return capture::CaptureContent::current(false);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The displays alone, which need no read of every window. On Wayland they are Qt's screens: the
// portal's pictures come in their points.
std::optional<capture::CaptureContent> currentDisplays() {
    if (recordingThroughPortal()) return capture::CaptureContent{recordingDisplays(), {}};
    try {
        return capture::CaptureContent{capture::CaptureContent::currentDisplays(), {}};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

SystemScreenRecordingBackend::SystemScreenRecordingBackend(ScreenRecordingManifestStore store,
                                                           std::optional<std::filesystem::path> ffmpeg)
    : store_(std::move(store)), ffmpeg_(std::move(ffmpeg)) {}

std::unique_ptr<ScreenRecordingWriterSession> SystemScreenRecordingBackend::makeWriter(
    const std::string& movURL, const std::optional<std::string>& micURL, ProjectFrameRate frameRate,
    bool capturesSystemAudio, int width, int height) {
    try {
        // Building the session also builds the capture writer, which can already fail here, before
        // start is called; the error is translated the same way as there.
        return std::make_unique<SystemWriterSession>(movURL, micURL, frameRate, capturesSystemAudio, width, height);
    } catch (const capture::ScreenRecordingWriter::WriterError& e) {
        throw std::runtime_error(e.description([](const std::string& s) { return localized(s); }));
    }
}

std::unique_ptr<ScreenRecordingEngineSession> SystemScreenRecordingBackend::makeEngine(
    ScreenRecordingWriterSession& writer, const platform::Uuid& sessionID) {
    // The cast is unchecked: `writer` must be one that makeWriter returned, as that type alone
    // carries the capture writer the engine is built on.
    return std::make_unique<SystemEngineSession>(static_cast<SystemWriterSession&>(writer).writer(), sessionID);
}

std::optional<ScreenRecordingCoordinateMapper::DisplayGeometry> SystemScreenRecordingBackend::displayGeometry(
    std::optional<std::uint32_t> displayID) {
    const auto content = currentDisplays();
    if (!content) return std::nullopt;
    // No ID means the main display. An ID of 0 is still an ID and is looked up as one.
    const capture::CaptureDisplay* display = displayID ? content->display(*displayID) : content->mainDisplay();
    if (!display || display->pixelWidth <= 0 || display->pixelHeight <= 0) return std::nullopt;
    // Bounds in points go with the size in pixels, so the pair carries the scale: 1536 points
    // across 1920 pixels is 1.25.
    return ScreenRecordingCoordinateMapper::DisplayGeometry{
        {display->bounds.x, display->bounds.y, display->bounds.width, display->bounds.height},
        {static_cast<double>(display->pixelWidth), static_cast<double>(display->pixelHeight)}};
}

std::optional<ScreenSize> SystemScreenRecordingBackend::windowContentPixelSize(
    const capture::CaptureContentFilter& filter) {
    // A window the desktop portal shares has the size the portal gave; the X server knows nothing of it.
    if (filter.portal)
        return filter.portal->width > 0 && filter.portal->height > 0
                   ? std::optional<ScreenSize>(ScreenSize{double(filter.portal->width), double(filter.portal->height)})
                   : std::nullopt;
    const auto content = currentContent();
    const capture::CaptureWindow* window = content ? content->window(filter.windowID) : nullptr;
    if (!window) return std::nullopt;
    return ScreenSize{window->frame.width, window->frame.height};  // X11: one point is one pixel
}

capture::CaptureContentFilter SystemScreenRecordingBackend::displayFilter(std::uint32_t displayID,
                                                                         std::uint32_t excludedWindow) {
    const auto content = currentDisplays();
    // Unreadable content is reported as missing permission, and a display absent from readable
    // content as an unavailable source, so the order of these two checks decides which error the
    // user sees.
    if (!content) throw ScreenRecordingFailure(ScreenRecordingError::screenCaptureNotAuthorized());
    if (!content->display(displayID)) throw ScreenRecordingFailure(ScreenRecordingError::sourceUnavailable());
    capture::CaptureContentFilter filter;
    filter.kind = capture::CaptureContentFilter::Kind::display;
    filter.displayID = displayID;
    // The window to leave out is the control panel's. The 0 that showControlPanel answers by
    // default is passed on as it is; X11 gives no window that number.
    filter.excludedWindowIDs = {excludedWindow};
    return filter;
}

bool SystemScreenRecordingBackend::isWritableFolder(const std::string& folder) {
    return ScreenRecordingOptions::isWritableFolder(folder);
}

std::optional<std::int64_t> SystemScreenRecordingBackend::availableCapacity(const std::string& folder) {
    return platform::availableCapacity(folder);
}

std::optional<MediaInfo> SystemScreenRecordingBackend::probe(const std::string& file) {
    return ScreenRecordingProbes::probe(file, ffmpeg_);
}

std::optional<double> SystemScreenRecordingBackend::audioTrackDuration(const std::string& file) {
    return ScreenRecordingProbes::audioTrackDuration(file);
}

bool SystemScreenRecordingBackend::fileExists(const std::string& file) {
    return ScreenRecordingFileManager::standard().fileExists(file);
}

std::optional<ScreenRecordingFileIdentity> SystemScreenRecordingBackend::fileIdentity(const std::string& file) {
    return ScreenRecordingFileManager::standard().identity(file);
}

bool SystemScreenRecordingBackend::removeFile(const std::string& file) {
    auto& files = ScreenRecordingFileManager::standard();
    try {
        if (files.fileExists(file)) files.removeItem(file);
    } catch (const std::exception&) {
    }
    // The answer is whether the file is gone, not whether this call removed it: a file that was
    // never there gives true, and a failed removal gives false because the file is still found.
    return !files.fileExists(file);
}

ScreenRecordingBackend::Committed SystemScreenRecordingBackend::commit(
    const ScreenRecordingRequest& request, const ScreenRecordingManifest& manifest, bool includesMicrophone,
    const std::optional<ScreenRecordingFileIdentity>& agreedTarget,
    const std::function<void(const ScreenRecordingManifest&)>& persisted) {
    ScreenRecordingFileCommit files{store_, &ScreenRecordingFileManager::standard()};
    // An agreed target does two jobs: its presence allows the replacement, and its identity says
    // which file the user agreed to lose. Without one, the commit is told not to replace.
    const auto committed = files.commit(request, manifest, includesMicrophone,
                                        ScreenRecordingFileCommit::Replacement{agreedTarget.has_value(), agreedTarget},
                                        persisted);
    return {committed.mainURL, committed.microphoneURL};
}

// Null when logind does not answer, so the caller must accept having no hold. Otherwise the hold
// lasts as long as the returned object, whose descriptor keeps the inhibitor alive.
std::unique_ptr<ScreenRecordingSleepHold> SystemScreenRecordingBackend::holdSleep() {
    return holdSleepThroughLogind();
}

}  // namespace tavlen
