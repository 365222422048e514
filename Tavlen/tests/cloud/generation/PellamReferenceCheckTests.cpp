// A measured plan against catalogue models: each row one declared limit, a plan on each side of
// it where the side matters, and the sentence the AI reads.
#include "Tavlen/cloud/catalog/PellamModel.h"
#include "Tavlen/cloud/generation/PellamReferencePlan.h"

#include "platform/system/tests/JudgeRequirement.h"

#include <gtest/gtest.h>

#include <clocale>

#include <optional>
#include <string>
#include <vector>

namespace {

using mcpkit::JSONValue;
using tavlen::PellamModel;
using tavlen::PellamReference;
using tavlen::PellamReferencePlan;

// Builds catalogue models from short JSON snippets and plans from made-up file facts, hands both
// to PellamReferencePlan::make and compares the text that comes back, where no value means the
// plan is accepted. checkModel and modes supply the model side; ref, the with... helpers and plan
// supply the other, and checkCases pairs them into rows that one test loops over. The paths under
// /refs are just text, and sizes, durations and types are typed in. The later tests cover number
// texts under another locale, several missing inputs, the counts a plan reports, and the same
// check reached through PellamModel::problem.
PellamModel checkModel(const std::string& extra, const std::string& kind = "text_to_video") {
    // The snippet must be bare members without outer braces. The comma goes in just when there is
    // a snippet, so an empty one still gives valid JSON. The title Mx is the name the expected
    // sentences carry.
    const std::string text = R"({"id": "m", "kind": ")" + kind + R"(", "title": "Mx")" + (extra.empty() ? "" : ", ") + extra + "}";
    auto model = PellamModel::decode(JSONValue::decode(text));
    // checkCases builds its rows before the loop starts, so one undecodable snippet ends the whole
    // table test; the JSON in the message shows which row it was.
    if (!model) throw std::runtime_error("no model: " + text);
    return *model;
}

// ref("image", "a.png") gives /refs/a.png, 1000 bytes and the role reference_image. Pass a role
// for inputs named otherwise, such as first_frame or file_url. Facts not set here keep the
// defaults of PellamReference.
PellamReference ref(std::string type, std::string name, double bytes = 1000, std::string role = {}) {
    PellamReference r;
    r.type = type;
    r.file = "/refs/" + name;
    r.role = role.empty() ? "reference_" + type : role;
    r.bytes = bytes;
    return r;
}

// Works on a copy and returns it, so the references shared by many rows stay unchanged and calls
// can be nested around ref.
PellamReference withDuration(PellamReference r, double seconds) {
    r.duration = seconds;
    return r;
}
PellamReference withSize(PellamReference r, double width, double height) {
    r.width = width;
    r.height = height;
    return r;
}
PellamReference withFps(PellamReference r, double fps) {
    r.fps = fps;
    return r;
}
// ref leaves the content type alone; the row mimeUnknownPasses depends on that, as a file of
// unknown type gets past a MIME list that would refuse a known wrong one.
PellamReference withType(PellamReference r, std::string contentType) {
    r.contentType = contentType;
    return r;
}

// Leaving out the web address means a plan without a webpage, which is not the same as an empty
// address. The braces fill the plan by position: mode, files, web address.
PellamReferencePlan plan(std::string mode, std::vector<PellamReference> files, std::optional<std::string> web = {}) {
    return PellamReferencePlan{std::move(mode), std::move(files), std::move(web)};
}

// Rows are filled by position, so the order of these fields is the order of the values in the
// table.
struct CheckCase {
    const char* name;
    PellamModel model;
    PellamReferencePlan plan;
    // Compared as a whole sentence, punctuation included. No value means that the plan must pass.
    std::optional<std::string> refusal;
};

// Limits for multimodal plans live under "inputs"."modes"."multimodal".
std::string modes(const std::string& limits) { return R"("inputs": {"modes": {"multimodal": )" + limits + "}}"; }

// The first rows pin where limits come from: the entry for the plan's mode under inputs.modes,
// else limits.references, else the limits object itself. With none of these, a single first_frame
// file passes, but two frame files or a multimodal image are refused, and so is a mode missing
// from a modes object. Required inputs count just when the flag is true: "yes" on audio_url is not
// what the sentence names. A required audio_url is written as audio.
std::vector<CheckCase> checkCases() {
    // Fixes the mode to multimodal, the key that modes() writes its limits under. With another
    // mode the limits would not be found.
    const auto mm = [](std::vector<PellamReference> files, std::optional<std::string> web = {}) {
        return plan("multimodal", std::move(files), std::move(web));
    };
    // Image limits sit one step past the edge: 1001 x 1000 is 1001000 pixels against 1000000.7,
    // which the text shows cut to 1000000. A ratio of exactly 2 is refused for an image when
    // image_bounds_exclusive is set, while a video of the same shape passes. Two images of 1000
    // bytes exceed a total of 1999.
    const PellamReference image = ref("image", "a.png");
    // For a video, video_dimensions replaces media_dimensions entirely. A 640 x 299 clip is too
    // small for min_side 300, but with a video_dimensions of max_side 600 it is too large instead.
    // A value of "none" or null also replaces it and then bounds nothing, whereas a null
    // image_dimensions leaves the video on media_dimensions. The size 640 x 480 is 307200 pixels,
    // under a minimum of 409600 and one over a maximum of 307199.
    const PellamReference video = ref("video", "v.mp4");
    // The clip key wins over the plain one even when it holds no number: with
    // min_audio_clip_seconds "off", a 1.5-second file passes although min_audio_seconds is 2.
    // Totals add up the files, so 3 and 2.5 seconds make 5.5 and exceed 5.
    const PellamReference audio = ref("audio", "s.wav");
    // Without a document_extensions list a document is refused for its format, so rows after a
    // later limit, such as the page count, must list pdf.
    const PellamReference doc = ref("document", "d.pdf", 1000, "file_url");
    // A webpage counts as one file in max_total_files: with a limit of 3, two images and a page
    // pass, three images and a page are refused. Check order, not file order, picks the sentence,
    // as in countsInOrder, where the document comes first but the image count is named. A count of
    // 0.5 is not whole and sets no limit. With duration tolerance 0.5, a limit of 10 seconds lets
    // 10.5 pass and refuses 10.6.
    return {
        {"modeListRefuses", checkModel(R"("params": {"mode": ["frames", "images"]})"), mm({image}),
         "Mx requires input_mode=frames, images."},
        {"modeListAccepts", checkModel(R"("params": {"mode": ["multimodal"]}, )" + modes(R"({"max_images": 3})")),
         mm({image}), std::nullopt},
        {"noLimitsOneFrameFile", checkModel(""), plan("frames", {ref("image", "f.png", 10, "first_frame")}), std::nullopt},
        {"noLimitsTwoFrameFiles", checkModel(""),
         plan("frames", {ref("image", "f.png", 10, "first_frame"), ref("image", "l.png", 10, "last_frame")}),
         "This server catalog does not offer these reference inputs for Mx."},
        {"noLimitsMultimodal", checkModel(""), mm({image}),
         "This server catalog does not offer these reference inputs for Mx."},
        {"modeMissingFromModes", checkModel(R"("inputs": {"modes": {"frames": {}}})"), mm({image}),
         "This server catalog does not offer these reference inputs for Mx."},
        {"limitsReferencesServeEveryMode", checkModel(R"("limits": {"references": {"max_images": 1}})"),
         mm({image, image}), "Mx accepts at most 1 image references in multimodal mode."},
        {"wholeLimitsObject", checkModel(R"("limits": {"max_videos": 0})"), mm({video}),
         "Mx accepts at most 0 video references in multimodal mode."},
        {"requiredInput",
         checkModel(R"("inputs": {"modes": {"frames": {}}, "first_frame": {"required": true}, "audio_url": {"required": "yes"}})"),
         plan("frames", {ref("image", "l.png", 10, "last_frame")}), "Mx requires first_frame and its other listed inputs."},
        {"requiredUrlNameShort",
         checkModel(R"("inputs": {"modes": {"lipsync": {}}, "audio_url": {"required": true}})", "lipsync"),
         plan("lipsync", {ref("image", "f.png", 10, "image_url")}), "Mx requires audio and its other listed inputs."},
        {"lipsyncListedOnly",
         checkModel(R"("inputs": {"modes": {"lipsync": {}}, "image_url": {}, "audio_url": {}})", "lipsync"),
         plan("lipsync", {ref("video", "v.mp4", 10, "video_url"), ref("audio", "a.wav", 10, "audio_url")}),
         "This model accepts only its listed input files."},
        {"removalNoWeb",
         checkModel(R"("inputs": {"modes": {"images": {}}, "image_url": {}}, "operation": "remove_background")", "image"),
         plan("images", {ref("image", "f.png", 10, "image_url")}, "https://example.com"),
         "This model accepts only its listed input files."},
        {"countsInOrder", checkModel(modes(R"({"max_images": 0, "max_documents": 0})")), mm({doc, image}),
         "Mx accepts at most 0 image references in multimodal mode."},
        {"countNotWholeIgnored", checkModel(modes(R"({"max_audio": 0.5, "max_web_urls": 1})")), mm({audio}), std::nullopt},
        {"webWithoutKey", checkModel(modes(R"({"max_images": 3})")), mm({}, "https://a.example"),
         "This model does not accept a webpage."},
        {"webZero", checkModel(modes(R"({"max_web_urls": 0})")), mm({}, "https://a.example"),
         "This model does not accept a webpage."},
        {"documentOrWeb",
         checkModel(modes(R"({"max_web_urls": 1, "document_and_web_mutually_exclusive": true, "document_extensions": ["pdf"]})")),
         mm({doc}, "https://a.example"), "Choose a document or webpage, not both."},
        {"totalThreeFiles", checkModel(modes(R"({"max_total_files": 3, "max_web_urls": 1})")), mm({image, image, image}),
         std::nullopt},
        {"totalTwoAndWeb", checkModel(modes(R"({"max_total_files": 3, "max_web_urls": 1})")), mm({image, image}, "https://a.example"),
         std::nullopt},
        {"totalThreeAndWeb", checkModel(modes(R"({"max_total_files": 3, "max_web_urls": 1})")),
         mm({image, image, image}, "https://a.example"), "Mx accepts at most 3 reference files in total."},
        {"requiresReference", checkModel(modes(R"({"requires_reference": true})")), mm({}),
         "multimodal mode requires a reference file."},
        {"audioNeedsVisual", checkModel(modes(R"({"audio_requires_visual": true})")), mm({audio}),
         "Mx requires an image or video together with audio references."},
        {"audioWithVideo", checkModel(modes(R"({"audio_requires_visual": true})")), mm({audio, video}), std::nullopt},
        {"emptyReference", checkModel(modes("{}")), mm({ref("image", "e.png", 0)}), "Reference file is empty."},
        {"mimeRefused", checkModel(modes(R"({"image_mime_types": ["image/png", 3]})")),
         mm({withType(ref("image", "a.jpg"), "image/jpeg")}), "a.jpg has an unsupported format for Mx: image/jpeg."},
        {"mimeUnknownPasses", checkModel(modes(R"({"image_mime_types": ["image/png"]})")), mm({ref("image", "a.heic")}),
         std::nullopt},
        {"documentExtensionAbsent", checkModel(modes("{}")), mm({doc}), "This document format is not offered by the model."},
        {"documentExtensionCase", checkModel(modes(R"({"document_extensions": ["pdf"]})")),
         mm({ref("document", "D.PDF", 10, "file_url")}), std::nullopt},
        {"documentPages", checkModel(modes(R"({"document_extensions": ["pdf"], "max_document_pages": 2})")),
         mm({[&] {
             PellamReference r = doc;
             // One page over the limit of 2.
             r.pages = 3;
             return r;
         }()}),
         "The document exceeds 2 pages."},
        {"transparentRefused", checkModel(modes(R"({"transparent_images": false})")),
         mm({[&] {
             PellamReference r = image;
             r.hasTransparency = true;
             return r;
         }()}),
         "Mx does not accept transparent images."},
        {"stillOnly", checkModel(modes(R"({"still_images_only": true})")),
         mm({[&] {
             PellamReference r = image;
             // More than one frame is what makes a picture not still; the file name plays no part,
             // as this one is still a.png.
             r.imageCount = 4;
             return r;
         }()}),
         "This model accepts still images only."},
        {"imagePixels", checkModel(modes(R"({"max_image_pixels": 1000000.7})")), mm({withSize(image, 1001, 1000)}),
         "Image exceeds 1000000 pixels."},
        {"videoBytesShownWhole", checkModel(modes(R"({"max_video_bytes": 1e8})")), mm({ref("video", "big.mp4", 100000001)}),
         "big.mp4 exceeds Mx's video size limit (100000000 bytes)."},
        {"minSeconds", checkModel(modes(R"({"min_audio_seconds": 2})")), mm({withDuration(audio, 1.5)}),
         "s.wav must be at least 2.0 seconds for Mx."},
        {"clipKeyWins", checkModel(modes(R"({"min_audio_clip_seconds": "off", "min_audio_seconds": 2})")),
         mm({withDuration(audio, 1.5)}), std::nullopt},
        {"maxWithinTolerance", checkModel(modes(R"({"max_video_seconds": 10, "duration_tolerance_seconds": 0.5})")),
         mm({withDuration(video, 10.5)}), std::nullopt},
        {"maxBeyondTolerance", checkModel(modes(R"({"max_video_seconds": 10, "duration_tolerance_seconds": 0.5})")),
         mm({withDuration(video, 10.6)}), "v.mp4 exceeds Mx's 10.0-second reference limit."},
        {"maxClipSeconds", checkModel(modes(R"({"max_video_clip_seconds": 4, "max_video_seconds": 100})")),
         mm({withDuration(video, 5)}), "v.mp4 exceeds Mx's 4.0-second reference limit."},
        {"tooSmall", checkModel(modes(R"({"media_dimensions": {"min_side": 300}})")), mm({withSize(video, 640, 299)}),
         "v.mp4 is too small for Mx."},
        {"typeDimensionsWin", checkModel(modes(R"({"media_dimensions": {"min_side": 300}, "video_dimensions": {"max_side": 600}})")),
         mm({withSize(video, 640, 299)}), "v.mp4 is too large for Mx."},
        {"typeDimensionsNoObjectBoundsNothing",
         checkModel(modes(R"({"media_dimensions": {"min_side": 300}, "video_dimensions": "none"})")),
         mm({withSize(video, 320, 240)}), std::nullopt},
        {"typeDimensionsNullBoundsNothing",
         checkModel(modes(R"({"media_dimensions": {"min_side": 300}, "video_dimensions": null})")),
         mm({withSize(video, 320, 240)}), std::nullopt},
        {"otherTypesDimensionsLeaveTheFallback",
         checkModel(modes(R"({"media_dimensions": {"min_side": 300}, "image_dimensions": null})")),
         mm({withSize(video, 320, 240)}), "v.mp4 is too small for Mx."},
        {"exclusiveImageTooWide",
         checkModel(modes(R"({"media_aspect_ratio": {"min": 0.5, "max": 2, "image_bounds_exclusive": true}})")),
         mm({withSize(image, 2000, 1000)}), "a.png is too wide for Mx."},
        {"exclusiveVideoPasses",
         checkModel(modes(R"({"media_aspect_ratio": {"min": 0.5, "max": 2, "image_bounds_exclusive": true}})")),
         mm({withSize(video, 2000, 1000)}), std::nullopt},
        {"tooTall", checkModel(modes(R"({"media_aspect_ratio": {"min": 0.5}})")), mm({withSize(video, 100, 201)}),
         "v.mp4 is too tall for Mx."},
        {"ratioBelowSaysImage", checkModel(modes(R"({"min_video_aspect_ratio": 1.7777777777777777})")),
         mm({withSize(video, 1000, 1000)}), "Image aspect ratio is below 1.7777777777777777."},
        {"ratioAbove", checkModel(modes(R"({"max_image_aspect_ratio": 1})")), mm({withSize(image, 1001, 1000)}),
         "Image aspect ratio is above 1.0."},
        {"fewPixels", checkModel(modes(R"({"video_pixel_count": {"min": 409600}})")), mm({withSize(video, 640, 480)}),
         "Reference video has too few pixels for Mx."},
        {"manyPixels", checkModel(modes(R"({"video_pixel_count": {"max": 307199}})")), mm({withSize(video, 640, 480)}),
         "Reference video has too many pixels for Mx."},
        {"fpsLowFallback", checkModel(modes(R"({"video_fps": {"max": 60}, "min_video_fps": 24})")), mm({withFps(video, 23.976)}),
         "Reference video frame rate is too low for Mx."},
        {"fpsHigh", checkModel(modes(R"({"video_fps": {"min": 10, "max": 30}})")), mm({withFps(video, 30.5)}),
         "Reference video frame rate is too high for Mx."},
        {"totalAudioSeconds", checkModel(modes(R"({"max_total_audio_seconds": 5})")),
         mm({withDuration(audio, 3), withDuration(audio, 2.5)}), "Mx accepts at most 5.0 seconds of audio references in total."},
        {"totalBytes", checkModel(modes(R"({"max_total_bytes": 1999})")), mm({image, image}),
         "The reference files exceed Mx's total size limit."},
        {"videoBytesExclusive", checkModel(modes(R"({"max_total_video_bytes_exclusive": 50000000})")),
         mm({ref("video", "a.mp4", 25000000), ref("video", "b.mp4", 25000000)}),
         "The reference videos must total less than 50000000 bytes for Mx."},
        {"videoBytesJustBelow", checkModel(modes(R"({"max_total_video_bytes_exclusive": 50000000})")),
         mm({ref("video", "a.mp4", 25000000), ref("video", "b.mp4", 24999999)}), std::nullopt},
    };
}

TEST(PellamReferenceCheck, EachDeclaredLimit) {
    for (const CheckCase& row : checkCases()) {
        // Failures in the loop share one source position, so the row name is what tells them
        // apart.
        SCOPED_TRACE(row.name);
        // Compares optionals: an unexpected refusal fails as much as a missing one. EXPECT lets
        // the loop go on, so one run shows all failing rows.
        EXPECT_EQ(PellamReferencePlan::make(row.model, row.plan), row.refusal);
    }
}

// The numbers in the texts are the program's own, whatever the user's locale writes.
TEST(PellamReferenceCheck, NumbersAreWrittenWithoutTheLocale) {
    // A null locale argument asks for the current setting without changing it. The answer is
    // copied because a later setlocale call may overwrite the returned text.
    const std::string before = std::setlocale(LC_ALL, nullptr);
    // German writes a decimal comma, so a number formatted through the locale would read 2,5
    // instead of 2.5.
    ORVIK_REQUIRE_LOCALE("de_DE.UTF-8");
    // The default 1000 bytes stay under the byte limit, leaving 3 seconds against 2.5 as the one
    // limit crossed. The model is decoded here too, so reading 2.5 from JSON is also exercised
    // under this locale.
    const auto refusal = PellamReferencePlan::make(checkModel(modes(R"({"max_audio_seconds": 2.5, "max_audio_bytes": 12345.9})")),
                                                   plan("multimodal", {withDuration(ref("audio", "s.wav"), 3)}));
    const auto bytes = PellamReferencePlan::make(checkModel(modes(R"({"max_audio_bytes": 12345.9})")),
                                                 plan("multimodal", {ref("audio", "s.wav", 20000)}));
    // The locale belongs to the whole process. It is put back before the expectations so that a
    // failure cannot leave later tests running in German.
    std::setlocale(LC_ALL, before.c_str());
    EXPECT_EQ(refusal, "s.wav exceeds Mx's 2.5-second reference limit.");
    // The fraction is cut off, not rounded: 12345.9 is shown as 12345.
    EXPECT_EQ(bytes, "s.wav exceeds Mx's audio size limit (12345 bytes).");
}

TEST(PellamReferenceCheck, SeveralRequiredInputsNameOneOfThem) {
    const PellamModel model =
        checkModel(R"("inputs": {"modes": {"frames": {}}, "first_frame": {"required": true}, "last_frame": {"required": true}})");
    // With no files in the plan, both required inputs are missing at once.
    const auto refusal = PellamReferencePlan::make(model, plan("frames", {}));
    // Stops here when there is no refusal, since the lines below read the optional's value.
    ASSERT_TRUE(refusal);
    // Either name is accepted, so the test does not depend on the order in which the model's
    // inputs are visited.
    EXPECT_TRUE(*refusal == "Mx requires first_frame and its other listed inputs." ||
                *refusal == "Mx requires last_frame and its other listed inputs.")
        << *refusal;
}

TEST(PellamReferenceCheck, CountsOfAPlan) {
    PellamReferencePlan frames = plan("frames", {ref("image", "f.png", 10, "first_frame")});
    // A frames plan reports its image count alone; the video keys appear for the multimodal plan
    // below.
    EXPECT_EQ(frames.countParams(), JSONValue::object({{"reference_image_count", 1}}));
    EXPECT_EQ(frames.firstFrame(), std::filesystem::path("/refs/f.png"));

    // The second clip has no duration. It still counts as a video but adds nothing to the seconds,
    // hence 2 videos and 4.5 seconds.
    PellamReferencePlan multi = plan("multimodal", {withDuration(ref("video", "a.mp4"), 4.5), ref("video", "b.mp4")});
    // The image count is present even at zero, while audio gets no key at all.
    EXPECT_EQ(multi.countParams(), JSONValue::object({{"reference_image_count", 0},
                                                      {"reference_video_count", 2},
                                                      {"reference_video_seconds", 4.5}}));
    EXPECT_EQ(multi.count("video"), 2);
    EXPECT_EQ(multi.count("audio"), 0);
    EXPECT_EQ(multi.videoSeconds(), 4.5);
    // Neither file has the role first_frame, so there is no path to return.
    EXPECT_FALSE(multi.firstFrame());
    EXPECT_EQ(plan("frames", {}).videoSeconds(), 0);
}

TEST(PellamReferenceCheck, CatalogueChecksReachTheReferenceCheck) {
    // The model check takes the reference check's text unchanged when it is handed in.
    const PellamModel model = checkModel(modes(R"({"max_images": 1})"));
    tavlen::PellamModelChecks checks;
    // The model reaches the reference check through this pointer, so make must keep a signature
    // that fits it.
    checks.references = &PellamReferencePlan::make;
    // Two images against max_images 1.
    EXPECT_EQ(model.problem({}, plan("multimodal", {ref("image", "a.png"), ref("image", "b.png")}), checks),
              "Mx accepts at most 1 image references in multimodal mode.");
}

}  // namespace
