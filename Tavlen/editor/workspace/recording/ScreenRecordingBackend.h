#pragma once
// What the screen recorder needs of the machine: the writer and the capture engine of a session,
// the displays and windows it can capture, the output volume, reading written files back, moving
// them into place, and holding off sleep. The coordinator sees only this face, so a session can be
// driven end to end without a display or a sound server.
#include "core/recording/ScreenGeometry.h"
#include "core/recording/ScreenRecordingCoordinateMapper.h"
#include "core/recording/ScreenRecordingManifest.h"
#include "core/recording/ScreenRecordingRequest.h"
#include "core/recording/ScreenRecordingSource.h"
#include "Tavlen/editor/workspace/recording/ScreenRecordingFileManager.h"
#include "model/timeline/MediaInfo.h"
#include "platform/capture/CaptureStream.h"
#include "platform/system/Uuid.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace tavlen {

// What closing a recording's files produced. The per-kind tables are keyed "screen", "audio" and
// "microphone".
struct ScreenRecordingFinishResult {
    double duration = 0;  // seconds from time zero to the end of the last picture or sound
    bool isPartial = false;
    std::optional<std::string> partialReason;
    std::map<std::string, std::int64_t> written;
    std::map<std::string, double> firstAppendedSeconds;
    std::map<std::string, double> lastAppendedEndSeconds;
    std::optional<std::string> microphoneFailure;
};

// The writer of one session. The readers of its running state take the writer's own lock.
class ScreenRecordingWriterSession {
public:
    virtual ~ScreenRecordingWriterSession() = default;
    // Opens both files. Throws with a readable message.
    virtual void start() = 0;
    // Closes the files off the main thread; `done` is called once, on the main thread.
    virtual void finish(std::optional<std::int64_t> stopHostTime,
                        std::function<void(ScreenRecordingFinishResult)> done) = 0;
    // Abandons both files and removes their temporary names.
    virtual void cancel() = 0;
    // The end of the latest sample seen since time zero, in seconds (may be negative or NaN early).
    virtual double observedEndSeconds() const = 0;
    virtual std::optional<std::string> failure() const = 0;
    virtual std::int64_t audioOverflowDrops() const = 0;
};

// The capture engine of one session, feeding its writer.
class ScreenRecordingEngineSession {
public:
    virtual ~ScreenRecordingEngineSession() = default;
    // Starts capturing; `done` is called once on the main thread, with a message on failure.
    virtual void start(const ScreenRecordingRequest& request, const platform::capture::CaptureContentFilter& filter,
                       std::function<void(std::optional<std::string> error)> done) = 0;
    // Stops the stream and waits for its last samples (bounded by the engine).
    virtual void stop() = 0;
    virtual std::optional<std::int64_t> stopHostTime() const = 0;
    // Why the microphone could not be used, when it could not.
    virtual std::optional<std::string> microphoneDegraded() const = 0;
    // Called on a thread of the engine's when the stream stops by itself: the session and why.
    virtual void setOnStreamStopped(std::function<void(const platform::Uuid&, const std::string&)> handler) = 0;
};

// Held while a recording captures; releasing it lets the machine sleep again.
class ScreenRecordingSleepHold {
public:
    virtual ~ScreenRecordingSleepHold() = default;
};

class ScreenRecordingBackend {
public:
    struct Committed {
        std::string mainURL;
        std::optional<std::string> microphoneURL;
    };

    virtual ~ScreenRecordingBackend() = default;

    // Throw with a readable message when they cannot be made.
    virtual std::unique_ptr<ScreenRecordingWriterSession> makeWriter(const std::string& movURL,
                                                                     const std::optional<std::string>& micURL,
                                                                     ProjectFrameRate frameRate,
                                                                     bool capturesSystemAudio, int width,
                                                                     int height) = 0;
    virtual std::unique_ptr<ScreenRecordingEngineSession> makeEngine(ScreenRecordingWriterSession& writer,
                                                                     const platform::Uuid& sessionID) = 0;

    // The display's bounds and current pixel size; none without a current mode. No id: the main display.
    virtual std::optional<ScreenRecordingCoordinateMapper::DisplayGeometry> displayGeometry(
        std::optional<std::uint32_t> displayID) = 0;
    // A window filter's content in pixels, when the window is still there.
    virtual std::optional<ScreenSize> windowContentPixelSize(const platform::capture::CaptureContentFilter& filter) = 0;
    // The filter of a display or region source that leaves `excludedWindow` out. Throws
    // ScreenRecordingFailure (screenCaptureNotAuthorized, sourceUnavailable).
    virtual platform::capture::CaptureContentFilter displayFilter(std::uint32_t displayID,
                                                                  std::uint32_t excludedWindow) = 0;

    virtual bool isWritableFolder(const std::string& folder) = 0;
    // The free space of the folder's volume for an unprivileged writer; none when unreadable.
    virtual std::optional<std::int64_t> availableCapacity(const std::string& folder) = 0;

    // Blocking reads of written files.
    virtual std::optional<MediaInfo> probe(const std::string& file) = 0;
    virtual std::optional<double> audioTrackDuration(const std::string& file) = 0;
    virtual bool fileExists(const std::string& file) = 0;
    // What is at the path now (none when nothing is), to tell at the commit whether it is still
    // the file the user agreed to replace.
    virtual std::optional<ScreenRecordingFileIdentity> fileIdentity(const std::string& file) = 0;
    // Removes the file; false when it is still there afterwards.
    virtual bool removeFile(const std::string& file) = 0;

    // Moves the temporary files to their places stage by stage, persisting the manifest file
    // before and after every move and telling `persisted` each stage written. `agreedTarget`: the
    // file at the movie's path that may be replaced, as it was when the recording started; none
    // replaces nothing. Throws with a readable message (ScreenRecordingFailure for the recorder's
    // own refusals).
    virtual Committed commit(const ScreenRecordingRequest& request, const ScreenRecordingManifest& manifest,
                             bool includesMicrophone, const std::optional<ScreenRecordingFileIdentity>& agreedTarget,
                             const std::function<void(const ScreenRecordingManifest&)>& persisted) = 0;

    // Keeps the machine awake while held; none where no one can hold it.
    virtual std::unique_ptr<ScreenRecordingSleepHold> holdSleep() = 0;
};

}  // namespace tavlen
