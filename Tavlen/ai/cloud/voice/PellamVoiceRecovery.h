#pragma once
// The run's checkpoint in memory and the file it is kept in. The owner changes `value` in place
// and calls save() after every change of state; saves go one after another on the voice read
// queue ("Tavlen.MediaRead.voice"), which also keeps them in order across threads.
#include "Tavlen/cloud/voice/PellamVoiceCheckpoint.h"

#include <filesystem>

namespace tavlen {

class PellamVoiceRecovery {
public:
    PellamVoiceRecovery(std::filesystem::path file, PellamVoiceCheckpoint value)
        : file(std::move(file)), value(std::move(value)) {}

    // Reads a recovery file strictly on the voice read queue; the reader's errors pass through.
    static PellamVoiceRecovery load(const std::filesystem::path& file);

    // Writes a copy of the current value and waits for it. Blocking: never on the main thread.
    // A failed write throws PellamVoiceProcessingError (stage checkpoint) around the writer's
    // error and leaves the previous file whole.
    void save() const;

    std::filesystem::path file;
    PellamVoiceCheckpoint value;
};

}  // namespace tavlen
