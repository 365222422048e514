// Listed definition of sync_voiceover, which re-times a timeline to replacement narration.

#include "mcp-kit/tools/DefinitionKit.h"
#include "mcp-kit/tools/ToolBuilders.h"

namespace mcpkit {

using namespace tools::kit;

// Takes no name because the family has a single tool. The schema is built from the inside out:
// strings, then clip entries, then paragraphs, then the whole request.
MCPToolDefinition MCPVoiceoverSyncTools::definition() {
    const JSONValue bareString = obj({{"type", text("string")}});
    const JSONValue stringList = obj({{"type", text("array")}, {"items", bareString}});
    // Leaving fit out means speed, as the example's clip c1 does. Stretching a 4 s video to 5 s of
    // narration needs speed 0.8, inside the stated 0.1 to 8.
    const JSONValue clipFit = object(
        {
            {"clip_id", bareString},
            {"fit", words("speed default (0.1\u20138); trim uses handles; freeze trims or holds tail (max 60s).",
                          {"speed", "trim", "freeze"})},
        },
        {"clip_id"});
    // That to must exceed from is said in words, since a numeric bound can't compare two fields.
    const JSONValue paragraph = object(
        {
            {"from", number("Old paragraph start.", 0.0)},
            {"to", number("Old paragraph end > from.")},
            {"voiceover_id", str("New audio id; audible, speed 1.")},
            {"old_voiceover_id", str("Old audio id to remove.")},
            {"clips", array(clipFit, "Video/image clips.")},
            {"texts", stringList},
            {"shapes", stringList},
            {"subtitles", stringList},
        },
        {"from", "to", "voiceover_id"});
    // If c3 in the example lasts 6 s, the old range 0 to 4 becomes 0 to 6, and a next paragraph
    // starting at old second 4 starts at 6. The trailing 1 on paragraphs matches the lower end of
    // the range in its text; the upper end of 100 is stated only there.
    return make(
        MCPToolName::syncVoiceover, "Sync timeline to narration",
        "Retime pictures/titles/shapes/cues to replacement narration; no paid generation, one undo. Returns job_id: "
        "wait with get_job. Import via add_clips or finish add_voiceover first. Subtitles realign to new audio, "
        "preserving exact script/Chinese variants (same language); never scale old times. Pictures keep "
        "style/framing/layers. Consecutive old from/to ranges follow voiceover_id lengths; include associated "
        "get_timeline ids (example ids are placeholders).\n"
        "Example: {\"language\":\"en\",\"paragraphs\":[{\"from\":0,\"to\":4,\"voiceover_id\":\"c3\","
        "\"old_voiceover_id\":\"c2\",\"clips\":[{\"clip_id\":\"c1\"}],\"texts\":[\"t1\"]}]}\n"
        "Unmapped items stay. Cross-boundary/duplicate ids, fit/alignment errors or final collisions reject all. "
        "Reuse audio on failure; never regenerate.",
        object(
            {
                {"paragraphs", array(paragraph, "1\u2013100 ordered mappings; old timeline seconds.", 1)},
                {"language", str("Spoken language; local model needed for subtitles.")},
                {"start", number("New first paragraph start; default first from.", 0.0)},
            },
            {"paragraphs", "language"}),
        false, true, false);
}

}  // namespace mcpkit
