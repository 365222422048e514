#pragma once
// The recording writer: turns the samples of one capture session into the movie (the screen and,
// when chosen, the computer's sound) and a separate mono microphone file, both under their
// temporary names, and finishes them into a result that says what was written and why it may be
// incomplete.
//
// One time zero for every kind: the time of the first sample the writer accepts. Pictures are
// never queued: one the encoder is not ready for is dropped and counted. Sound waits per kind in
// a backlog of at most kMaxBacklog blocks. The sample queue never waits on an encoder.
#include "platform/capture/RecordingOutput.h"
#include "platform/capture/RecordingSampleSink.h"

#include <cstdint>
#include <deque>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace platform::capture {

class ScreenRecordingWriter final : public RecordingSampleSink {
public:
    static constexpr size_t kMaxBacklog = 600;

    // What happened to the samples; maps are keyed by kind ("screen", "audio", "microphone").
    struct Counters {
        std::map<std::string, int64_t> arrived;          // accepted for handling
        std::map<std::string, int64_t> written;          // appended to a file, the tail frame included
        std::map<std::string, int64_t> droppedBeforeT0;  // stamped before time zero
        int64_t videoBackpressureDrops = 0;              // pictures the encoder was not ready for
        int64_t audioOverflowDrops = 0;                  // sound blocks pushed out of a full backlog
        int64_t idleFrames = 0;                          // screen samples marked idle, never appended
        std::map<std::string, int64_t> nonMonotonicDrops;  // not later than the last of their kind
        int64_t afterFinishDrops = 0;                    // arrived once finishing had begun
        bool operator==(const Counters&) const = default;
    };

    // A failure of the movie; also what creation and start() throw.
    class WriterError : public std::exception {
    public:
        enum class Kind { failed, diskFull };
        static WriterError failed(std::string message) { return WriterError(Kind::failed, std::move(message)); }
        static WriterError diskFull() { return WriterError(Kind::diskFull, kDiskFullText); }
        static constexpr const char* kDiskFullText = "The disk ran out of space while recording.";

        Kind kind() const { return kind_; }
        // The message of `failed`; for `diskFull` the text above, in the interface language when
        // a lookup is given.
        std::string description(const std::function<std::string(const std::string&)>& localized = {}) const {
            return kind_ == Kind::diskFull && localized ? localized(message_) : message_;
        }
        const char* what() const noexcept override { return message_.c_str(); }
        bool operator==(const WriterError& other) const {
            return kind_ == other.kind_ && (kind_ != Kind::failed || message_ == other.message_);
        }

    private:
        WriterError(Kind kind, std::string message) : kind_(kind), message_(std::move(message)) {}
        Kind kind_;
        std::string message_;
    };

    struct FinishResult {
        double duration = 0;  // the end time, seconds
        Counters counters;    // taken after the tail frame, before the files were closed
        bool isPartial = false;
        std::optional<std::string> partialReason;
        std::map<std::string, double> firstAppendedSeconds;
        std::map<std::string, double> lastAppendedEndSeconds;
        std::optional<std::string> microphoneFailure;
        std::optional<double> videoTrackEndSeconds;  // read back from the finished movie
        std::optional<std::string> tailFrameFailure;
    };

    using TextLookup = std::function<std::string(const std::string&)>;

    // What the writer builds on. The defaults write with FFmpeg and read the movie back with
    // libavformat; tests put scripted outputs here.
    struct Environment {
        RecordingOutputFactory makeOutput;
        std::function<std::optional<double>(const std::filesystem::path& movie)> videoTrackEndSeconds;
        TextLookup localized;  // the interface-text lookup of the user texts; none keeps the English
    };
    static Environment defaultEnvironment();

    // `frameRate` is 24, 30 or 60; the capture size in pixels is cut to whole, even numbers.
    // Throws WriterError (failed) when the movie cannot be made; a microphone file that cannot
    // be made only sets microphoneFailure.
    ScreenRecordingWriter(std::filesystem::path movURL, std::optional<std::filesystem::path> micURL, int frameRate,
                          bool capturesSystemAudio, double width, double height,
                          Environment environment = defaultEnvironment());
    ~ScreenRecordingWriter() override;
    ScreenRecordingWriter(const ScreenRecordingWriter&) = delete;
    ScreenRecordingWriter& operator=(const ScreenRecordingWriter&) = delete;

    // Throws WriterError (failed) when the movie cannot start.
    void start();
    void append(const CaptureSample& sample, const std::string& kind, bool isIdle) override;
    // Called once, after capture has stopped, on a thread that may wait (it drains the sound for
    // up to 3 s and waits for the files to close); never throws. `stopHostTime` is on the host
    // clock of the samples.
    FinishResult finish(std::optional<int64_t> stopHostTime);
    // Abandons the session: both files are removed.
    void cancel();

    // Reads while recording, each under the writer's lock.
    int64_t observedEndNs() const;
    double elapsedSeconds() const;  // observedEnd in seconds, never below zero
    std::optional<WriterError> failure() const;
    Counters counters() const;
    std::optional<std::string> microphoneFailure() const;

    const std::filesystem::path& movURL() const { return movURL_; }
    const std::optional<std::filesystem::path>& micURL() const { return micURL_; }

private:
    void appendVideo(const CaptureSample& sample, int64_t time);
    void enqueueAudio(const CaptureSample& sample, int64_t time, const std::string& kind, RecordingAudioInput* input);
    void drainBacklog(const std::string& kind, RecordingAudioInput* input);
    void drainWaiting(const std::string& kind, RecordingAudioInput* input);  // only when something waits
    void noteAppendedLocked(const std::string& kind, int64_t time, int64_t duration);
    void handleAppendFailure(const std::string& kind);
    void failMicrophone(const std::string& reason);
    std::optional<std::string> appendTailFrame(int64_t until);
    std::string localized(const std::string& text) const;

    const std::filesystem::path movURL_;
    const std::optional<std::filesystem::path> micURL_;
    Environment environment_;
    std::unique_ptr<RecordingOutput> movWriter_;
    RecordingVideoInput* videoInput_ = nullptr;
    RecordingAudioInput* systemAudioInput_ = nullptr;
    std::unique_ptr<RecordingOutput> micWriter_;
    RecordingAudioInput* micInput_ = nullptr;
    std::unique_ptr<RecordingOutput> abandonedMicWriter_;  // kept until the end: its input may still be named
    std::optional<std::string> microphoneFailure_;
    std::optional<int64_t> t0_;  // host clock, ns
    // Every other time is in ns since t0.
    std::map<std::string, int64_t> lastWritten_;
    std::map<std::string, int64_t> firstAppended_;
    std::map<std::string, int64_t> lastAppendedEnd_;
    int64_t observedEnd_ = 0;
    std::optional<CapturePicture> lastVideoImage_;
    int frameRate_;
    int64_t frameDurationNs_;
    bool isFinishing_ = false;
    Counters counters_;
    std::map<std::string, std::deque<RecordingAudioBuffer>> backlog_;
    std::optional<WriterError> failure_;
    mutable std::mutex lock_;
};

}  // namespace platform::capture
