#pragma once
// What the project's edit commands need of the preview, the audio engine and the media
// layer. Each is a small interface whose default does nothing yet: the player, the audio
// engine and the recorder hand real ones in when they exist.

#include "model/edits/KeyframeEdits.h"
#include "model/edits/VolumePreviewEdits.h"
#include "model/timeline/MediaInfo.h"

#include <optional>
#include <string>

namespace tavlen {

// The preview's clock and canvas: the playhead, the time the pointer hovers over, seeking
// and the render size. The default stands still at 0 on a 1920 × 1080 canvas.
class EditPlayback {
public:
    virtual ~EditPlayback() = default;
    virtual double time() const { return 0; }
    virtual std::optional<double> peekTime() const { return std::nullopt; }
    virtual void seek(double) {}
    virtual PixelSize renderSize() const { return {1920, 1080}; }

    PlayheadContext playheadContext() const {
        const PixelSize size = renderSize();
        return {time(), static_cast<double>(size.width), static_cast<double>(size.height)};
    }
};

// The running preview audio engine, for live volume previews. The default has no engine,
// so every preview is dropped.
class LiveAudioTarget {
public:
    virtual ~LiveAudioTarget() = default;
    // Seconds of a monotonic clock.
    virtual double now() const { return 0; }
    virtual bool isRebuilding() const { return false; }
    virtual bool hasEngine() const { return false; }
    // Hands the engine the audio description of this state.
    virtual void apply(const TimelineState&) {}

    VolumePreviewEdits::LiveVolumeThrottle throttle;
};

// Reading a finished screen recording's files. The default reads nothing.
class RecordingMediaReader {
public:
    virtual ~RecordingMediaReader() = default;
    virtual std::optional<MediaInfo> probe(const std::string&) { return std::nullopt; }
    virtual std::optional<double> audioDuration(const std::string&) { return std::nullopt; }
    virtual bool fileExists(const std::string&) { return false; }
};

}  // namespace tavlen
