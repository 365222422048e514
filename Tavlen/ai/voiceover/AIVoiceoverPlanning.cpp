/*
 * Turns the arguments of a voice-over call into a checked input value, throwing at the first
 * argument it refuses. The lines are read first because the language is guessed from their texts,
 * and the language in turn feeds the choice of voice. The clone is read before that choice, since
 * a clone replaces it. Track, subtitle and speed settings follow, and the caller's generation and
 * folder are copied in unchanged.
 */
#include "Tavlen/ai/voiceover/AIVoiceoverPlanning.h"

#include "Tavlen/ai/bridge/AIShortIDs.h"
#include "Tavlen/ai/export/AITextLanguage.h"
#include "Tavlen/ai/router/AIArgumentBounds.h"
#include "Tavlen/ai/router/AIToolArguments.h"
#include "Tavlen/ai/router/AIToolResult.h"
#include "Tavlen/ai/subtitles/AISubtitleTools.h"

#include <algorithm>

namespace tavlen::AIVoiceoverTool {

namespace {

constexpr std::size_t kMostVoiceoverLines = 50;

std::vector<VoiceoverLine> readVoiceoverLines(const AIToolArguments& arguments) {
    const mcpkit::JSONValue* member = arguments.member("lines");
    const mcpkit::JSONValue::Array* entries = member ? member->arrayValue() : nullptr;
    if (member && !entries) arguments.list("lines");  // refuses with the list wording
    // A missing list, an empty one and one of more than 50 entries share this refusal.
    if (!entries || entries->empty() || entries->size() > kMostVoiceoverLines)
        throw AIToolError("lines is required: give 1\u201350 voiceover lines.");
    std::vector<VoiceoverLine> lines;
    lines.reserve(entries->size());
    // The 0-based position goes along so that a refused text can be named, as in lines[2] for the
    // third entry.
    for (std::size_t i = 0; i < entries->size(); ++i) lines.push_back(VoiceoverLine::parse(AIToolArguments{(*entries)[i]}, i));
    return lines;
}

}  // namespace

AIVoiceoverInput plan(const AIToolArguments& arguments, const PlanSources& sources) {
    AIVoiceoverInput input;
    input.lines = readVoiceoverLines(arguments);

    std::vector<std::string> texts;
    for (const VoiceoverLine& line : input.lines) texts.push_back(line.text);
    const auto guessed = guessTextLanguage(texts);
    input.language = guessed ? AIVoiceChoice::primaryLanguage(*guessed) : "en";
    // Covers a guess that primaryLanguage reduces to nothing; without it the voice would be chosen
    // for an empty language.
    if (input.language.empty()) input.language = "en";

    input.requestedVoice = arguments.string("voice", AIArgumentBounds::kMostLookedUpBytes);
    input.clone = AIVoiceoverInput::Clone::parse(arguments, sources.resolvePath);
    // Without a clone, a missing key is no refusal here: choose is told whether there is one and
    // picks accordingly. A clone has no such way out and is refused below.
    if (!input.clone) {
        input.choice = AIVoiceChoice::choose(input.requestedVoice, input.language, sources.voices.onDeviceVoices,
                                             sources.voices.systemVoices, sources.hasPellamKey, sources.voices.packSize);
    } else if (!sources.hasPellamKey) {
        throw AIToolError("No Pellam API key is set in Orvik. Ask the user to create one in Pellam (the avatar at the top "
                          "right \u2192 Orvik) and paste it in Orvik Settings \u2192 Pellam.");
    } else {
        // A cloned voice is always the cloud's; the "voice" argument plays no part.
        input.choice = {AIVoiceChoice::Pellam{"cloned voice"}, 1.0,
                        "The voice is cloned from " + input.clone->url.filename().string() + "."};
    }

    if (auto track = arguments.string("track", AIArgumentBounds::kMostLookedUpBytes)) {
        // The parsed target may be of a kind that cannot hold a voice, so the kind is checked
        // before it replaces the default of a new audio track.
        const TrackDropTarget target = parseAITrack(*track, sources.timeline);
        if (target.kind != TrackDropTarget::Kind::audio && target.kind != TrackDropTarget::Kind::newAudioBottom)
            throw AIToolError("A voiceover goes on an audio track (A1, A2\u2026 or new_audio).");
        input.target = target;
    }
    input.subtitles = arguments.boolean("subtitles").value_or(false);
    input.maxLines = AISubtitleTools::maxLines(arguments);
    // An absent "subtitles" counts as false, so max_lines sent alone is refused rather than
    // ignored.
    if (input.maxLines && !input.subtitles) throw AIToolError("max_lines only applies with subtitles=true.");
    // Out-of-range speeds are pulled to the nearest limit, not refused: 3 becomes 2 and 0.1
    // becomes 0.5.
    if (auto speed = arguments.number("speed")) input.speed = std::clamp(*speed, 0.5, 2.0);
    input.generation = sources.generation;
    input.folder = sources.folder;
    return input;
}

}  // namespace tavlen::AIVoiceoverTool
