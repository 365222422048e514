// Exact texts of the listed definitions, a few per tool family, so that a slip in a title,
// a description or a typographic character shows; and the sizes and bounds that matter.

#include "mcp-kit/MCPCatalog.h"
#include "mcp-kit/MCPInstructions.h"
#include "mcp-kit/tests/OtherPlatformWords.h"
#include "mcp-kit/tools/ToolDefinitions.h"

#include "platform/system/tests/JudgeRequirement.h"

#include <gtest/gtest.h>

#include <cstdio>

#include <algorithm>
#include <functional>
#include <regex>
#include <string>
#include <string_view>

namespace mcpkit {
namespace {

// Resolves a JSON pointer ("/inputSchema/properties/x/description") in the listed JSON form.
const JSONValue* at(const JSONValue& root, std::string_view pointer) {
    // Borrows from root and copies no node, so the result is valid only while root lives. An empty
    // pointer gives root itself. A step that leads nowhere sets node to null, which ends the loop
    // and becomes the answer; the tests below use that to tell that a member is absent.
    const JSONValue* node = &root;
    while (!pointer.empty() && node != nullptr) {
        // Drops the slash in front of the step, so a non-empty pointer has to begin with one. What
        // is left after each pass begins with a slash again, or is empty.
        pointer.remove_prefix(1);
        const auto end = pointer.find('/');
        // For "/inputSchema/properties" the slash is gone, end is 11, the step is "inputSchema"
        // and the pointer becomes "/properties". On the last step end is npos, and substr then
        // takes all that remains. The escapes ~0 and ~1 are not decoded, so a key with a slash in
        // it cannot be reached.
        const std::string step(pointer.substr(0, end));
        pointer = end == std::string_view::npos ? std::string_view() : pointer.substr(end);
        if (const auto* items = node->arrayValue()) {
            // In an array the step has to be a decimal index, counted from 0; stoul throws on a
            // word. An index past the end gives null like a missing key. The "items" steps in the
            // tables below are not indexes: they name the schema member that describes the array's
            // elements.
            const auto i = std::stoul(step);
            node = i < items->size() ? &(*items)[i] : nullptr;
        } else {
            node = (*node)[step];
        }
    }
    return node;
}

// The name has to be one that toolNameFromRaw knows, because its result is dereferenced without a
// check; a misspelt tool in a table does not show up as an ordinary test failure. The JSON comes
// back by value, so a caller that keeps a pointer into it must first store it in a variable.
JSONValue listed(const char* wire) { return MCPCatalog::definition(*toolNameFromRaw(wire)).json(); }

TEST(ToolDefinitionText, SpotChecksOfExactTexts) {
    // One row pins one text in full: the tool, the place in its JSON form and the expected words.
    // A change of wording in a definition has to be made in its row too, down to spaces and
    // punctuation.
    struct Case {
        const char* wire;
        const char* pointer;
        const char* expected;
    };
    const Case cases[] = {
        // project, editing-style and screen tools
        {"get_status", "/inputSchema/properties/models/description",
         "Also query Pellam's model catalog and reference limits (read-only, no credits)."},
        {"set_view", "/description",
         "visible (the default): a project's window comes forward once when you open it (or now), and each edit is "
         "selected and shown in its preview. background: Orvik stays where it is and does not follow the edits; they "
         "still go into the project and can be undone. With project, only that project; without, your open projects "
         "and the ones you open next. Ask the user once per conversation which they want, unless they said. Lasts "
         "until Orvik quits."},
        {"close_project", "/description",
         "Close one of your projects (project=p2) when you are done with it, for example after its export finished. "
         "It is saved first. Orvik keeps at most 8 projects open. Refused while one of its jobs runs (export, "
         "subtitles, translation\u2026): wait with get_job or cancel_job first."},
        {"recipes", "/description",
         "Orvik's editing styles: how to cut a whole video in a style \u2014 structure by the second, shot lengths, "
         "transitions, filters, fonts, music, voice and a checklist. Without id: every style with when to use it "
         "(preset: product or course promo, cinematic opening, sci-fi, documentary, daily vlog; the user may have "
         "their own). With id: the whole style. Before editing a whole video from the user's footage, pick the one "
         "that fits their goal, tell them in one sentence which one you follow, and follow it; what the user says "
         "always wins. If they want a style again later, offer save_recipe. Call them editing styles when talking to "
         "the user (the built-in ones are preset styles)."},
        {"save_recipe", "/inputSchema/properties/name/description", "The style's name, e.g. \"Course promo\"."},
        {"record_screen", "/inputSchema/properties/rect/description",
         "For region: the area as fractions of the display, 0,0 top left."},
        // The Mac's words, in this computer's: the file manager for Finder, the computer for the Mac, the X
        // display and its portal for the permission pane; the sentences around them as they are.
        {"open_folder", "/description",
         "Use a folder the user named as the workspace for this edit and list the media inside it and every "
         "subfolder: videos, images, audio and subtitle files with duration and size. Files in it can be imported "
         "without asking again. New files Orvik makes (exports, projects) go into its \"Orvik\" subfolder (or an "
         "older \"Tavlen\" one). Paths in the result are relative to the folder. Only pass a folder the user gave "
         "you. When the user says to use what they selected in the file manager, pass from_finder=true instead of "
         "path: the selected files are listed (their folder becomes the workspace), or the selected folder, or the "
         "folder open in the front file manager window. Nothing asks the user to let Orvik see the file manager."},
        {"open_folder", "/inputSchema/properties/from_finder/description",
         "Use what the user selected in the file manager instead of path."},
        {"record_screen", "/description",
         "Record the computer's screen to a .mov, like Orvik's Record Screen button; when it stops it goes at the "
         "end of V1 (a microphone on a new audio track). action=start: you pick the source (get_status "
         "screen=true lists displays, windows and microphones). A countdown runs in a small Stop panel at the "
         "bottom left of the main display, then the call returns while it records, so you can operate other apps "
         "meanwhile; the panel is hidden from screenshots, so do not click there. It records until action=stop, "
         "duration, or the user's Stop; get_job shows it, and the finished job has the file and clip ids. An "
         "incomplete recording still lands and says why. Frame rate follows the project (set_canvas fps). Orvik "
         "needs to open the X display (on Wayland, the desktop's screen-cast portal, which asks the user): without "
         "it the result says what to tell them. action=resolve settles a recording left unfinished earlier "
         "(get_status shows it)."},
        {"open_project", "/title", "Open a project"},
        // file tools
        {"read_document", "/inputSchema/properties/max_chars/description",
         "At most this many characters (default 20000)."},
        {"compress_videos", "/inputSchema/properties/folder/description",
         "Folder to write into (absolute, or relative to the opened folder; made if missing). Default: "
         "Orvik/Exports inside the opened folder."},
        {"burn_subtitles", "/inputSchema/properties/items/items/properties/subtitles/description",
         "Path of its subtitle file (.srt, .vtt, .ass, .ssa, .txt)."},
        {"manage_files", "/inputSchema/properties/files/items/description",
         "Path (absolute, or relative to the opened folder)."},
        // perception tools
        {"look", "/inputSchema/properties/count/description", "How many frames to spread (1\u201312)."},
        {"listen", "/description",
         "Measure sound: clip_id is one timeline clip including volume/fades/faders; neither clip nor file lists all "
         "audible clips. from/to limits timeline seconds. file uses source seconds, source_in/source_out narrows it. "
         "Returns level_db (RMS excluding silence), peak_db, silences (silence_db/min_silence), loudest_at and "
         "per-step curve for one clip/file; dBFS -60 or less is silent. beats=true returns tempo_bpm, beats and "
         "downbeats for one clip/file. cuts=true with neither checks every V1 head/tail for pauses/speech, names "
         "words from transcribe and gives edit_clip suggested_source_in / suggested_source_out. External-file "
         "approval follows the AI permission mode."},
        // generation, upscale and inspection
        {"inspect_video", "/description",
         "Check finished output/mixed-audio seams: cutoffs, overlaps, silence; black frames and subtitle "
         "bounds/overlaps. Never edits. For source levels/beats use listen; words use transcribe.\nExample: "
         "{\"image\":false}\nReturns job_id; get_job gives suspect times/reasons, screenshots and temporary WAV "
         "auditions. Defaults: seams + last 3s; from/to selects a range. Uses project style; file must match "
         "timeline. Sampled suspects need human review; no transcription; external reads may need approval."},
        {"generate_media", "/inputSchema/properties/user_requested_overrides/description",
         "true ONLY for the user's explicit exact overrides, never the assistant's plan. Budgets/settings "
         "confirmation still apply."},
        {"upscale_clip", "/title", "Upscale clip"},
        // audio tools
        {"find_audio", "/inputSchema/properties/query/description",
         "Words to search for, e.g. \"calm piano\", \"whoosh\" or \"epic\" (Chinese words work too)."},
        {"add_voiceover", "/inputSchema/properties/track/description",
         "V1 main; V2+ video; A1+ audio; new_video/new_audio create tracks."},
        {"add_voiceover", "/description",
         "Generate narration + optional subtitles on one audio track (new unless track), one undo. Existing audio: "
         "add_clips. To retime visuals after replacement, finish this job then sync_voiceover. Pellam returns "
         "job_id; wait with get_job. On failure resume=recovery_file processes saved audio/queries original jobs "
         "without recharging; generate_missing=true adds only missing batches. Resume cannot duplicate inserts. "
         "Never resend original lines after failure. Cloud cloning may queue minutes; local finishes directly. Key "
         "prefers Pellam; hard budgets pause. Ordinary fallback: downloaded Orvik then computer; relay "
         "voice.note. Cloud ignores speed. voice: zh_female_lively, zh_female_warm, zh_male, en_female_lively, "
         "en_female_warm, en_male, en_female_british, en_male_british; Rachel/Brian; af_heart/zf_xiaoxiao; "
         "computer names. Default warm female in text language. clone_from: one clear speaker, no fallback; "
         "multi-line paid batches need local transcription (pocketsphinx-en-us) before charging. subtitles=true skips overlaps. download_voices=true only downloads 333 MB; tell the user."},
        // timeline structure
        {"set_track", "/inputSchema/properties/track/description", "V1, V2\u2026 / A1, A2\u2026, or master."},
        {"set_keyframes", "/inputSchema/properties/position/items/properties/x/description",
         "Centre across, 0\u20131 on the frame (-2\u20263 for a picture bigger than the frame)."},
        {"get_timeline", "/description",
         "Read all tracks, clips, texts, shapes and subtitles with ids, timing, settings, canvas and frame rate. "
         "edit_limits gives native ranges and reject/clamp policies. Read before editing for fresh ids; "
         "music_credits lists library music."},
        // clips
        {"edit_clip", "/inputSchema/properties/region/description",
         "Upright source, top-left, inside 0\u20131; \u22652 pixels/side. Replaces crop/placement. No auto-framing or "
         "manual transforms; clear rotation/motion entrance/exit first."},
        {"add_clips", "/inputSchema/properties/clips/items/properties/sound_effect/description",
         "Instead of file: a sound effect made on this computer (no download, no fal); place it with hit_at."},
        // overlays
        {"set_text", "/inputSchema/properties/text/description",
         "The words; a newline (or the two characters \\n) starts a new line."},
        {"set_shape", "/inputSchema/properties/rotation/description",
         "Clockwise degrees: a line's angle (\u00b190), or where an arc starts from 12 o'clock."},
        // subtitles, export and jobs
        {"edit_subtitles", "/inputSchema/properties/style/properties/size/description",
         "Pixels on a 1080-tall frame (a 9:16 frame is 1920 tall: 1.78x larger there); default 56; bold captions "
         "56-64 on 16:9, 42-48 on 9:16."},
        {"cancel_job", "/description", "Stop a running export, subtitle generation or translation."},
        {"export_video", "/title", "Export the video"},
        // settings and speech
        {"set_settings", "/description",
         "Change only user-requested preferences; null/omitted fields stay unchanged. Validate everything before "
         "applying anything. Any ai_access_mode change ALWAYS needs explicit agreement and confirm_token, even in "
         "full_access; so does raising daily_ai_credit_limit. Ask in the conversation language, using localized "
         "names from get_settings section=ai. Daily budgets are hard caps: 0 pauses paid work. Cache clearing "
         "removes previews only; query clearing=false to verify. Language applies now; native menus after restart. "
         "No project edit. Keys/connections stay in Settings."},
        {"transcribe", "/inputSchema/properties/words/description",
         "Also list every word with its start and end (estimates: 0.1-0.3 s off around pauses)."},
        // voice-over synchronisation
        {"sync_voiceover", "/inputSchema/properties/paragraphs/description",
         "1\u2013100 ordered mappings; old timeline seconds."},
        {"sync_voiceover", "/inputSchema/properties/paragraphs/items/properties/clips/items/properties/fit/description",
         "speed default (0.1\u20138); trim uses handles; freeze trims or holds tail (max 60s)."},
    };
    for (const auto& c : cases) {
        // Kept in a variable because node points into it. Passing listed() straight to at() would
        // leave node dangling as soon as that statement ended.
        const JSONValue json = listed(c.wire);
        const JSONValue* node = at(json, c.pointer);
        // The ASSERT checks guard the dereference that follows, and a failure there ends the whole
        // test, so later rows are not looked at. The text comparison is an EXPECT, so one run can
        // report several changed texts. The tool and pointer in the message tell which row failed.
        ASSERT_NE(node, nullptr) << c.wire << c.pointer;
        ASSERT_TRUE(node->isString()) << c.wire << c.pointer;
        EXPECT_EQ(*node->stringValue(), c.expected) << c.wire << c.pointer;
    }
}

// Property counts, required lists and bounds that the descriptions and the schema split.
TEST(ToolDefinitionText, ListedSchemaShapes) {
    // Pins the outer shape of a tool's input. Adding or removing a parameter changes the number,
    // so the row has to change with it.
    struct Count {
        const char* wire;
        std::size_t properties;
        const char* required;  // JSON array, or nullptr for no "required" member
    };
    // A nullptr in the last column is a claim of its own: the schema has no "required" member, as
    // for look, where no parameter is demanded by the schema.
    const Count counts[] = {
        {"look", 15, nullptr},          {"listen", 12, nullptr},          {"generate_media", 48, R"(["kind"])"},
        {"upscale_clip", 8, R"(["clip_id"])"}, {"inspect_video", 8, nullptr}, {"find_audio", 3, nullptr},
        {"add_voiceover", 14, nullptr}, {"compress_videos", 7, R"(["files"])"}, {"burn_subtitles", 8, R"(["items"])"},
        {"convert_subtitles", 4, R"(["files","to"])"}, {"get_timeline", 1, nullptr},
        {"close_project", 1, R"(["project"])"}, {"set_settings", 7, nullptr}, {"get_settings", 1, nullptr},
        {"set_shape", 20, nullptr},     {"set_text", 29, nullptr},        {"edit_clip", 39, R"(["clip_id"])"},
        {"sync_voiceover", 4, R"(["paragraphs","language"])"}, {"record_screen", 16, R"(["action"])"},
        {"seek", 2, R"(["time"])"},
    };
    for (const auto& c : counts) {
        const JSONValue json = listed(c.wire);
        // Counts only the direct members of "properties". The fields of nested objects, such as
        // those inside one entry of sync_voiceover's paragraphs, do not add to it: that tool
        // counts 4.
        EXPECT_EQ(at(json, "/inputSchema/properties")->objectValue()->size(), c.properties) << c.wire;
        const JSONValue* required = at(json, "/inputSchema/required");
        if (c.required == nullptr) {
            // An empty "required" array would fail here as well, since the member itself has to be
            // absent.
            EXPECT_EQ(required, nullptr) << c.wire;
        } else {
            // Stops before the dereference below when a list is expected but not there.
            ASSERT_NE(required, nullptr) << c.wire;
            // Both sides are compared as JSON values, so spacing in the table's text does not
            // matter.
            EXPECT_EQ(*required, JSONValue::decode(c.required)) << c.wire;
        }
    }

    // Unlike the table of exact texts, a row here can pin a value of any JSON kind: a number, a
    // list or a whole object.
    struct Member {
        const char* wire;
        const char* pointer;
        const char* expected;  // JSON text, or nullptr when the member must be absent
    };
    // Rows with nullptr hold that a bound is left out of the schema, often next to one that is
    // present: crop's left has no minimum, while its right has a maximum of 0.45. Rows that give a
    // whole object pin its description too, so a changed word fails them. The fps row shows how
    // the work is split: 25 lies within the schema's 24 to 60, and only the description narrows
    // the choice to 24, 30 or 60.
    const Member members[] = {
        {"read_document", "/inputSchema/properties/max_chars/minimum", "500"},
        {"read_document", "/inputSchema/properties/from_char/maximum", nullptr},
        {"listen", "/inputSchema/properties/silence_db/minimum", "-80"},
        {"listen", "/inputSchema/properties/min_silence/minimum", "0.1"},
        {"look", "/inputSchema/properties/times/maxItems", nullptr},
        {"manage_files", "/inputSchema/properties/files/minItems", nullptr},
        {"compress_videos", "/inputSchema/properties/files/minItems", "1"},
        {"generate_media", "/inputSchema/properties/duration/type", nullptr},
        {"generate_media", "/inputSchema/properties/duration/anyOf",
         R"([{"type":"number"},{"type":"string","enum":["auto"]},{"type":"null"}])"},
        {"generate_media", "/inputSchema/properties/seam_review/required", R"(["next","previous"])"},
        {"generate_media", "/inputSchema/properties/seam_review/properties/next/type", R"(["string","null"])"},
        {"generate_media", "/inputSchema/properties/film",
         R"({"type":"object","properties":{},"description":"Strict public original-film story; full schema: get_status film_contract=true."})"},
        {"save_project", "/inputSchema/properties/production",
         R"({"type":["object","null"],"description":"Public plan; null clears."})"},
        {"add_clips", "/inputSchema/properties/clips/items/required", nullptr},
        {"add_clips", "/inputSchema/properties/clips/items/properties/source_out/minimum", nullptr},
        {"edit_clip", "/inputSchema/properties/source_out/minimum", "0"},
        {"edit_clip", "/inputSchema/properties/crop/properties/left/minimum", nullptr},
        {"edit_clip", "/inputSchema/properties/crop/properties/right/maximum", "0.45"},
        {"edit_clip", "/inputSchema/properties/region/required", R"(["x","y","width","height"])"},
        {"edit_clip", "/inputSchema/properties/x/minimum", "-2"},
        {"set_keyframes", "/inputSchema/properties/scale/items/properties/value/minimum", "0.02"},
        {"set_keyframes", "/inputSchema/properties/rotation/items/properties/degrees/minimum", nullptr},
        {"set_track", "/inputSchema/properties/volume_db/minimum", nullptr},
        {"set_canvas", "/inputSchema/properties/fps", R"({"type":"integer","description":"Frames per second: 24, 30 or 60.","minimum":24,"maximum":60})"},
        {"set_filter", "/inputSchema/properties/duration/minimum", "0.1"},
        {"set_shape", "/inputSchema/properties/animation_in_duration/maximum", "5"},
        {"set_text", "/inputSchema/properties/letter_spacing/minimum", "-20"},
        {"edit_subtitles", "/inputSchema/properties/merge/items/minItems", nullptr},
        {"edit_subtitles", "/inputSchema/properties/add/items/required", R"(["start","end","text"])"},
        {"set_settings", "/inputSchema/properties/optimized_media_cache_gb/enum", "[2,5,10,20,50]"},
        {"set_settings", "/inputSchema/properties/daily_ai_credit_limit/minimum", "0"},
        {"cut_speech", "/inputSchema/properties/keep/items/required", R"(["start","end"])"},
        {"sync_voiceover", "/inputSchema/properties/paragraphs/items/properties/to/minimum", nullptr},
        {"sync_voiceover", "/inputSchema/properties/paragraphs/items/properties/texts",
         R"({"type":"array","items":{"type":"string"}})"},
        {"add_voiceover", "/inputSchema/properties/lines/minItems", "1"},
        {"upscale_clip", "/inputSchema/properties/confirm_token",
         R"({"type":"string","description":"Returned token after approval."})"},
    };
    for (const auto& m : members) {
        // Built anew for each row and held here for as long as node is used.
        const JSONValue json = listed(m.wire);
        const JSONValue* node = at(json, m.pointer);
        if (m.expected == nullptr) {
            // Null also comes back when a step before the last is missing, so a misspelt pointer
            // would pass this check unnoticed. When adding such a row, make sure that its parent
            // path exists.
            EXPECT_EQ(node, nullptr) << m.wire << m.pointer;
        } else {
            ASSERT_NE(node, nullptr) << m.wire << m.pointer;
            // The expected text is parsed first, so strings in the table need their JSON quotes:
            // "[2,5,10,20,50]" is a list, and a bare word would not decode.
            EXPECT_EQ(*node, JSONValue::decode(m.expected)) << m.wire << m.pointer;
        }
    }
}

// Multi-line descriptions keep their line breaks.
TEST(ToolDefinitionText, LineBrokenDescriptions) {
    // secondLine is the whole middle line, including the word "Example:" in front of the JSON.
    struct Case {
        const char* wire;
        const char* secondLine;
    };
    const Case cases[] = {
        {"inspect_video", "Example: {\"image\":false}"},
        {"export_video", "Example: {\"preset\":\"quick_review\"}"},
        {"sync_voiceover", "Example: {\"language\":\"en\",\"paragraphs\":[{\"from\":0,\"to\":4,\"voiceover_id\":\"c3\","
                           "\"old_voiceover_id\":\"c2\",\"clips\":[{\"clip_id\":\"c1\"}],\"texts\":[\"t1\"]}]}"},
    };
    for (const auto& c : cases) {
        // The text is copied into a string within this statement, while the temporary JSON from
        // listed() still exists, so no variable is needed for it here.
        const std::string description = *at(listed(c.wire), "/description")->stringValue();
        // The three searches together demand exactly two line breaks, and so three lines. The
        // first two are asserted because the positions are used in the arithmetic below; the third
        // search must find nothing more.
        const auto first = description.find('\n');
        ASSERT_NE(first, std::string::npos) << c.wire;
        const auto second = description.find('\n', first + 1);
        ASSERT_NE(second, std::string::npos) << c.wire;
        EXPECT_EQ(description.find('\n', second + 1), std::string::npos) << c.wire;
        // The middle line runs from just after the first break to just before the second. In
        // "a\\nExample: {}\\nb" the breaks are at 1 and 13, so the piece starts at 2 and is 13 - 1
        // - 1 = 11 characters long.
        EXPECT_EQ(description.substr(first + 1, second - first - 1), c.secondLine) << c.wire;
        // The example line is well-formed JSON.
        EXPECT_NO_THROW((void)JSONValue::decode(std::string(c.secondLine).substr(9))) << c.wire;
    }
}

// What the AI reads of the catalogue and the instructions says what holds on this system: no
// other platform's names, places or keys.
TEST(ToolDefinitionText, NamesNoOtherPlatform) {
    const std::regex& otherPlatform = orvik_tests::otherPlatformWords();
    auto check = [&](const std::string& where, const std::string& text) {
        std::smatch found;
        // Reports the first hit in each text with some of the words around it: from 60 bytes
        // before the hit, 160 bytes in all. A hit at 200 shows from 140; one at 20 would start at
        // -40 and is raised to 0. The subtraction is done on a signed type for that reason, as an
        // unsigned one would wrap to a huge offset. ADD_FAILURE does not stop the test, so a
        // single run lists the hits of all tools.
        if (std::regex_search(text, found, otherPlatform))
            ADD_FAILURE() << where << " says \"" << found.str() << "\": "
                          << text.substr(static_cast<std::size_t>(std::max<std::ptrdiff_t>(found.position() - 60, 0)), 160);
    };
    // Every text of a definition: its descriptions, titles, examples and word lists.
    const std::function<void(const std::string&, const JSONValue&)> walk = [&](const std::string& where,
                                                                              const JSONValue& value) {
        // A JSON value has one kind, so at most one of these three branches runs; numbers,
        // booleans and null have no words and fall through.
        if (const auto* text = value.stringValue()) check(where, *text);
        // Items go on under the path of their array, without an index, so a message names the list
        // and not the position in it.
        if (const auto* items = value.arrayValue())
            for (const JSONValue& item : *items) walk(where, item);
        // Keys go into the path but are not checked themselves, so a parameter name such as
        // from_finder is not tested as a key, only where a text mentions it. The walk is a
        // std::function captured by reference so that it can call itself by name.
        if (const auto* members = value.objectValue())
            for (const auto& [key, member] : *members) walk(where + "/" + key, member);
    };
    // Takes every entry of kAllToolNames, so a tool added to that list is checked without a new
    // row here. The tool's name starts the path that a failure prints.
    for (const MCPToolName tool : kAllToolNames) walk(std::string(rawValue(tool)), MCPCatalog::definition(tool).json());
    // The instructions are one plain text and not part of a definition, so they skip the walk.
    check("the instructions", MCPInstructions::text());
}

// The faces a font field suggests ("e.g. A, B, C.") are faces fontconfig lists on this system,
// so an AI client that takes the suggestion gets that face drawn, not a fallback.
TEST(ToolDefinitionText, SuggestedFontsAreInstalledFaces) {
    // Has to come before the pipe is opened. popen starts a shell, and that succeeds even when the
    // shell then cannot find fc-list, so the null check below would not notice a missing tool; the
    // list would just be empty.
    ORVIK_REQUIRE_TOOL("fc-list");
    std::string families;
    if (FILE* pipe = ::popen("fc-list : family", "r")) {
        // Each block is appended by its length, since fread adds no closing zero. The search
        // starts only after the whole output is joined, so a name split between two blocks is
        // still found.
        char buffer[4096];
        while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) families.append(buffer, n);
        ::pclose(pipe);
    }
    // Counts the faces that were really compared. Without it the test would pass with nothing
    // checked if the fields were renamed or lost their "e.g. ".
    int suggestions = 0;
    const std::function<void(const std::string&, const JSONValue&)> walk = [&](const std::string& where,
                                                                              const JSONValue& value) {
        // Follows object members only. That still reaches fields inside lists, because the schema
        // describes a list's elements in an object under "items".
        if (const auto* members = value.objectValue())
            for (const auto& [key, member] : *members) walk(where + "/" + key, member);
        // The path is built from the tool's name and the keys, as in
        // "set_text/inputSchema/properties/font/description". Comparing its end picks the
        // description of a parameter called font at whatever depth it lies.
        if (!where.ends_with("/font/description")) return;
        const std::string text = *value.stringValue();
        const auto from = text.find("e.g. ");
        // A font field that suggests nothing is left alone, and does not count towards the minimum
        // at the end.
        if (from == std::string::npos) return;
        // Skips the 5 characters of "e.g. ".
        std::string list = text.substr(from + 5);
        // The list ends at the first full stop, so a suggested face must not have one in its name.
        // Without a full stop, find gives npos and the whole rest is kept.
        list = list.substr(0, list.find('.'));
        // Splits at ", ". For "A, BB", 5 characters long, the first pass finds the comma at 1 and
        // takes "A"; the next starts at 3, finds none, uses the length 5 and takes "BB". start
        // then becomes 7, which is past the end, and the loop stops.
        for (std::size_t start = 0; start <= list.size();) {
            const std::size_t comma = std::min(list.find(", ", start), list.size());
            const std::string face = list.substr(start, comma - start);
            ++suggestions;
            // Looks for the name anywhere in the output and not for a line equal to it, since
            // fc-list can put several names of one family on a line, separated by commas. The
            // comparison is case-sensitive.
            EXPECT_NE(families.find(face), std::string::npos) << where << " suggests \"" << face << "\"";
            start = comma + 2;
        }
    };
    for (const MCPToolName tool : kAllToolNames) walk(std::string(rawValue(tool)), MCPCatalog::definition(tool).json());
    // The total runs over all tools, and a face named by two fields counts twice. Lower the number
    // only when suggestions are removed on purpose.
    EXPECT_GE(suggestions, 6) << "the font fields of set_text and the subtitle style";
}

}  // namespace
}  // namespace mcpkit
