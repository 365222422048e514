/*
 * Writes one recording: screen pictures and computer sound into a movie, microphone sound into an
 * optional second file, all timed from the first usable stamp. Pictures go straight to the movie's
 * input or are dropped, while sound passes through a backlog per kind that drains as its input
 * accepts blocks. Finishing drains the remaining sound, stretches the last picture to the end
 * time, closes the files and picks one reason if the result is partial. A failed movie writer
 * stops the intake of samples; a failed microphone writer costs only its own track. lock_ guards
 * the shared state and is released around each append to an output.
 */
#include "platform/capture/ScreenRecordingWriter.h"

#include "platform/capture/RecordingFileOutput.h"
#include "platform/capture/RecordingReadBack.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>

namespace fs = std::filesystem;

namespace platform::capture {

namespace {

constexpr int64_t kNanosecond = 1'000'000'000;
constexpr auto kDrainDeadline = std::chrono::milliseconds(3000);
constexpr auto kDrainPause = std::chrono::milliseconds(2);
constexpr auto kTailPause = std::chrono::milliseconds(5);
// With kTailPause between tries, 200 waits give the encoder about one second to take the tail
// frame.
constexpr int kTailAttempts = 200;
// Pictures and sound blocks beyond these are no capture of this system's (a screen of at most
// 4096 pixels a side, sound blocks of well under a second).
constexpr int kMaxPictureSide = 16384;
constexpr int kMinSampleRate = 8000;
constexpr int kMaxSampleRate = 192000;
constexpr int kMaxChannels = 8;
constexpr int64_t kMaxBlockSeconds = 10;

// These must equal the texts ScreenCaptureEngine::handleSample passes. A kind that matches none of
// them is still counted and timed, but nothing of it is written.
const std::string kScreen = "screen";
const std::string kAudio = "audio";
const std::string kMicrophone = "microphone";

double seconds(int64_t ns) { return static_cast<double>(ns) / static_cast<double>(kNanosecond); }

// A missing file or a failed delete is ignored, so cleaning up cannot replace the error that led
// to it.
void removeQuietly(const fs::path& path) {
    std::error_code ignored;
    fs::remove(path, ignored);
}

// What a picture needs to be encoded; the stand-in for a format description of the buffer.
bool pictureUsable(const CapturePicture& p) {
    if (p.width < 1 || p.height < 1 || p.width > kMaxPictureSide || p.height > kMaxPictureSide) return false;
    if (!p.bytes || p.stride < p.width * 4) return false;
    // The last row needs no padding after it: 100 x 50 pixels with a stride of 512 need 512 * 49 +
    // 400 = 25488 bytes.
    const size_t needed = static_cast<size_t>(p.stride) * static_cast<size_t>(p.height - 1) + static_cast<size_t>(p.width) * 4;
    return p.bytes->size() >= needed;
}

// Accepts only blocks made of whole frames, at most ten seconds long. The lower bound on the rate
// also keeps enqueueAudio from dividing by zero.
bool soundUsable(const CaptureSound& s) {
    if (s.sampleRate < kMinSampleRate || s.sampleRate > kMaxSampleRate) return false;
    if (s.channels < 1 || s.channels > kMaxChannels) return false;
    if (s.samples.empty() || s.samples.size() % static_cast<size_t>(s.channels) != 0) return false;
    return s.frameCount() <= kMaxBlockSeconds * s.sampleRate;
}

int evenSize(double pixels, const char* what) {
    if (!std::isfinite(pixels) || pixels < 2 || pixels > kMaxPictureSide)
        throw ScreenRecordingWriter::WriterError::failed(std::string("The capture ") + what + " is out of range.");
    return static_cast<int>(pixels) & ~1;
}

}  // namespace

ScreenRecordingWriter::Environment ScreenRecordingWriter::defaultEnvironment() {
    return {makeRecordingFileOutput, readVideoTrackEndSeconds, {}};
}

// Checks the frame rate and size before touching the disk, so bad settings throw with existing
// files left in place. The movie output is required and its failure throws; a microphone output
// that cannot be made only sets microphoneFailure_, and the recording goes on without it.
ScreenRecordingWriter::ScreenRecordingWriter(fs::path movURL, std::optional<fs::path> micURL, int frameRate,
                                             bool capturesSystemAudio, double width, double height,
                                             Environment environment)
    : movURL_(std::move(movURL)), micURL_(std::move(micURL)), environment_(std::move(environment)), frameRate_(frameRate) {
    if (frameRate != 24 && frameRate != 30 && frameRate != 60)
        throw WriterError::failed("The frame rate " + std::to_string(frameRate) + " is not 24, 30 or 60.");
    // Rounded to the nearest nanosecond: 60 frames a second give 16,666,667 and 30 give
    // 33,333,333.
    frameDurationNs_ = (kNanosecond + frameRate / 2) / frameRate;
    if (!environment_.makeOutput) environment_.makeOutput = makeRecordingFileOutput;
    if (!environment_.videoTrackEndSeconds) environment_.videoTrackEndSeconds = readVideoTrackEndSeconds;
    const int w = evenSize(width, "width");
    const int h = evenSize(height, "height");

    removeQuietly(movURL_);
    if (micURL_) removeQuietly(*micURL_);

    RecordingOutputSettings movie;
    movie.container = RecordingOutputSettings::Container::movie;
    movie.video = RecordingOutputSettings::Video{w, h, frameRate};
    if (capturesSystemAudio) movie.audio = RecordingOutputSettings::Audio{2, 192000};
    try {
        movWriter_ = environment_.makeOutput(movURL_, movie);
    } catch (const std::exception& e) {
        throw WriterError::failed(e.what());
    }
    if (!movWriter_ || !movWriter_->videoInput()) throw WriterError::failed("The movie writer has no video input.");
    videoInput_ = movWriter_->videoInput();
    // When the output offers no sound input this stays null, and append then skips writing
    // computer sound.
    if (capturesSystemAudio) systemAudioInput_ = movWriter_->audioInput();

    if (micURL_) {
        RecordingOutputSettings mic;
        mic.container = RecordingOutputSettings::Container::m4a;
        mic.audio = RecordingOutputSettings::Audio{1, 128000};
        try {
            micWriter_ = environment_.makeOutput(*micURL_, mic);
        } catch (const std::exception&) {
            micWriter_.reset();
        }
        if (micWriter_ && micWriter_->audioInput()) {
            micInput_ = micWriter_->audioInput();
        } else {
            micWriter_.reset();
            microphoneFailure_ = "microphone writer could not be created";
        }
    }
}

// An unfinished writer stops its encoders; its files stay for the owner to judge.
ScreenRecordingWriter::~ScreenRecordingWriter() = default;

std::string ScreenRecordingWriter::localized(const std::string& text) const {
    return environment_.localized ? environment_.localized(text) : text;
}

// Only the movie can make this throw. A microphone writer that does not start is given up through
// failMicrophone, which takes lock_ itself and so must be called without it.
void ScreenRecordingWriter::start() {
    if (!movWriter_->startWriting()) {
        const auto error = movWriter_->error();
        throw WriterError::failed(error && !error->description.empty() ? error->description : "startWriting failed");
    }
    RecordingOutput* mic = nullptr;
    {
        std::lock_guard guard(lock_);
        mic = micWriter_.get();
    }
    if (mic && !mic->startWriting()) {
        const auto error = mic->error();
        failMicrophone(error && !error->description.empty() ? error->description : "mic startWriting failed");
    }
}

// Filters a sample, turns its stamp into a time since t0_ and routes it by kind. The arrived
// counter includes samples that are dropped further down, but not invalid ones or those coming
// after a failure or during finishing.
void ScreenRecordingWriter::append(const CaptureSample& sample, const std::string& kind, bool isIdle) {
    if (!sample.valid) return;
    {
        std::lock_guard guard(lock_);
        if (isFinishing_) {
            ++counters_.afterFinishDrops;
            return;
        }
        if (failure_) return;
        ++counters_.arrived[kind];
        if (isIdle) ++counters_.idleFrames;
    }
    // The host clock never runs below zero: a negative stamp is no time at all.
    if (sample.presentationTimeNs < 0) return;
    const int64_t hostTime = sample.presentationTimeNs;
    int64_t time = 0;
    RecordingAudioInput* mic = nullptr;
    {
        std::lock_guard guard(lock_);
        if (!t0_) t0_ = hostTime;  // whichever kind comes first fixes time zero for all of them
        time = hostTime - *t0_;
        // A late delivery can be older than time zero: with t0_ at 5.0 s, sound stamped 4.9 s
        // would start at -0.1 s. It is dropped before it can affect the end time.
        if (time < 0) {
            ++counters_.droppedBeforeT0[kind];
            return;
        }
        // Raised ahead of the order check, so idle screen samples and repeated stamps count
        // towards the recording's length too.
        observedEnd_ = std::max(observedEnd_, time);
        if (!isIdle) {
            const auto last = lastWritten_.find(kind);
            // Equal times are refused as well: a second picture with the stamp of the last one
            // written is dropped. Idle samples skip this test because nothing of them is written.
            if (last != lastWritten_.end() && time <= last->second) {
                ++counters_.nonMonotonicDrops[kind];
                return;
            }
        }
        // failMicrophone may set micInput_ to null, so it is read under the lock.
        // systemAudioInput_ is set only in the constructor and needs no such copy.
        mic = micInput_;
    }
    if (!isIdle) {  // an unchanged screen moves the end only; the tail frame holds its picture
        if (kind == kScreen) {
            appendVideo(sample, time);
        } else if (kind == kAudio) {
            if (systemAudioInput_) enqueueAudio(sample, time, kind, systemAudioInput_);
        } else if (kind == kMicrophone) {
            if (mic) enqueueAudio(sample, time, kind, mic);
        }
    }
    // A source may hand over seconds of sound at once (a sine source or an idle sink's monitor
    // posts two seconds, 200 blocks) while an input takes a few dozen: what is left must not
    // wait for that source's next burst, or the backlog grows by the rest of every burst. So
    // every sample, the screen's ticks included, lets the other kinds' backlogs move on.
    if (kind != kAudio && systemAudioInput_) drainWaiting(kAudio, systemAudioInput_);
    if (kind != kMicrophone && mic) drainWaiting(kMicrophone, mic);
}

void ScreenRecordingWriter::drainWaiting(const std::string& kind, RecordingAudioInput* input) {
    {
        std::lock_guard guard(lock_);
        const auto queue = backlog_.find(kind);
        if (queue == backlog_.end() || queue->second.empty()) return;
    }
    drainBacklog(kind, input);
}

void ScreenRecordingWriter::appendVideo(const CaptureSample& sample, int64_t time) {
    if (!sample.picture) return;
    // Pictures are not queued like sound. When the input is busy this one is lost and counted, and
    // the picture before it is shown longer.
    if (!videoInput_->isReadyForMoreMediaData()) {
        std::lock_guard guard(lock_);
        ++counters_.videoBackpressureDrops;
        return;
    }
    if (!pictureUsable(*sample.picture)) return;
    const int64_t duration = sample.durationNs;
    // A negative length is passed on as zero; noteAppendedLocked likewise treats anything not
    // above zero as no length.
    if (!videoInput_->append(RecordingVideoBuffer{time, std::max<int64_t>(0, duration), *sample.picture})) {
        handleAppendFailure(kScreen);
        return;
    }
    std::lock_guard guard(lock_);
    // Kept only after the input took the picture, because appendTailFrame repeats it at the end of
    // the movie.
    lastVideoImage_ = *sample.picture;
    noteAppendedLocked(kScreen, time, duration);
}

void ScreenRecordingWriter::enqueueAudio(const CaptureSample& sample, int64_t time, const std::string& kind,
                                         RecordingAudioInput* input) {
    if (!sample.sound || !soundUsable(*sample.sound)) return;
    const CaptureSound& sound = *sample.sound;
    // A block's own length, when the stream gave it none, is its frames at its rate.
    const int64_t duration =
        sample.durationNs > 0 ? sample.durationNs : sound.frameCount() * kNanosecond / sound.sampleRate;
    {
        std::lock_guard guard(lock_);
        auto& queue = backlog_[kind];
        queue.push_back(RecordingAudioBuffer{time, duration, sound});
        // A full backlog gives up its oldest block, so the newest sound survives. A single such
        // drop is enough for finish to call the recording partial.
        if (queue.size() > kMaxBacklog) {
            queue.pop_front();
            ++counters_.audioOverflowDrops;
        }
    }
    drainBacklog(kind, input);
}

// Moves blocks in arrival order until the input is busy or the backlog is empty. The map is
// searched anew on each pass because failMicrophone may erase the queue while the lock is released
// for an append.
void ScreenRecordingWriter::drainBacklog(const std::string& kind, RecordingAudioInput* input) {
    std::unique_lock guard(lock_);
    while (input->isReadyForMoreMediaData()) {
        const auto queue = backlog_.find(kind);
        if (queue == backlog_.end() || queue->second.empty()) return;
        RecordingAudioBuffer buffer = std::move(queue->second.front());
        queue->second.pop_front();
        const int64_t time = buffer.timeNs;
        const int64_t duration = buffer.durationNs;
        guard.unlock();  // never held across an append
        if (!input->append(std::move(buffer))) {
            handleAppendFailure(kind);  // that block is lost
            return;
        }
        guard.lock();
        noteAppendedLocked(kind, time, duration);
    }
}

// The caller holds lock_. The first time of a kind is kept and its end only grows: after a block
// from 2.0 to 2.5 s, one from 2.1 to 2.2 s leaves the end at 2.5 s.
void ScreenRecordingWriter::noteAppendedLocked(const std::string& kind, int64_t time, int64_t duration) {
    ++counters_.written[kind];
    lastWritten_[kind] = time;
    firstAppended_.try_emplace(kind, time);
    const int64_t end = duration > 0 ? time + duration : time;
    auto [at, added] = lastAppendedEnd_.try_emplace(kind, end);
    if (!added && end > at->second) at->second = end;
}

// A refused append counts as a failure only when the writer's status says failed; otherwise that
// one sample is lost and recording continues. For the movie the first failure is kept and later
// ones are ignored.
void ScreenRecordingWriter::handleAppendFailure(const std::string& kind) {
    if (kind != kMicrophone) {
        std::lock_guard guard(lock_);
        if (failure_ || movWriter_->status() != RecordingOutputStatus::failed) return;
        const auto error = movWriter_->error();
        if (!error) {
            failure_ = WriterError::failed("writer failed");
        } else if (error->code == ENOSPC) {
            // A full disk gets its own kind because finish tests for it ahead of every other
            // reason.
            failure_ = WriterError::diskFull();
        } else {
            failure_ = WriterError::failed(error->description);
        }
        return;
    }
    RecordingOutput* mic = nullptr;
    {
        std::lock_guard guard(lock_);
        mic = micWriter_.get();
    }
    if (!mic || mic->status() != RecordingOutputStatus::failed) return;
    const auto error = mic->error();
    failMicrophone(error && !error->description.empty() ? error->description : "microphone writer failed");
}

// Gives up the microphone for the rest of the recording. With micInput_ null, append ignores its
// later samples, and with the backlog erased, finish has nothing of it to drain or to report as
// left over.
void ScreenRecordingWriter::failMicrophone(const std::string& reason) {
    RecordingOutput* abandoned = nullptr;
    {
        std::lock_guard guard(lock_);
        microphoneFailure_ = reason;
        // Kept rather than destroyed, so a raw writer pointer copied under the lock earlier stays
        // valid.
        abandonedMicWriter_ = std::move(micWriter_);
        abandoned = abandonedMicWriter_.get();
        micInput_ = nullptr;
        backlog_.erase(kMicrophone);
    }
    if (abandoned) abandoned->cancelWriting();  // waits for its encoder: outside the lock
    if (micURL_) removeQuietly(*micURL_);
}

// Discards the recording: both files are deleted, after their outputs have been cancelled.
void ScreenRecordingWriter::cancel() {
    RecordingOutput* mic = nullptr;
    {
        std::lock_guard guard(lock_);
        mic = micWriter_.get();
    }
    movWriter_->cancelWriting();
    if (mic) mic->cancelWriting();
    removeQuietly(movURL_);
    if (micURL_) removeQuietly(*micURL_);
}

int64_t ScreenRecordingWriter::observedEndNs() const {
    std::lock_guard guard(lock_);
    return observedEnd_;
}

// Follows sample stamps, not a running clock: it stays at zero until a second stamp moves the end,
// and idle screen samples advance it as well.
double ScreenRecordingWriter::elapsedSeconds() const { return std::max(0.0, seconds(observedEndNs())); }

std::optional<ScreenRecordingWriter::WriterError> ScreenRecordingWriter::failure() const {
    std::lock_guard guard(lock_);
    return failure_;
}

ScreenRecordingWriter::Counters ScreenRecordingWriter::counters() const {
    std::lock_guard guard(lock_);
    return counters_;
}

std::optional<std::string> ScreenRecordingWriter::microphoneFailure() const {
    std::lock_guard guard(lock_);
    return microphoneFailure_;
}

// The order matters: queued sound and the tail frame go in before the inputs are marked finished,
// both sessions end before their files are closed, and the movie is read back only after that.
ScreenRecordingWriter::FinishResult ScreenRecordingWriter::finish(std::optional<int64_t> stopHostTime) {
    RecordingAudioInput* systemAudio = nullptr;
    RecordingAudioInput* mic = nullptr;
    {
        std::lock_guard guard(lock_);
        isFinishing_ = true;
        systemAudio = systemAudioInput_;
        mic = micInput_;
    }

    // The sound still queued, within one deadline for both kinds.
    const auto deadline = std::chrono::steady_clock::now() + kDrainDeadline;
    int64_t leftover = 0;
    const std::pair<const std::string*, RecordingAudioInput*> kinds[] = {{&kAudio, systemAudio}, {&kMicrophone, mic}};
    // The second kind gets what the first left of the three seconds: if computer sound takes two,
    // the microphone has one.
    for (const auto& [kind, input] : kinds) {
        if (!input) continue;
        // Reads backlog_ without locking, so each caller holds lock_.
        const auto queued = [this, kind = kind] {
            const auto queue = backlog_.find(*kind);
            return queue == backlog_.end() ? size_t{0} : queue->second.size();
        };
        for (;;) {
            size_t count = 0;
            bool failed = false;
            {
                std::lock_guard guard(lock_);
                count = queued();
                failed = failure_.has_value();
            }
            // failure_ belongs to the movie writer, yet it also ends the wait for microphone
            // sound. Blocks still queued then count as leftover.
            if (count == 0 || failed || std::chrono::steady_clock::now() >= deadline) break;
            drainBacklog(*kind, input);
            size_t after = 0;
            {
                std::lock_guard guard(lock_);
                after = queued();
            }
            // Pauses only when the pass took nothing, which means the input is busy; after
            // progress it tries again at once.
            if (after == count) std::this_thread::sleep_for(kDrainPause);
        }
        std::lock_guard guard(lock_);
        leftover += static_cast<int64_t>(queued());
    }

    // The end time: the latest sample seen, or the stop when that came later.
    int64_t end = 0;
    {
        std::lock_guard guard(lock_);
        end = observedEnd_;
        // With time zero at 5.0 s, a last sample at 12.0 s and a stop at 12.4 s, the end is 7.4 s.
        // If no sample ever set t0_, the stop time has nothing to be measured from and is ignored.
        if (stopHostTime && t0_ && *stopHostTime >= 0) end = std::max(end, *stopHostTime - *t0_);
    }

    FinishResult result;
    result.tailFrameFailure = appendTailFrame(end);

    std::optional<WriterError> failure;
    RecordingOutput* micWriter = nullptr;
    {
        std::lock_guard guard(lock_);
        // Copied after the tail frame, so that its picture, and a failure it caused, show up in
        // the result.
        result.counters = counters_;
        failure = failure_;
        result.microphoneFailure = microphoneFailure_;
        for (const auto& [kind, t] : firstAppended_) result.firstAppendedSeconds[kind] = seconds(t);
        for (const auto& [kind, t] : lastAppendedEnd_) result.lastAppendedEndSeconds[kind] = seconds(t);
        micWriter = micWriter_.get();
        // Read again because draining may have failed the microphone and cleared both pointers
        // since the start of this method.
        mic = micInput_;
    }

    videoInput_->markAsFinished();
    if (systemAudio) systemAudio->markAsFinished();
    if (mic) mic->markAsFinished();
    // Both outputs get the same end, whatever their last samples were.
    movWriter_->endSession(end);
    if (micWriter) micWriter->endSession(end);
    movWriter_->finishWriting();
    if (micWriter) micWriter->finishWriting();

    // Asks the closed file where its picture ends, so the check below does not rest on this
    // class's own bookkeeping.
    result.videoTrackEndSeconds = environment_.videoTrackEndSeconds(movURL_);
    result.duration = seconds(end);

    // The first reason that applies.
    const auto halfFrameEarlier = result.duration - 0.5 / frameRate_;
    // Causes are tested before their effects: a full disk can also leave sound queued and the
    // movie unfinished, but the disk is what gets named.
    if (failure && failure->kind() == WriterError::Kind::diskFull) {
        result.partialReason = localized("The disk ran out of space, so the recording is incomplete.");
    } else if (leftover > 0) {
        result.partialReason = localized("The end of the audio couldn’t be written in time, so the recording is incomplete.");
    } else if (result.counters.audioOverflowDrops > 0) {
        result.partialReason = localized("Some audio could not be written in time, so the recording is incomplete.");
    } else if (movWriter_->status() != RecordingOutputStatus::completed) {
        const auto error = movWriter_->error();
        result.partialReason =
            error && !error->description.empty() ? error->description : localized("The recording could not be finished.");
    } else if (!result.videoTrackEndSeconds || *result.videoTrackEndSeconds < halfFrameEarlier) {
        // At 30 frames a second the tolerance is about 0.0167 s: for a 10 s recording, a picture
        // ending at 9.98 s is reported and one ending at 9.99 s is not. An end that could not be
        // read is reported too.
        result.partialReason = localized("The end of the recording has no picture, so the recording is incomplete.");
    } else if (micWriter && micWriter->status() != RecordingOutputStatus::completed) {
        result.partialReason = localized("The microphone track could not be finished, so only the screen was recorded.");
    } else if (result.microphoneFailure) {
        result.partialReason =
            localized("The microphone stopped working, so only the screen and computer audio were recorded.");
    }
    result.isPartial = result.partialReason.has_value();
    return result;
}

// Repeats the last picture from where it ended up to the given time. No value means it was written
// or not needed; a text says why it is missing. That text alone does not make the result partial,
// the picture's end read from the file decides.
std::optional<std::string> ScreenRecordingWriter::appendTailFrame(int64_t until) {
    std::optional<int64_t> videoEnd;
    std::optional<int64_t> lastFrame;
    std::optional<CapturePicture> picture;
    {
        std::lock_guard guard(lock_);
        if (failure_) return "writer already failed";
        if (auto it = lastAppendedEnd_.find(kScreen); it != lastAppendedEnd_.end()) videoEnd = it->second;
        if (auto it = lastWritten_.find(kScreen); it != lastWritten_.end()) lastFrame = it->second;
        picture = lastVideoImage_;
    }
    if (!videoEnd || !lastFrame || !picture) return "no video frame was ever written";
    // Within half a frame of the end the picture already reaches it (2·fps·gap > 1 s).
    if (2 * static_cast<int64_t>(frameRate_) * (until - *videoEnd) <= kNanosecond) return std::nullopt;
    int64_t start = *videoEnd;
    // Starting at the last picture's own time would repeat its stamp. At 30 frames a second, a
    // picture at 9.0 s without a length gets its tail from 9.033 s on.
    if (*videoEnd <= *lastFrame) start = *lastFrame + frameDurationNs_;  // the last picture came without a length
    // Happens when that added frame passes the end: a picture at 9.98 s without a length would put
    // the start at 10.013 s in a recording of 10 s.
    if (start >= until) return "no room before T1";
    const int64_t duration = until - start;
    for (int waits = 0;; ++waits) {
        // Unlike appendVideo, a busy input is waited for here, since no later picture could fill
        // the gap.
        if (videoInput_->isReadyForMoreMediaData()) {
            if (videoInput_->append(RecordingVideoBuffer{start, duration, *picture})) {
                std::lock_guard guard(lock_);
                // Moves the recorded end of the screen track, which finish then copies into its
                // result.
                noteAppendedLocked(kScreen, start, duration);
                return std::nullopt;
            }
            handleAppendFailure(kScreen);
            const auto error = movWriter_->error();
            return error && !error->description.empty() ? error->description : "the tail frame was rejected";
        }
        // A writer that is no longer writing will not become ready, so the remaining tries are
        // skipped.
        if (movWriter_->status() != RecordingOutputStatus::writing || waits >= kTailAttempts)
            return "the encoder never became ready for the tail frame";
        std::this_thread::sleep_for(kTailPause);
    }
}

}  // namespace platform::capture
