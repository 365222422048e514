#include "Tavlen/ai/cloud/voice/PellamVoiceRecovery.h"

#include "Tavlen/ai/cloud/voice/PellamVoiceRunErrors.h"
#include "Tavlen/media/read/MediaRead.h"

namespace tavlen {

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
