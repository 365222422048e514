#pragma once
// The download step of add_voiceover: reports installed voices, or starts an AI job that
// follows the voice pack's one installation (a second request joins the running install).
// Main thread only.
#include "Tavlen/ai/router/AICallContext.h"
#include "Tavlen/ai/router/AIToolArguments.h"
#include "Tavlen/ai/router/AIToolResult.h"

#include <memory>
#include <optional>
#include <string>

namespace tavlen {

class AIJobs;
class KokoroVoicePack;

namespace AIVoiceoverTool {

// The answer when "download_voices" is true, nothing otherwise (the call goes on). Throws the
// reader's refusal when "download_voices" is no Boolean.
std::optional<AIToolResult> downloadVoices(const AIToolArguments& arguments, AIJobs& jobs, KokoroVoicePack& pack,
                                           const std::optional<AICallContext>& context);

// The size the answer states: this build's pack size when known, else the model's usual size.
std::string voicePackSizeText(const KokoroVoicePack& pack);

}  // namespace AIVoiceoverTool
}  // namespace tavlen
