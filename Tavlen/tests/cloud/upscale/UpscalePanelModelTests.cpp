// The upscale panel's model of one clip: which clips give none, where the original and its facts
// come from, every use in the original's time and in timeline order, the canvas's short side,
// the fallback folders and when another use counts as longer.
#include "Tavlen/cloud/upscale/UpscalePanelModel.h"

#include <QStandardPaths>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

using namespace tavlen;

namespace {

MediaInfo facts(double width, double height, double duration) {
    MediaInfo info;
    info.displaySize = {width, height};
    info.duration = duration;
    info.frameRate = 30;
    return info;
}

// Without info the clip's facts keep their default, which is how the tests get a clip that was
// never probed.
EditClip clipOf(const std::string& url, double sourceStart, double duration, std::optional<MediaInfo> info) {
    EditClip c;
    c.sourceURL = url;
    c.sourceStart = sourceStart;
    c.sourceDuration = duration;
    if (info) c.info = *info;
    return c;
}

EditLane laneOf(std::vector<EditClip> clips) {
    EditLane lane;
    lane.clips = std::move(clips);
    return lane;
}

// Plain clips play this file directly; upscaled ones play another file and name this one in their
// record.
const std::string kOriginal = "file:///m/Holiday.mov";

}  // namespace

TEST(UpscalePanelModel, ClipsThatCannotBeUpscaledGiveNoModel) {
    EditClip audio = clipOf(kOriginal, 0, 3, facts(1920, 1080, 60));
    // The facts are complete, so it is this flag alone that rules the clip out. The still image
    // below is built the same way.
    audio.isAudioOnly = true;
    EditClip still = clipOf(kOriginal, 0, 3, facts(1920, 1080, 60));
    still.stillImageURL = "file:///m/Still.png";
    EditClip unprobed = clipOf(kOriginal, 0, 3, std::nullopt);
    EditClip unprobedUpscale = clipOf("file:///m/Holiday_3840x2160_t.mp4", 0, 3, std::nullopt);
    // The record names the original but holds no facts for it, and the clip has none either, so
    // the fallback from record to clip ends with nothing.
    unprobedUpscale.upscale = ClipUpscaleRecord{kOriginal};
    TimelineState s;
    s.mainClips = {audio, still, unprobed, unprobedUpscale};

    struct Case {
        const char* what;
        platform::Uuid id;
    };
    const Case cases[] = {
        {"a clip not in the project", platform::Uuid::random()},
        {"an audio-only clip", audio.id},
        {"a still image", still.id},
        {"a clip without probed facts", unprobed.id},
        {"an upscaled clip whose record and clip both lack facts", unprobedUpscale.id},
    };
    for (const Case& c : cases) EXPECT_FALSE(UpscalePanelModel::make(s, c.id, std::nullopt)) << c.what;
}

TEST(UpscalePanelModel, AnUpscaledClipIsUpscaledAgainFromItsFirstOriginal) {
    EditClip plain = clipOf(kOriginal, 20, 3, facts(1280, 720, 60));
    EditClip upscaled = clipOf("file:///m/Holiday_1920x1080_topaz-starlight.mp4", 1, 5, facts(1920, 1080, 7));
    upscaled.upscale = ClipUpscaleRecord{kOriginal};
    // Where the upscaled file begins in the original. A clip start of 1 s within that file is
    // therefore 9 + 1 = 10 s in the original, the start expected for its use.
    upscaled.upscale.edit().sourceOffset = 9;
    upscaled.upscale.edit().originalInfo = facts(1280, 720, 60);
    TimelineState s;
    s.mainClips = {plain, upscaled};

    const auto model = UpscalePanelModel::make(s, upscaled.id, std::nullopt);
    ASSERT_TRUE(model);
    EXPECT_EQ(model->originalURL, kOriginal);
    EXPECT_EQ(model->clipName, "Holiday_1920x1080_topaz-starlight") << "the name of what the clip plays now";
    EXPECT_EQ(model->originalInfo, facts(1280, 720, 60)) << "the original's facts, not the upscaled file's";
    EXPECT_EQ(model->uses, (std::vector<UpscaleUse>{{plain.id, 20, 3}, {upscaled.id, 10, 5}}))
        << "every use in the original's time";
    EXPECT_EQ(model->ownUse(), (UpscaleUse{upscaled.id, 10, 5}));
    EXPECT_EQ(model->defaultRangeChoice(), UpscaleRangeChoice::thisClip) << "its own use is the longest";

    // Without the original's facts in its record, the clip's own facts stand in.
    upscaled.upscale.edit().originalInfo.reset();
    // mainClips holds copies made earlier, so clearing the facts on the local clip reaches the
    // model only once the list is set again.
    s.mainClips = {plain, upscaled};
    const auto withoutFacts = UpscalePanelModel::make(s, upscaled.id, std::nullopt);
    ASSERT_TRUE(withoutFacts);
    EXPECT_EQ(withoutFacts->originalInfo, facts(1920, 1080, 7));
}

// The clips are declared in the reverse of the expected order, and the model is made for the last
// use, so neither the order of creation nor the chosen clip can explain the result.
TEST(UpscalePanelModel, UsesFollowTheTimelineMainTrackThenOverlaysThenAudioLanes) {
    EditClip audioUse = clipOf(kOriginal, 0, 2, facts(1920, 1080, 60));
    EditClip overlayUse = clipOf("file:///m/Holiday_3840x2160_t.mp4", 2, 4, facts(3840, 2160, 10));
    overlayUse.upscale = ClipUpscaleRecord{kOriginal};
    // The overlay starts 2 s into a file that begins at 30 s of the original, which gives its use
    // at 32.
    overlayUse.upscale.edit().sourceOffset = 30;
    EditClip mainUse = clipOf(kOriginal, 5, 1, facts(1920, 1080, 60));
    EditClip other = clipOf("file:///m/Other.mov", 0, 8, facts(1920, 1080, 60));
    // At 50 s this would be by far the longest use and would come before audioUse in its lane, so
    // counting it by mistake would show in the list.
    EditClip audioOnly = clipOf(kOriginal, 0, 50, facts(1920, 1080, 60));
    audioOnly.isAudioOnly = true;
    TimelineState s;
    s.mainClips = {other, mainUse};
    s.overlayTracks = {laneOf({overlayUse})};
    s.audioTracks = {laneOf({audioOnly, audioUse})};

    const auto model = UpscalePanelModel::make(s, audioUse.id, std::nullopt);
    ASSERT_TRUE(model);
    EXPECT_EQ(model->uses, (std::vector<UpscaleUse>{{mainUse.id, 5, 1}, {overlayUse.id, 32, 4}, {audioUse.id, 0, 2}}))
        << "the direct and the upscaled use of the file, without the audio-only clip or the other file";
    // The chosen clip uses 2 s and the overlay 4 s, so the panel starts on the longest use rather
    // than on this clip.
    EXPECT_TRUE(model->hasLongerUse());
    EXPECT_EQ(model->defaultRangeChoice(), UpscaleRangeChoice::longestUse);
}

TEST(UpscalePanelModel, AnotherUseIsLongerOnlyByMoreThanAMillisecond) {
    struct Case {
        std::optional<double> otherDuration;  // none: the clip is the file's one use
        bool longer;
    };
    // Against the clip's own 3 s, 3.0005 is longer by half a millisecond and does not count, while
    // 3.002 is longer by two and does. The first case has no second use at all.
    const Case cases[] = {{std::nullopt, false}, {3.0005, false}, {3.002, true}, {2, false}};
    for (const Case& c : cases) {
        EditClip own = clipOf(kOriginal, 0, 3, facts(1920, 1080, 60));
        TimelineState s;
        s.mainClips = {own};
        if (c.otherDuration) s.mainClips = {own, clipOf(kOriginal, 10, *c.otherDuration, facts(1920, 1080, 60))};
        const auto model = UpscalePanelModel::make(s, own.id, std::nullopt);
        ASSERT_TRUE(model);
        // The lone clip has no other duration, so a failure there prints 0.
        EXPECT_EQ(model->hasLongerUse(), c.longer) << c.otherDuration.value_or(0);
    }
}

TEST(UpscalePanelModel, TheCanvasShortSideIsTheSmallerSideWhicheverWayItStands) {
    struct Case {
        CanvasRatio ratio;
        int shortSide;
    };
    // Both ratios must give 1080, although the width is the short side in one and the height in
    // the other. The clip is 1280 × 720, so a value taken from the clip would be 720 and fail.
    const Case cases[] = {{CanvasRatio::wide16x9, 1080}, {CanvasRatio::tall9x16, 1080}};
    for (const Case& c : cases) {
        const EditClip clip = clipOf(kOriginal, 0, 3, facts(1280, 720, 60));
        TimelineState s;
        s.mainClips = {clip};
        s.canvasRatio = c.ratio;
        const auto model = UpscalePanelModel::make(s, clip.id, std::nullopt);
        ASSERT_TRUE(model);
        EXPECT_EQ(model->canvasShortSide, c.shortSide) << s.canvasSize().width << "×" << s.canvasSize().height;
    }
}

// The Downloads folder is the one the desktop's user-dirs file names.
TEST(UpscalePanelModel, TheProjectsFolderComesBeforeTheUsersDownloads) {
    const std::filesystem::path config = std::filesystem::path(::testing::TempDir()) / "upscale-model-xdg";
    std::filesystem::create_directories(config);
    const std::filesystem::path downloads = config / "Incoming";
    // The stream is a temporary and closes here, so the file is complete before Qt reads it.
    std::ofstream(config / "user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"" << downloads.string() << "\"\n";
    const char* previous = std::getenv("XDG_CONFIG_HOME");
    // Copied because the setenv below may invalidate the text getenv points to. Afterwards
    // previous serves only to tell a variable that was set from one that was not.
    const std::string kept = previous ? previous : "";
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    // Shows that Qt really reads the folder from the file above; otherwise the comparisons at the
    // end would say nothing about the model.
    ASSERT_EQ(QStandardPaths::standardLocations(QStandardPaths::DownloadLocation).value(0).toStdString(),
              downloads.string());

    const EditClip clip = clipOf(kOriginal, 0, 3, facts(1280, 720, 60));
    TimelineState s;
    s.mainClips = {clip};
    const auto unsaved = UpscalePanelModel::make(s, clip.id, std::nullopt);
    const auto saved = UpscalePanelModel::make(s, clip.id, std::filesystem::path("/work/films"));
    // Both models already hold their folders, so the environment goes back before they are judged,
    // and a failed check on them cannot leave it changed for later tests.
    if (previous) ::setenv("XDG_CONFIG_HOME", kept.c_str(), 1);
    else ::unsetenv("XDG_CONFIG_HOME");
    std::filesystem::remove_all(config);

    ASSERT_TRUE(unsaved && saved);
    // A project without a folder leaves Downloads alone; with one, the project's folder comes
    // first and Downloads second.
    EXPECT_EQ(unsaved->fallbackFolders, (std::vector<std::filesystem::path>{downloads}));
    EXPECT_EQ(saved->fallbackFolders, (std::vector<std::filesystem::path>{"/work/films", downloads}));
}
