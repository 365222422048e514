#pragma once
// The real file output, but its inputs wait for the encoder instead of saying they are not ready:
// a test or benchmark that feeds faster than real time gets every picture encoded, so the files
// hold exactly what was fed.
#include "platform/capture/RecordingFileOutput.h"
#include "platform/capture/ScreenRecordingWriter.h"

#include <chrono>
#include <memory>
#include <thread>

namespace capturetest {

using namespace platform::capture;

class PatientOutput final : public RecordingOutput {
public:
    explicit PatientOutput(std::unique_ptr<RecordingOutput> inner) : inner_(std::move(inner)) {}

    RecordingOutputStatus status() const override { return inner_->status(); }
    std::optional<RecordingOutputError> error() const override { return inner_->error(); }
    RecordingVideoInput* videoInput() override { return inner_->videoInput() ? &video_ : nullptr; }
    RecordingAudioInput* audioInput() override { return inner_->audioInput() ? &audio_ : nullptr; }
    bool startWriting() override { return inner_->startWriting(); }
    void endSession(int64_t endNs) override { inner_->endSession(endNs); }
    void finishWriting() override { inner_->finishWriting(); }
    void cancelWriting() override { inner_->cancelWriting(); }

    // Waits (a minute at most) until the encoder has taken the last picture.
    void waitForPicture() const { waitUntil([this] { return inner_->videoInput()->isReadyForMoreMediaData(); }); }

private:
    template <class Ready>
    static bool waitUntil(Ready ready) {
        for (int i = 0; i < 60'000; ++i) {
            if (ready()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    class Video final : public RecordingVideoInput {
    public:
        explicit Video(PatientOutput& o) : o_(o) {}
        bool isReadyForMoreMediaData() const override {
            return waitUntil([this] { return o_.inner_->videoInput()->isReadyForMoreMediaData(); });
        }
        bool append(RecordingVideoBuffer b) override { return o_.inner_->videoInput()->append(std::move(b)); }
        void markAsFinished() override { o_.inner_->videoInput()->markAsFinished(); }

    private:
        PatientOutput& o_;
    };
    class Audio final : public RecordingAudioInput {
    public:
        explicit Audio(PatientOutput& o) : o_(o) {}
        bool isReadyForMoreMediaData() const override {
            return waitUntil([this] { return o_.inner_->audioInput()->isReadyForMoreMediaData(); });
        }
        bool append(RecordingAudioBuffer b) override { return o_.inner_->audioInput()->append(std::move(b)); }
        void markAsFinished() override { o_.inner_->audioInput()->markAsFinished(); }

    private:
        PatientOutput& o_;
    };

    std::unique_ptr<RecordingOutput> inner_;
    Video video_{*this};
    Audio audio_{*this};
};

// The default environment with patient outputs; `movie` is set to the movie's output.
inline ScreenRecordingWriter::Environment patientEnvironment(PatientOutput** movie = nullptr) {
    auto env = ScreenRecordingWriter::defaultEnvironment();
    env.makeOutput = [movie](const std::filesystem::path& file, const RecordingOutputSettings& settings)
        -> std::unique_ptr<RecordingOutput> {
        auto out = std::make_unique<PatientOutput>(makeRecordingFileOutput(file, settings));
        if (movie && settings.container == RecordingOutputSettings::Container::movie) *movie = out.get();
        return out;
    };
    return env;
}

}  // namespace capturetest
