#include "Tavlen/ai/voiceover/AIVoiceoverInput.h"

#include "Tavlen/ai/router/AIArgumentBounds.h"
#include "Tavlen/ai/router/AIToolArguments.h"
#include "Tavlen/ai/router/AIToolResult.h"
#include "Tavlen/cloud/voice/PellamVoiceNames.h"
#include "platform/text/Graphemes.h"
#include "platform/text/Spaces.h"

#include <algorithm>
#include <system_error>

namespace tavlen {

namespace {

constexpr std::size_t kMostVoiceoverLineCharacters = 1000;
// Past this many bytes a text holds more than 1000 characters of any script, so it is refused
// before its characters are counted.
constexpr std::size_t kMostVoiceoverLineBytes = 64 * 1024;

}  // namespace

VoiceoverLine VoiceoverLine::parse(const AIToolArguments& entry, std::size_t index) {
    const std::string text = entry.requiredString("text");
    const std::string_view trimmed = platform::text::trimWhiteSpace(text);
    if (trimmed.empty() || trimmed.size() > kMostVoiceoverLineBytes || platform::text::graphemeCount(trimmed) > kMostVoiceoverLineCharacters)
        throw AIToolError("lines[" + std::to_string(index) + "]: give 1\u20131000 characters.");
    VoiceoverLine line{std::string(trimmed), std::nullopt};
    if (auto start = entry.number("start")) line.start = std::clamp(*start, 0.0, AIArgumentBounds::kMostSeconds);
    return line;
}

std::optional<AIVoiceoverInput::Clone> AIVoiceoverInput::Clone::parse(
    const AIToolArguments& arguments, const std::function<std::filesystem::path(const std::string&)>& resolve) {
    const auto from = arguments.string("clone_from", AIArgumentBounds::kMostPathBytes);
    // Spaces and tabs only: a path of line breaks is no blank path.
    if (!from || platform::text::trimHorizontalSpace(*from).empty()) return std::nullopt;
    const std::filesystem::path url = resolve(*from);
    std::error_code error;
    // Only a regular file is a clip of someone speaking; a folder or a device is no file here.
    if (!std::filesystem::is_regular_file(url, error))
        throw AIToolError("There is no file at " + AIArgumentBounds::quotedArgument(*from) + ".");
    Clone clone{url, 0, 10};
    if (auto start = arguments.number("clone_start")) clone.start = std::clamp(*start, 0.0, AIArgumentBounds::kMostSeconds);
    if (auto seconds = arguments.number("clone_seconds")) clone.seconds = std::clamp(*seconds, 5.0, 30.0);
    return clone;
}

AIVoiceoverInput AIVoiceoverInput::withLocalVoice(const std::string& note, const AILocalVoices& voices) const {
    if (clone) throw AIToolError(note);
    std::optional<std::string> voice = requestedVoice;
    if (voice && builtInVoiceID(*voice)) voice.reset();
    AIVoiceChoice chosen = AIVoiceChoice::choose(voice, language, voices.onDeviceVoices, voices.systemVoices, false, voices.packSize);
    chosen.note = AIVoiceChoice::joinNotes(chosen.note, note);
    AIVoiceoverInput copy = *this;
    copy.choice = std::move(chosen);
    return copy;
}

}  // namespace tavlen
