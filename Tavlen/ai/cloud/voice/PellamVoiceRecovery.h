#pragma once
// The run's checkpoint in memory and the file it is kept in. The owner changes `value` in place
// and calls save() after every change of state; saves land one after another in call order,
// each written on the voice read queue ("Tavlen.MediaRead.voice"). The record
// also tells whether it belongs to a project and rebuilds the add_voiceover request it holds.
#include "Tavlen/ai/voiceover/AIVoiceoverInput.h"
#include "Tavlen/cloud/voice/PellamVoiceCheckpoint.h"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tavlen {

class VideoEditProject;

class PellamVoiceRecovery {
public:
    PellamVoiceRecovery(std::filesystem::path file, PellamVoiceCheckpoint value);

    // A new record of a first run, nothing written: the request as recorded, the project's
    // path (none for a never-saved project) and stamp token, the playhead now, one empty batch
    // state per plan batch. Main thread.
    static std::unique_ptr<PellamVoiceRecovery> make(const AIVoiceoverInput& input, const VideoEditProject& project,
                                                     const PellamVoicePlan& plan, std::filesystem::path file);

    // Reads a recovery file strictly on the voice read queue; the reader's errors pass through.
    static PellamVoiceRecovery load(const std::filesystem::path& file);

    // Writes a copy of the current value and waits for it. Blocking: never on the main thread.
    // A failed write throws PellamVoiceProcessingError (stage checkpoint) around the writer's
    // error and leaves the previous file whole; the next save writes the changes again. Saves
    // of one record (and of its copies) land in call order, also from several threads: each
    // takes its copy when called and waits for every earlier save to end, failed or not.
    void save() const;

    // The project's stamp token: this application run's token, "-", its document generation.
    static std::string projectToken(const VideoEditProject& project);
    // The project's document, standardized, is the recorded path (case-sensitive). Main thread.
    bool belongsByPath(const VideoEditProject& project) const;
    // The add_voiceover request of the record for `project` (its document generation now):
    // refused with AIToolError when the record is neither the project's by path nor by token.
    // Main thread.
    AIVoiceoverInput input(const VideoEditProject& project) const;
    // The outputs' line files, in the map's own order.
    static std::vector<std::filesystem::path> outputURLs(const std::map<std::int64_t, PellamVoiceCheckpoint::Output>& outputs);

    static constexpr const char* otherProjectText =
        "This recovery belongs to another project. Open its original project and pass that project id; no audio was "
        "generated or inserted.";

    std::filesystem::path file;
    PellamVoiceCheckpoint value;
    // Told every snapshot that reached the file, on the thread that saved it.
    std::function<void(const PellamVoiceCheckpoint& saved)> onSaved;

private:
    struct SaveChain;
    std::shared_ptr<SaveChain> chain_;
};

}  // namespace tavlen
