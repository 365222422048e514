#pragma once
// The resume form of add_voiceover: a call naming a recovery file with "resume" picks up the
// cloud voice-over it records, with the lines, voice and options of the first call read from the
// record. The step checks the arguments, finds a run already working on the same file, asks for
// read access to the record and the audio it will touch, loads and checks the record, and hands
// the rebuilt request to the caller's `start`, which makes and starts the run. Every refusal
// leaves the record and the voice files as they were. Main thread.
#include "Tavlen/ai/cloud/voice/PellamVoiceRecovery.h"
#include "Tavlen/ai/router/AICallContext.h"
#include "Tavlen/ai/router/AIToolResult.h"
#include "Tavlen/ai/voiceover/AIVoiceoverInput.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tavlen {

class AIWorkspace;
class VideoEditProject;
struct AIToolArguments;

struct PellamVoiceResume {
    // Makes and starts the recovery run: the rebuilt request, the record, whether missing
    // batches may be paid for, and the call's confirmation token; the run's answer.
    using Start = std::function<AIToolResult(AIVoiceoverInput input, std::unique_ptr<PellamVoiceRecovery> recovery,
                                             bool generateMissing, std::optional<std::string> confirmToken)>;

    static constexpr const char* generateMissingAloneText = "generate_missing requires resume=recovery_file.";
    static constexpr const char* onlyResumeKeysText =
        "With resume, only pass recovery_file as resume, optional generate_missing and project. Original lines and "
        "voice are read from the recovery record.";
    static constexpr const char* readRecordVerb = "read voiceover recovery";
    static constexpr const char* readAudioVerb = "recover voiceover audio";
    // The longest path a resume names.
    static constexpr std::size_t mostPathBytes = 4096;
};

// Nothing when the call is no resume (and carries no generate_missing): the normal add_voiceover
// goes on. Otherwise the answer: the job already on the record, a read-access question, or what
// `start` answers. Refusals throw AIToolError.
std::optional<AIToolResult> resumeVoiceover(const AIToolArguments& arguments, VideoEditProject& project,
                                            const AICallContext& context, AIWorkspace& workspace,
                                            const PellamVoiceResume::Start& start);

}  // namespace tavlen
