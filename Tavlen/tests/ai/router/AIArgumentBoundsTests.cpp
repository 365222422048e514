#include "Tavlen/ai/router/AIArgumentBounds.h"

#include "Tavlen/ai/router/AIInvalidParameter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>

namespace tavlen {
namespace {

using mcpkit::JSONValue;
using mcpkit::MCPToolName;

std::string repeated(std::string_view unit, std::size_t times) {
    std::string out;
    out.reserve(unit.size() * times);
    for (std::size_t i = 0; i < times; ++i) out += unit;
    return out;
}

JSONValue one(std::string key, JSONValue value) { return JSONValue::object({{std::move(key), std::move(value)}}); }
JSONValue list(JSONValue value) { return JSONValue(JSONValue::Array{std::move(value)}); }

TEST(AIArgumentBounds, EveryTextKeepsTheBoundOfItsKind) {
    struct Case {
        const char* name;
        MCPToolName tool;
        JSONValue arguments;
        std::optional<std::string> refusal;  // none: within bounds
    };
    const std::string huge(63 << 20, 'p');
    const Case cases[] = {
        {"a path of 4096 bytes", MCPToolName::openFolder, one("path", std::string(4096, 'p')), std::nullopt},
        {"a path of 4097 bytes", MCPToolName::openFolder, one("path", std::string(4097, 'p')),
         "path is too long (4097 bytes; at most 4096). Nothing was done."},
        {"63 MiB of path", MCPToolName::openFolder, one("path", huge),
         "path is too long (66060288 bytes; at most 4096). Nothing was done."},
        {"a name of 255 bytes", MCPToolName::newProject, one("name", std::string(255, 'n')), std::nullopt},
        {"a name of 256 bytes", MCPToolName::exportVideo, one("name", std::string(256, 'n')),
         "name is too long (256 bytes; at most 255). Nothing was done."},
        {"a destination folder is a path", MCPToolName::manageFiles, one("to", std::string(4000, 'd')), std::nullopt},
        // A word the tool looks up answers in the tool's own words up to what a free text takes.
        {"an id of 40,000 bytes", MCPToolName::editClip, one("clip_id", std::string(40'000, 'c')), std::nullopt},
        {"an id of 40,001 bytes", MCPToolName::editClip, one("clip_id", std::string(40'001, 'c')),
         "clip_id is too long (40001 bytes; at most 40000). Nothing was done."},
        {"a job id", MCPToolName::getJob, one("job_id", std::string(40'001, 'j')),
         "job_id is too long (40001 bytes; at most 40000). Nothing was done."},
        {"a word of a choice", MCPToolName::setView, one("mode", std::string(40'001, 'm')),
         "mode is too long (40001 bytes; at most 40000). Nothing was done."},
        {"a style colour", MCPToolName::editSubtitles, one("style", one("box", std::string(40'001, 'b'))),
         "style.box is too long (40001 bytes; at most 40000). Nothing was done."},
        // A word handed on as it is keeps the word's bound.
        {"a language to recognise", MCPToolName::transcribe, one("language", std::string(257, 'l')),
         "language is too long (257 bytes; at most 256). Nothing was done."},
        {"a text's font", MCPToolName::setText, one("font", std::string(257, 'f')),
         "font is too long (257 bytes; at most 256). Nothing was done."},
        // The registry words a key past its 128 UTF-16 units; every such key passes here.
        {"an idempotency key of 128 three-byte letters", MCPToolName::generateMedia,
         one("idempotency_key", repeated("\u4e2d", 128)), std::nullopt},
        {"an idempotency key of 129 three-byte letters", MCPToolName::generateMedia,
         one("idempotency_key", repeated("\u4e2d", 129)), std::nullopt},
        {"an idempotency key of 4097 bytes", MCPToolName::generateMedia, one("idempotency_key", std::string(4097, 'k')),
         "idempotency_key is too long (4097 bytes; at most 4096). Nothing was done."},
        {"a token", MCPToolName::readDocument, one("confirm_token", std::string(40'001, 't')),
         "confirm_token is too long (40001 bytes; at most 40000). Nothing was done."},
        // Free text counts characters: 10,000 two-byte letters are 20,000 bytes.
        {"10,000 characters of text", MCPToolName::setText, one("text", repeated("\u00e9", 10'000)), std::nullopt},
        {"10,001 characters of text", MCPToolName::setText, one("text", repeated("\u00e9", 10'001)),
         "text is too long (10001 characters; at most 10000). Nothing was done."},
        {"a million characters of text", MCPToolName::setText, one("text", std::string(1'000'000, 'x')),
         "text is too long (1000000 bytes; at most 10000 characters). Nothing was done."},
        {"a whole editing style", MCPToolName::saveRecipe, one("text", std::string(100'000, 's')), std::nullopt},
        {"a style past a document", MCPToolName::saveRecipe, one("text", std::string(100'001, 's')),
         "text is too long (100001 characters; at most 100000). Nothing was done."},
        {"a voiceover line", MCPToolName::addVoiceover, one("lines", list(one("text", std::string(10'001, 'l')))),
         "lines[0].text is too long (10001 characters; at most 10000). Nothing was done."},
        {"a file inside an entry", MCPToolName::addClips,
         one("clips", JSONValue(JSONValue::Array{one("file", "a.mp4"), one("file", std::string(5000, 'f'))})),
         "clips[1].file is too long (5000 bytes; at most 4096). Nothing was done."},
        {"a list of files", MCPToolName::compressVideos,
         one("files", JSONValue(JSONValue::Array{JSONValue("a.mp4"), JSONValue(std::string(5000, 'f'))})),
         "files[1] is too long (5000 bytes; at most 4096). Nothing was done."},
        {"a batch entry's own text", MCPToolName::setTexts, one("texts", list(one("text", std::string(50'000, 'x')))),
         "texts[0].text is too long (50000 bytes; at most 10000 characters). Nothing was done."},
        {"an unknown key is free text", MCPToolName::generateMedia, one("prompt", std::string(10'001, 'p')),
         "prompt is too long (10001 characters; at most 10000). Nothing was done."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<AIToolError> refused = AIArgumentBounds::refusal(c.tool, c.arguments);
        ASSERT_EQ(refused.has_value(), c.refusal.has_value()) << (refused ? refused->message() : "");
        if (refused) {
            EXPECT_EQ(refused->message(), *c.refusal);
            EXPECT_FALSE(refused->details);
        }
    }
}

TEST(AIArgumentBounds, EveryTimeIsFiniteAndWithinTheBound) {
    struct Case {
        const char* name;
        MCPToolName tool;
        JSONValue arguments;
        std::optional<std::string> parameter;  // the refused time; none: within bounds
        // The bounds the refusal quotes: the shared bound, or the tool's own where its schema has them.
        double minimum = 0, maximum = 360'000;
        const char* range = "0.0 to 360000.0";
    };
    const Case cases[] = {
        {"edit_clip start of 1e15", MCPToolName::editClip, one("start", 1e15), "start"},
        {"set_text start of 1e300", MCPToolName::setText, one("start", 1e300), "start"},
        {"100 hours is the most", MCPToolName::setText, one("start", 360'000.0), std::nullopt},
        {"100 hours and a bit", MCPToolName::setShape, one("duration", 360'000.5), "duration", 0.2, 360'000, "0.2 to 360000.0"},
        // The tools refuse small negatives in their own ranges (a source_in a hair below 0 is 0).
        {"a hair below zero is the tool's", MCPToolName::editClip, one("source_in", -0.03), std::nullopt},
        {"far below zero", MCPToolName::editClip, one("start", -1e9), "start"},
        {"a start of an entry", MCPToolName::addClips, one("clips", list(one("start", 1e12))), "clips[0].start"},
        {"a batch entry's start", MCPToolName::editClips, one("clips", list(one("start", 1e15))), "clips[0].start"},
        {"where duplicates go", MCPToolName::duplicateItems, one("start", 1e9), "start"},
        {"subtitle line ends", MCPToolName::editSubtitles, one("add", list(one("end", 1e7))), "add[0].end"},
        {"an entrance duration", MCPToolName::editClip, one("entrance_duration", 1e7), "entrance_duration"},
        // A rolling number counts between values, not times; a destination folder is no time.
        {"a rolling number's end value", MCPToolName::setText, one("number", one("to", 1e15)), std::nullopt},
        {"a folder named by digits", MCPToolName::manageFiles, one("to", "99999999999"), std::nullopt},
        {"a number that is not a time", MCPToolName::setText, one("font_size", 1e15), std::nullopt},
    };
    // A time written as text is read as the number reader reads it: "12" is twelve seconds, a
    // bound's worth past the bound is refused like the number, and a word is the body's to refuse.
    for (const char* spelled : {"soon", "12", " 3.5 "})
        EXPECT_FALSE(AIArgumentBounds::refusal(MCPToolName::setText, one("start", spelled))) << spelled;
    const std::optional<AIToolError> far = AIArgumentBounds::refusal(MCPToolName::setText, one("start", "1e300"));
    ASSERT_TRUE(far && far->details);
    EXPECT_EQ(*far->details->stringMember("parameter"), "start");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<AIToolError> refused = AIArgumentBounds::refusal(c.tool, c.arguments);
        ASSERT_EQ(refused.has_value(), c.parameter.has_value()) << (refused ? refused->message() : "");
        if (!refused) continue;
        ASSERT_TRUE(refused->details);
        const JSONValue& details = *refused->details;
        EXPECT_EQ(*details.stringMember("status"), "invalid_parameter");
        EXPECT_EQ(*details.stringMember("parameter"), *c.parameter);
        EXPECT_EQ(details["allowed"]->operator[]("minimum")->doubleValue(), c.minimum);
        EXPECT_EQ(details["allowed"]->operator[]("maximum")->doubleValue(), c.maximum);
        EXPECT_EQ(refused->message().rfind(*c.parameter + " must be " + c.range + "; requested ", 0), 0u)
            << refused->message();
    }
}

// The seconds of a production plan are its reader's, which refuses one past 86400 s under its
// path in the plan and in the plan's words; a render's model parameters, which that reader leaves
// as given, keep the shared bound, and so does the film of generate_media, which has no seconds.
TEST(AIArgumentBounds, APlansSecondsAreItsReadersToRefuse) {
    struct Case {
        const char* name;
        MCPToolName tool;
        const char* arguments;
        const char* refused;  // the refused parameter; nullptr: left to the reader
    };
    const Case cases[] = {
        {"a cue at 86401", MCPToolName::saveProject, R"({"production":{"sound_cues":[{"at":86401}]}})", nullptr},
        {"a cue at 1e9", MCPToolName::saveProject, R"({"production":{"sound_cues":[{"at":1e9}]}})", nullptr},
        {"a cue at 1e9 written as text", MCPToolName::saveProject,
         R"({"production":{"sound_cues":[{"at":"1e9"}]}})", nullptr},
        {"a second cue lasting 86401", MCPToolName::saveProject,
         R"({"production":{"sound_cues":[{"at":1,"duration":1},{"duration":86401}]}})", nullptr},
        {"a review's sample times", MCPToolName::saveProject,
         R"({"production":{"shots":[{"output_review":{"source_times":[0,1e9]}}]}})", nullptr},
        {"an action sample's times", MCPToolName::saveProject,
         R"({"production":{"shots":[{"output_review":{"action_samples":[{"source_times":[86401]}]}}]}})", nullptr},
        {"a seam's times", MCPToolName::saveProject,
         R"({"production":{"shots":[{"output_review":{"next":{"timeline_times":[1e12]}}}]}})", nullptr},
        {"an anchor's used window and native times", MCPToolName::saveProject,
         R"({"production":{"shots":[{"anchors":[{"source_frame":{"used_source_window":{"start":1e9,"duration":1e9,)"
         R"("end":2e9},"drift_source_seconds":-1e9,"requested_source_time":{"seconds":1e12}}}]}]}})",
         nullptr},
        {"a shot render's params", MCPToolName::saveProject,
         R"({"production":{"shots":[{"render":{"params":{"duration":1e9}}}]}})", "production.shots[0].render.params.duration"},
        {"a neighbour render's params in a shot's film", MCPToolName::saveProject,
         R"({"production":{"shots":[{"film":{"previous":{"render":{"params":{"duration":1e9}}}}}]}})",
         "production.shots[0].film.previous.render.params.duration"},
        {"a neighbour render's params in generate_media's film", MCPToolName::generateMedia,
         R"({"kind":"image","film":{"next":{"render":{"params":{"duration":1e9}}}}})", "film.next.render.params.duration"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<AIToolError> refused = AIArgumentBounds::refusal(c.tool, JSONValue::decode(c.arguments));
        if (!c.refused) {
            EXPECT_FALSE(refused) << refused->message();
            continue;
        }
        ASSERT_TRUE(refused && refused->details);
        EXPECT_EQ(*refused->details->stringMember("parameter"), c.refused);
    }
    // The plan's texts keep the bounds of their kinds: an id is the plan reader's to bound, up to
    // the size of a free text.
    EXPECT_FALSE(AIArgumentBounds::refusal(
        MCPToolName::saveProject, one("production", one("sound_cues", list(one("id", std::string(300, 'c')))))));
    const std::optional<AIToolError> id = AIArgumentBounds::refusal(
        MCPToolName::saveProject, one("production", one("sound_cues", list(one("id", std::string(50'000, 'c'))))));
    ASSERT_TRUE(id);
    EXPECT_EQ(id->message(), "production.sound_cues[0].id is too long (50000 bytes; at most 40000). Nothing was done.");
}

// A time past the bound that its tool clamps or refuses itself (its schema bounds it within the
// bound, or a seek, which lands on the timeline's end) is not refused: it reaches the tool held to
// the bound, a number or a number written as text alike, and the tool's answer names what was asked.
TEST(AIArgumentBounds, ATimeTheToolAnswersItselfIsHeldToTheBound) {
    struct Case {
        const char* name;
        MCPToolName tool;
        JSONValue arguments;
        const char* parameter;
        double requested, held;
    };
    const Case cases[] = {
        {"a seek past the end", MCPToolName::seek, one("time", 399'999.0), "time", 399'999, 360'000},
        {"a seek far before the start", MCPToolName::seek, one("time", -1e300), "time", -1e300, -360'000},
        {"a seek written as text", MCPToolName::seek, one("time", " 1e300 "), "time", 1e300, 360'000},
        {"a job's wait", MCPToolName::getJob, one("wait_seconds", 1e6), "wait_seconds", 1e6, 360'000},
        {"a transition's length", MCPToolName::setTransition, one("duration", 1e308), "duration", 1e308, 360'000},
        {"a recording's countdown", MCPToolName::recordScreen, one("countdown", "1e12"), "countdown", 1e12, 360'000},
        {"a freeze's length", MCPToolName::freezeFrame, one("duration", 1e15), "duration", 1e15, 360'000},
        {"a rolling number's delay in a batch", MCPToolName::setTexts,
         one("texts", list(one("number", one("delay", 1e15)))), "texts[0].number.delay", 1e15, 360'000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<AIArgumentBounds::HeldTime> held;
        const std::optional<AIToolError> refused = AIArgumentBounds::refusal(c.tool, c.arguments, &held);
        ASSERT_FALSE(refused) << refused->message();
        ASSERT_EQ(held.size(), 1u);
        EXPECT_EQ(held[0].parameter, c.parameter);
        EXPECT_EQ(held[0].requested, c.requested);
        EXPECT_EQ(held[0].held, c.held);
        // The tool reads the held number where the time was; nothing else changes.
        EXPECT_NE(AIArgumentBounds::withTimesHeld(c.arguments, held), c.arguments);
        EXPECT_EQ(AIArgumentBounds::withTimesHeld(JSONValue::object({{"other", 1e15}}), held),
                  JSONValue::object({{"other", 1e15}}));
    }
    const JSONValue seek = AIArgumentBounds::withTimesHeld(
        JSONValue::object({{"time", "1e300"}, {"project", "p1"}}), {{"time", 1e300, 360'000}});
    EXPECT_EQ(seek, JSONValue::object({{"time", 360'000.0}, {"project", "p1"}}));
    const JSONValue batch = AIArgumentBounds::withTimesHeld(
        one("texts", JSONValue(JSONValue::Array{one("start", 1.0), one("number", one("delay", 1e15))})),
        {{"texts[1].number.delay", 1e15, 360'000}});
    EXPECT_EQ(batch, one("texts", JSONValue(JSONValue::Array{one("start", 1.0), one("number", one("delay", 360'000.0))})));
}

// The times a tool compares with the timeline, a clip or its file, or answers as a range, and the
// words it looks up or checks against its own list: each reaches the tool (a time held to the bound
// for its arithmetic), and what the tool answers quotes the value that was asked.
TEST(AIArgumentBounds, WhatTheToolComparesOrLooksUpIsTheToolsToAnswer) {
    struct Case {
        const char* name;
        MCPToolName tool;
        JSONValue arguments;
        const char* parameter;  // the held time; empty for a word
        double requested = 0;
        // What the tool says of the held value (written with printf's conversion), and the same
        // words as the tool's answer.
        const char* said = "";
        const char* answered = "";
    };
    const std::string word(300, 'x');
    const Case cases[] = {
        {"a keyframe past the clip", MCPToolName::setKeyframes, one("opacity", list(one("time", 400'000.0))),
         "opacity[0].time", 400'000, "Keyframe time %.1f s is outside the clip (4.00\u201310.00 s).",
         "Keyframe time 400000.0 s is outside the clip (4.00\u201310.00 s)."},
        {"a position keyframe far past", MCPToolName::setKeyframes,
         one("position", JSONValue(JSONValue::Array{one("time", 1.0), one("time", 1e9)})), "position[1].time", 1e9,
         "Keyframe time %.1f s is outside the clip.", "Keyframe time 1000000000.0 s is outside the clip."},
        {"subtitles up to past the bound", MCPToolName::getSubtitles, one("end", 360'000.5), "end", 360'000.5},
        {"subtitles from past the bound", MCPToolName::getSubtitles, one("start", 370'000.0), "start", 370'000},
        {"an inspection to past the bound", MCPToolName::inspectVideo, one("to", 1e9), "to", 1e9,
         "Use 0 <= from < to <= timeline duration (10.0 s).", "Use 0 <= from < to <= timeline duration (10.0 s)."},
        {"an inspection from past the bound", MCPToolName::inspectVideo, one("from", 1e9), "from", 1e9},
        {"a look past the end", MCPToolName::look, one("time", 400'000.0), "time", 400'000,
         "The timeline is 10.00 s long; %.1f s is past the end.",
         "The timeline is 10.00 s long; 400000.0 s is past the end."},
        {"times to look at", MCPToolName::look, one("times", JSONValue(JSONValue::Array{JSONValue(1.0), JSONValue(1e7)})),
         "times[1]", 1e7},
        {"a window to listen to", MCPToolName::listen, one("from", 1e6), "from", 1e6},
        {"a volume point past the clip", MCPToolName::editClip, one("volume_curve", list(one("time", 4e5))),
         "volume_curve[0].time", 4e5, "volume_curve time %.1f s is outside the clip (4.00\u201310.00 s).",
         "volume_curve time 400000.0 s is outside the clip (4.00\u201310.00 s)."},
        {"a part of a file to transcribe", MCPToolName::transcribe, one("source_in", 1e9), "source_in", 1e9},
        {"a range to cut", MCPToolName::cutSpeech, one("remove", list(one("end", 4e5))), "remove[0].end", 4e5},
        {"a split past the end", MCPToolName::splitClip, one("time", 400'000.0), "time", 400'000,
         "No V1 clip is under %.1f s.", "No V1 clip is under 400000.0 s."},
        {"a marker past the clip", MCPToolName::editClip, one("markers", list(one("time", 1e9))), "markers[0].time", 1e9,
         "A marker at %.2f s is outside the clip.", "A marker at 1000000000.00 s is outside the clip."},
        {"a source window past the file", MCPToolName::editClip, one("source_in", 1e12), "source_in", 1e12},
        {"a window of an entry", MCPToolName::addClips, one("clips", list(one("source_out", 1e12))),
         "clips[0].source_out", 1e12},
        {"an entry's source window", MCPToolName::editClips, one("clips", list(one("source_in", -1e6))),
         "clips[0].source_in", -1e6, "Before %.0f s.", "Before -1000000 s."},
        {"a language to translate into", MCPToolName::translateSubtitles, one("target_language", word), ""},
        {"a line id to delete", MCPToolName::editSubtitles, one("delete", list(JSONValue(word))), ""},
        {"a track", MCPToolName::editClip, one("track", word), ""},
        {"a project", MCPToolName::seek, one("project", word), ""},
        {"a subtitle font", MCPToolName::editSubtitles, one("style", one("font", word)), ""},
        {"a text's colour", MCPToolName::setText, one("color", word), ""},
        {"a voice", MCPToolName::addVoiceover, one("voice", word), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<AIArgumentBounds::HeldTime> held;
        const std::optional<AIToolError> refused = AIArgumentBounds::refusal(c.tool, c.arguments, &held);
        ASSERT_FALSE(refused) << refused->message();
        if (!*c.parameter) {
            EXPECT_TRUE(held.empty());
            continue;
        }
        ASSERT_EQ(held.size(), 1u);
        EXPECT_EQ(held[0].parameter, c.parameter);
        EXPECT_EQ(held[0].requested, c.requested);
        // Held within a second past the bound, on the side asked: past every time a project holds.
        EXPECT_GT(std::fabs(held[0].held), 360'000);
        EXPECT_LE(std::fabs(held[0].held), 360'001);
        EXPECT_EQ(held[0].held < 0, c.requested < 0);
        char said[256];
        std::snprintf(said, sizeof said, c.said, held[0].held);
        EXPECT_EQ(AIArgumentBounds::withHeldTimesQuoted(AIToolError(said), held).message(), c.answered) << said;
        // A number written as the refusals write one is written so again.
        const std::string plain = "Keyframe time " + messageNumber(held[0].held) + " s is outside the clip.";
        EXPECT_EQ(AIArgumentBounds::withHeldTimesQuoted(AIToolError(plain), held).message(),
                  "Keyframe time " + messageNumber(c.requested) + " s is outside the clip.");
        // A refusal in the out-of-range shape quotes the time asked, in its words and its details.
        const AIToolError range = AIArgumentBounds::withHeldTimesQuoted(
            invalidParameterError(c.parameter, 0, 5.9, held[0].held), held);
        EXPECT_NE(range.message().find("requested " + messageNumber(c.requested) + "."), std::string::npos)
            << range.message();
        EXPECT_EQ((*range.details)["requested"]->doubleValue(), c.requested);
    }
    // Two far times keep their order: a window far past the timeline stays a window.
    std::vector<AIArgumentBounds::HeldTime> window;
    ASSERT_FALSE(AIArgumentBounds::refusal(MCPToolName::listen, JSONValue::object({{"from", 4e5}, {"to", 5e5}}), &window));
    ASSERT_EQ(window.size(), 2u);
    EXPECT_LT(window[0].held, window[1].held);
    std::vector<AIArgumentBounds::HeldTime> range;
    ASSERT_FALSE(AIArgumentBounds::refusal(
        MCPToolName::cutSpeech, one("keep", list(JSONValue::object({{"start", 400'000.0}, {"end", 400'001.0}}))), &range));
    ASSERT_EQ(range.size(), 2u);
    EXPECT_NE(range[0].held, range[1].held);
    // A batch's refusal names the entry's parameter beside the batch and its index.
    const std::vector<AIArgumentBounds::HeldTime> entry{{"clips[1].source_in", 1e5, 86'400}};
    JSONValue::Object details = *invalidParameterError("source_in", 0, 5.9, 86'400).details->objectValue();
    details["batch"] = "clips";
    details["index"] = 1;
    const AIToolError batch = AIArgumentBounds::withHeldTimesQuoted(
        AIToolError("clips[1]: source_in must be 0.0 to 5.9; requested 86400.0.", JSONValue(details)), entry);
    EXPECT_EQ(batch.message(), "clips[1]: source_in must be 0.0 to 5.9; requested 100000.0.");
    EXPECT_EQ((*batch.details)["requested"]->doubleValue(), 1e5);
    // Numbers that are not the held time stay as they are.
    EXPECT_EQ(AIArgumentBounds::withHeldTimesQuoted(AIToolError("Clip 86401 at 186400.0 s, 864000 s."), entry).message(),
              "Clip 86401 at 186400.0 s, 864000 s.");
}

// What the tool says of a held time names the time asked, not the bound it read: in a report's
// {"parameter", "requested"} and in an out-of-range refusal.
TEST(AIArgumentBounds, AnAnswerNamesTheHeldTimeAsAsked) {
    const std::vector<AIArgumentBounds::HeldTime> held{{"duration", 1e15, 360'000}};
    const JSONValue answer = JSONValue::object(
        {{"applied", one("duration", 60.0)},
         {"adjustments", list(JSONValue::object({{"parameter", "duration"}, {"requested", 360'000.0}, {"applied", 60.0}}))},
         {"requested", JSONValue::object({{"duration", 360'000.0}, {"start", 360'000.0}})},
         {"other", JSONValue::object({{"parameter", "start"}, {"requested", 360'000.0}})}});
    const JSONValue shown = AIArgumentBounds::withHeldTimesQuoted(answer, held);
    EXPECT_EQ(*shown["requested"], JSONValue::object({{"duration", 1e15}, {"start", 360'000.0}}));
    EXPECT_EQ(AIArgumentBounds::requestedTime(held, "duration", 360'000), 1e15);
    EXPECT_EQ(AIArgumentBounds::requestedTime(held, "duration", 2), 2);
    EXPECT_EQ(AIArgumentBounds::requestedTime(held, "start", 360'000), 360'000);
    EXPECT_EQ((*(*shown["adjustments"]->arrayValue())[0]["requested"]).doubleValue(), 1e15);
    EXPECT_EQ((*shown["other"])["requested"]->doubleValue(), 360'000.0);
    EXPECT_EQ(*shown["applied"], one("duration", 60.0));

    const AIToolError refused = AIArgumentBounds::withHeldTimesQuoted(invalidParameterError("duration", 0.1, 3, 360'000), held);
    EXPECT_EQ(refused.message(), "duration must be 0.1 to 3.0; requested 1000000000000000.0. Use 3.0. Nothing was applied.");
    ASSERT_TRUE(refused.details);
    EXPECT_EQ((*refused.details)["requested"]->doubleValue(), 1e15);
    const AIToolError other = invalidParameterError("start", 0, std::nullopt, 360'000);
    EXPECT_EQ(AIArgumentBounds::withHeldTimesQuoted(other, held).message(), other.message());
}

// A time that is not finite is never held: where the tool's schema bounds it tighter than the
// day, the refusal quotes the tool's bounds, so that the value it suggests is one the tool takes.
TEST(AIArgumentBounds, ASchemaBoundedTimeIsRefusedWithTheSchemasBounds) {
    struct Case {
        const char* name;
        JSONValue arguments;
        std::string message;
        double minimum, maximum;
    };
    const double infinite = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {"a recording's duration", one("duration", infinite),
         "duration must be 1.0 to 14400.0; requested inf. Use 1.0. Nothing was applied.", 1, 14400},
        {"a recording's countdown", one("countdown", std::numeric_limits<double>::quiet_NaN()),
         "countdown must be 0.0 to 10.0; requested nan. Use 0.0. Nothing was applied.", 0, 10},
        {"far below zero", one("duration", -infinite),
         "duration must be 1.0 to 14400.0; requested -inf. Use 1.0. Nothing was applied.", 1, 14400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<AIToolError> refused = AIArgumentBounds::refusal(MCPToolName::recordScreen, c.arguments);
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->message(), c.message);
        ASSERT_TRUE(refused->details);
        EXPECT_EQ((*refused->details)["allowed"]->operator[]("minimum")->doubleValue(), c.minimum);
        EXPECT_EQ((*refused->details)["allowed"]->operator[]("maximum")->doubleValue(), c.maximum);
    }
}

TEST(AIArgumentBounds, AHugeParameterNameIsRefusedQuotedShort) {
    const std::string name(1 << 20, 'k');
    const std::optional<AIToolError> refused =
        AIArgumentBounds::refusal(MCPToolName::setSettings, one("changes", one(name, true)));
    ASSERT_TRUE(refused);
    EXPECT_LT(refused->message().size(), 400u);
    EXPECT_EQ(refused->message().rfind("A parameter name is too long (1048576 bytes; at most 256): \"kkk", 0), 0u)
        << refused->message();
}

// A NUL, BEL or ESC that a refusal repeats is shown escaped: read whole, not cut at the NUL, and
// never a terminal code.
TEST(AIArgumentBounds, RefusalsRepeatControlCharactersEscaped) {
    const std::string nul("a\0b and more", 12);
    const JSONValue arguments = JSONValue::object(
        {{"file", nul}, {"lines", list(JSONValue::object({{"text", "ring\a\x1B[31m"}}))}, {"clip_id", "c1"}});
    const AIToolError error("/media/" + nul + " does not exist.", JSONValue::object({{"file", nul}}));
    const AIToolError shown = AIArgumentBounds::withArgumentsQuoted(error, arguments);
    EXPECT_EQ(shown.message(), "/media/a\\u0000b and more does not exist.");
    ASSERT_TRUE(shown.details);
    EXPECT_EQ(*shown.details->stringMember("file"), "a\\u0000b and more");
    const JSONValue payload = JSONValue::object({{"error", "lines[0]: ring\a\x1B[31m is not spoken."}});
    EXPECT_EQ(*AIArgumentBounds::withArgumentsQuoted(payload, arguments).stringMember("error"),
              "lines[0]: ring\\u0007\\u001B[31m is not spoken.");
    // The quote keeps to its bound with every byte a control character.
    const std::string controls(1000, '\x01');
    EXPECT_LE(AIArgumentBounds::quotedArgument(controls).size(), AIArgumentBounds::kMostQuotedBytes);
    EXPECT_EQ(AIArgumentBounds::quotedArgument(controls).rfind("\\u0001\\u0001", 0), 0u);
}

TEST(AIArgumentBounds, RefusalsRepeatLongArgumentsShortened) {
    const std::string path = "/home/someone/" + std::string(4000, 'a') + "/clip.mp4";
    const JSONValue arguments =
        JSONValue::object({{"file", path}, {"clip_id", "c1"}, {"files", list(JSONValue(path + "2"))}});
    const AIToolError error(path + " does not exist; nor does " + path + "2.",
                            JSONValue::object({{"file", path}, {"index", 3}}));

    const AIToolError shown = AIArgumentBounds::withArgumentsQuoted(error, arguments);
    const std::string shortened = AIArgumentBounds::quotedArgument(path);
    EXPECT_LE(shortened.size(), AIArgumentBounds::kMostQuotedBytes);
    EXPECT_EQ(shortened.rfind("/home/someone/aaa", 0), 0u);
    EXPECT_TRUE(shortened.ends_with("/clip.mp4"));
    // The longer argument is matched whole first; the shorter one's quote never cuts into it.
    EXPECT_EQ(shown.message(),
              shortened + " does not exist; nor does " + AIArgumentBounds::quotedArgument(path + "2") + ".");
    ASSERT_TRUE(shown.details);
    EXPECT_EQ(*shown.details->stringMember("file"), shortened);
    EXPECT_EQ((*shown.details)["index"]->doubleValue(), 3.0);

    // Short arguments are repeated as they are.
    const AIToolError plain("c1 is not a clip.");
    EXPECT_EQ(AIArgumentBounds::withArgumentsQuoted(plain, arguments).message(), "c1 is not a clip.");
    const JSONValue payload = JSONValue::object({{"error", "Nothing at " + path}});
    EXPECT_EQ(*AIArgumentBounds::withArgumentsQuoted(payload, arguments).stringMember("error"),
              "Nothing at " + shortened);
}

// The router leaves a value's JSON type and its range to the typed readers and the tool bodies
// (a number is read as its text, 1 as true, "2" as two, a number outside the schema's range is
// clamped, snapped or refused by the body in its own words); what it refuses before any body runs
// is input no reading makes sense of, such as a path with a control character, quoted whole, or a
// language with one, before a job starts.
TEST(AIArgumentBounds, TypesAndRangesAreLeftToTheReaders) {
    struct Case {
        const char* name;
        MCPToolName tool;
        JSONValue arguments;
        std::optional<std::string> refusal;  // the message's start; none: the body reads it
    };
    const Case cases[] = {
        {"a number for a version", MCPToolName::newProject, one("version", 12345), std::nullopt},
        {"a number for a name", MCPToolName::exportVideo, one("name", 12345), std::nullopt},
        {"1 for a Boolean", MCPToolName::getStatus, one("screen", 1), std::nullopt},
        {"0 for a Boolean of an entry", MCPToolName::editClips, one("clips", list(one("hidden", 0))), std::nullopt},
        {"a number spelled as text", MCPToolName::undo, one("steps", "2"), std::nullopt},
        {"a Boolean for a subtitle shadow", MCPToolName::editSubtitles, one("style", one("shadow", true)), std::nullopt},
        {"a margin past the schema's", MCPToolName::editSubtitles, one("style", one("margin", 0.46)), std::nullopt},
        {"a transition longer than the schema's", MCPToolName::setTransition, one("duration", 5), std::nullopt},
        {"a source in a hair below 0", MCPToolName::addClips, one("clips", list(one("source_in", -0.03))), std::nullopt},
        {"a variation past 999", MCPToolName::addClips,
         one("clips", list(one("sound_effect", one("variation", 1000)))), std::nullopt},
        {"a sound effect given as a word", MCPToolName::addClips, one("clips", list(one("sound_effect", "whoosh"))),
         std::nullopt},
        {"a credit limit as text", MCPToolName::setSettings, one("daily_ai_credit_limit", "250"), std::nullopt},
        {"max_files 0", MCPToolName::openFolder, one("max_files", 0), std::nullopt},
        {"a NUL in a file", MCPToolName::inspectVideo, one("file", std::string("/m/a\0b.mp4", 10)),
         "file holds a control character (a NUL, a line break, a tab or the like), which no file path holds: "
         "\"/m/a\\u0000b.mp4\". Nothing was opened; give the path without it."},
        {"a NUL in a recovery file", MCPToolName::addVoiceover, one("resume", std::string("a\0b.json", 8)),
         "resume holds a control character"},
        {"a line break in a list of files", MCPToolName::compressVideos, one("files", list("a\nb.mp4")),
         "files[0] holds a control character"},
        {"a NUL in a language to transcribe", MCPToolName::transcribe, one("language", std::string("e\0n", 3)),
         "The language \"e\\u0000n\" holds a control character (a line break, a tab, a mark that reorders the text or "
         "the like), which no language code holds. Nothing was started; use a code such as \"en\", or \"auto\"."},
        {"a line break in a subtitle language", MCPToolName::generateSubtitles, one("language", "en\n"),
         "The language \"en\\u000A\" holds a control character"},
        {"a reordering mark in a language", MCPToolName::generateSubtitles, one("language", "\u202Een"),
         "The language \"\\u202Een\" holds a control character"},
        {"a translation target with an escape", MCPToolName::translateSubtitles, one("target_language", "es\x1b[31m"),
         "The language \"es\\u001B[31m\" holds a control character"},
        {"a plain language", MCPToolName::transcribe, one("language", "zh-Hans"), std::nullopt},
        {"a reordering mark in a file that may exist", MCPToolName::inspectVideo, one("file", "/m/a\u202Eb.mp4"),
         std::nullopt},
        {"a null reads as absent", MCPToolName::exportVideo, one("name", JSONValue()), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<AIToolError> refused = AIArgumentBounds::refusal(c.tool, c.arguments);
        ASSERT_EQ(refused.has_value(), c.refusal.has_value()) << (refused ? refused->message() : "");
        if (refused) {
            EXPECT_EQ(refused->message().rfind(*c.refusal, 0), 0u) << refused->message();
        }
    }
}

// A null reads as leaving its argument out: the tool reads the arguments without it. A text's or
// shape's own members keep their nulls, which their readers take as the member left out, so that
// the answer lists the limit of a number named null; a null inside them still goes.
TEST(AIArgumentBounds, NullsAreLeftOutOfWhatTheToolReads) {
    struct Case {
        const char* name;
        MCPToolName tool;
        const char* arguments;
        const char* passed;  // what the tool reads; none: the arguments as sent
    };
    const Case cases[] = {
        {"an entry's flag; a name the tool does not have is the argument check's", MCPToolName::editClips,
         R"({"name":null,"clips":[{"hidden":null}]})", R"({"name":null,"clips":[{}]})"},
        {"no null", MCPToolName::exportVideo, R"({"name":"Cut"})", nullptr},
        {"a null the schema names is a value of its own", MCPToolName::saveProject, R"({"production":null})", nullptr},
        {"a text's members, and a roll's end inside one", MCPToolName::setText,
         R"({"font_size":null,"color":null,"number":{"to":null}})", R"({"font_size":null,"color":null,"number":{}})"},
        {"a shape's members", MCPToolName::setShape, R"({"strength":null,"width":null})", nullptr},
        {"an entry of set_texts, and the list's neighbour", MCPToolName::setTexts,
         R"({"texts":[{"font_size":null,"number":{"to":null}}],"project":null})",
         R"({"texts":[{"font_size":null,"number":{}}]})"},
        {"an entry of set_shapes", MCPToolName::setShapes, R"({"shapes":[{"y":null}]})", nullptr},
        {"a look's strength", MCPToolName::setFilter, R"({"strength":null})", R"({})"},
        // The film and the production plan go whole to their strict readers, which judge a null
        // inside them themselves; a null beside them still reads as leaving that argument out.
        {"a render's params", MCPToolName::generateMedia,
         R"({"kind":"image","film":{"previous":{"render":{"params":null}}}})", nullptr},
        {"a cut's offscreen actions", MCPToolName::generateMedia,
         R"({"kind":"image","film":{"next":{"cut":{"type":"montage","offscreen_actions":null}}}})", nullptr},
        {"a continuous cut's reason", MCPToolName::generateMedia,
         R"({"kind":"image","film":{"previous":{"cut":{"type":"continuous","reason":null}}}})", nullptr},
        {"a film's null beside a null model", MCPToolName::generateMedia,
         R"({"kind":"image","model":null,"film":{"previous":{"render":{"inputs":null}}}})",
         R"({"kind":"image","film":{"previous":{"render":{"inputs":null}}}})"},
        {"a plan's sound cues and a shot's anchors", MCPToolName::saveProject,
         R"({"expected_revision":1,"production":{"sound_cues":null,"shots":[{"anchors":null,"clip_id":null}]}})",
         nullptr},
        {"a plan's film beside a null path", MCPToolName::saveProject,
         R"({"path":null,"expected_revision":1,"production":{"shots":[{"film":{"next":{"render":{"params":null}}}}]}})",
         R"({"expected_revision":1,"production":{"shots":[{"film":{"next":{"render":{"params":null}}}}]}})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<JSONValue> passed = AIArgumentBounds::withoutNulls(c.tool, JSONValue::decode(c.arguments));
        if (c.passed) {
            ASSERT_TRUE(passed);
            EXPECT_EQ(*passed, JSONValue::decode(c.passed));
        } else {
            EXPECT_FALSE(passed) << passed->encodedString();
        }
    }
}

}  // namespace
}  // namespace tavlen
