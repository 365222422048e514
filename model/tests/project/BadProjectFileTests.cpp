// Project files and media that a careless or hostile writer could hand the reader: clip URLs
// that name no local file, a pipe or a file of /proc in place of a clip, times of 1e308 in every record that holds one, and numbers JSON can't hold (NaN, Infinity,
// 1e999). Each loads with its bad value put right or is refused in words; none blocks, and
// nothing worked out from a loaded timeline is infinite.
#include "core/coding/TimeLimit.h"
#include "core/media/FileURL.h"
#include "model/project/NonFiniteRepair.h"
#include "model/project/VideoEditProjectIO.h"
#include "model/tests/project/ProjectTestSupport.h"
#include "platform/system/AtomicFile.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <optional>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace tavlen;
using tavlen::testing::readFile;
using tavlen::testing::TempFolder;
using tavlen::testing::writeFile;
using Json = nlohmann::ordered_json;

namespace {

constexpr double kLimit = TimeLimit::maximumSeconds;

// One of every record that holds a time, saved by the program itself, so that each case below
// changes one saved number of a file the reader otherwise accepts.
TimelineState everyTimedRecord(const fs::path& media) {
    TimelineState s;
    EditClip clip;
    clip.sourceURL = FileURL::fromPath(media);
    clip.sourceDuration = 2;
    clip.fadeInDuration = 0.5;
    ClipAnimation animation;
    animation.opacity.keys = {{0, 1, KeyframeEasing::linear}, {1, 0.5, KeyframeEasing::linear}};
    clip.animation = animation;
    clip.volumeCurve.keys = {{0, 0, KeyframeEasing::linear}, {1, -6, KeyframeEasing::linear}};
    clip.markers = std::vector<ClipMarker>{ClipMarker{}};
    MediaInfo info;
    info.duration = 2;
    clip.info = info;
    clip.audioAssetDuration = 2;
    s.mainClips = {clip};
    TextOverlay text;
    text.text = "Title";
    s.textOverlays = {text};
    s.shapes = {ShapeAnnotation{}};
    FilterClip look;
    look.duration = 3;
    s.filters = {look};
    s.rulerMarkers = {ClipMarker{}};
    SubtitleCue cue;
    cue.start = 0;
    cue.end = 1;
    cue.text = "Hello";
    s.subtitle = SubtitleDocumentModel({cue});
    return s;
}

// Every number of the timeline as the reader hands it on, checked the way the tools and the
// export use them: finite, and within what a time may be.
void expectFiniteTimeline(const TimelineState& s, const std::string& label) {
    EXPECT_TRUE(std::isfinite(s.duration())) << label;
    TimelineState copy = s;
    EXPECT_FALSE(repairNonFinite(copy)) << label << ": a number that is not finite reached the timeline";
    for (const EditClip& c : s.allClips()) {
        EXPECT_TRUE(std::isfinite(c.timelineEnd())) << label;
        // The composition's time scale of 600 per second must not overflow either.
        EXPECT_TRUE(std::isfinite(c.timelineEnd() * 600)) << label;
    }
}

}  // namespace

// A time saved as 1e308 (or the largest double, or its negative) is read within the one time
// limit, as the reader's clamps bring other out-of-range values back; a sane long time stays
// exactly what it was. The file reads again as it was written.
TEST(BadProjectFile, TimesBeyondTheLimitAreBroughtWithinIt) {
    TempFolder tmp;
    const fs::path media = writeFile(tmp / "clip.mov", "not really a movie");
    const fs::path file = tmp / "Times.orvik";
    VideoEditProjectIO::save(everyTimedRecord(media), file, {}, {});
    const Json saved = Json::parse(readFile(file));

    using Read = std::function<double(const TimelineState&)>;
    struct Case {
        const char* pointer;
        Read read;
        // What a number at or past the 100 hours' bound reads as: the bound where the record keeps
        // it, else 0 for a start and 3 s for the length of a text, shape or look, for which a
        // length past it is damage (an export of days).
        double atBound = kLimit;
        bool said = true;
    };
    const Read clip0 = [](const TimelineState& s) { return s.mainClips[0].timelineStart; };
    const Case cases[] = {
        {"/timeline/mainClips/0/timelineStart", clip0, 0},
        // A source start past its file's end is put at the file's start (SavedTimingRepairTests).
        // A source length past its file's end is cut to the file as well (SavedTimingRepairTests).
        {"/timeline/mainClips/0/fadeInDuration", [](const TimelineState& s) { return s.mainClips[0].fadeInDuration; }, 0},
        {"/timeline/mainClips/0/transitionDuration",
         [](const TimelineState& s) { return s.mainClips[0].transitionDuration; }, 0},
        {"/timeline/mainClips/0/audioAssetDuration",
         [](const TimelineState& s) { return *s.mainClips[0].audioAssetDuration; }},
        {"/timeline/mainClips/0/info/duration", [](const TimelineState& s) { return s.mainClips[0].info->duration; }},
        {"/timeline/mainClips/0/markers/0/sourceTime",
         [](const TimelineState& s) { return s.mainClips[0].markers.get()[0].sourceTime; }, 0},
        {"/timeline/mainClips/0/animation/opacity/keys/1/time",
         [](const TimelineState& s) { return s.mainClips[0].animation->opacity.keys.back().time; }},
        {"/timeline/mainClips/0/volumeCurve/keys/1/time",
         [](const TimelineState& s) { return s.mainClips[0].volumeCurve.keys.back().time; }},
        {"/timeline/textOverlays/0/timelineStart", [](const TimelineState& s) { return s.textOverlays[0].timelineStart; }, 0},
        {"/timeline/textOverlays/0/duration", [](const TimelineState& s) { return s.textOverlays[0].duration; }, 3},
        {"/timeline/shapes/0/timelineStart", [](const TimelineState& s) { return s.shapes[0].timelineStart; }, 0},
        {"/timeline/shapes/0/duration", [](const TimelineState& s) { return s.shapes[0].duration; }, 3},
        {"/timeline/filters/0/timelineStart", [](const TimelineState& s) { return s.filters[0].timelineStart; }, 0},
        {"/timeline/filters/0/duration", [](const TimelineState& s) { return s.filters[0].duration; }, 3},
        {"/timeline/rulerMarkers/0/sourceTime", [](const TimelineState& s) { return s.rulerMarkers[0].sourceTime; }, 0},
        {"/timeline/subtitle/cues/0/start", [](const TimelineState& s) { return s.subtitle->cues[0].start; }},
        {"/timeline/subtitle/cues/0/end", [](const TimelineState& s) { return s.subtitle->cues[0].end; }},
    };
    // A negative time is put right by rules of its own where one holds (fades, keyframe order),
    // so for it only the bound is checked.
    struct Value {
        double saved;
        std::optional<double> read;
        bool past = false;  // read as the case's reading past the bound
    };
    const Value values[] = {
        {1e308, kLimit, true},
        {std::numeric_limits<double>::max(), kLimit, true},
        {1e20, kLimit, true},
        // The bound itself is a time every way in takes, so it is kept.
        {kLimit, kLimit},
        {3600.25, 3600.25},
        {-1e308, std::nullopt},
    };
    // "/timeline/mainClips/0/markers/0/sourceTime" as a repair names it: "mainClips[0].markers[0].sourceTime".
    auto place = [](std::string pointer) {
        pointer.erase(0, std::string("/timeline/").size());
        std::string out;
        for (std::size_t at = 0; at < pointer.size();) {
            const std::size_t end = std::min(pointer.find('/', at), pointer.size());
            const std::string step = pointer.substr(at, end - at);
            if (!step.empty() && std::isdigit(static_cast<unsigned char>(step[0]))) out += "[" + step + "]";
            else out += (out.empty() ? "" : ".") + step;
            at = end + 1;
        }
        return out;
    };
    for (const Case& c : cases) {
        const Json::json_pointer at(c.pointer);
        ASSERT_TRUE(saved.contains(at)) << c.pointer << " is not in the saved file";
        for (const Value& v : values) {
            char number[32];
            const std::string label =
                std::string(c.pointer) + " = " +
                std::string(number, std::to_chars(number, number + sizeof number, v.saved).ptr);
            Json damaged = saved;
            damaged[at] = v.saved;
            const fs::path bad = writeFile(tmp / "bad.orvik", damaged.dump());
            VideoEditProjectIO::LoadResult loaded = VideoEditProjectIO::load(bad);
            const std::optional<double> expected = v.past ? std::optional<double>(c.atBound) : v.read;
            if (expected) {
                EXPECT_EQ(c.read(loaded.timeline), *expected) << label;
            } else {
                EXPECT_LE(std::fabs(c.read(loaded.timeline)), kLimit) << label;
            }
            expectFiniteTimeline(loaded.timeline, label);
            // A number read as another is said, with where it stood.
            std::string said;
            for (const std::string& sentence : loaded.repairs) said += sentence + "\n";
            const std::string where = place(c.pointer);
            if (c.said) {
                EXPECT_EQ(said.find("The saved " + where + " of ") == std::string::npos, expected == v.saved)
                    << label << ":\n" << said;
            }
            // What was read saves and reads back the same, with nothing more to say.
            VideoEditProjectIO::save(loaded.timeline, tmp / "again.orvik", loaded.records, {});
            const VideoEditProjectIO::LoadResult again = VideoEditProjectIO::load(tmp / "again.orvik");
            if (expected) {
                EXPECT_EQ(c.read(again.timeline), *expected) << label;
            }
        }
    }
}

// A clip gain of 1e308 would make the mix's product of gains infinite; it reads as a hundred,
// either way, which the mix then holds within silence to +6 dB.
TEST(BadProjectFile, AnAbsurdClipGainReadsAsAHundred) {
    TempFolder tmp;
    const fs::path media = writeFile(tmp / "clip.mov", "x");
    VideoEditProjectIO::save(everyTimedRecord(media), tmp / "Gain.orvik", {}, {});
    for (const double gain : {1e308, -1e308}) {
        Json damaged = Json::parse(readFile(tmp / "Gain.orvik"));
        damaged["timeline"]["mainClips"][0]["volume"] = gain;
        const fs::path bad = writeFile(tmp / "bad.orvik", damaged.dump());
        const double read = VideoEditProjectIO::load(bad).timeline.mainClips[0].volume;
        EXPECT_EQ(read, gain > 0 ? 100.0 : -100.0) << gain;
    }
}

// Numbers JSON has no spelling for are no project file, whatever key they stand at; the file is
// left as it was.
TEST(BadProjectFile, NumbersJsonCannotHoldAreNoProjectFile) {
    TempFolder tmp;
    const std::string clip = "{\"sourceURL\":\"file:///m/a.mov\",\"sourceDuration\":";
    for (const char* number : {"NaN", "nan", "Infinity", "-Infinity", "inf", "1e999", "-1e999"}) {
        const std::string name = std::string("number-") + (number[0] == '-' ? "minus" : "") + (number + (number[0] == '-')) +
                                 ".orvik";
        const std::string bytes = "{\"timeline\":{\"mainClips\":[" + clip + number + "}]}}";
        const fs::path file = writeFile(tmp / name, bytes);
        try {
            VideoEditProjectIO::load(file);
            ADD_FAILURE() << number << " loaded";
        } catch (const VideoEditProjectIO::IOError& e) {
            EXPECT_EQ(e.message(), "“" + name + "” isn’t a Orvik project file.");
        }
        EXPECT_EQ(readFile(file), bytes);
    }
}

// Clip media that no reader may open: a URL of another scheme, a pipe, a device, a folder and
// a file of /proc are missing media, never looked into; the load lists them and goes on, and a
// pipe is never opened (a reader of one would wait for ever for a writer).
TEST(BadProjectFile, MediaThatIsNoRegularFileIsMissingAndNeverOpened) {
    TempFolder tmp;
    const fs::path pipe = tmp / "pipe.mov";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
    fs::create_directories(tmp / "folder.mov");
    fs::create_symlink("/proc/self/status", tmp / "status.mov");
    const fs::path good = writeFile(tmp / "good.mov", "x");
    const std::string urls[] = {
        "http://example.com/clip.mov",
        "https://example.com/a/b.mp4?x=1",
        "ftp://example.com/clip.mov",
        "file://remote-host/clip.mov",
        FileURL::fromPath(pipe),
        FileURL::fromPath("/dev/zero"),
        FileURL::fromPath(tmp / "folder.mov"),
        FileURL::fromPath(tmp / "status.mov"),
    };
    std::vector<EditClip> clips;
    for (const std::string& url : urls) {
        EditClip c;
        c.sourceURL = url;
        c.sourceDuration = 1;
        clips.push_back(c);
    }
    EditClip ok;
    ok.sourceURL = FileURL::fromPath(good);
    ok.sourceDuration = 1;
    clips.push_back(ok);
    TimelineState state;
    state.mainClips = clips;
    const fs::path file = tmp / "Media.orvik";
    VideoEditProjectIO::save(state, file, {}, {});

    const VideoEditProjectIO::LoadResult loaded = VideoEditProjectIO::load(file);
    EXPECT_EQ(loaded.missingMedia, std::vector<std::string>(std::begin(urls), std::end(urls)));
    EXPECT_EQ(loaded.timeline.mainClips.size(), std::size(urls) + 1);
    EXPECT_FALSE(loaded.didRelink);
    EXPECT_TRUE(loaded.records.count(good.string()));
}

namespace {

// One of every item kind with every part it may hold, as the program saves them: a clip with a
// fixed placement, a crop, keys, a volume curve, markers, a sound scene and an upscale; a lane of
// each kind; a text with a counting number; a shape; a look; a ruler marker; subtitles with a
// translation beside them.
TimelineState everyItemKind(const fs::path& media) {
    TimelineState s = everyTimedRecord(media);
    EditClip& clip = s.mainClips.edit(0);
    clip.placement = ClipPlacement{0.25, 0.75, 0.5, 0.5};
    clip.crop = ClipCrop{0.1, 0.1, 0.1, 0.1};
    clip.rotationDegrees = 10;
    clip.opacity = 0.8;
    clip.volume = 0.5;
    clip.videoFadeInDuration = 0.25;
    clip.videoFadeOutDuration = 0.25;
    clip.fadeOutDuration = 0.25;
    clip.transitionAfter = ClipTransition::crossFade;
    clip.presetAnimation.entrance = ClipPresetKind::fade;
    clip.presetAnimation.intensity = 0.5;
    clip.soundScene = SoundScene{};
    ClipUpscaleRecord upscale;
    upscale.originalURL = FileURL::fromPath(media);
    upscale.costUSD = 1;
    upscale.credits = 2;
    clip.upscale = upscale;
    MediaInfo info = *clip.info;
    info.displaySize = {1280, 720};
    info.frameRate = 30;
    info.fileBytes = 1000;
    info.keyframeInterval = 2;
    clip.info = info;
    EditClip second = clip;
    second.id = platform::Uuid::random();
    second.timelineStart = 2;
    s.mainClips.push_back(second);
    EditLane overlay;
    overlay.volume = 0.5;
    EditClip above = clip;
    above.id = platform::Uuid::random();
    overlay.clips = std::vector<EditClip>{above};
    s.overlayTracks = std::vector<EditLane>{overlay};
    EditLane sound;
    EditClip audio = clip.detachedAudioClip(std::nullopt);
    sound.clips = std::vector<EditClip>{audio};
    s.audioTracks = std::vector<EditLane>{sound};
    s.mainVolume = 0.5;
    s.masterVolume = 0.5;
    NumberRoll roll;
    roll.to = 100;
    s.textOverlays[0].number = roll;
    s.textOverlays[0].rotationDegrees = 5;
    s.shapes[0].rotationDegrees = 5;
    s.filters[0].strength = 0.5;
    SubtitleCompanion companion;
    SubtitleCue translated;
    translated.start = 0;
    translated.end = 1;
    translated.text = "Hallo";
    companion.translation = SubtitleDocumentModel({translated});
    companion.targetLanguage = "de";
    s.subtitleCompanion = companion;
    s.subtitleLayout = SubtitleLayout{};
    s.translationLayout = SubtitleLayout{};
    s.projectSubtitleStyle = BurnInStyle{};
    s.subtitleHighlight = SubtitleWordHighlight{};
    s.textOverlays[0].animation.entrance = TextAnimationKind::fade;
    s.shapes[0].animation.entrance = ShapeAnimationKind::fade;
    SubtitleCue& said = s.subtitle.edit().cues[0];
    said.words = std::vector<SubtitleCueWord>{SubtitleCueWord{0, 5, 0, 0.5}};
    said.marginL = 10;
    s.frameRate = ProjectFrameRate::fps30;
    return s;
}

// Every number's place in a saved document, as a JSON pointer.
void numberPlaces(const Json& j, const std::string& at, std::vector<std::string>& out) {
    if (j.is_number()) out.push_back(at);
    if (j.is_object())
        for (auto it = j.begin(); it != j.end(); ++it) numberPlaces(it.value(), at + "/" + it.key(), out);
    if (j.is_array())
        for (std::size_t i = 0; i < j.size(); ++i) numberPlaces(j[i], at + "/" + std::to_string(i), out);
}

}  // namespace

// Whatever number of whatever item a file holds as ±1e308, the project opens, the number reads
// as one Orvik can play, and the opening says what it put right; saved again, the file holds no
// such number and opens with nothing to say.
TEST(BadProjectFile, EveryNumberOfEveryItemOpensBoundedAndSaid) {
    TempFolder tmp;
    const fs::path media = writeFile(tmp / "clip.mov", "not really a movie");
    const fs::path file = tmp / "Every.orvik";
    VideoEditProjectIO::save(everyItemKind(media), file, {}, {});
    const Json saved = Json::parse(readFile(file));
    ASSERT_EQ(VideoEditProjectIO::load(file).repairs, std::vector<std::string>{});
    std::vector<std::string> places;
    numberPlaces(saved["timeline"], "/timeline", places);
    for (const std::string& place : places) {
        // A subtitle style's border style and position are cases saved as their numbers: one
        // that names no case fails the style, in words (BurnInStyleTests); so does a margin that
        // is no whole number.
        if (place.ends_with("Style/borderStyle") || place.ends_with("Style/position") ||
            place.ends_with("SubtitleStyle/marginVertical") || place.ends_with("SubtitleStyle/marginHorizontal"))
            continue;
        // A text's rotation is read as saved: any finite angle draws, and the next edit of the
        // text brings it within a turn (SavedNumbers.ATextsStartLengthTurnAndBoxReadAsStored).
        // A colour's channels and opacity are read as saved too: every drawing and the burn-in
        // take each within 0 to 1 (BurnInStyle.JsonRoundTripAndStrictReading).
        const std::string parent = place.substr(0, place.rfind('/'));
        const std::string last = place.substr(place.rfind('/') + 1);
        const bool colourShare = (parent.ends_with("Color") || parent.ends_with("/color")) &&
                                 (last == "red" || last == "green" || last == "blue" || last == "opacity");
        // A clip's rotation too: it is drawn by its remainder within a turn
        // (SavedTimingRepair.RotationsOpenAsSavedWhateverTheirTurns).
        const bool clipTurn = (place.starts_with("/timeline/mainClips/") || place.find("/clips/") != std::string::npos) &&
                              place.ends_with("/rotationDegrees");
        // A subtitle style's shadow and letter spacing and a cue's confidence as well: each draws,
        // or is only compared, at any distance (SubtitleLibassJudge.ShadowAndSpacingAtAnyDistanceAreDrawn).
        const bool anyDistance = place.ends_with("SubtitleStyle/shadowOffset") ||
                                 place.ends_with("SubtitleStyle/letterSpacing") ||
                                 place.ends_with("/recognitionConfidence");
        // A frame rate reads by its own rule (any other whole number is 24 fps), unsaid.
        const bool rateRule = place == "/timeline/frameRate";
        // An upscale's price is a record of what was paid, never drawn or played: any number
        // reads as stored (UpscaleRecordFile.AnyFinitePriceIsReadAsStored).
        const bool price = place.find("/upscale/") != std::string::npos &&
                           (place.ends_with("/costUSD") || place.ends_with("/credits"));
        // A rolling number's ends of any size: one too large to write in full shows its sign
        // (NumberRollTests.EndsOfAnySizeDrawTheirSignAlone).
        const bool rollEnd = place.starts_with("/timeline/textOverlays/") &&
                             (place.ends_with("/number/from") || place.ends_with("/number/to"));
        const bool asSaved = colourShare || clipTurn || anyDistance || rateRule || price || rollEnd ||
                             (place.starts_with("/timeline/textOverlays/") && place.ends_with("/rotationDegrees"));
        for (const double value : {1e308, -1e308}) {
            const std::string label = place + (value > 0 ? " = 1e308" : " = -1e308");
            Json damaged = saved;
            damaged[Json::json_pointer(place)] = value;
            const fs::path bad = writeFile(tmp / "bad.orvik", damaged.dump());
            VideoEditProjectIO::LoadResult loaded;
            try {
                loaded = VideoEditProjectIO::load(bad);
            } catch (const VideoEditProjectIO::IOError& e) {
                ADD_FAILURE() << label << " refused: " << e.message();
                continue;
            }
            expectFiniteTimeline(loaded.timeline, label);
            if (asSaved) {
                EXPECT_EQ(loaded.repairs, std::vector<std::string>{}) << label;
                continue;
            }
            EXPECT_FALSE(loaded.repairs.empty()) << label << " opened with nothing said";
            VideoEditProjectIO::save(loaded.timeline, tmp / "again.orvik", loaded.records, {});
            const Json again = Json::parse(readFile(tmp / "again.orvik"));
            const Json::json_pointer at(place);
            if (again.contains(at)) {
                EXPECT_LT(std::fabs(again[at].get<double>()), 1e300) << label << " saved again as " << again[at].dump();
            }
            EXPECT_EQ(VideoEditProjectIO::load(tmp / "again.orvik").repairs, std::vector<std::string>{}) << label;
        }
    }
}
