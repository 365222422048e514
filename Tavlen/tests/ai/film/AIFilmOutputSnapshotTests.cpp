// Output snapshots and bindings of clips on a real timeline over tiny media files that ffmpeg
// makes at test time: what changes a snapshot and what does not, the refusals in their order,
// the file identity's part, and the saved forms the snapshots are built from. jq reads the
// snapshot's JSON text where its members are checked.
#include "Tavlen/ai/film/AIFilmOutputSnapshot.h"

#include "Tavlen/ai/film/AIFilmFingerprint.h"
#include "Tavlen/ai/film/AIFilmGraphShot.h"
#include "Tavlen/cloud/jobs/PellamFileIdentity.h"
#include "Tavlen/tests/cloud/film/FilmFixtures.h"
#include "Tavlen/tests/media/MediaFixtures.h"
#include "core/media/FileURL.h"
#include "core/subtitles/BurnInStyle.h"
#include "core/subtitles/SubtitleCue.h"
#include "core/subtitles/SubtitleLayout.h"
#include "core/subtitles/SubtitleWordHighlight.h"
#include "model/tests/project/ProjectTestSupport.h"
#include "model/timeline/TimelineState.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace tavlen;
using namespace tavlen::AIFilmProductionEvidence;
using mcpkit::JSONValue;

constexpr const char* kUnusable = "Bind a visible current clip with valid used source geometry.";
constexpr const char* kNoOutput = "A hidden or still-converting track has no used output.";

fs::path tinyVideo() {
    return mediatest::cachedMedia("film-snapshot-video.mp4",
                                  {"-f", "lavfi", "-i", "testsrc=size=64x36:rate=24:duration=2", "-c:v", "libx264",
                                   "-preset", "ultrafast", "-pix_fmt", "yuv420p"});
}

fs::path otherVideo() {
    return mediatest::cachedMedia("film-snapshot-other.mp4",
                                  {"-f", "lavfi", "-i", "testsrc2=size=96x54:rate=24:duration=1", "-c:v", "libx264",
                                   "-preset", "ultrafast", "-pix_fmt", "yuv420p"});
}

fs::path tinyStill() {
    return mediatest::cachedMedia("film-snapshot-still.png",
                                  {"-f", "lavfi", "-i", "testsrc=size=48x32:rate=1:duration=1", "-frames:v", "1"});
}

MediaInfo probed(double width, double height) {
    MediaInfo info;
    info.duration = 2;
    info.displaySize = {width, height};
    info.frameRate = 24;
    info.videoCodec = "h264";
    return info;
}

EditClip clipOf(const fs::path& file, double timelineStart, double sourceDuration = 1) {
    EditClip clip;
    clip.sourceURL = FileURL::fromPath(file);
    clip.sourceStart = 0.5;
    clip.sourceDuration = sourceDuration;
    clip.timelineStart = timelineStart;
    return clip;
}

// A project over copies of the fixtures in a folder of its own, so a test may touch, replace or
// move them: main track V1 with two clips (the second a still image), a shown overlay lane V2,
// a hidden one V3 and an audio lane A1.
struct SnapshotProject {
    tavlen::testing::TempFolder folder;
    fs::path video;
    fs::path other;
    fs::path still;
    fs::path stillVideo;
    TimelineState timeline;
    platform::Uuid main;
    platform::Uuid stillClip;
    platform::Uuid overlay;
    platform::Uuid hiddenLane;
    platform::Uuid audio;

    SnapshotProject() {
        video = folder / "clip one.mp4";
        other = folder / "other.mp4";
        still = folder / "still.png";
        stillVideo = folder / "still video.mp4";
        fs::copy_file(tinyVideo(), video);
        fs::copy_file(otherVideo(), other);
        fs::copy_file(tinyStill(), still);
        fs::copy_file(tinyVideo(), stillVideo);

        EditClip first = clipOf(video, 0);
        first.info.emplace(probed(64, 36));
        EditClip image = clipOf(stillVideo, 1);
        image.stillImageURL = FileURL::fromPath(still);
        image.sourceStart = 0;
        EditClip top = clipOf(other, 0.25, 0.5);
        EditClip underHiddenLane = clipOf(other, 0, 0.5);
        EditClip sound = clipOf(video, 0, 1.5);
        sound.isAudioOnly = true;
        main = first.id;
        stillClip = image.id;
        overlay = top.id;
        hiddenLane = underHiddenLane.id;
        audio = sound.id;

        timeline.frameRate = ProjectFrameRate::fps30;
        timeline.mainClips = SharedList<EditClip>(std::vector<EditClip>{first, image});
        EditLane shown;
        shown.clips = SharedList<EditClip>(std::vector<EditClip>{top});
        EditLane hidden;
        hidden.isHidden = true;
        hidden.clips = SharedList<EditClip>(std::vector<EditClip>{underHiddenLane});
        timeline.overlayTracks = SharedList<EditLane>(std::vector<EditLane>{shown, hidden});
        EditLane sounds;
        sounds.clips = SharedList<EditClip>(std::vector<EditClip>{sound});
        timeline.audioTracks = SharedList<EditLane>(std::vector<EditLane>{sounds});
    }

    EditClip& edit(const platform::Uuid& id) {
        EditClip* clip = timeline.editableClip(id);
        EXPECT_NE(clip, nullptr);
        return *clip;
    }
};

std::string lowerText(const platform::Uuid& id) { return id.toLowerString(); }

// jq's reading of the value's JSON text through `filter`, compact, without the final newline.
std::string jq(const JSONValue& value, const std::string& filter, const fs::path& folder) {
    const fs::path file = tavlen::testing::writeFile(folder / "snapshot.json", value.encodedString());
    auto result = mediatest::runTool({"jq", "-c", filter, file.string()}, true);
    EXPECT_EQ(result.exitCode, 0) << filter << ": " << result.out;
    if (!result.out.empty() && result.out.back() == '\n') result.out.pop_back();
    return result.out;
}

struct MemberCase {
    std::string filter;
    std::string expected;
};

TEST(AIFilmOutputSnapshot, MembersOfPictureAndSoundSnapshots) {
    ORVIK_REQUIRE_TOOL("jq");
    SnapshotProject p;
    const JSONValue picture = outputSnapshot(p.main, p.timeline, true);
    const JSONValue sound = outputSnapshot(p.main, p.timeline, false);
    const std::string id = lowerText(p.main);
    const std::vector<MemberCase> pictureCases = {
        {"keys",
         R"(["canvas","clip_id","effective_canvas","frame_rate","geometry","source","source_in","source_out",)"
         R"("speed","timeline_end","timeline_start","track","track_hidden"])"},
        {".clip_id", "\"" + id + "\""},
        {".clip_id | length", "36"},
        {"[.track, .track_hidden, .frame_rate, .canvas]", R"(["V1",false,30,"auto"])"},
        {"[.source_in, .source_out, .speed, .timeline_start, .timeline_end]", "[0.5,1.5,1,0,1]"},
        {".effective_canvas", R"({"height":36,"width":64})"},
        {".source | keys", R"(["bytes","device","inode","modified","path"])"},
        {".source.path", "\"" + p.video.string() + "\""},
        {".geometry | [has(\"markers\", \"remoteKey\", \"upscale\", \"linkGroup\")] | any", "false"},
        {".geometry | [has(\"isMuted\", \"volume\", \"fadeInDuration\", \"fadeOutDuration\", \"volumeCurve\", "
         "\"soundScene\")] | any",
         "false"},
        {".geometry | [.id, .sourceStart, .sourceDuration, .timelineStart, .opacity]",
         "[\"" + p.main.toString() + "\",0.5,1,0,1]"},
        {".geometry.info.displaySize", "[64,36]"},
    };
    for (const auto& c : pictureCases) EXPECT_EQ(jq(picture, c.filter, p.folder.path()), c.expected) << c.filter;
    const std::vector<MemberCase> soundCases = {
        {"keys",
         R"(["canvas","clip_id","frame_rate","geometry","source","source_in","source_out","speed","timeline_end",)"
         R"("timeline_start","track","track_hidden"])"},
        {".geometry | [has(\"isMuted\", \"volume\")] | all", "true"},
        {".geometry | [has(\"markers\", \"remoteKey\", \"upscale\", \"linkGroup\")] | any", "false"},
    };
    for (const auto& c : soundCases) EXPECT_EQ(jq(sound, c.filter, p.folder.path()), c.expected) << c.filter;
    EXPECT_EQ(*picture["source"], fileIdentityJSON(p.video));

    // Each track's AI name and hidden flag; the audio clip's and the hidden lane's only for sound.
    const std::vector<std::tuple<platform::Uuid, std::string, bool>> tracks = {
        {p.overlay, "V2", false}, {p.hiddenLane, "V3", true}, {p.audio, "A1", false}};
    for (const auto& [clip, name, hidden] : tracks) {
        const JSONValue s = outputSnapshot(clip, p.timeline, false);
        EXPECT_EQ(jq(s, "[.track, .track_hidden]", p.folder.path()),
                  "[\"" + name + "\"," + (hidden ? "true" : "false") + "]");
    }
    EXPECT_EQ(jq(outputSnapshot(p.overlay, p.timeline, true), "[.track, .timeline_end]", p.folder.path()),
              "[\"V2\",0.75]");
}

TEST(AIFilmOutputSnapshot, StillImageClipNamesTheImageAndItsVideo) {
    SnapshotProject p;
    for (const bool visual : {true, false}) {
        const JSONValue s = outputSnapshot(p.stillClip, p.timeline, visual);
        EXPECT_EQ(*s["source"], fileIdentityJSON(p.still)) << visual;
        ASSERT_NE(s["still_video"], nullptr) << visual;
        EXPECT_EQ(*s["still_video"], fileIdentityJSON(p.stillVideo)) << visual;
    }
    EXPECT_EQ(outputSnapshot(p.main, p.timeline, true)["still_video"], nullptr);
}

struct RefusalCase {
    std::string name;
    std::function<void(SnapshotProject&)> change;
    std::optional<std::string> picture;  // the refusal for picture use, none: built
    std::optional<std::string> sound;
};

TEST(AIFilmOutputSnapshot, RefusalsInTheirOrder) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    const auto window = [](auto set) {
        return [set](SnapshotProject& p) { set(p.edit(p.main)); };
    };
    const std::vector<RefusalCase> cases = {
        {"as made", [](SnapshotProject&) {}, std::nullopt, std::nullopt},
        {"the clip was deleted", [](SnapshotProject& p) { p.timeline.setClips({}, TrackSlot::main()); }, kUnusable,
         kUnusable},
        {"speed 0.04, slower than the timeline plays", window([](EditClip& c) { c.speed = 0.04; }), kUnusable,
         kUnusable},
        {"speed 0.05 exactly", window([](EditClip& c) { c.speed = 0.05; }), std::nullopt, std::nullopt},
        {"speed 0", window([](EditClip& c) { c.speed = 0; }), kUnusable, kUnusable},
        {"negative speed", window([](EditClip& c) { c.speed = -1; }), kUnusable, kUnusable},
        {"NaN speed", window([](EditClip& c) { c.speed = nan; }), kUnusable, kUnusable},
        {"infinite speed", window([](EditClip& c) { c.speed = inf; }), kUnusable, kUnusable},
        {"negative source start", window([](EditClip& c) { c.sourceStart = -0.1; }), kUnusable, kUnusable},
        {"NaN source start", window([](EditClip& c) { c.sourceStart = nan; }), kUnusable, kUnusable},
        {"zero source duration", window([](EditClip& c) { c.sourceDuration = 0; }), kUnusable, kUnusable},
        {"infinite source duration", window([](EditClip& c) { c.sourceDuration = inf; }), kUnusable, kUnusable},
        {"source end past the largest double",
         window([](EditClip& c) {
             c.sourceStart = 1.7e308;
             c.sourceDuration = 1.7e308;
         }),
         kUnusable, kUnusable},
        {"negative timeline start", window([](EditClip& c) { c.timelineStart = -1; }), kUnusable, kUnusable},
        {"timeline end past the largest double",
         window([](EditClip& c) {
             c.timelineStart = 1.7e308;
             c.sourceDuration = 1e308;
             c.speed = 0.1;
         }),
         kUnusable, kUnusable},
        {"a duration too small to move the end", window([](EditClip& c) {
             c.timelineStart = 1e9;
             c.sourceDuration = 1e-9;
         }),
         kUnusable, kUnusable},
        {"zero and negative zero starts", window([](EditClip& c) {
             c.sourceStart = -0.0;
             c.timelineStart = -0.0;
         }),
         std::nullopt, std::nullopt},
        {"hidden clip", window([](EditClip& c) { c.isHidden = true; }), kUnusable, std::nullopt},
        {"audio-only clip", window([](EditClip& c) { c.isAudioOnly = true; }), kUnusable, std::nullopt},
        {"hidden main track", [](SnapshotProject& p) { p.timeline.mainHidden = true; }, kNoOutput, std::nullopt},
        {"hidden clip on a hidden track, the clip first",
         [](SnapshotProject& p) {
             p.timeline.mainHidden = true;
             p.edit(p.main).isHidden = true;
         },
         kUnusable, std::nullopt},
        {"still converting", window([](EditClip& c) { c.needsStillConversion = true; }), kNoOutput, kNoOutput},
        {"a bad window before a hidden track",
         [](SnapshotProject& p) {
             p.timeline.mainHidden = true;
             p.edit(p.main).speed = 0;
         },
         kUnusable, kUnusable},
    };
    for (const auto& c : cases) {
        SnapshotProject p;
        c.change(p);
        for (const bool visual : {true, false}) {
            const auto& expected = visual ? c.picture : c.sound;
            const std::string use = visual ? " (picture)" : " (sound)";
            try {
                const JSONValue s = outputSnapshot(p.main, p.timeline, visual);
                EXPECT_FALSE(expected) << c.name << use << " was built: " << s.encodedString();
            } catch (const PellamFilmError& e) {
                EXPECT_EQ(e.field, "production.clip_id") << c.name << use;
                EXPECT_EQ(std::optional<std::string>(e.message()), expected) << c.name << use;
            }
        }
    }
    SnapshotProject p;
    EXPECT_NO_THROW((void)outputSnapshot(p.hiddenLane, p.timeline, false));
    try {
        (void)outputSnapshot(p.hiddenLane, p.timeline, true);
        ADD_FAILURE() << "a clip of a hidden lane was bound";
    } catch (const PellamFilmError& e) {
        EXPECT_EQ(e.message(), kNoOutput);
    }
}

using Members = std::vector<std::string>;

// The top-level members whose values differ between two snapshots, ascending.
Members changedMembers(const JSONValue& before, const JSONValue& after) {
    Members changed;
    JSONValue::Object all = *before.objectValue();
    for (const auto& [key, value] : *after.objectValue()) all.emplace(key, value);
    for (const auto& [key, value] : all) {
        const JSONValue* a = before[key];
        const JSONValue* b = after[key];
        if (!a || !b || !(*a == *b)) changed.push_back(key);
    }
    return changed;
}

struct ChangeCase {
    std::string name;
    std::function<void(SnapshotProject&)> change;
    Members picture;  // the members of the picture-use snapshot that change
    Members sound;
};

TEST(AIFilmOutputSnapshot, WhatChangesTheSnapshots) {
    const auto clip = [](auto set) {
        return [set](SnapshotProject& p) { set(p.edit(p.main)); };
    };
    const Members geometry = {"geometry"};
    const std::vector<ChangeCase> cases = {
        {"volume", clip([](EditClip& c) { c.volume = 0.5; }), {}, geometry},
        {"muted", clip([](EditClip& c) { c.isMuted = true; }), {}, geometry},
        {"audio fade in", clip([](EditClip& c) { c.fadeInDuration = 0.25; }), {}, geometry},
        {"audio fade out", clip([](EditClip& c) { c.fadeOutDuration = 0.25; }), {}, geometry},
        {"volume curve", clip([](EditClip& c) { c.volumeCurve = KeyframeTrack({{0.5, 0.2}, {1.0, 1.0}}); }), {},
         geometry},
        {"sound scene", clip([](EditClip& c) { c.soundScene.emplace(); }), {}, geometry},
        {"a marker", clip([](EditClip& c) { c.markers.edit().push_back(ClipMarker{}); }), {}, {}},
        {"link group", clip([](EditClip& c) { c.linkGroup = platform::Uuid::random(); }), {}, {}},
        {"remote key", clip([](EditClip& c) { c.remoteKey = "uploads/abc"; }), {}, {}},
        {"render holds", clip([](EditClip& c) { c.renderHoldHead = 0.5; }), {}, {}},
        {"opacity", clip([](EditClip& c) { c.opacity = 0.5; }), geometry, geometry},
        {"crop", clip([](EditClip& c) { c.crop = ClipCrop{0.1, 0, 0, 0}; }), geometry, geometry},
        {"rotation", clip([](EditClip& c) { c.rotationDegrees = 90; }), geometry, geometry},
        {"flip", clip([](EditClip& c) { c.flippedHorizontally = true; }), geometry, geometry},
        {"video fade", clip([](EditClip& c) { c.videoFadeInDuration = 0.25; }), geometry, geometry},
        {"transition after", clip([](EditClip& c) { c.transitionDuration = 0.25; }), geometry, geometry},
        {"source window", clip([](EditClip& c) { c.sourceStart = 0.25; }),
         {"geometry", "source_in", "source_out"}, {"geometry", "source_in", "source_out"}},
        {"speed", clip([](EditClip& c) { c.speed = 2; }), {"geometry", "speed", "timeline_end"},
         {"geometry", "speed", "timeline_end"}},
        {"placement in time", clip([](EditClip& c) { c.timelineStart = 0.5; }),
         {"geometry", "timeline_end", "timeline_start"}, {"geometry", "timeline_end", "timeline_start"}},
        {"frame rate 30 to 24", [](SnapshotProject& p) { p.timeline.frameRate = ProjectFrameRate::fps24; },
         {"frame_rate"}, {"frame_rate"}},
        {"canvas ratio", [](SnapshotProject& p) { p.timeline.canvasRatio = CanvasRatio::tall9x16; },
         {"canvas", "effective_canvas"}, {"canvas"}},
        {"another clip's opacity", [](SnapshotProject& p) { p.edit(p.overlay).opacity = 0.2; }, {}, {}},
        {"another lane hidden", [](SnapshotProject& p) { p.timeline.overlayTracks.edit(0).isHidden = true; }, {},
         {}},
        {"the source file touched",
         [](SnapshotProject& p) {
             fs::last_write_time(p.video, fs::last_write_time(p.video) + std::chrono::seconds(7));
         },
         {"source"}, {"source"}},
        // Same bytes, same time, another file-system object.
        {"the source file replaced",
         [](SnapshotProject& p) {
             const fs::path fresh = p.folder / "fresh.mp4";
             fs::copy_file(p.video, fresh);
             fs::last_write_time(fresh, fs::last_write_time(p.video));
             fs::rename(fresh, p.video);
         },
         {"source"}, {"source"}},
    };
    for (const auto& c : cases) {
        SnapshotProject p;
        const JSONValue picture = outputSnapshot(p.main, p.timeline, true);
        const JSONValue sound = outputSnapshot(p.main, p.timeline, false);
        EXPECT_NE(fingerprint(picture), fingerprint(sound)) << c.name;
        c.change(p);
        const JSONValue pictureAfter = outputSnapshot(p.main, p.timeline, true);
        const JSONValue soundAfter = outputSnapshot(p.main, p.timeline, false);
        EXPECT_EQ(changedMembers(picture, pictureAfter), c.picture) << c.name;
        EXPECT_EQ(changedMembers(sound, soundAfter), c.sound) << c.name;
        EXPECT_EQ(fingerprint(pictureAfter) != fingerprint(picture), !c.picture.empty()) << c.name;
        EXPECT_EQ(fingerprint(soundAfter) != fingerprint(sound), !c.sound.empty()) << c.name;
    }
    // Nothing changed, nothing differs: every call builds the same value afresh.
    SnapshotProject p;
    EXPECT_EQ(outputSnapshot(p.main, p.timeline, true), outputSnapshot(p.main, p.timeline, true));
}

TEST(AIFilmOutputSnapshot, TrackHiddenForSoundUse) {
    SnapshotProject p;
    const JSONValue before = outputSnapshot(p.main, p.timeline, false);
    p.timeline.mainHidden = true;
    const JSONValue after = outputSnapshot(p.main, p.timeline, false);
    EXPECT_EQ(*before["track_hidden"], JSONValue(false));
    EXPECT_EQ(*after["track_hidden"], JSONValue(true));
    EXPECT_NE(fingerprint(before), fingerprint(after));
}

TEST(AIFilmOutputSnapshot, CanvasAndFrameRateMembers) {
    ORVIK_REQUIRE_TOOL("jq");
    SnapshotProject p;
    p.timeline.canvasRatio = CanvasRatio::tall9x16;
    p.timeline.frameRate = ProjectFrameRate::fps24;
    const JSONValue s = outputSnapshot(p.main, p.timeline, true);
    const auto fixed = fixedRenderSize(CanvasRatio::tall9x16);
    ASSERT_TRUE(fixed);
    EXPECT_EQ(jq(s, "[.canvas, .frame_rate, .effective_canvas.width, .effective_canvas.height]", p.folder.path()),
              "[\"tall9x16\",24," + std::to_string(fixed->width) + "," + std::to_string(fixed->height) + "]");
    // The effective canvas is that of the main clips in start order: a later clip stored first
    // does not decide it.
    SnapshotProject q;
    std::vector<EditClip> mains(q.timeline.mainClips.begin(), q.timeline.mainClips.end());
    mains[1].info.emplace(probed(200, 100));
    std::swap(mains[0], mains[1]);
    q.timeline.mainClips = SharedList<EditClip>(mains);
    EXPECT_EQ(q.timeline.canvasSize().width, 200);
    EXPECT_EQ(jq(outputSnapshot(q.main, q.timeline, true), ".effective_canvas", q.folder.path()),
              R"({"height":36,"width":64})");
}

TEST(AIFilmOutputSnapshot, FileErrorsPassThrough) {
    SnapshotProject p;
    fs::rename(p.video, p.folder / "moved away.mp4");
    for (const bool visual : {true, false}) {
        try {
            (void)outputSnapshot(p.main, p.timeline, visual);
            ADD_FAILURE() << "a moved file gave a snapshot";
        } catch (const fs::filesystem_error& e) {
            EXPECT_EQ(e.code(), std::make_error_code(std::errc::no_such_file_or_directory)) << e.what();
        }
    }
    // The image of a still clip moved away fails likewise, as does its video.
    fs::rename(p.still, p.folder / "still moved.png");
    EXPECT_THROW((void)outputSnapshot(p.stillClip, p.timeline, true), fs::filesystem_error);
    SnapshotProject q;
    fs::remove(q.stillVideo);
    EXPECT_THROW((void)outputSnapshot(q.stillClip, q.timeline, false), fs::filesystem_error);
    // A URL that names no local file is refused like a missing file.
    SnapshotProject r;
    r.edit(r.main).sourceURL = "https://example.com/clip.mp4";
    EXPECT_THROW((void)outputSnapshot(r.main, r.timeline, true), fs::filesystem_error);
}

AIFilmProductionGraph::Shot boundShot(std::optional<platform::Uuid> clip) {
    FilmProductionState::Shot record;
    record.film = filmtest::middleShotText();
    record.render = filmtest::renderText();
    record.outputClipID = clip;
    return AIFilmProductionGraph::Shot::decode(record);
}

TEST(AIFilmOutputSnapshot, OutputBinding) {
    ORVIK_REQUIRE_TOOL("jq");
    SnapshotProject p;
    const auto shot = boundShot(p.main);
    const JSONValue binding = outputBinding(shot, p.timeline);
    EXPECT_EQ(jq(binding, "keys", p.folder.path()),
              R"(["actions","context","entry","exit","render","shot_id","source"])");
    EXPECT_EQ(jq(binding, "[.shot_id, .actions, .entry.hand, .exit.completed_actions, .context.environment]",
                 p.folder.path()),
              R"(["s2",["turn_valve"],"right",["grab_wrench","turn_valve"],"interior"])");
    EXPECT_EQ(*binding["source"], outputSnapshot(p.main, p.timeline, true));
    EXPECT_EQ(*binding["entry"], shot.film.shot.entry.jsonValue());
    EXPECT_EQ(*binding["exit"], shot.film.shot.exit.jsonValue());
    EXPECT_EQ(*binding["context"], shot.film.context.jsonValue());
    EXPECT_EQ(*binding["render"], shot.render.jsonValue());

    // A change of the picture or of the declared content changes the binding; a sound setting
    // does not.
    const std::string before = fingerprint(binding);
    p.edit(p.main).volume = 0.3;
    EXPECT_EQ(fingerprint(outputBinding(shot, p.timeline)), before);
    p.edit(p.main).opacity = 0.3;
    EXPECT_NE(fingerprint(outputBinding(shot, p.timeline)), before);
    SnapshotProject q;
    auto other = boundShot(q.main);
    const std::string untouched = fingerprint(outputBinding(other, q.timeline));
    other.film.shot.actions.push_back("look_up");
    EXPECT_NE(fingerprint(outputBinding(other, q.timeline)), untouched);

    struct BindingRefusal {
        std::string name;
        std::optional<platform::Uuid> clip;
        std::string message;
    };
    for (const auto& c : std::vector<BindingRefusal>{
             {"no output clip", std::nullopt, "Bind an output clip first."},
             {"a deleted clip", platform::Uuid::random(), kUnusable},
             {"an audio-only clip", q.audio, kUnusable},
             {"a clip of a hidden lane", q.hiddenLane, kNoOutput},
         }) {
        try {
            (void)outputBinding(boundShot(c.clip), q.timeline);
            ADD_FAILURE() << c.name << " was bound";
        } catch (const PellamFilmError& e) {
            EXPECT_EQ(e, PellamFilmError("production.clip_id", c.message)) << c.name;
        }
    }
}

TEST(AIFilmOutputSnapshot, SavedFormsReadBack) {
    SnapshotProject p;
    const EditClip& clip = *p.timeline.clip(p.main);
    const auto savedAs = [](const nlohmann::ordered_json& j) { return JSONValue::decode(j.dump()); };
    EXPECT_EQ(jsonValue(clip), savedAs(clip.toJson()));
    EXPECT_TRUE(jsonValue(clip).isObject());
    for (const CanvasRatio ratio : kAllCanvasRatios) EXPECT_EQ(jsonValue(ratio), JSONValue(rawValue(ratio)));
    EXPECT_EQ(jsonValue(CanvasRatio::automatic), JSONValue("auto"));

    EXPECT_TRUE(jsonValue(std::optional<SubtitleLayout>()).isNull());
    EXPECT_TRUE(jsonValue(std::optional<SubtitleWordHighlight>()).isNull());
    EXPECT_TRUE(jsonValue(std::optional<SoundScene>()).isNull());
    const SoundScene scene;
    EXPECT_EQ(jsonValue(std::optional<SoundScene>(scene)), savedAs(scene.toJson()));
    const SubtitleLayout layout;
    EXPECT_EQ(jsonValue(std::optional<SubtitleLayout>(layout)), savedAs(layout.toJson()));
    const SubtitleWordHighlight highlight;
    EXPECT_EQ(jsonValue(std::optional<SubtitleWordHighlight>(highlight)), savedAs(highlight.toJson()));
    const BurnInStyle style;
    EXPECT_EQ(jsonValue(style), savedAs(style.toJson()));
    SubtitleCue cue;
    cue.text = "Hello / 你好";
    EXPECT_EQ(jsonValue(cue), savedAs(cue.toJson()));

    EXPECT_EQ(jsonValue(std::vector<TextOverlay>{}), JSONValue(JSONValue::Array{}));
    const std::vector<TextOverlay> texts(2);
    const JSONValue textList = jsonValue(texts);
    ASSERT_TRUE(textList.isArray());
    ASSERT_EQ(textList.arrayValue()->size(), 2u);
    EXPECT_EQ(textList.arrayValue()->at(1), savedAs(texts[1].toJson()));
    const std::vector<ShapeAnnotation> shapes(1);
    EXPECT_EQ(jsonValue(shapes), JSONValue(JSONValue::Array{savedAs(shapes[0].toJson())}));
    const std::vector<FilterClip> filters(1);
    EXPECT_EQ(jsonValue(filters), JSONValue(JSONValue::Array{savedAs(filters[0].toJson())}));

    // The geometry is the saved clip without the listed keys; numbers stay doubles.
    EditClip marked = clip;
    marked.markers.edit().push_back(ClipMarker{});
    marked.linkGroup = platform::Uuid::random();
    marked.remoteKey = "k";
    const JSONValue geometry = clipGeometry(marked, false);
    EXPECT_EQ(geometry["markers"], nullptr);
    EXPECT_EQ(geometry["linkGroup"], nullptr);
    EXPECT_EQ(geometry["remoteKey"], nullptr);
    EXPECT_EQ(*geometry["volume"], JSONValue(1.0));
    EXPECT_EQ(clipGeometry(marked, true)["volume"], nullptr);
    EXPECT_EQ(clipGeometry(marked, true), clipGeometry(clip, true));
}

}  // namespace
