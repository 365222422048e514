#pragma once
// Where a transcription stands. The transcription task publishes it (as its Stage); the
// harvester and the language detection report through it; the generation panel shows it.
#include <cstdint>
#include <string>

namespace tavlen {

struct TranscriptionStage {
    enum class Kind {
        idle,
        detectingLanguage,
        preparingModels,
        readingAudio,  // payload: the source's display name
        transcribing,  // payload: the source's display name
        segmenting,
        translating,
        done,    // payload: cueCount
        failed,  // payload: the user-readable message
        cancelled
    };

    Kind kind = Kind::idle;
    std::string text;  // source name or failure message; empty for the other kinds
    std::int64_t cueCount = 0;

    static TranscriptionStage idle() { return {}; }
    static TranscriptionStage detectingLanguage() { return {Kind::detectingLanguage, {}, 0}; }
    static TranscriptionStage preparingModels() { return {Kind::preparingModels, {}, 0}; }
    static TranscriptionStage readingAudio(std::string source) { return {Kind::readingAudio, std::move(source), 0}; }
    static TranscriptionStage transcribing(std::string source) { return {Kind::transcribing, std::move(source), 0}; }
    static TranscriptionStage segmenting() { return {Kind::segmenting, {}, 0}; }
    static TranscriptionStage translating() { return {Kind::translating, {}, 0}; }
    static TranscriptionStage done(std::int64_t cueCount) { return {Kind::done, {}, cueCount}; }
    static TranscriptionStage failed(std::string message) { return {Kind::failed, std::move(message), 0}; }
    static TranscriptionStage cancelled() { return {Kind::cancelled, {}, 0}; }

    // Everything but idle, done, failed and cancelled.
    bool isBusy() const {
        return kind != Kind::idle && kind != Kind::done && kind != Kind::failed && kind != Kind::cancelled;
    }

    friend bool operator==(const TranscriptionStage&, const TranscriptionStage&) = default;
};

}  // namespace tavlen
