// Listed definitions of the audio library search and the voice-over tool.

#include "mcp-kit/MCPVocabulary.h"
#include "mcp-kit/tools/DefinitionKit.h"
#include "mcp-kit/tools/ToolBuilders.h"

#include <stdexcept>

namespace mcpkit {

using namespace tools::kit;

namespace {

// Builds the definition afresh on each call and runs no search itself. No required names go to
// object, so query, kind and max_results can all be left out, which fits the promise that an empty
// query lists everything. The first of the three closing flags is readOnly, true here because
// importing a hit is left to add_clips.
MCPToolDefinition findAudio() {
    return make(MCPToolName::findAudio, "Find audio",
                sentences({
                    "Search Orvik's music (CC-BY/CC0) and owned sound effects (no credit).",
                    "English/Chinese query matches title/artist/tags; all words must match; empty lists all.",
                    "kind filters the library.",
                    "Results: length, tags, intensity 1\u20135, licence; music adds vocals/loudness/credit line; "
                    "SFX hit marks the loudest second.",
                    "Import with add_clips library_id; hit_at aligns SFX to a cut.",
                    "Report CC-BY credit lines from get_timeline music_credits when done.",
                    "Nothing fits? add_clips sound_effect synthesizes one; never download music/SFX.",
                }),
                object({
                    {"query", str("Words to search for, e.g. \"calm piano\", \"whoosh\" or \"epic\" (Chinese words "
                                  "work too).")},
                    {"kind", words("any (default), music or sound_effect.", MCPVocabulary::audioKinds)},
                    {"max_results", integer("How many tracks to return (default 10).", 1, 50)},
                }),
                true, false, false);
}

// One schema serves three kinds of call: new narration with lines, recovery with resume, and a
// plain download with download_voices. That is why no field is marked as required, not even lines.
MCPToolDefinition addVoiceover() {
    // The role list comes from the vocabulary, so the description follows it when roles change.
    // The separator goes in front of each role once something is there: A and B give "A, B".
    std::string voices;
    for (const auto& role : MCPVocabulary::voiceRoles) {
        if (!voices.empty()) voices += ", ";
        voices += role;
    }
    // The sentences helper takes plain char pointers, so this string has to stay alive until the
    // text has been copied.
    const std::string voiceSentence =
        "voice: " + voices + "; Rachel/Brian; af_heart/zf_xiaoxiao; computer names.";
    // Shape of one entry in lines: only text is required, and start may not be negative.
    const JSONValue line = object(
        {
            {"text", str("What to say.")},
            {"start", number("Timeline seconds (default: right after the previous line; the first at the "
                             "playhead).",
                             0.0)},
        },
        {"text"});
    // The array minimum of 1 applies only when lines is sent: it may be absent, but not empty. The
    // voice field is free text rather than a fixed choice, because installed voice names are
    // accepted besides the roles.
    return make(
        MCPToolName::addVoiceover, "Add a voiceover",
        sentences({
            "Generate narration + optional subtitles on one audio track (new unless track), one undo.",
            "Existing audio: add_clips.",
            "To retime visuals after replacement, finish this job then sync_voiceover.",
            "Pellam returns job_id; wait with get_job.",
            "On failure resume=recovery_file processes saved audio/queries original jobs without recharging; "
            "generate_missing=true adds only missing batches.",
            "Resume cannot duplicate inserts.",
            "Never resend original lines after failure.",
            "Cloud cloning may queue minutes; local finishes directly.",
            "Key prefers Pellam; hard budgets pause.",
            "Ordinary fallback: downloaded Orvik then computer; relay voice.note.",
            "Cloud ignores speed.",
            voiceSentence.c_str(),
            "Default warm female in text language.",
            "clone_from: one clear speaker, no fallback; multi-line paid batches need local transcription "
            "(pocketsphinx-en-us) before charging.",
            "subtitles=true skips overlaps.",
            "download_voices=true only downloads 333 MB; tell the user.",
        }),
        object({
            {"lines", array(line, "The lines of narration, in order (not needed with download_voices).", 1)},
            {"voice", str("A role or an installed voice's name.")},
            {"speed", number("1 = normal (default). Not used by Pellam voices.", 0.5, 2.0)},
            {"clone_from", str("A file of one person speaking; the lines are spoken in that voice (Pellam only).")},
            {"clone_start", number("Seconds into clone_from where the sample starts (default 0).", 0.0)},
            {"clone_seconds", number("Length of the sample (default 10).", 5.0, 30.0)},
            {"track", str(trackDescription())},
            {"subtitles", boolean("Also add the words as subtitles, timed to the voice (one line each unless "
                                  "max_lines=2).")},
            {"max_lines", integer("With subtitles=true: 1 (default) or 2 lines per subtitle; stays with the project.",
                                  1, 2)},
            {"download_voices", boolean("Only download Orvik's own voices (returns a job); lines are ignored.")},
            {"resume", str("recovery_file from get_job; omit original lines/voice. Reopen the original project "
                           "first.")},
            {"generate_missing",
             boolean("With resume: generate only missing batches; default false (existing audio only).")},
            {"confirm_token", confirmToken()},
        }),
        false, false, false);
}

}  // namespace

// The only way to reach the two builders above, which are private to this file. A further audio
// tool needs a branch here as well as a builder.
MCPToolDefinition MCPAudioTools::definition(MCPToolName name) {
    if (name == MCPToolName::findAudio) return findAudio();
    if (name == MCPToolName::addVoiceover) return addVoiceover();
    // A name from another tool group is a caller error, so it throws instead of returning an empty
    // definition.
    throw std::invalid_argument("not an audio tool");
}

}  // namespace mcpkit
