#include "Tavlen/ai/cloud/voice/PellamVoiceRecovery.h"

#include "Tavlen/ai/cloud/voice/PellamVoiceRunErrors.h"
#include "Tavlen/media/read/MediaRead.h"

namespace tavlen {

PellamVoiceProcessingError::PellamVoiceProcessingError(PellamVoiceCheckpoint::Stage stage, std::exception_ptr underlying)
    : std::runtime_error(describe(underlying)), stage(stage), underlying(std::move(underlying)) {}

std::string PellamVoiceProcessingError::describe(const std::exception_ptr& error) {
    if (!error) return "The voice-over step failed.";
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
    }
    return "The voice-over step failed.";
}

PellamVoiceRecovery PellamVoiceRecovery::load(const std::filesystem::path& file) {
    PellamVoiceCheckpoint value = run(MediaRead::voice(), [file] { return PellamVoiceCheckpoint::load(file); }).get();
    return PellamVoiceRecovery(file, std::move(value));
}

void PellamVoiceRecovery::save() const {
    try {
        run(MediaRead::voice(), [copy = value, target = file] { copy.write(target); }).get();
    } catch (...) {
        throw PellamVoiceProcessingError(PellamVoiceCheckpoint::Stage::checkpoint, std::current_exception());
    }
}

}  // namespace tavlen
