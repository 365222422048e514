#pragma once
// One file of a recording as the recording writer drives it: its status, its picture and sound
// inputs, and its end. The real one encodes and muxes with FFmpeg (RecordingFileOutput.h);
// tests stand a scripted one in its place to reach every branch of the writer.
#include "platform/capture/CaptureSample.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform::capture {

enum class RecordingOutputStatus { unknown, writing, completed, failed, cancelled };

// Why an output failed. `code` is the errno of a write the system refused (ENOSPC, EDQUOT, ...),
// 0 for every other failure.
struct RecordingOutputError {
    int code = 0;
    std::string description;
    bool operator==(const RecordingOutputError&) const = default;
};

// Times are nanoseconds since the recording's time zero.
struct RecordingVideoBuffer {
    int64_t timeNs = 0;
    int64_t durationNs = 0;  // 0 when unknown
    CapturePicture picture;
};

struct RecordingAudioBuffer {
    int64_t timeNs = 0;
    int64_t durationNs = 0;
    CaptureSound sound;
};

// Inputs take media data while they are ready; the caller never waits for one to become ready.
class RecordingVideoInput {
public:
    virtual ~RecordingVideoInput() = default;
    virtual bool isReadyForMoreMediaData() const = 0;
    // False when the input takes nothing more (its file failed or it was marked finished).
    virtual bool append(RecordingVideoBuffer buffer) = 0;
    virtual void markAsFinished() = 0;
};

class RecordingAudioInput {
public:
    virtual ~RecordingAudioInput() = default;
    virtual bool isReadyForMoreMediaData() const = 0;
    virtual bool append(RecordingAudioBuffer buffer) = 0;
    virtual void markAsFinished() = 0;
};

struct RecordingOutputSettings {
    enum class Container { movie, m4a };
    struct Video {
        int width = 0;  // even
        int height = 0;
        int frameRate = 30;
    };
    struct Audio {
        int channels = 2;  // AAC at 48000 Hz
        int bitRate = 192000;
    };
    Container container = Container::movie;
    std::optional<Video> video;
    std::optional<Audio> audio;
};

class RecordingOutput {
public:
    virtual ~RecordingOutput() = default;
    virtual RecordingOutputStatus status() const = 0;
    virtual std::optional<RecordingOutputError> error() const = 0;
    virtual RecordingVideoInput* videoInput() = 0;  // null when the settings have no video
    virtual RecordingAudioInput* audioInput() = 0;  // null when they have no sound
    // Creates the file and starts its session at time zero; false (with error()) when it cannot.
    virtual bool startWriting() = 0;
    // The session ends here: media after it is cut off.
    virtual void endSession(int64_t endNs) = 0;
    // Writes what the inputs still hold and closes the file; returns once it is closed.
    virtual void finishWriting() = 0;
    // Stops at once and closes the file as it is.
    virtual void cancelWriting() = 0;
};

// Makes the output of one file; throws std::runtime_error (the reason) when it cannot.
using RecordingOutputFactory = std::function<std::unique_ptr<RecordingOutput>(
    const std::filesystem::path& file, const RecordingOutputSettings& settings)>;

}  // namespace platform::capture
