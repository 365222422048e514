// Listed definitions of the settings tools and the speech tools.

#include "mcp-kit/tools/DefinitionKit.h"
#include "mcp-kit/tools/ToolBuilders.h"

#include <stdexcept>

namespace mcpkit {

using namespace tools::kit;

// Supplies the listed definitions of the settings tools and the speech tools, each group through
// one lookup that takes a tool name. The settings lookup compares names and builds the answer in
// place, while the speech lookup switches to a file-local builder per tool. Both throw
// std::invalid_argument for a name outside their group, so a caller has to choose the right group
// first. No state is kept between calls, and nothing is changed, transcribed or cut here. The
// order of calls that the tools need, such as transcribe before removing filler words, is conveyed
// through the description text.
MCPToolDefinition MCPSettingsTools::definition(MCPToolName name) {
    // The only argument is section, and leaving it out means the same as "all". The allowed words
    // repeat the sections named in the description, so a new section has to be added in both
    // places or a client will not learn that it can ask for it.
    if (name == MCPToolName::getSettings) {
        return make(name, "Read Orvik settings",
                    "Read app preferences without opening windows: general (language/theme), ai "
                    "(clients/permissions), editing (styles/voices), cache, pellam (account/credits/hard budget). "
                    "Omit section for all. Returns values, writable fields, localized modes and action hints; never "
                    "keys/configs. Use set_settings, recipes/save_recipe, or add_voiceover download_voices=true for "
                    "voices.",
                    object({{"section", words("Default all.", {"all", "general", "ai", "editing", "cache", "pellam"})}}),
                    true, false, false);
    }
    // Every field is optional because an omitted one means "leave unchanged"; a default filled in
    // here would turn a small request into a wider edit. The cache limit is written out with obj
    // because its choices are integers from a fixed list, not a range: 10 and 20 are offered, but
    // 15 is not. The confirmation rule for ai_access_mode is given both in the main text and on
    // the field, so the two wordings have to stay in agreement.
    if (name == MCPToolName::setSettings) {
        return make(
            name, "Change Orvik settings",
            sentences({
                "Change only user-requested preferences; null/omitted fields stay unchanged.",
                "Validate everything before applying anything.",
                "Any ai_access_mode change ALWAYS needs explicit agreement and confirm_token, even in full_access; "
                "so does raising daily_ai_credit_limit.",
                "Ask in the conversation language, using localized names from get_settings section=ai.",
                "Daily budgets are hard caps: 0 pauses paid work.",
                "Cache clearing removes previews only; query clearing=false to verify.",
                "Language applies now; native menus after restart.",
                "No project edit. Keys/connections stay in Settings.",
            }),
            object({
                {"language", words("Interface language.", {"system", "en", "zh-Hans", "es"})},
                {"theme", words("UI palette; forest is default. No project edit.", {"forest", "classic"})},
                {"optimized_media_cache_gb",
                 obj({{"type", text("integer")},
                      {"enum", list({num(2), num(5), num(10), num(20), num(50)})},
                      {"description", text("Cache limit in decimal GB, matching the Settings picker.")}})},
                {"clear_optimized_media_cache", boolean("true clears regenerable preview media; false does nothing.")},
                {"daily_ai_credit_limit", integer("Hard daily AI budget in credits; 0 blocks paid tasks. Raising it "
                                                  "requires confirmation.",
                                                  0, 1000000)},
                {"ai_access_mode", words("App-wide permission mode; any change ALWAYS needs user agreement and "
                                         "confirm_token.",
                                         {"ask_for_approval", "full_access"})},
                {"confirm_token", confirmToken()},
            }),
            false, false, false);
    }
    // Any name other than the two above ends here. Throwing keeps a misrouted name from yielding
    // an empty or wrong definition that would then be listed.
    throw std::invalid_argument("not a settings tool");
}

namespace {

// One call may not be enough, for two separate reasons. Media without a transcript gives a job id
// first, and the same arguments have to be sent again after get_job reports the end. A long
// transcript is read in pieces, where next_from of one answer becomes from of the next. Times
// follow the target: timeline seconds for clips, file seconds with file, which matters when they
// are passed on to cut_speech, since that takes timeline seconds.
MCPToolDefinition transcribe() {
    return make(
        MCPToolName::transcribe, "Transcribe speech",
        sentences({
            "What is said where, with timings: sentences (start, end, text) and, with words=true, every word.",
            "For clips on the timeline (default: every video-track clip with sound; audio-only clips such as music "
            "only when named in clip_ids) times are timeline seconds; for a file, seconds in the file.",
            "Media never transcribed is transcribed on this computer first: the result is then a job id; wait with "
            "get_job, then call transcribe again with the same arguments (the cache answers instantly; subtitles "
            "generated in Orvik earlier count too).",
            "Long transcripts come in pieces: call again with from = next_from.",
            "Use it to pick what to keep for a promo, or to find mistakes and filler words, then cut with "
            "cut_speech.",
        }),
        object({
            {"clip_ids", stringArray("Clip id.", "Clips to transcribe (default: video-track clips with sound).")},
            {"file", str("A media file instead of clips (absolute, or relative to the opened folder).")},
            {"source_in", number("With file: start, seconds in the file.", 0.0)},
            {"source_out", number("With file: end, seconds in the file.", 0.0)},
            {"language", str("Spoken language, e.g. en, zh-Hans, ja; auto (default) detects it.")},
            {"from", number("Read from this time on (timeline seconds, or file seconds with file).", 0.0)},
            {"to", number("Read up to this time.", 0.0)},
            {"words", boolean("Also list every word with its start and end (estimates: 0.1-0.3 s off around "
                              "pauses).")},
            {"max_chars", integer("Roughly how much text per call (default 12000).", 1000, 60000)},
            {"confirm_token", confirmToken()},
        }),
        true, false, false);
}

// Only clip_id is listed as mandatory; the kinds of cut are separate options. With remove_pauses
// at 0.6 and pause_left at its default 0.25, a pause of 1.0 second loses 0.75, while one of 0.5 is
// left alone. The lower bound of 0.2 keeps remove_pauses from being asked to treat very short gaps
// as pauses.
MCPToolDefinition cutSpeech() {
    // One range shape serves both remove and keep, so the two accept the same fields although they
    // mean opposite things. Start and end are both listed as mandatory because neither has a
    // default. Each is bounded below by 0, but the schema does not state that end must come after
    // start.
    const JSONValue range = object(
        {
            {"start", number("Timeline seconds.", 0.0)},
            {"end", number("Timeline seconds.", 0.0)},
        },
        {"start", "end"});
    // The default of silence_db is measured from the clip here, whereas listen uses a fixed -45.
    // The pauses found by the two tools can therefore differ unless the same silence_db is passed
    // to both.
    return make(
        MCPToolName::cutSpeech, "Cut speech",
        sentences({
            "Tighten a talking clip on V1 in one step: cut out ranges (by text: pass sentence or word times from "
            "transcribe), or keep only some ranges; shorten pauses; remove filler words (um, uh and Chinese ones) "
            "and words said twice in a row.",
            "A time that falls in a pause (listen's silences) is cut exactly there; one on speech moves into the "
            "nearest measured pause (transcript word times can be 0.1-0.3 s off), and moved lists every time that "
            "moved.",
            "snap=false cuts exactly at the given times.",
            "The clip becomes pieces placed back to back and later V1 clips move left; its linked sound is cut with "
            "it even with Linkage off.",
            "Linkage on: subtitles, texts and sounds on the clip follow its pieces (those only on a cut part are "
            "deleted; a subtitle shrinks to the speech left under it and goes when less than half is left; music "
            "across clips stays); Linkage off: other tracks stay and subtitles should be regenerated afterwards.",
            "Filler words and repeats need transcribe first. One undo step. Returns what was removed (times before "
            "the cut) and the new pieces.",
        }),
        object(
            {
                {"clip_id", str("The talking clip on V1.")},
                {"remove", array(range, "Ranges to cut out.")},
                {"keep", array(range, "Keep only these ranges of the clip; the rest of it is cut.")},
                {"snap", boolean("false: cut remove / keep exactly at the given times, only rounded to frames "
                                 "(default true).")},
                {"remove_pauses", number("Shorten pauses longer than this many seconds (e.g. 0.6).", 0.2)},
                {"pause_left", number("Seconds of each shortened pause to leave (default 0.25).", 0.0, 2.0)},
                {"remove_fillers", boolean("Cut filler words (needs transcribe first).")},
                {"remove_repeats", boolean("Cut words said twice in a row, e.g. \"I I\" (needs transcribe first).")},
                {"silence_db",
                 number("Quieter than this counts as a pause (default: measured from the clip).", -80.0, -10.0)},
                {"language", str("Language of the transcript to use (default auto).")},
            },
            {"clip_id"}),
        false, false, false);
}

MCPToolDefinition cutToBeat() {
    return make(
        MCPToolName::cutToBeat, "Cut to the beat",
        sentences({
            "Re-time a run of V1 clips so every cut lands on a beat of a music clip.",
            "The first clip keeps its start; each clip keeps its in point and gets a new out point on a beat: the "
            "nearest to where it ends now, or exactly beats_per_clip beats (fewer when the media is too short).",
            "on=downbeats cuts only on the first beat of each bar.",
            "Clips stay at least 0.4 s long; one that cannot reach a beat keeps its length.",
            "Later V1 clips move with the change and linked sound follows; the music does not move.",
            "Needs music with a steady beat (listen beats=true shows it). One undo step.",
        }),
        object(
            {
                {"music_clip_id", str("The music clip whose beats to cut on.")},
                {"clip_ids", stringArray("Clip id.", "V1 clips next to each other (default: the V1 clips playing "
                                                     "while the music does).")},
                {"beats_per_clip", integer("Every clip lasts exactly this many beats.", 1, 64)},
                {"on", words("Cut on every beat (default) or only on the first beat of each bar.",
                             {"beats", "downbeats"})},
            },
            {"music_clip_id"}),
        false, false, false);
}

}  // namespace

// Entry point to the three builders above, which have internal linkage and so cannot be called
// from another source file. A new speech tool needs its own builder and a case here.
MCPToolDefinition MCPSpeechTools::definition(MCPToolName name) {
    switch (name) {
        case MCPToolName::transcribe: return transcribe();
        case MCPToolName::cutSpeech: return cutSpeech();
        case MCPToolName::cutToBeat: return cutToBeat();
        // The default label also stops compilers from warning about enumerators without a case. A
        // speech tool that was forgotten above would compile and then throw when its definition is
        // requested.
        default: throw std::invalid_argument("not a speech tool");
    }
}

}  // namespace mcpkit
