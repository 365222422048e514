/*
 * Checks the steps around looking at pictures: choosing what to look at from the arguments,
 * collecting the moments, finding and naming clips, turning source seconds into timeline seconds,
 * and explaining why a picture could not be read. The tests call these functions directly with
 * arguments and timelines built in memory, so no video is opened. Refused arguments arrive as
 * thrown errors, whose messages are compared in full.
 */
#include "Tavlen/ai/perception/AILookTarget.h"
#include "Tavlen/ai/perception/AILookTool.h"
#include "Tavlen/ai/perception/PictureDiagnosis.h"

#include "Tavlen/ai/bridge/AIShortIDs.h"
#include "model/timeline/TimelineState.h"
#include "core/media/FileURL.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tavlen {
namespace {

using mcpkit::JSONValue;

AIToolArguments args(std::initializer_list<std::pair<std::string, JSONValue>> members) {
    return AIToolArguments{JSONValue::object(members)};
}

// Runs the body and returns the message of the tool error it throws. An empty string means that
// nothing was refused, which some checks below use to prove acceptance.
std::string refusal(const std::function<void()>& body) {
    try {
        body();
    } catch (const AIToolError& error) {
        return error.message();
    }
    return "";
}

// The arguments are tried in a fixed order: shots, text_scan, files, file, and the timeline when
// none is given. The first one present decides.
TEST(LookChoice, ReadsTheSharedArgumentsInOrder) {
    struct Case {
        JSONValue arguments;
        AILookTool::Mode mode;
    };
    // Flags may be strings in any case, and an empty files list still chooses the files mode,
    // because its presence is what counts.
    const Case cases[] = {
        {JSONValue::object({}), AILookTool::Mode::timeline},
        {JSONValue::object({{"shots", true}, {"text_scan", true}}), AILookTool::Mode::shots},
        {JSONValue::object({{"text_scan", "TRUE"}, {"files", JSONValue::array({})}}), AILookTool::Mode::textScan},
        {JSONValue::object({{"files", JSONValue::array({})}, {"file", "a.mov"}}), AILookTool::Mode::files},
        {JSONValue::object({{"file", "a.mov"}}), AILookTool::Mode::file},
        // A malformed argument after the one that chose the mode is not read here.
        {JSONValue::object({{"shots", true}, {"files", 3}}), AILookTool::Mode::shots},
    };
    for (const Case& c : cases) EXPECT_EQ(AILookTool::choose(AIToolArguments{c.arguments}).mode, c.mode);
}

TEST(LookChoice, SizeAndPictureFlag) {
    EXPECT_EQ(AILookTool::choose(args({})).size, AILookSize::medium);
    EXPECT_EQ(AILookTool::choose(args({{"size", "LARGE"}})).size, AILookSize::large);
    EXPECT_EQ(AILookTool::choose(args({{"size", "small"}})).size, AILookSize::small);
    EXPECT_TRUE(AILookTool::choose(args({})).includeImage);
    EXPECT_FALSE(AILookTool::choose(args({{"image", "False"}})).includeImage);
    // Zero switches the picture off just as the word false does; leaving the argument out keeps it
    // on.
    EXPECT_FALSE(AILookTool::choose(args({{"image", 0}})).includeImage);
    EXPECT_EQ(refusal([] { AILookTool::choose(args({{"size", "huge"}})); }),
              "size must be one of: small, medium, large.");
}

// The count is checked even when shots or text_scan decides the mode, so a bad value is not
// silently ignored there. The limits are inclusive, and a whole number written as a string is
// accepted.
TEST(LookChoice, CountIsCheckedBeforeAnyMode) {
    const std::string range = "count must be between 1 and 12.";
    EXPECT_EQ(refusal([] { AILookTool::choose(args({{"count", 0}})); }), range);
    EXPECT_EQ(refusal([] { AILookTool::choose(args({{"count", 13}, {"shots", true}})); }), range);
    EXPECT_EQ(refusal([] { AILookTool::choose(args({{"count", 13}, {"text_scan", true}})); }), range);
    EXPECT_EQ(refusal([] { AILookTool::choose(args({{"count", 2.5}})); }), "count must be a whole number.");
    EXPECT_EQ(refusal([] { AILookTool::choose(args({{"count", "3"}})); }), "");
    EXPECT_EQ(refusal([] { AILookTool::choose(args({{"count", 12}})); }), "");
}

TEST(LookMoments, TimeThenTimesInOrder) {
    EXPECT_EQ(AILook::momentTimes(args({{"time", 3.5}, {"times", JSONValue::array({1, 2})}})),
              (std::vector<double>{3.5, 1, 2}));
    EXPECT_EQ(AILook::momentTimes(args({{"time", "2"}})), (std::vector<double>{2}));
    EXPECT_TRUE(AILook::momentTimes(args({})).empty());
    // Entries of the list are read more strictly than the single time, which may be a string. One
    // wrong entry refuses the whole call.
    EXPECT_EQ(refusal([] { AILook::momentTimes(args({{"times", JSONValue::array({1, "2"})}})); }),
              "Every entry of times must be a number.");
    EXPECT_EQ(refusal([] { AILook::momentTimes(args({{"times", JSONValue::array({JSONValue()})}})); }),
              "Every entry of times must be a number.");
    // Twelve equal moments are accepted, so repeats are not merged. The limit covers both
    // arguments together: the single time makes it thirteen.
    JSONValue::Array twelve(12, JSONValue(1));
    EXPECT_EQ(AILook::momentTimes(args({{"times", JSONValue(twelve)}})).size(), 12u);
    EXPECT_EQ(refusal([&] { AILook::momentTimes(args({{"time", 0}, {"times", JSONValue(twelve)}})); }),
              "Look at most 12 moments per call.");
}

// The extension is compared without regard to case. A name without an extension, a PDF and an SVG
// are not treated as still pictures.
TEST(LookTarget, StillPictureExtensions) {
    for (const char* still : {"a.png", "PHOTO.JPG", "b.jpeg", "c.heic", "d.HEIF", "e.webp", "f.bmp", "g.tif", "h.tiff",
                              "i.gif"})
        EXPECT_TRUE(isStillImageExtension(still)) << still;
    for (const char* movie : {"movie.MOV", "a.mp4", "noext", "a.pdf", "a.svg"})
        EXPECT_FALSE(isStillImageExtension(movie)) << movie;
}

TEST(LookTarget, TimelineTimeOfASourceSecond) {
    // Without a clip there is nothing to convert, and the time comes back as it went in.
    AILookTarget target;
    EXPECT_DOUBLE_EQ(target.timelineTime(8), 8);
    EditClip clip;
    clip.speed = 2;
    clip.timelineStart = 10;
    clip.sourceStart = 4;
    target.clip = clip;
    // Second 8 is 4 seconds past the clip's source start. At double speed that takes 2 seconds on
    // the timeline, so the result is 10 + 2 = 12.
    EXPECT_DOUBLE_EQ(target.timelineTime(8), 12);
}

// Labels join the short id with the file's name without its extension, and resolving an id must
// lead back to the same clip.
TEST(LookTarget, ClipLabelAndResolution) {
    TimelineState state;
    EditClip movie;
    movie.sourceURL = FileURL::fromPath("/media/Interview.mov");
    movie.sourceDuration = 4;
    EditClip still;
    still.sourceURL = FileURL::fromPath("/media/converted.mov");
    // A still has two files, the converted movie and the picture it came from. The label has to
    // use the picture's name, Poster, which is the one the user knows.
    still.stillImageURL = FileURL::fromPath("/media/Poster.png");
    still.timelineStart = 4;
    still.sourceDuration = 4;
    TextOverlay text;
    text.text = "Hello";
    state.mainClips = std::vector<EditClip>{movie, still};
    state.textOverlays = {text};
    // Made only after the clips and the text are in the state, because the ids come from what the
    // state holds at this moment.
    const AIShortIDs ids(state);
    EXPECT_EQ(AILook::clipLabel(movie, state), "clip " + ids.shortID(movie.id) + " (Interview)");
    EXPECT_EQ(AILook::clipLabel(still, state), "clip " + ids.shortID(still.id) + " (Poster)");
    EXPECT_EQ(AILook::resolveClip(ids.shortID(movie.id), state).id, movie.id);
    // A valid id of another kind and an id that is too short are refused with different messages,
    // so the caller can tell a wrong choice from a shortened id.
    const std::string textID = ids.shortID(text.id);
    EXPECT_EQ(refusal([&] { AILook::resolveClip(textID, state); }), textID + " is not a clip.");
    EXPECT_EQ(refusal([&] { AILook::resolveClip("ab", state); }),
              "Id \"ab\" is too short; use the id exactly as get_timeline shows it.");
}

TEST(LookRounding, HalvesAwayFromZero) {
    EXPECT_DOUBLE_EQ(AILook::roundedDecimals(12.34567, 3), 12.346);
    // 0.125 can be stored exactly in binary, so this is a true half. Rounding to the even digit
    // would give 0.12, and rounding upwards would turn the negative case into -0.12.
    EXPECT_DOUBLE_EQ(AILook::roundedDecimals(0.125, 2), 0.13);
    EXPECT_DOUBLE_EQ(AILook::roundedDecimals(-0.125, 2), -0.13);
}

// A null codec leaves the field unset, which is not the same as an empty name. The decodable flag
// has three states: yes, no, and not known.
PictureDiagnosis diagnosisOf(bool exists, const char* codec, std::optional<bool> decodable) {
    PictureDiagnosis diagnosis;
    diagnosis.exists = exists;
    if (codec) diagnosis.codec = std::string(codec);
    diagnosis.decodable = decodable;
    return diagnosis;
}

// Only a track known not to decode is blamed on the decoders and gets the advice to make a copy.
// If it decodes, or if that is not known, the message speaks of a damaged or unfinished file,
// whatever the codec.
TEST(PictureDiagnosisText, EachCauseHasItsSentence) {
    const std::string copy = "compress_videos makes an H.264 copy Orvik can read; use that copy instead (add_clips, look).";
    const std::string start = "Orvik could not read pictures from a.mov";
    const std::string noPicture = start + ": the file opens but no picture could be decoded from it (it may be damaged "
                                          "or still being written).";
    EXPECT_EQ(unreadablePictureMessage("a.mov", diagnosisOf(false, nullptr, std::nullopt)),
              "a.mov is not there any more (moved or deleted?).");
    // HEVC stored as 'hev1' decodes here like any other: only a track that does not decode is blamed on its codec.
    EXPECT_EQ(unreadablePictureMessage("a.mov", diagnosisOf(true, "hev1", true)), noPicture);
    EXPECT_EQ(unreadablePictureMessage("a.mov", diagnosisOf(true, "avc1", true)), noPicture);
    EXPECT_EQ(unreadablePictureMessage("a.mov", diagnosisOf(true, nullptr, std::nullopt)), noPicture);
    EXPECT_EQ(unreadablePictureMessage("a.mov", diagnosisOf(true, "ap4h", false)),
              start + ": the video decoders on this computer cannot decode its video ('ap4h'). " + copy);
    EXPECT_EQ(unreadablePictureMessage("a.mov", diagnosisOf(true, nullptr, false)),
              start + ": the video decoders on this computer cannot decode its video. " + copy);
}

TEST(PictureDiagnosisText, AMissingFileIsReportedWithoutOpeningIt) {
    // The whole diagnosis is compared, so the codec and the decodable flag must both stay unset
    // for a missing file. The message then gives only the file's name, not its folder.
    const auto diagnosis = pictureDiagnosis("/nonexistent/folder/gone.mp4");
    EXPECT_EQ(diagnosis, diagnosisOf(false, nullptr, std::nullopt));
    EXPECT_EQ(unreadablePictureMessage(std::filesystem::path("/nonexistent/folder/gone.mp4")),
              "gone.mp4 is not there any more (moved or deleted?).");
}

}  // namespace
}  // namespace tavlen
