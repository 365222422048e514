/*
 * Checks how PellamGeneration turns an ask into the parameters to send, and the small helpers
 * around it. The main table runs validate with a kind, an ask, an optional model and plan and two
 * picture shapes, then compares the parameters as JSON text and the notes about ignored fields.
 * Further tables cover the nearest aspect ratio, the summary line and the file extension of a
 * result. One test builds summaries under a locale with a decimal comma, and the last fixes the
 * wording of a note.
 */
#include "Tavlen/cloud/generation/PellamGeneration.h"
#include "Tavlen/cloud/catalog/PellamModel.h"
#include "Tavlen/tests/cloud/catalog/CatalogTestSupport.h"
#include "Tavlen/tests/cloud/generation/ReferenceTestTools.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>

namespace tavlen {
namespace {

using K = PellamGeneration::Kind;
using Ask = PellamGeneration::Ask;
using mcpkit::JSONValue;


// Fields are filled by position. The parameters and the notes are both compared in full, so a row
// also proves that nothing else was written or noted.
struct MapCase {
    const char* name;
    K kind;
    Ask ask;
    const char* model;  // JSON; nullptr: no model chosen
    const char* mode;
    // The width to height ratio of the source picture, or nothing when it is unknown. In frames
    // mode it beats the asked ratio: 0.5625 gives 9:16 although 16:9 was asked, and a note says
    // so.
    std::optional<double> source;
    // Used for the ratio when neither the source nor the ask settles it. With 16:9 and 9:16 on
    // offer, 0.6 gives 9:16, which is 0.5625.
    double target;
    std::optional<PellamReferencePlan> plan;
    const char* params;  // the JSON expected
    // The order counts, as the lists are compared element by element.
    std::vector<std::string> notes;
};

void PrintTo(const MapCase& c, std::ostream* os) { *os << c.name; }

// Builds a plan without a web address, so the rows depend on the mode and the files alone.
PellamReferencePlan generationPlan(std::string mode, std::vector<PellamReference> files) {
    return PellamReferencePlan{std::move(mode), std::move(files), std::nullopt};
}

// The defaults differ from what validate uses without a model: the duration is 6 and not 5, and
// generate_audio is sent as false even when the ask is silent about it.
const char* const kVideoModel =
    R"({"id":"v","kind":"image_to_video","params":{"aspect_ratio":["16:9","9:16"],"generate_audio":[true,false]},
        "defaults":{"duration":6,"generate_audio":false}})";

// Without a model a video gets 5 s, 768p and the ratio nearest the target. Halves round up for
// music and video, so 2.5 becomes 3 and 4.5 becomes 5, while a sound effect keeps 2.5. An unasked
// resolution is picked from the model's list: 720p out of 1080p, 480p and 720p, and 1k out of 2k
// and 1k. From the defaults a null value and fps are left out, and an asked seed of 9 replaces 7.
// A reference video of unknown length is counted but adds no seconds, so two videos can report
// 4.5.
const MapCase kMapCases[] = {
    {"music rounds 7.5 up", K::music, {.duration = 7.5}, nullptr, "frames", {}, 1.78, {},
     R"({"duration":8,"instrumental":true})", {}},
    {"music rounds 2.5 away from zero", K::music, {.duration = 2.5}, nullptr, "frames", {}, 1.78, {},
     R"({"duration":3,"instrumental":true})", {}},
    {"music lyrics without instrumental", K::music, {.lyrics = "la la"}, nullptr, "frames", {}, 1.78, {},
     R"({"instrumental":true})",
     {"lyrics was ignored: instrumental is true; pass instrumental=false for a song with words."}},
    {"music lyrics with instrumental true", K::music, {.instrumental = true, .lyrics = "la la"}, nullptr, "frames", {},
     1.78, {}, R"({"instrumental":true})",
     {"lyrics was ignored: instrumental is true; pass instrumental=false for a song with words."}},
    {"a song sends its lyrics trimmed", K::music, {.instrumental = false, .lyrics = " \n la la\n\t"}, nullptr, "frames",
     {}, 1.78, {}, R"({"instrumental":false,"lyrics":"la la"})", {}},
    {"blank lyrics say nothing", K::music, {.lyrics = " \n "}, nullptr, "frames", {}, 1.78, {},
     R"({"instrumental":true})", {}},
    {"music ignores picture settings, in the table's order", K::music,
     {.resolution = "720p", .aspectRatio = "16:9", .generateAudio = true}, nullptr, "frames", {}, 1.78, {},
     R"({"instrumental":true})",
     {"aspect_ratio was ignored: it only applies to images and video.",
      "resolution was ignored: it does not apply to this generation.",
      "generate_audio was ignored: it only applies to video."}},
    {"a sound effect keeps 2.5", K::soundEffect, {.duration = 2.5}, nullptr, "frames", {}, 1.78, {},
     R"({"duration":2.5,"audio_format":"wav"})", {}},
    {"a sound effect lasts 5 by default; every note of a sound effect", K::soundEffect,
     {.resolution = "1k", .aspectRatio = "1:1", .instrumental = true, .lyrics = "x", .generateAudio = false}, nullptr,
     "frames", {}, 1.78, generationPlan("frames", {referencetest::reference("image", "first_frame")}),
     R"({"duration":5,"audio_format":"wav"})",
     {"aspect_ratio was ignored: it only applies to images and video.",
      "resolution was ignored: it does not apply to this generation.",
      "instrumental was ignored: it only applies to music.", "lyrics was ignored: it only applies to music.",
      "generate_audio was ignored: it only applies to video."}},
    {"a video with smart duration", K::textToVideo, {.smartDuration = true}, nullptr, "frames", {}, 16.0 / 9, {},
     R"({"duration":null,"resolution":"768p","aspect_ratio":"16:9"})", {}},
    {"a video without a model", K::imageToVideo, {}, nullptr, "frames", {}, 1.0, {},
     R"({"duration":5,"resolution":"768p","aspect_ratio":"1:1"})", {}},
    {"a video without a model and with a sound wish", K::textToVideo, {.duration = 4.5, .generateAudio = true}, nullptr,
     "frames", {}, 0.5, {}, R"({"duration":5,"resolution":"768p","aspect_ratio":"9:16"})",
     {"generate_audio was ignored: this model has no audio toggle."}},
    {"an image without a model", K::image, {.resolution = "2k"}, nullptr, "images", {}, 1.5, {},
     R"({"aspect_ratio":"3:2"})", {"resolution was ignored: it does not apply to this generation."}},
    {"an image has no length, sound or music", K::image, {.duration = 4, .instrumental = false, .generateAudio = true},
     nullptr, "images", {}, 1.0, {}, R"({"aspect_ratio":"1:1"})",
     {"duration was ignored: an image has no length.", "instrumental was ignored: it only applies to music.",
      "generate_audio was ignored: it only applies to video."}},
    {"an image model's draft and ratio choices", K::image, {}, R"({"id":"i","kind":"image",
        "params":{"aspect_ratio":["1:1","4:5"],"resolution":["2k","1k"]}})", "images", {}, 0.8,
     generationPlan("images", {referencetest::reference("image", "reference_image"),
                               referencetest::reference("image", "reference_image")}),
     R"({"aspect_ratio":"4:5","resolution":"1k","reference_image_count":2})", {}},
    {"background removal writes no ratio and no counts", K::image, {.operation = "remove_background"},
     R"({"id":"r","kind":"image","params":{"resolution":["1k"]}})", "images", {}, 1.0,
     generationPlan("images", {referencetest::reference("image", "image_url")}), R"({})", {}},
    {"the source picture's shape wins in frames mode", K::imageToVideo, {.aspectRatio = "16:9"}, kVideoModel, "frames",
     0.5625, 16.0 / 9, generationPlan("frames", {referencetest::reference("image", "first_frame")}),
     R"({"duration":6,"resolution":"768p","aspect_ratio":"9:16","generate_audio":false,"reference_image_count":1})",
     {"aspect_ratio was ignored: image_to_video keeps the picture's shape."}},
    {"without a known source the target decides", K::imageToVideo, {.generateAudio = true}, kVideoModel, "frames", {},
     0.6, {}, R"({"duration":6,"resolution":"768p","aspect_ratio":"9:16","generate_audio":true})", {}},
    {"multimodal leaves the ratio free", K::imageToVideo, {.aspectRatio = "1:1"}, kVideoModel, "multimodal", 0.5625, 2.0,
     generationPlan("multimodal", {referencetest::reference("video", "reference_video", 4.5),
                                   referencetest::reference("video", "reference_video"),
                                   referencetest::reference("image", "reference_image")}),
     R"({"duration":6,"resolution":"768p","aspect_ratio":"1:1","mode":"multimodal","generate_audio":false,
         "reference_image_count":1,"reference_video_count":2,"reference_video_seconds":4.5})",
     {}},
    {"an adaptive list frees the ratio; the adaptive default", K::imageToVideo, {},
     R"({"id":"a","kind":"image_to_video","params":{"aspect_ratio":["adaptive","16:9"],"mode":["frames"]},
         "defaults":{"aspect_ratio":"adaptive"}})",
     "frames", 0.5, 1.0, {}, R"({"duration":5,"resolution":"768p","aspect_ratio":"adaptive","mode":"frames"})", {}},
    {"catalogue defaults pass through, controls replace them", K::textToVideo,
     {.controls = {{"seed", 9}, {"sync_mode", false}}},
     R"({"id":"t","kind":"text_to_video","defaults":{"seed":7,"fps":24,"enable_thinking":null,"enable_caption":true}})",
     "frames", {}, 16.0 / 9, {},
     R"({"duration":5,"resolution":"768p","aspect_ratio":"16:9","seed":9,"sync_mode":false,"enable_caption":true})", {}},
    {"catalogue defaults without controls", K::textToVideo, {},
     R"({"id":"t","kind":"text_to_video","defaults":{"seed":7,"fps":24,"enable_thinking":null}})", "frames", {},
     16.0 / 9, {}, R"({"duration":5,"resolution":"768p","aspect_ratio":"16:9","seed":7})", {}},
    {"a resolution in the catalogue's spelling", K::textToVideo, {.resolution = "1080P"},
     R"({"id":"t","kind":"text_to_video","inputs":{"modes":{"frames":{"resolution":["720p","1080p"]}}}})", "frames", {},
     16.0 / 9, {}, R"({"duration":5,"resolution":"1080p","aspect_ratio":"16:9"})", {}},
    {"the draft resolution of a video model", K::textToVideo, {},
     R"({"id":"t","kind":"text_to_video","params":{"resolution":["1080p","480p","720p"]}})", "frames", {}, 16.0 / 9, {},
     R"({"duration":5,"resolution":"720p","aspect_ratio":"16:9"})", {}},
    {"lip sync: the draft and the media seconds, the later file replacing", K::lipsync, {},
     R"({"id":"l","kind":"lipsync","params":{"resolution":["720p","480p"]}})", "lipsync", {}, 1.0,
     generationPlan("lipsync", {referencetest::reference("video", "video_url", 4.2), referencetest::reference("audio", "audio_url"),
                                referencetest::reference("audio", "audio_url", 3.5)}),
     R"({"resolution":"720p","video_seconds":4.2,"audio_seconds":3.5})", {}},
    {"lip sync without a model keeps a given resolution", K::lipsync, {.resolution = "480p"}, nullptr, "lipsync", {}, 1.0,
     {}, R"({"resolution":"480p"})", {}},
};

class PellamGenerationMapping : public ::testing::TestWithParam<MapCase> {};

TEST_P(PellamGenerationMapping, FillsDefaultsAndNotesWhatDoesNotApply) {
    const MapCase& c = GetParam();
    // Lives until the end of the test, because validate gets a pointer to it. A row without a
    // model passes a null pointer.
    std::optional<PellamModel> model;
    if (c.model) model = catalogtest::model(c.model);
    const PellamGeneration generation = PellamGeneration::validate(
        c.kind, "  a fox ", c.ask, c.source, model ? &*model : nullptr, c.mode, c.plan ? &*c.plan : nullptr, c.target);
    EXPECT_EQ(generation.kind, c.kind);
    // The prompt comes back with its outer spaces, unlike lyrics, which are sent trimmed.
    EXPECT_EQ(generation.prompt, "  a fox ");
    // Both sides go through the same encoder, so spaces and line breaks in the expected text do
    // not matter.
    EXPECT_EQ(JSONValue(generation.params).encodedString(), catalogtest::json(c.params).encodedString());
    // Notes follow a fixed order and not that of the fields in Ask: aspect_ratio, resolution,
    // instrumental, lyrics, generate_audio in the sound effect row. Blank lyrics leave no note.
    EXPECT_EQ(generation.notes, c.notes);
}

INSTANTIATE_TEST_SUITE_P(Cases, PellamGenerationMapping, ::testing::ValuesIn(kMapCases));

TEST(PellamGenerationNearestRatio, Table) {
    // A comparison with NaN is false, so a test for a target of zero or less does not catch it. It
    // needs a row of its own beside infinity.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        std::vector<std::string> ratios;
        double target;
        const char* expected;
    };
    // An empty list gives 16:9, and a target that is not a positive finite number gives the first
    // entry. Entries that do not read as two positive numbers take no part, unless none does, and
    // then the first is returned. Distance is by proportion: 2:1 and 1:2 are twice and half of 1.0
    // and so tie, and the earlier wins. By plain difference they would be 1 and 0.5 away, and 1:2
    // would win in both orders.
    const Case cases[] = {
        {{}, 1.0, "16:9"},
        {{}, 0, "16:9"},
        {{"4:3", "1:1"}, 0, "4:3"},
        {{"4:3", "1:1"}, -1, "4:3"},
        {{"4:3", "1:1"}, nan, "4:3"},
        {{"4:3", "1:1"}, inf, "4:3"},
        {{"4:3", "1:1"}, 1.1, "1:1"},
        {{"2:1", "1:2"}, 1.0, "2:1"},  // equal distance: the earlier
        {{"1:2", "2:1"}, 1.0, "1:2"},
        {{"adaptive", "1:2:3", "0:1", "a:b", "-16:9", "16:9", "9:16"}, 1.7, "16:9"},
        {{"adaptive", "auto"}, 1.0, "adaptive"},  // none takes part: the first
        {{"1:1", "16::9"}, 1.8, "16::9"},         // empty pieces are dropped
        {{"1.5:1", "1:1"}, 1.4, "1.5:1"},
        {{"21:9", "16:9", "4:3", "1:1", "3:4", "9:16"}, 0.5625, "9:16"},
    };
    // The target is printed because several rows expect the same ratio.
    for (const Case& c : cases)
        EXPECT_EQ(PellamGeneration::nearestAspectRatio(c.ratios, c.target), c.expected) << c.expected << " " << c.target;
}

TEST(PellamGenerationSummary, Table) {
    struct Case {
        K kind;
        const char* params;
        const char* expected;
    };
    // Video seconds lose their fraction, so 5.9 reads 5, and null reads auto. 1e20 is beyond a
    // 64-bit integer and must still print in full. A missing video resolution reads 768p, but an
    // image or lip sync leaves out what is missing. Music adds "vocals" only when instrumental is
    // false. A sound effect shows one decimal, with 0.0 for a duration that is no number, and lip
    // sync rounds 3.456 to 3.46.
    const Case cases[] = {
        {K::textToVideo, R"({"duration":5,"resolution":"720p"})", "Pellam · 5 s · 720p"},
        {K::imageToVideo, R"({"duration":5.9})", "Pellam · 5 s · 768p"},
        {K::textToVideo, R"({"duration":null,"resolution":"1080p"})", "Pellam · auto · 1080p"},
        {K::textToVideo, R"({"duration":1e20})", "Pellam · 100000000000000000000 s · 768p"},
        {K::music, R"({"duration":30,"instrumental":false})", "Pellam · 30 s · vocals"},
        {K::music, R"({"instrumental":true})", "Pellam · auto"},
        {K::image, R"({})", "Pellam"},
        {K::image, R"({"aspect_ratio":"16:9","resolution":"2k"})", "Pellam · 16:9 · 2k"},
        {K::image, R"({"resolution":"2k"})", "Pellam · 2k"},
        {K::soundEffect, R"({"duration":2.5})", "Pellam · 2.5 s"},
        {K::soundEffect, R"({"duration":"long"})", "Pellam · 0.0 s"},
        {K::lipsync, R"({"audio_seconds":3.456,"resolution":"720p"})", "Pellam · 3.46 s audio · 720p"},
        {K::lipsync, R"({})", "Pellam"},
    };
    for (const Case& c : cases) {
        // Built directly and not through validate, so that parameters such as a text for the
        // duration can reach summary. The row's text must be a JSON object, since the result of
        // objectValue is read without a check.
        PellamGeneration generation{c.kind, "p", *catalogtest::json(c.params).objectValue(), {}};
        EXPECT_EQ(generation.summary("Pellam"), c.expected) << c.params;
    }
    // An empty title with nothing to add gives an empty line, without a separator. The outer
    // parentheses keep the commas in the braces from splitting the macro's arguments.
    EXPECT_EQ((PellamGeneration{K::image, "p", {}, {}}).summary(""), "");
}

// German writes 2,5 for 2.5, so a number formatted through the C locale would show up here with a
// comma.
TEST(PellamGenerationSummary, NumbersIgnoreTheLocale) {
    ORVIK_REQUIRE_LOCALE("de_DE.UTF-8");
    PellamGeneration sound{K::soundEffect, "p", {{"duration", 2.5}}, {}};
    PellamGeneration lips{K::lipsync, "p", {{"audio_seconds", 1.25}}, {}};
    // Both lines are made before the locale goes back to "C", since afterwards a formatter that
    // follows the locale would give the right text too.
    const std::string soundLine = sound.summary("S");
    const std::string lipsLine = lips.summary("L");
    // The locale belongs to the whole process, so it is put back for the tests that run later.
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(soundLine, "S · 2.5 s");
    EXPECT_EQ(lipsLine, "L · 1.25 s audio");
}

TEST(PellamGenerationFileExtension, Table) {
    struct Case {
        std::optional<std::string> contentType;
        const char* url;
        K kind;
        const char* expected;
    };
    // The content type decides first, so image/jpeg gives jpg although the address ends in .png.
    // Its case, outer blanks and parameters do not matter. An unknown or missing type leaves it to
    // the extension of the last path part, without query or fragment: a.WEBM?sig=1 gives webm, but
    // a.mp4/file.bin does not give mp4. If that is unknown as well, the kind decides: png for an
    // image, mp3 for music, wav for a sound effect and mp4 for video and lip sync.
    const Case cases[] = {
        {"Video/MP4; codecs=avc1", "https://cdn.example/out.bin", K::image, "mp4"},
        {"VIDEO/QUICKTIME", "https://cdn.example/out", K::image, "mov"},
        {";video/webm", "https://cdn.example/out", K::image, "webm"},
        {" \timage/png\t ;q=1", "https://cdn.example/out", K::music, "png"},
        {"image/jpeg", "https://cdn.example/out.png", K::music, "jpg"},
        {"audio/x-wav", "https://cdn.example/out", K::image, "wav"},
        {"audio/wave", "https://cdn.example/out", K::image, "wav"},
        {"audio/mp3", "https://cdn.example/out", K::image, "mp3"},
        {"audio/mp4", "https://cdn.example/out", K::image, "m4a"},
        {"application/octet-stream", "https://cdn.example/a.WEBM?sig=1", K::image, "webm"},
        {std::nullopt, "https://cdn.example/dir/a.JPEG", K::music, "jpg"},
        {std::nullopt, "https://cdn.example/a.m4a#t=1", K::image, "m4a"},
        {std::nullopt, "https://cdn.example/a.mp4/file.bin", K::image, "png"},
        {std::nullopt, "https://cdn.example/a.gif", K::soundEffect, "wav"},
        {std::nullopt, "https://cdn.example/a", K::music, "mp3"},
        {std::nullopt, "https://cdn.example/a", K::lipsync, "mp4"},
        {std::nullopt, "https://cdn.example/a", K::textToVideo, "mp4"},
        {std::nullopt, "https://cdn.example/a", K::imageToVideo, "mp4"},
        {std::nullopt, "https://cdn.example/a.", K::image, "png"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PellamGeneration::fileExtension(c.contentType, c.url, c.kind), c.expected)
            << c.contentType.value_or("(none)") << " " << c.url;
}

TEST(PellamGenerationNotes, ReadAsTheFieldThenTheReason) {
    PellamGeneration generation;
    // noteIgnored adds the full stop itself, so a reason is passed without one. Notes are kept in
    // the order of the calls.
    generation.noteIgnored("seed", "no reason");
    generation.noteIgnored("title", "another");
    EXPECT_EQ(generation.notes, (std::vector<std::string>{"seed was ignored: no reason.", "title was ignored: another."}));
}

}  // namespace
}  // namespace tavlen
