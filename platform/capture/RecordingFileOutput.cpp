#include "platform/capture/RecordingFileOutput.h"

#include "platform/capture/FoldedFragments.h"
#include "platform/capture/LibavErrorText.h"
#include "platform/capture/RecordingAudioEncoder.h"
#include "platform/capture/RecordingVideoEncoder.h"
#include "platform/capture/WholeFragments.h"
#include "platform/system/ThreadName.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

namespace fs = std::filesystem;

namespace platform::capture {

namespace {

constexpr auto kStillPictureWait = std::chrono::milliseconds(100);
constexpr auto kFragmentInterval = std::chrono::seconds(1);

// libav hands a refused system call back as AVERROR(errno); its own errors are tags far
// outside the errno range.
RecordingOutputError errorFrom(int rc) {
    const int code = rc < 0 && rc > -4096 ? -rc : 0;
    return {code, code ? std::generic_category().message(code) : libavErrorText(rc)};
}

class FileOutput final : public RecordingOutput {
public:
    FileOutput(fs::path file, const RecordingOutputSettings& settings);
    ~FileOutput() override;

    RecordingOutputStatus status() const override {
        std::lock_guard lock(mutex_);
        return status_;
    }
    std::optional<RecordingOutputError> error() const override {
        std::lock_guard lock(mutex_);
        return error_;
    }
    RecordingVideoInput* videoInput() override { return video_ ? &videoInput_ : nullptr; }
    RecordingAudioInput* audioInput() override { return audio_ ? &audioInput_ : nullptr; }
    bool startWriting() override;
    void endSession(int64_t endNs) override {
        std::lock_guard lock(mutex_);
        endNs_ = endNs;
    }
    void finishWriting() override;
    void cancelWriting() override;

private:
    class VideoInput final : public RecordingVideoInput {
    public:
        explicit VideoInput(FileOutput& owner) : owner_(owner) {}
        bool isReadyForMoreMediaData() const override { return owner_.videoReady(); }
        bool append(RecordingVideoBuffer buffer) override { return owner_.takeVideo(std::move(buffer)); }
        void markAsFinished() override { owner_.closeInput(owner_.videoClosed_); }

    private:
        FileOutput& owner_;
    };
    class AudioInput final : public RecordingAudioInput {
    public:
        explicit AudioInput(FileOutput& owner) : owner_(owner) {}
        bool isReadyForMoreMediaData() const override { return owner_.audioReady(); }
        bool append(RecordingAudioBuffer buffer) override { return owner_.takeAudio(std::move(buffer)); }
        void markAsFinished() override { owner_.closeInput(owner_.audioClosed_); }

    private:
        FileOutput& owner_;
    };

    // A failed or stopped file takes nothing, and its inputs say they are ready, so that the
    // next append is refused and the caller learns of the failure.
    bool videoReady() const {
        std::lock_guard lock(mutex_);
        if (videoClosed_) return false;
        return status_ != RecordingOutputStatus::writing || videoQueue_.size() < videoDepth_;
    }
    bool audioReady() const {
        std::lock_guard lock(mutex_);
        if (audioClosed_) return false;
        return status_ != RecordingOutputStatus::writing || audioQueue_.size() < kAudioInputDepth;
    }
    bool takeVideo(RecordingVideoBuffer buffer);
    bool takeAudio(RecordingAudioBuffer buffer);
    void closeInput(bool& closed) {
        std::lock_guard lock(mutex_);
        closed = true;
    }

    void run();
    void writeEnd();
    int write(AVPacket& packet, AVStream* stream, AVRational from);
    int cutFragment();
    void fail(int rc);
    void closeFile();
    void closeFailedFile();

    fs::path file_;
    AVFormatContext* format_ = nullptr;
    AVStream* videoStream_ = nullptr;
    AVStream* audioStream_ = nullptr;
    std::unique_ptr<RecordingVideoEncoder> video_;
    std::unique_ptr<RecordingAudioEncoder> audio_;
    VideoInput videoInput_{*this};
    AudioInput audioInput_{*this};

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    RecordingOutputStatus status_ = RecordingOutputStatus::unknown;
    std::optional<RecordingOutputError> error_;
    std::deque<RecordingVideoBuffer> videoQueue_;  // waiting while the worker encodes
    std::size_t videoDepth_ = kVideoInputDepth;
    bool videoClosed_ = false;
    std::deque<RecordingAudioBuffer> audioQueue_;
    bool audioClosed_ = false;
    bool finishRequested_ = false;
    bool cancelRequested_ = false;
    std::optional<int64_t> endNs_;
    std::thread worker_;
    // The worker's own: when a fragment last went to the disk, and whether the muxer holds
    // media written since.
    std::chrono::steady_clock::time_point fragmentWrittenAt_;
    bool holdsMedia_ = false;
};

FileOutput::FileOutput(fs::path file, const RecordingOutputSettings& settings) : file_(std::move(file)) {
    const bool movie = settings.container == RecordingOutputSettings::Container::movie;
    int rc = avformat_alloc_output_context2(&format_, nullptr, movie ? "mov" : "ipod", nullptr);
    if (rc < 0 || !format_) throw std::runtime_error("this FFmpeg cannot write " + std::string(movie ? "QuickTime movies" : "M4A files"));
    format_->url = av_strdup(file_.c_str());  // the muxer checks the file's extension
    const bool globalHeader = format_->oformat->flags & AVFMT_GLOBALHEADER;
    try {
        if (settings.video) {
            video_ = std::make_unique<RecordingVideoEncoder>(settings.video->width, settings.video->height,
                                                             settings.video->frameRate, globalHeader);
            videoDepth_ = videoInputDepth(settings.video->width, settings.video->height, settings.video->frameRate);
            videoStream_ = avformat_new_stream(format_, nullptr);
            if (!videoStream_) throw std::runtime_error("out of memory");
            rc = avcodec_parameters_from_context(videoStream_->codecpar, video_->context());
            if (rc < 0) throw std::runtime_error(libavErrorText(rc));
            videoStream_->time_base = AVRational{1, RecordingVideoEncoder::kTimeScale};
        }
        if (settings.audio) {
            audio_ = std::make_unique<RecordingAudioEncoder>(settings.audio->channels, settings.audio->bitRate,
                                                             globalHeader);
            audioStream_ = avformat_new_stream(format_, nullptr);
            if (!audioStream_) throw std::runtime_error("out of memory");
            rc = avcodec_parameters_from_context(audioStream_->codecpar, audio_->context());
            if (rc < 0) throw std::runtime_error(libavErrorText(rc));
            audioStream_->time_base = AVRational{1, RecordingAudioEncoder::kSampleRate};
        }
    } catch (...) {
        avformat_free_context(format_);
        format_ = nullptr;
        throw;
    }
}

FileOutput::~FileOutput() {
    cancelWriting();
    avformat_free_context(format_);
}

bool FileOutput::startWriting() {
    {
        std::lock_guard lock(mutex_);
        if (status_ != RecordingOutputStatus::unknown) return status_ == RecordingOutputStatus::writing;
    }
    AVDictionary* io = nullptr;
    av_dict_set(&io, "protocol_whitelist", "file", 0);
    const std::string url = "file:" + file_.string();
    int rc = avio_open2(&format_->pb, url.c_str(), AVIO_FLAG_WRITE, nullptr, &io);
    av_dict_free(&io);
    if (rc >= 0) {
        AVDictionary* options = nullptr;
        av_dict_set(&options, "movflags", "frag_keyframe+empty_moov+default_base_moof", 0);
        // A fragment a second (cut at the picture's keyframes, which come every second, or when a
        // track's part reaches a second): a killed recording keeps its whole fragments.
        av_dict_set(&options, "frag_duration", "1000000", 0);
        rc = avformat_write_header(format_, &options);
        av_dict_free(&options);
        if (rc >= 0) {
            avio_flush(format_->pb);
            rc = format_->pb->error;
        }
    }
    std::lock_guard lock(mutex_);
    if (rc < 0) {
        status_ = RecordingOutputStatus::failed;
        error_ = errorFrom(rc);
        closeFile();
        return false;
    }
    status_ = RecordingOutputStatus::writing;
    worker_ = std::thread([this] { run(); });
    return true;
}

bool FileOutput::takeVideo(RecordingVideoBuffer buffer) {
    {
        std::lock_guard lock(mutex_);
        if (videoClosed_ || status_ != RecordingOutputStatus::writing || videoQueue_.size() >= videoDepth_)
            return false;
        videoQueue_.push_back(std::move(buffer));
    }
    wake_.notify_one();
    return true;
}

bool FileOutput::takeAudio(RecordingAudioBuffer buffer) {
    {
        std::lock_guard lock(mutex_);
        if (audioClosed_ || status_ != RecordingOutputStatus::writing || audioQueue_.size() >= kAudioInputDepth)
            return false;
        audioQueue_.push_back(std::move(buffer));
    }
    wake_.notify_one();
    return true;
}

void FileOutput::fail(int rc) {
    std::lock_guard lock(mutex_);
    if (status_ != RecordingOutputStatus::writing) return;
    status_ = RecordingOutputStatus::failed;
    error_ = errorFrom(rc);
}

int FileOutput::write(AVPacket& packet, AVStream* stream, AVRational from) {
    av_packet_rescale_ts(&packet, from, stream->time_base);
    packet.stream_index = stream->index;
    const int64_t before = avio_tell(format_->pb);
    int rc = av_write_frame(format_, &packet);
    if (rc < 0) return rc;
    // The muxer keeps a fragment's media until it cuts the fragment; then the file grows.
    if (avio_tell(format_->pb) != before) fragmentWrittenAt_ = std::chrono::steady_clock::now();
    holdsMedia_ = true;
    // A finished fragment goes to the disk now, so a crash loses at most the one being built;
    // a refused write (a full disk) shows in the context's error.
    avio_flush(format_->pb);
    return format_->pb->error;
}

// Cuts the fragment being built now: what the muxer holds goes to the disk.
int FileOutput::cutFragment() {
    holdsMedia_ = false;
    fragmentWrittenAt_ = std::chrono::steady_clock::now();
    const int rc = av_write_frame(format_, nullptr);
    if (rc < 0) return rc;
    avio_flush(format_->pb);
    return format_->pb->error;
}

void FileOutput::run() {
    platform::nameCurrentThread("RecordingEncode");
    const auto videoSink = [this](AVPacket& p) {
        return write(p, videoStream_, AVRational{1, RecordingVideoEncoder::kTimeScale});
    };
    const auto audioSink = [this](AVPacket& p) {
        return write(p, audioStream_, AVRational{1, RecordingAudioEncoder::kSampleRate});
    };
    auto heldSince = std::chrono::steady_clock::now();
    fragmentWrittenAt_ = heldSince;
    for (;;) {
        std::deque<RecordingAudioBuffer> sound;
        std::optional<RecordingVideoBuffer> picture;
        bool writing = false;
        bool still = false;
        bool cut = false;
        {
            std::unique_lock lock(mutex_);
            const auto due = [this] { return cancelRequested_ || finishRequested_ || !videoQueue_.empty() || !audioQueue_.empty(); };
            // A picture whose next one does not come (the screen stopped changing) is written
            // with a frame's length, and media the muxer holds goes to the disk once a second
            // even when nothing comes that would cut a fragment (a still screen and no sound):
            // a killed recording keeps both.
            using Clock = std::chrono::steady_clock;
            std::optional<Clock::time_point> stillAt;
            std::optional<Clock::time_point> cutAt;
            if (video_ && video_->holdsPicture()) stillAt = heldSince + kStillPictureWait;
            if (holdsMedia_) cutAt = fragmentWrittenAt_ + kFragmentInterval;
            if (stillAt || cutAt) {
                const auto until = stillAt && cutAt ? std::min(*stillAt, *cutAt) : stillAt ? *stillAt : *cutAt;
                const bool woken = wake_.wait_until(lock, until, due);
                const auto now = Clock::now();
                if (!woken || videoQueue_.empty()) {
                    still = stillAt && now >= *stillAt;
                    cut = !still && cutAt && now >= *cutAt;
                }
            } else {
                wake_.wait(lock, due);
            }
            if (cancelRequested_) return;
            if ((still || cut) && !finishRequested_) {
                if (status_ == RecordingOutputStatus::writing) {
                    lock.unlock();
                    const int rc = still ? video_->releaseHeld(videoSink) : cutFragment();
                    if (rc < 0) fail(rc);
                }
                continue;
            }
            if (videoQueue_.empty() && audioQueue_.empty()) break;  // finishing, and everything is encoded
            sound.swap(audioQueue_);
            if (!videoQueue_.empty()) {  // one picture a turn, so that the sound keeps up between them
                picture = std::move(videoQueue_.front());
                videoQueue_.pop_front();
            }
            writing = status_ == RecordingOutputStatus::writing;
        }
        int rc = 0;
        for (auto& block : sound) {
            if (!writing || rc < 0) break;
            rc = audio_->encode(block, audioSink);
        }
        if (writing && rc >= 0 && picture) {
            rc = video_->encode(*picture, videoSink);
            heldSince = std::chrono::steady_clock::now();
        }
        if (rc < 0) fail(rc);
    }
    writeEnd();
}

void FileOutput::writeEnd() {
    std::optional<int64_t> end;
    {
        std::lock_guard lock(mutex_);
        if (status_ != RecordingOutputStatus::writing) {
            closeFailedFile();
            return;
        }
        end = endNs_;
    }
    int rc = 0;
    if (video_) rc = video_->finish(end, [this](AVPacket& p) {
        return write(p, videoStream_, AVRational{1, RecordingVideoEncoder::kTimeScale});
    });
    if (rc >= 0 && audio_) rc = audio_->finish(end, [this](AVPacket& p) {
        return write(p, audioStream_, AVRational{1, RecordingAudioEncoder::kSampleRate});
    });
    if (rc >= 0) rc = av_write_trailer(format_);
    if (rc >= 0) {
        avio_flush(format_->pb);
        rc = format_->pb->error;
    }
    if (rc >= 0) rc = avio_closep(&format_->pb);
    // A whole file needs its fragments no more: one header for all of it keeps every sample's
    // length for readers that take packets (the tail frame of a still screen lasts seconds). A
    // file that cannot be folded stays as it was, complete as fragments.
    if (rc >= 0) foldFragments(file_);
    std::lock_guard lock(mutex_);
    if (rc < 0) {
        status_ = RecordingOutputStatus::failed;
        error_ = errorFrom(rc);
        closeFailedFile();
        return;
    }
    status_ = RecordingOutputStatus::completed;
}

void FileOutput::closeFile() {
    if (format_ && format_->pb) avio_closep(&format_->pb);
}

// A write refused partway (a full disk, the file-size limit) leaves a torn fragment at the end,
// which players report as damage: the file ends on its last whole one instead.
void FileOutput::closeFailedFile() {
    const bool wasOpen = format_ && format_->pb;
    closeFile();
    if (wasOpen && status_ == RecordingOutputStatus::failed) trimToWholeFragments(file_);
}

void FileOutput::finishWriting() {
    {
        std::lock_guard lock(mutex_);
        if (!worker_.joinable()) return;
        finishRequested_ = true;
    }
    wake_.notify_all();
    worker_.join();
}

void FileOutput::cancelWriting() {
    {
        std::lock_guard lock(mutex_);
        cancelRequested_ = true;
    }
    wake_.notify_all();
    if (worker_.joinable()) worker_.join();
    std::lock_guard lock(mutex_);
    closeFile();
    if (status_ == RecordingOutputStatus::writing || status_ == RecordingOutputStatus::unknown)
        status_ = RecordingOutputStatus::cancelled;
    videoQueue_.clear();
    audioQueue_.clear();
}

}  // namespace

std::size_t videoInputDepth(int width, int height, int frameRate) {
    const std::size_t picture = std::size_t(std::max(width, 1)) * std::size_t(std::max(height, 1)) * 4;
    const std::size_t halfSecond = std::size_t(std::max(frameRate, 2)) / 2;
    return std::max(kVideoInputDepth, std::min(halfSecond, kVideoInputBytes / picture));
}

std::unique_ptr<RecordingOutput> makeRecordingFileOutput(const fs::path& file, const RecordingOutputSettings& settings) {
    return std::make_unique<FileOutput>(file, settings);
}

}  // namespace platform::capture
