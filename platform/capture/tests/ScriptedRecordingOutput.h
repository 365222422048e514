/*
 * ScriptedFiles gives a ScreenRecordingWriter an environment whose factory builds a ScriptedOutput
 * over one of two ScriptedFile records, movie or microphone. The output and its inputs keep no
 * state of their own: their calls read or write the shared record, so a test can change readiness
 * in mid-recording and read the results even once the output is gone. Buffers are taken only
 * between startWriting and the end, failure or cancelling of the file, and only until their input
 * is marked finished.
 */
#pragma once
// A recording output whose readiness, refusals and end the test sets, and which keeps what it
// was handed: it reaches the writer's branches that a real encoder reaches only by chance.
#include "platform/capture/RecordingOutput.h"
#include "platform/capture/ScreenRecordingWriter.h"

#include <memory>
#include <optional>
#include <vector>

namespace capturetest {

using namespace platform::capture;

struct ScriptedFile {
    RecordingOutputSettings settings;
    RecordingOutputStatus status = RecordingOutputStatus::unknown;
    std::optional<RecordingOutputError> error;
    bool refusesStart = false;
    bool videoReady = true;
    bool audioReady = true;
    // The status and error the file ends with when it is finished while writing.
    RecordingOutputStatus statusAfterFinish = RecordingOutputStatus::completed;
    std::optional<RecordingOutputError> errorAfterFinish;

    std::vector<RecordingVideoBuffer> video;
    std::vector<RecordingAudioBuffer> audio;
    bool videoMarkedFinished = false;
    bool audioMarkedFinished = false;
    // Empty until endSession is called; the default read-back finds no video track end without it.
    std::optional<int64_t> endNs;
    // Set by every finishWriting call, even on a file that was not writing, so it shows that the
    // call came and not that it succeeded; `status` tells the outcome.
    bool finished = false;
    bool cancelled = false;

    // Fails the file as a refused write with this errno would.
    void failWith(int code, std::string description) {
        // Leaving `writing` makes both inputs refuse further buffers, and a later finishWriting or
        // cancelWriting keeps this failure.
        status = RecordingOutputStatus::failed;
        error = RecordingOutputError{code, std::move(description)};
    }
};

class ScriptedOutput final : public RecordingOutput {
public:
    // `file` must not be null: the two inputs bind to the record during construction.
    explicit ScriptedOutput(std::shared_ptr<ScriptedFile> file) : file_(std::move(file)) {}

    RecordingOutputStatus status() const override { return file_->status; }
    std::optional<RecordingOutputError> error() const override { return file_->error; }
    RecordingVideoInput* videoInput() override { return file_->settings.video ? &video_ : nullptr; }
    RecordingAudioInput* audioInput() override { return file_->settings.audio ? &audio_ : nullptr; }
    bool startWriting() override {
        if (file_->refusesStart) {
            file_->status = RecordingOutputStatus::failed;
            // An error the test set beforehand is kept, so it can choose what a refused start
            // reports.
            if (!file_->error) file_->error = RecordingOutputError{0, "the file could not be made"};
            return false;
        }
        file_->status = RecordingOutputStatus::writing;
        return true;
    }
    void endSession(int64_t endNs) override { file_->endNs = endNs; }
    void finishWriting() override {
        file_->finished = true;
        // A file that never started, failed or was cancelled keeps its status; only a file still
        // being written takes the scripted ending.
        if (file_->status != RecordingOutputStatus::writing) return;
        file_->status = file_->statusAfterFinish;
        if (file_->errorAfterFinish) file_->error = file_->errorAfterFinish;
    }
    void cancelWriting() override {
        file_->cancelled = true;
        if (file_->status == RecordingOutputStatus::writing) file_->status = RecordingOutputStatus::cancelled;
    }

private:
    class Video final : public RecordingVideoInput {
    public:
        explicit Video(ScriptedFile& f) : f_(f) {}
        bool isReadyForMoreMediaData() const override { return f_.videoReady; }
        bool append(RecordingVideoBuffer b) override {
            // A refused buffer is dropped and changes no status. Readiness is not checked here, so
            // a buffer appended while `videoReady` is false is still kept and a test can see it.
            if (f_.status != RecordingOutputStatus::writing || f_.videoMarkedFinished) return false;
            f_.video.push_back(std::move(b));
            return true;
        }
        void markAsFinished() override { f_.videoMarkedFinished = true; }

    private:
        ScriptedFile& f_;
    };
    class Audio final : public RecordingAudioInput {
    public:
        explicit Audio(ScriptedFile& f) : f_(f) {}
        bool isReadyForMoreMediaData() const override { return f_.audioReady; }
        bool append(RecordingAudioBuffer b) override {
            if (f_.status != RecordingOutputStatus::writing || f_.audioMarkedFinished) return false;
            f_.audio.push_back(std::move(b));
            return true;
        }
        void markAsFinished() override { f_.audioMarkedFinished = true; }

    private:
        ScriptedFile& f_;
    };

    // Must stay declared before the inputs: members are initialised in declaration order, and both
    // take a reference into this record, which the pointer then keeps alive.
    std::shared_ptr<ScriptedFile> file_;
    Video video_{*file_};
    Audio audio_{*file_};
};

// The movie and microphone files of one writer, made by its factory.
struct ScriptedFiles {
    std::shared_ptr<ScriptedFile> movie = std::make_shared<ScriptedFile>();
    std::shared_ptr<ScriptedFile> mic = std::make_shared<ScriptedFile>();
    bool micCreationFails = false;
    // What the read-back finds; by default where the movie's session ended, once a picture was
    // written (a real movie's last picture lasts until then).
    std::optional<std::optional<double>> readBack;

    ScreenRecordingWriter::Environment environment(ScreenRecordingWriter::TextLookup localized = {}) {
        ScreenRecordingWriter::Environment env;
        // Captures `this`, as the read-back below does, so this object must outlive the
        // environment and stay where it is.
        env.makeOutput = [this](const std::filesystem::path&, const RecordingOutputSettings& settings)
            -> std::unique_ptr<RecordingOutput> {
            const bool movieFile = settings.container == RecordingOutputSettings::Container::movie;
            if (!movieFile && micCreationFails) throw std::runtime_error("no microphone file today");
            // A second output of the same kind shares the record, including the status and buffers
            // the first one left.
            auto& file = movieFile ? movie : mic;
            file->settings = settings;
            return std::make_unique<ScriptedOutput>(file);
        };
        env.videoTrackEndSeconds = [this](const std::filesystem::path&) -> std::optional<double> {
            // Two levels of optional: an empty outer one selects the default below, while an outer
            // one holding nullopt scripts a read-back that finds nothing. By default an end of
            // 2'500'000'000 ns reads back as 2.5.
            if (readBack) return *readBack;
            if (movie->video.empty() || !movie->endNs) return std::nullopt;
            return static_cast<double>(*movie->endNs) / 1e9;
        };
        env.localized = std::move(localized);
        return env;
    }
};

}  // namespace capturetest
