// Saved times, speeds, rotations and sizes that a damaged project file holds: each opens put
// right, with a sentence saying what was repaired, and the main track plays one clip after the
// other without any clip over its neighbour.
#include "core/coding/TimeLimit.h"
#include "core/media/FileURL.h"
#include "model/project/SavedTimingRepair.h"
#include "model/project/VideoEditProjectIO.h"
#include "model/tests/project/ProjectTestSupport.h"
#include "platform/text/Utf8.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <functional>
#include <limits>

namespace fs = std::filesystem;

namespace {

using SavedTimingJson = nlohmann::ordered_json;

// Three 2 s clips back to back on the main track, and one on an audio lane, as the program saves them.
tavlen::TimelineState savedTimingThreeClips(const fs::path& media) {
    tavlen::TimelineState s;
    std::vector<tavlen::EditClip> clips;
    for (int i = 0; i < 3; ++i) {
        tavlen::EditClip clip;
        clip.sourceURL = tavlen::FileURL::fromPath(media);
        clip.sourceDuration = 2;
        clip.timelineStart = 2.0 * i;
        tavlen::MediaInfo info;
        info.duration = 2;
        info.displaySize = {1280, 720};
        clip.info = info;
        clips.push_back(clip);
    }
    // The middle clip fades and moves by keys, as the program saves them.
    tavlen::ClipAnimation animation;
    animation.opacity = tavlen::KeyframeTrack({{0, 1}, {1, 0.5}});
    animation.centerX = tavlen::KeyframeTrack({{0, 0.5}, {1, 0.25}});
    animation.width = tavlen::KeyframeTrack({{0, 1}, {1, 2}});
    animation.rotation = tavlen::KeyframeTrack({{0, 0}, {1, 90}});
    clips[1].animation = animation;
    s.mainClips = clips;
    tavlen::EditLane lane;
    tavlen::EditClip sound = clips[0];
    sound.id = platform::Uuid::random();
    lane.clips = std::vector<tavlen::EditClip>{sound};
    s.audioTracks = std::vector<tavlen::EditLane>{lane};
    // Cues of 0.75 s a second apart: "Line 1", "Line 2", ...
    const auto lines = [](int count, const std::string& word) {
        std::vector<tavlen::SubtitleCue> cues;
        for (int i = 0; i < count; ++i) {
            tavlen::SubtitleCue cue;
            cue.start = 1.0 * i;
            cue.end = 1.0 * i + 0.75;
            cue.text = word + " " + std::to_string(i + 1);
            cues.push_back(cue);
        }
        return tavlen::SubtitleDocumentModel(cues);
    };
    s.subtitle = lines(4, "Line");
    // The first clip has a fixed placement, a crop and a volume curve; the translation of two
    // lines is saved beside the subtitles.
    s.mainClips.edit(0).placement = tavlen::ClipPlacement{0.25, 0.75, 0.5, 0.5};
    s.mainClips.edit(0).crop = tavlen::ClipCrop{0.1, 0.1, 0.1, 0.1};
    s.mainClips.edit(0).volumeCurve = tavlen::KeyframeTrack({{0, 0}, {1, -6}});
    s.audioTracks.edit(0).volume = 0.5;
    s.masterVolume = 0.5;
    s.mainClips.edit(0).presetAnimation.entrance = tavlen::ClipPresetKind::fade;
    s.mainClips.edit(0).videoFadeInDuration = 0.5;
    tavlen::SubtitleCompanion companion;
    companion.translation = lines(2, "Zeile");
    companion.targetLanguage = "de";
    s.subtitleCompanion = companion;
    return s;
}

// The main track as the editor keeps it: in order, each clip after the one before (a seam's
// rounding aside), nothing before 0.
void savedTimingExpectPlayable(const tavlen::TimelineState& s, const std::string& label) {
    for (std::size_t i = 0; i < s.mainClips.size(); ++i) {
        const tavlen::EditClip& c = s.mainClips[i];
        EXPECT_GE(c.timelineStart, 0) << label;
        EXPECT_GT(c.sourceDuration, 0) << label;
        EXPECT_GE(c.speed, 0.05) << label;
        if (i > 0) {
            EXPECT_GE(c.timelineStart, s.mainClips[i - 1].timelineEnd() - 0.002) << label << ", clip " << i + 1;
        }
    }
    EXPECT_LT(s.duration(), 60) << label;
}

}  // namespace

TEST(SavedTimingRepair, DamagedTimesAndSpeedsOpenRepairedAndSaid) {
    tavlen::testing::TempFolder tmp;
    const fs::path media = tavlen::testing::writeFile(tmp / "clip.mov", "not really a movie");
    const fs::path file = tmp / "Sound.orvik";
    tavlen::VideoEditProjectIO::save(savedTimingThreeClips(media), file, {}, {});
    const SavedTimingJson saved = SavedTimingJson::parse(tavlen::testing::readFile(file));

    using Read = std::function<bool(const tavlen::TimelineState&)>;
    struct Case {
        const char* pointer;
        double value;
        const char* said;  // words of the sentence that reports the repair
        Read repaired;     // the damaged clip as it reads now
    };
    const Case cases[] = {
        {"/timeline/mainClips/1/sourceDuration", -5, "was not above 0",
         [](const tavlen::TimelineState& s) { return s.mainClips[1].sourceDuration == 0.1; }},
        {"/timeline/mainClips/1/sourceDuration", 0, "was not above 0",
         [](const tavlen::TimelineState& s) { return s.mainClips[1].sourceDuration == 0.1; }},
        {"/timeline/mainClips/0/sourceDuration", 1e308, "ran past the end",
         [](const tavlen::TimelineState& s) { return s.mainClips[0].sourceDuration == 2; }},
        {"/timeline/mainClips/0/speed", 1e-308, "its saved speed 1e-308 was below 0.05; it now plays at 0.05.",
         [](const tavlen::TimelineState& s) {
             // Slowed to the least speed it would last 40 s: it ends where the next clip begins.
             return s.mainClips[0].speed == 0.05 && std::fabs(s.mainClips[0].timelineEnd() - 2) < 1e-9;
         }},
        {"/timeline/mainClips/0/speed", 0, "its saved speed 0.0 was below 0.05",
         [](const tavlen::TimelineState& s) { return s.mainClips[0].speed == 0.05; }},
        {"/timeline/mainClips/2/speed", 1e308, "its saved speed 1e+308 was above 360000.0; it now plays at 360000.0.",
         [](const tavlen::TimelineState& s) { return s.mainClips[2].speed == 360000; }},
        {"/timeline/mainClips/0/speed", -3, "its saved speed -3.0 was below 0.05",
         [](const tavlen::TimelineState& s) { return s.mainClips[0].speed == 0.05; }},
        {"/timeline/mainClips/2/timelineStart", -1e308, "The saved mainClips[2].timelineStart of -1e+308",
         [](const tavlen::TimelineState& s) {
             // At 0 it lay over the first clip: it follows that clip, and the clip after moves along.
             return s.mainClips[0].timelineStart == 0 && s.mainClips[2].timelineStart == 4;
         }},
        {"/timeline/mainClips/1/timelineStart", 0.5, "inside the clip before it",
         [](const tavlen::TimelineState& s) { return s.mainClips[1].timelineStart == 2; }},
        {"/timeline/mainClips/2/timelineStart", -7, "before the timeline's start",
         [](const tavlen::TimelineState& s) { return s.mainClips[0].timelineStart == 0 && s.mainClips[2].timelineStart == 4; }},
        // Past its file's end a clip would show no picture under its sound.
        {"/timeline/mainClips/1/sourceStart", 500, "source start 500.0 s was past the end of its 2.0 s file",
         [](const tavlen::TimelineState& s) { return s.mainClips[1].sourceStart == 0; }},
        {"/timeline/mainClips/1/sourceStart", 1e308, "The saved mainClips[1].sourceStart of 1e+308",
         [](const tavlen::TimelineState& s) { return s.mainClips[1].sourceStart == 0; }},
        {"/timeline/audioTracks/0/clips/0/sourceDuration", -1, "Audio track 1 clip 1",
         [](const tavlen::TimelineState& s) { return s.audioTracks[0].clips[0].sourceDuration == 0.1; }},
        // A key holds what its track can show: an opacity of 0 to 1, a centre and a size within
        // a hundred frames, a rotation within a turn; its time from its source's start to 100 hours.
        {"/timeline/mainClips/1/animation/opacity/keys/1/value", 1e308,
         "The saved mainClips[1].animation.opacity.keys[1].value of 1e+308",
         [](const tavlen::TimelineState& s) { return s.mainClips[1].animation->opacity.keys[1].value == 1; }},
        {"/timeline/mainClips/1/animation/opacity/keys/0/value", -2, "animation.opacity.keys[0].value of -2",
         [](const tavlen::TimelineState& s) { return s.mainClips[1].animation->opacity.keys[0].value == 0; }},
        {"/timeline/mainClips/1/animation/centerX/keys/1/value", -1e308, "animation.centerX.keys[1].value",
         [](const tavlen::TimelineState& s) { return s.mainClips[1].animation->centerX.keys[1].value == -100; }},
        {"/timeline/mainClips/1/animation/width/keys/0/value", 1e308, "animation.width.keys[0].value",
         [](const tavlen::TimelineState& s) { return s.mainClips[1].animation->width.keys[0].value == 100; }},
        {"/timeline/mainClips/1/animation/width/keys/1/value", -3, "animation.width.keys[1].value",
         [](const tavlen::TimelineState& s) { return s.mainClips[1].animation->width.keys[1].value == 0; }},
        {"/timeline/mainClips/1/animation/rotation/keys/1/value", 1e308, "animation.rotation.keys[1].value",
         [](const tavlen::TimelineState& s) { return std::fabs(s.mainClips[1].animation->rotation.keys[1].value) < 360; }},
        {"/timeline/mainClips/1/animation/rotation/keys/1/value", 810, "animation.rotation.keys[1].value of 810",
         [](const tavlen::TimelineState& s) { return s.mainClips[1].animation->rotation.keys[1].value == 90; }},
        // A key before 0 is kept as saved (SavedValuesRepairTests); one past the 100 hours' bound is
        // brought to it and stays the first key.
        {"/timeline/mainClips/1/animation/opacity/keys/1/time", -1e308, "animation.opacity.keys[1].time of -1e+308",
         [](const tavlen::TimelineState& s) {
             return s.mainClips[1].animation->opacity.keys[0].time == -tavlen::TimeLimit::maximumSeconds;
         }},
        {"/timeline/mainClips/1/animation/opacity/keys/1/time", 1e308, "animation.opacity.keys[1].time of 1e+308",
         [](const tavlen::TimelineState& s) {
             const auto& keys = s.mainClips[1].animation->opacity.keys;
             return keys[0].time == 0 && keys[1].time == tavlen::TimeLimit::maximumSeconds;
         }},
        // A clip's fixed placement reaches as far as its keys may: its centre a hundred frames
        // away, its size a hundred frames across at most and never below nothing.
        {"/timeline/mainClips/0/placement/centerX", 1e308, "The saved mainClips[0].placement.centerX of 1e+308",
         [](const tavlen::TimelineState& s) { return s.mainClips[0].placement->centerX == 100; }},
        {"/timeline/mainClips/0/placement/centerY", -1e308, "mainClips[0].placement.centerY of -1e+308",
         [](const tavlen::TimelineState& s) { return s.mainClips[0].placement->centerY == -100; }},
        {"/timeline/mainClips/0/placement/width", 1e308, "mainClips[0].placement.width of 1e+308",
         [](const tavlen::TimelineState& s) { return s.mainClips[0].placement->width == 100; }},
        {"/timeline/mainClips/0/placement/height", -2, "mainClips[0].placement.height of -2",
         [](const tavlen::TimelineState& s) { return s.mainClips[0].placement->height == 0; }},
        // A crop past its edges keeps each inset within 0.45, as the crop's own rule does.
        {"/timeline/mainClips/0/crop/top", 1e308, "mainClips[0].crop.top of 1e+308",
         [](const tavlen::TimelineState& s) { return s.mainClips[0].crop->top == 0.45; }},
        {"/timeline/mainClips/0/crop/leading", -1e308, "mainClips[0].crop.leading of -1e+308",
         [](const tavlen::TimelineState& s) { return s.mainClips[0].crop->leading == 0; }},
        // A lane's and the whole mix's gain from silence to +6 dB; a clip's within a hundred either
        // way, mixed within silence to +6 dB.
        {"/timeline/mainClips/0/volume", -1e308, "The saved mainClips[0].volume of -1e+308",
         [](const tavlen::TimelineState& s) { return s.mainClips[0].volume == -100; }},
        {"/timeline/audioTracks/0/volume", 1e308, "The saved audioTracks[0].volume of 1e+308",
         [](const tavlen::TimelineState& s) { return s.audioTracks[0].volume == 2; }},
        {"/timeline/masterVolume", -1e308, "The saved masterVolume of -1e+308",
         [](const tavlen::TimelineState& s) { return s.masterVolume == 0; }},
        {"/timeline/mainClips/0/presetAnimation/intensity", 1e308, "mainClips[0].presetAnimation.intensity of 1e+308",
         [](const tavlen::TimelineState& s) { return s.mainClips[0].presetAnimation.intensity == 1; }},
        {"/timeline/mainClips/0/volumeCurve/keys/1/value", 1e308, "mainClips[0].volumeCurve.keys[1].value of 1e+308",
         [](const tavlen::TimelineState& s) { return s.mainClips[0].volumeCurve.keys[1].value == tavlen::EditClip::maximumVolumeDecibels; }},
        // The translation's cues are put right as the original's, said with their index.
        {"/timeline/subtitleCompanion/translation/cues/0/end", -5, "The saved subtitleCompanion.translation.cues[0].end of -5",
         [](const tavlen::TimelineState& s) {
             const tavlen::SubtitleCue& cue = s.subtitleCompanion->translation->cues[0];
             return cue.start == 0 && cue.end == 0 && cue.text == "Zeile 1";
         }},
        // Only the damaged time moves: the cue's other time stays, also when it now lies before.
        {"/timeline/subtitleCompanion/translation/cues/1/start", 1e308, "subtitleCompanion.translation.cues[1].start of 1e+308",
         [](const tavlen::TimelineState& s) {
             const tavlen::SubtitleCue& cue = s.subtitleCompanion->translation->cues[1];
             return cue.start == 360000 && cue.end == 1.75;
         }},
        {"/timeline/subtitleCompanion/translation/cues/0/start", -1e308, "subtitleCompanion.translation.cues[0].start of -1e+308",
         [](const tavlen::TimelineState& s) { return s.subtitleCompanion->translation->cues[0].start == 0; }},
        // A cue's times lie from 0 to 100 hours.
        {"/timeline/subtitle/cues/2/start", 1e308, "subtitle.cues[2].start of 1e+308",
         [](const tavlen::TimelineState& s) {
             const tavlen::SubtitleCue& cue = s.subtitle->cues[2];
             return cue.start == 360000 && cue.end == 2.75;
         }},
        {"/timeline/subtitle/cues/1/start", -1e308, "subtitle.cues[1].start of -1e+308",
         [](const tavlen::TimelineState& s) { return s.subtitle->cues[1].start == 0 && s.subtitle->cues[1].end == 1.75; }},
        {"/timeline/subtitle/cues/1/end", -5, "subtitle.cues[1].end of -5",
         [](const tavlen::TimelineState& s) { return s.subtitle->cues[1].end == 0 && s.subtitle->cues[1].start == 1; }},
        {"/timeline/mainClips/1/animation/opacity/keys/1/time", 370000, "animation.opacity.keys[1].time of 370000",
         [](const tavlen::TimelineState& s) { return s.mainClips[1].animation->opacity.keys[1].time == 360000; }},
    };
    for (const Case& c : cases) {
        const std::string label = std::string(c.pointer) + " = " + std::to_string(c.value);
        SavedTimingJson damaged = saved;
        const SavedTimingJson::json_pointer at(c.pointer);
        ASSERT_TRUE(damaged.contains(at)) << label;
        damaged[at] = c.value;
        const fs::path bad = tavlen::testing::writeFile(tmp / "Damaged.orvik", damaged.dump());
        const tavlen::VideoEditProjectIO::LoadResult loaded = tavlen::VideoEditProjectIO::load(bad);
        EXPECT_TRUE(c.repaired(loaded.timeline)) << label;
        savedTimingExpectPlayable(loaded.timeline, label);
        std::string said;
        for (const std::string& sentence : loaded.repairs) said += sentence + "\n";
        EXPECT_NE(said.find(c.said), std::string::npos) << label << " said:\n" << said;
        // The repaired timeline saves and opens again with nothing left to repair.
        tavlen::VideoEditProjectIO::save(loaded.timeline, tmp / "Again.orvik", loaded.records, {});
        EXPECT_EQ(tavlen::VideoEditProjectIO::load(tmp / "Again.orvik").repairs, std::vector<std::string>{}) << label;
    }
    EXPECT_EQ(tavlen::VideoEditProjectIO::load(file).repairs, std::vector<std::string>{});
}

// A whole frame rate other than 30 or 60 reads as 24 fps: that is the rate's reading, not a
// repair, so nothing is said and the project opens with no change to save.
TEST(SavedTimingRepair, AWholeFrameRateOpensByItsRuleWithNothingSaid) {
    tavlen::testing::TempFolder tmp;
    const fs::path media = tavlen::testing::writeFile(tmp / "clip.mov", "not really a movie");
    const fs::path file = tmp / "Rate.orvik";
    tavlen::VideoEditProjectIO::save(savedTimingThreeClips(media), file, {}, {});
    const std::pair<const char*, int> rates[] = {{"25", 24},   {"0", 24},     {"-60", 24},
                                                 {"99999999999999999999", 24}, {"1e308", 24},
                                                 {"-1e308", 24}, {"30", 30}, {"60", 60}, {"24", 24}};
    for (auto [text, fps] : rates) {
        SavedTimingJson saved = SavedTimingJson::parse(tavlen::testing::readFile(file));
        saved["timeline"]["frameRate"] = SavedTimingJson::parse(text);
        const fs::path changed = tavlen::testing::writeFile(tmp / "Changed.orvik", saved.dump());
        const tavlen::VideoEditProjectIO::LoadResult loaded = tavlen::VideoEditProjectIO::load(changed);
        EXPECT_EQ(loaded.timeline.frameRate.fps(), fps) << text;
        EXPECT_EQ(loaded.repairs, std::vector<std::string>{}) << text;
    }
}

// A speed the clip's lengths and divisions take as it stands opens as saved, fast ones too: only
// one below the least speed, or past 100 hours of source a second, is brought to that bound.
TEST(SavedTimingRepair, SpeedsFromTheLeastOneUpOpenAsSaved) {
    tavlen::testing::TempFolder tmp;
    const fs::path media = tavlen::testing::writeFile(tmp / "clip.mov", "not really a movie");
    const fs::path file = tmp / "Fast.orvik";
    tavlen::VideoEditProjectIO::save(savedTimingThreeClips(media), file, {}, {});
    for (const double speed : {0.05, 0.07, 8.5, 12.0, 1000.0, 86400.0, 360000.0}) {
        SavedTimingJson saved = SavedTimingJson::parse(tavlen::testing::readFile(file));
        saved["timeline"]["mainClips"][2]["speed"] = speed;
        const fs::path changed = tavlen::testing::writeFile(tmp / "Changed.orvik", saved.dump());
        const tavlen::VideoEditProjectIO::LoadResult loaded = tavlen::VideoEditProjectIO::load(changed);
        EXPECT_EQ(loaded.timeline.mainClips[2].speed, speed);
        EXPECT_EQ(loaded.repairs, std::vector<std::string>{}) << speed;
    }
}

// A rotation opens as saved, however many turns it holds: the picture of a turn and a half is
// that of half a turn, and the renderers draw the remainder.
TEST(SavedTimingRepair, RotationsOpenAsSavedWhateverTheirTurns) {
    tavlen::testing::TempFolder tmp;
    const fs::path media = tavlen::testing::writeFile(tmp / "clip.mov", "not really a movie");
    const fs::path file = tmp / "Turned.orvik";
    tavlen::VideoEditProjectIO::save(savedTimingThreeClips(media), file, {}, {});
    for (const double degrees : {360.5, 540.0, -725.0, 1e6, 1e308, -1e308}) {
        SavedTimingJson saved = SavedTimingJson::parse(tavlen::testing::readFile(file));
        saved["timeline"]["mainClips"][1]["rotationDegrees"] = degrees;
        const fs::path changed = tavlen::testing::writeFile(tmp / "Changed.orvik", saved.dump());
        const tavlen::VideoEditProjectIO::LoadResult loaded = tavlen::VideoEditProjectIO::load(changed);
        EXPECT_EQ(loaded.timeline.mainClips[1].rotationDegrees, degrees);
        EXPECT_EQ(loaded.repairs, std::vector<std::string>{}) << degrees;
    }
}

// A cue whose end lies before its start is what a subtitle file's reader keeps, so a project
// that took one opens with it as it was saved, in the original and in the translation alike.
TEST(SavedTimingRepair, CueEndingBeforeItsStartOpensAsSaved) {
    tavlen::testing::TempFolder tmp;
    const fs::path media = tavlen::testing::writeFile(tmp / "clip.mov", "x");
    tavlen::TimelineState s = savedTimingThreeClips(media);
    s.subtitle.edit().cues[3].end = 1;
    s.subtitleCompanion->translation->cues[1].end = 0.5;
    const fs::path file = tmp / "Backwards.orvik";
    tavlen::VideoEditProjectIO::save(s, file, {}, {});
    const tavlen::VideoEditProjectIO::LoadResult loaded = tavlen::VideoEditProjectIO::load(file);
    EXPECT_EQ(loaded.repairs, std::vector<std::string>{});
    EXPECT_EQ(loaded.timeline.subtitle->cues[3].start, 3);
    EXPECT_EQ(loaded.timeline.subtitle->cues[3].end, 1);
    EXPECT_EQ(loaded.timeline.subtitleCompanion->translation->cues[1].start, 1);
    EXPECT_EQ(loaded.timeline.subtitleCompanion->translation->cues[1].end, 0.5);
}

// A saved frame size is kept within 16,384 pixels a side, so the canvas an export paints is
// never larger; a negative side reads as unknown.
TEST(SavedTimingRepair, SavedFrameSizesAreBounded) {
    tavlen::testing::TempFolder tmp;
    const fs::path media = tavlen::testing::writeFile(tmp / "clip.mov", "x");
    const fs::path file = tmp / "Sizes.orvik";
    tavlen::VideoEditProjectIO::save(savedTimingThreeClips(media), file, {}, {});
    struct Case {
        double width, height;
        tavlen::MediaSize read;
    };
    const double most = tavlen::MediaSize::mostSavedSide;
    const Case cases[] = {{1e308, 1e308, {most, most}},
                          {std::numeric_limits<double>::max(), 720, {most, 720}},
                          {-1e308, 720, {0, 720}},
                          {16384, 9216, {16384, 9216}},
                          {1920, 1080.5, {1920, 1080.5}}};
    for (const Case& c : cases) {
        SavedTimingJson damaged = SavedTimingJson::parse(tavlen::testing::readFile(file));
        damaged["timeline"]["mainClips"][0]["info"]["displaySize"] = {c.width, c.height};
        const fs::path bad = tavlen::testing::writeFile(tmp / "Damaged.orvik", damaged.dump());
        const tavlen::TimelineState s = tavlen::VideoEditProjectIO::load(bad).timeline;
        EXPECT_EQ(s.mainClips[0].info->displaySize, c.read) << c.width << " x " << c.height;
        EXPECT_LE(s.canvasSize().width, most);
        EXPECT_LE(s.canvasSize().height, most);
    }
}

// A repair sentence names the clip's file as a person reads it, whatever its URL escapes: spaces
// and letters of any script as they are, a control character as its escape, and a long name cut
// in its middle within 80 bytes.
TEST(SavedTimingRepair, ASentenceNamesTheFileAsAPersonReadsIt) {
    tavlen::testing::TempFolder tmp;
    const std::string longName = std::string(60, 'a') + " \xC3\xA9t\xC3\xA9 " + std::string(60, 'z') + ".m4a";
    struct Case {
        std::string file;
        std::string shown;  // empty: the long name's own checks
    };
    const Case cases[] = {
        {"A short voice line.m4a", "A short voice line.m4a"},
        {"Caf\xC3\xA9 \xE2\x80\x93 take 2 (final) #1.m4a", "Caf\xC3\xA9 \xE2\x80\x93 take 2 (final) #1.m4a"},
        {"Line\nbreak.m4a", "Line\\u000Abreak.m4a"},
        {longName, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const fs::path media = tavlen::testing::writeFile(tmp / c.file, "a voice line");
        tavlen::EditClip voice;
        voice.sourceURL = tavlen::FileURL::fromPath(media);
        voice.isAudioOnly = true;
        voice.sourceDuration = 1;
        voice.audioAssetDuration = 500;
        ASSERT_NE(voice.sourceURL.get().find('%'), std::string::npos) << "the project file stores it escaped";
        tavlen::TimelineState s;
        tavlen::EditLane lane;
        lane.clips = std::vector<tavlen::EditClip>{voice};
        s.audioTracks = std::vector<tavlen::EditLane>{lane};
        const fs::path file = tmp / "Voice.orvik";
        tavlen::VideoEditProjectIO::save(s, file, {}, {});
        const auto loaded = tavlen::VideoEditProjectIO::load(file, {}, [](const fs::path&) { return 1.1; });
        ASSERT_EQ(loaded.repairs.size(), 1u);
        const std::string& said = loaded.repairs[0];
        const std::string before = "Audio track 1 clip 1 (\"", after =
            "\"): its saved sound length 500.0 s was longer than its file, which plays 1.1 s; it is now 1.1 s.";
        ASSERT_TRUE(said.starts_with(before) && said.ends_with(after)) << said;
        const std::string shown = said.substr(before.size(), said.size() - before.size() - after.size());
        if (!c.shown.empty()) {
            EXPECT_EQ(shown, c.shown);
            continue;
        }
        EXPECT_LE(shown.size(), 80u);
        EXPECT_TRUE(shown.starts_with(std::string(30, 'a'))) << shown;
        EXPECT_TRUE(shown.ends_with(std::string(30, 'z') + ".m4a")) << shown;
        EXPECT_NE(shown.find("\xE2\x80\xA6"), std::string::npos) << "cut where the ellipsis stands";
        EXPECT_TRUE(platform::text::utf8::isValid(shown)) << shown;
    }
}
