/*
 * Checks the rules that decide how a clip's block is drawn on the timeline, what a tap on it
 * means, which clips of a row are visible and which menu entries a clip offers. Most tests run a
 * table of inputs and expected results through plain rule functions, with clips built by the
 * clip() fixture from timeline start, source start and length in seconds. Many cases sit on or
 * next to a limit, so changing a constant in the rules should break a named case. The tests share
 * no state of their own; the one that changes the process locale puts it back.
 */
#include "model/tests/rules/RulesFixtures.h"

#include "model/rules/ClipBlockRules.h"
#include "model/rules/ClipMenuRules.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>

using namespace tavlen;
using namespace tavlen::test;
namespace R = tavlen::ClipBlockRules;

TEST(ClipBlockRules, RowHeightSplitsThumbnailsAndWaveform) {
    struct Case {
        double height;
        bool withSound, muted;
        R::ContentSplit split;
    };
    // The picture area is the height less 20 points. With sound, 40% of it goes to the waveform,
    // held between 12 and 64, and 2 points of that share stay empty. So 80 gives 60, split into 36
    // for the strip and 24 for the share, of which 22 are drawn. For 200 the share would be 72 and
    // is cut to 64.
    const Case cases[] = {
        {80, true, false, {36, 22}},   // 60 strip, 24 share
        {200, true, false, {116, 62}}, // the share capped at 64
        {46, true, false, {26, 0}},    // not taller than 46: no waveform
        {47, true, false, {15, 10}},   // 27 strip, share 10.8 raised to 12
        {80, true, true, {60, 0}},     // muted: the strip takes it all
        {80, false, false, {60, 0}},   // no sound
        {28, true, false, {0, 0}},     // only the label
        {29, false, false, {10, 0}},   // 9 points raised to 10
        {std::numeric_limits<double>::quiet_NaN(), true, false, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        const R::ContentSplit got = R::pictureSplit(c.height, c.withSound, c.muted);
        EXPECT_NEAR(got.strip, c.split.strip, 1e-9);
        EXPECT_NEAR(got.wave, c.split.wave, 1e-9);
    }
}

TEST(ClipBlockRules, SpeedAndUpscaleBadges) {
    struct Case {
        double speed;
        std::optional<std::string> badge;
    };
    // The badge depends on the distance from normal speed, not on the printed text: 1.0004 shows
    // nothing, while 1.002 shows a badge though it rounds to 1.00. The nearest double to 2.005
    // lies slightly below it, hence 2.00x and not 2.01x.
    const Case cases[] = {{1, std::nullopt},      {1.0004, std::nullopt}, {0.9995, std::nullopt}, {1.5, "1.50x"},
                          {0.25, "0.25x"},        {2.005, "2.00x"},       {1.002, "1.00x"},
                          {std::nan(""), std::nullopt}};
    // Written without the locale: a German locale still reads 1.50x.
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    // Copied at once, because the next setlocale call may overwrite the text that the returned
    // pointer refers to.
    const std::string saved = old ? old : "C";
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    for (const Case& c : cases) EXPECT_EQ(R::speedBadge(c.speed), c.badge) << c.speed;
    // The locale belongs to the whole process, so later tests would inherit a German one. The loop
    // uses EXPECT, which carries on after a failure, so this line is still reached.
    std::setlocale(LC_NUMERIC, saved.c_str());

    EditClip up = clip(0, 0, 4);
    up.info = MediaInfo{};
    up.info.edit().displaySize = {3840, 2160};
    EXPECT_EQ(R::upscaleBadge(up), std::nullopt) << "no upscale record";
    // An empty record is enough: its presence turns the badge on, while the number comes from the
    // clip's display size.
    up.upscale = ClipUpscaleRecord{};
    EXPECT_EQ(R::upscaleBadge(up), "2160p");
    // An upright picture is named by its shorter side, 1080, just as the wide one above is named
    // by its 2160.
    up.info.edit().displaySize = {1080, 1920};
    EXPECT_EQ(R::upscaleBadge(up), "1080p");
    // Sizes that are not finite whole numbers never reach an integer conversion.
    for (double bad : {std::numeric_limits<double>::infinity(), std::nan(""), 1e300, -5.0}) {
        // Only the width is bad and the height stays valid, so one unusable side is enough to
        // suppress the badge. Converting such a value as 1e300 to an integer would be undefined
        // behaviour.
        up.info.edit().displaySize = {bad, 2160};
        EXPECT_EQ(R::upscaleBadge(up), std::nullopt) << bad;
    }
}

TEST(ClipBlockRules, LabelBadges) {
    EditClip video = clip(0, 0, 4);
    video.isMuted = true;
    EXPECT_TRUE(R::badges(video).speakerSlash);
    // Copied before the still image and the other marks are set below, so it differs from the
    // muted video in one flag only.
    EditClip audio = video;
    audio.isAudioOnly = true;
    EXPECT_FALSE(R::badges(audio).speakerSlash) << "a muted audio-only clip shows no speaker.slash";
    video.stillImageURL = "file:///media/photo.png";
    video.isHidden = true;
    video.soundScene = SoundScene(SoundSceneKind::valley, 1, 0.4, 0.4);
    video.transitionAfter = ClipTransition::crossFade;
    const R::LabelBadges b = R::badges(video);
    EXPECT_TRUE(b.photo);
    EXPECT_TRUE(b.eyeSlash);
    EXPECT_EQ(b.soundScene, "tree.fill");
    EXPECT_TRUE(b.transition);
    // The name comes from the still image's URL, without folder and extension, and not from the
    // clip's source.
    EXPECT_EQ(R::fileName(video), "photo");
    // Percent escapes are decoded, and dots inside the name do not cut it short.
    EXPECT_EQ(R::fileName(clip(0, 0, 1, "my%20clip.take.2")), "my clip.take.2");
}

TEST(ClipBlockRules, HueByIndexAndLook) {
    struct Case {
        int index;
        bool audio;
        double hue;
    };
    // The colours repeat after six entries for pictures and after five for audio, and negative
    // indices wrap from the end. Picture index -1 becomes 5, hue 258; audio index -6 becomes 4,
    // hue 152. A plain C++ % would leave these negative.
    const Case cases[] = {{0, false, 186}, {5, false, 258}, {6, false, 186}, {-1, false, 258},
                          {0, true, 34},   {4, true, 152},  {-1, true, 152}, {-6, true, 152}};
    for (const Case& c : cases) EXPECT_EQ(R::hue(c.index, c.audio), c.hue) << c.index << " " << c.audio;
    EditClip video = clip(0, 0, 1);
    // Either the lane or the clip can call for the audio look: a video clip gets it on an audio
    // lane, an audio-only clip even on the main row.
    EXPECT_FALSE(R::audioLook(video, TrackSlot::overlay(0)));
    EXPECT_TRUE(R::audioLook(video, TrackSlot::audio(0)));
    video.isAudioOnly = true;
    EXPECT_TRUE(R::audioLook(video, TrackSlot::main()));
}

TEST(ClipBlockRules, WidthHandlesAndTapTimes) {
    const EditClip tiny = clip(2, 0, 0.1);
    // By time alone the block would be 2 points wide; the floor of 6 keeps it visible, even at
    // zoom 0.
    EXPECT_DOUBLE_EQ(R::blockWidth(tiny, 20), 6) << "0.1 s at 20 pt/s is drawn 6 points wide";
    EXPECT_DOUBLE_EQ(R::blockWidth(tiny, 0), 6);
    EXPECT_FALSE(R::hasTrimHandles(R::blockWidth(tiny, 20), TimelineTool::select));
    // Handles need the select tool and a block wider than 26 points; exactly 26 is not enough.
    EXPECT_FALSE(R::hasTrimHandles(26, TimelineTool::select));
    EXPECT_TRUE(R::hasTrimHandles(26.5, TimelineTool::select));
    EXPECT_FALSE(R::hasTrimHandles(300, TimelineTool::split));
    // A split-tool tap on the 6-point block: x clamped to 6 points.
    EXPECT_DOUBLE_EQ(R::splitTime(tiny, 50, 20), 2.3);
    EXPECT_DOUBLE_EQ(R::splitTime(tiny, -3, 20), 2);

    const EditClip c = clip(1, 0, 2);  // 1...3
    struct Case {
        const char* name;
        double x, pps, fps, t;
    };
    // A tap seeks to start + x / pps, held between the clip's start and one frame before its end.
    // At x = 200 that would be 3, the first moment after the clip, so it becomes 3 - 1/30. A zoom
    // of 0 gives the start instead of a division by zero.
    const Case cases[] = {
        {"middle", 100, 100, 30, 2},
        {"far right: one frame before the end", 200, 100, 30, 3 - 1.0 / 30},
        {"past the end", 10000, 100, 24, 3 - 1.0 / 24},
        {"left of the start", -20, 100, 30, 1},
        {"no zoom", 50, 0, 30, 1},
    };
    for (const Case& k : cases) EXPECT_NEAR(R::tapSeekTime(c, k.x, k.pps, k.fps), k.t, 1e-12) << k.name;
    EXPECT_DOUBLE_EQ(R::clampedSeek(5, 4), 4);
    EXPECT_DOUBLE_EQ(R::clampedSeek(-1, 4), 0);
    // A negative length leaves no valid range, and the result is 0, not -1.
    EXPECT_DOUBLE_EQ(R::clampedSeek(2, -1), 0);
}

TEST(ClipBlockRules, KeyframeDiamonds) {
    EditClip c = clip(0, 1, 2);  // source 1...3 at 100 pt/s: 200 points
    ClipAnimation a;
    // A key's time is in source seconds, so the clip's source start of 1 is taken off first: key 1
    // falls at x = 0 and key 3 at 200. Key 3.5 would fall at 250, beyond the 200-point block.
    a.centerX.keys = {{1, 0}, {3, 0}, {3.5, 0}};
    // Half a frame at 24 fps is about 0.021 s, more than the 0.01 s between these keys. The merged
    // diamond stays at the earlier key's place, x = 100.
    a.opacity.keys = {{2, 0}, {2 + 0.01, 0}};  // within half a frame at 24 fps: one diamond
    c.animation = a;
    const std::vector<double> xs = R::keyframeXs(c, 100, 24, 200);
    ASSERT_EQ(xs.size(), 3u) << "the key past the end is left out, the two near ones merged";
    EXPECT_NEAR(xs[0], 0, 1e-9);
    EXPECT_NEAR(xs[1], 100, 1e-9);
    EXPECT_NEAR(xs[2], 200, 1e-9) << "a key exactly at the end is drawn";
    c.speed = 0;  // stored 0: placed by the floor speed, never divided by
    // The very large width keeps keys from being left out merely because the low speed places them
    // far to the right.
    for (double x : R::keyframeXs(c, 100, 24, 1e9)) EXPECT_TRUE(std::isfinite(x));
    c.animation = ClipAnimation{};
    EXPECT_TRUE(R::keyframeXs(c, 100, 24, 200).empty());
}

TEST(ClipBlockRules, VisibleClipsByBinarySearch) {
    // The clips cover 0 to 3 without a gap, then 3 to 7 and 8 to 9. The gap from 7 to 8 lets a
    // range begin where there is no clip.
    SharedList<EditClip> clips{clip(0, 0, 1), clip(1, 0, 1), clip(2, 0, 1), clip(3, 0, 4), clip(8, 0, 1)};
    struct Case {
        double t0, t1;
        std::size_t first, last;
    };
    // The result is a half-open pair of indices: 1.5...2.5 gives 1 and 3, meaning clips 1 and 2. A
    // range after the last clip gives 5, 5 and one before the first gives 0, 0, both empty.
    const Case cases[] = {{0, 0.5, 0, 1}, {1.5, 2.5, 1, 3}, {5, 6, 3, 4}, {7.5, 20, 4, 5},
                          {20, 30, 5, 5}, {-5, -1, 0, 0},   {0, 100, 0, 5}};
    for (const Case& c : cases)
        EXPECT_EQ(R::visibleRange(clips, c.t0, c.t1), std::make_pair(c.first, c.last)) << c.t0 << "..." << c.t1;
    EXPECT_EQ(R::visibleRange(SharedList<EditClip>{}, 0, 1), std::make_pair(std::size_t{0}, std::size_t{0}));
}

TEST(ClipBlockRules, VisibleClipsOfNestedAndOverlappingRows) {
    struct Row {
        const char* what;
        // Starts never decrease within a row, but ends may: a clip over [0, 100) followed by one
        // over [10, 20) has ends 100 and 20. A binary search on the ends alone could therefore
        // skip the long clip.
        std::vector<std::pair<double, double>> spans;  // start and length, in track order
    };
    const Row rows[] = {
        {"a long clip over a short one", {{0, 100}, {10, 10}}},
        {"a long clip over several, with one after it", {{0, 100}, {10, 10}, {30, 10}, {60, 5}, {120, 4}}},
        {"nested twice", {{0, 80}, {5, 50}, {10, 2}, {40, 2}, {90, 1}}},
        {"overlapping in a chain", {{0, 12}, {10, 12}, {20, 12}, {30, 12}}},
        {"two long clips starting together", {{0, 50}, {0, 100}, {20, 1}}},
    };
    // The ranges include one of zero width, one wholly before the first clip, and several that lie
    // inside a long clip after a shorter one has ended.
    const std::pair<double, double> ranges[] = {{50, 60}, {15, 16}, {0, 1}, {95, 99}, {21, 21}, {45, 200},
                                                {-10, -1}, {101, 110}, {41, 41.5}, {99.5, 130}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        SharedList<EditClip> clips;
        for (auto [start, length] : row.spans) clips.push_back(clip(start, 0, length));
        for (auto [t0, t1] : ranges) {
            SCOPED_TRACE(::testing::Message() << t0 << "..." << t1);
            const auto [first, last] = R::visibleRange(clips, t0, t1);
            ASSERT_LE(first, last);
            ASSERT_LE(last, clips.size());
            for (std::size_t i = 0; i < clips.size(); ++i) {
                // Both comparisons include equality, so a clip that only touches the range must be
                // returned as well.
                const bool meets = clips[i].timelineStart <= t1 && clips[i].timelineEnd() >= t0;
                if (meets) {
                    // Checks one direction only: clips that meet the range must be inside the
                    // result, but the result may also hold clips that do not, because it is one
                    // unbroken run of indices.
                    EXPECT_TRUE(first <= i && i < last) << "clip " << i << " meets the range but is left out";
                }
            }
            // Only clips that start before the range ends are looked at.
            if (last > 0) {
                EXPECT_LE(clips[last - 1].timelineStart, t1);
            }
            // Together with the check above, this pins `last` to the number of clips that start at
            // or before t1.
            if (last < clips.size()) {
                EXPECT_GT(clips[last].timelineStart, t1);
            }
        }
    }
    SharedList<EditClip> covered{clip(0, 0, 100), clip(10, 0, 10)};
    EXPECT_EQ(R::visibleRange(covered, 50, 60), std::make_pair(std::size_t{0}, std::size_t{2}))
        << "the clip over [0, 100) opens the range though the one it covers has ended";
}

TEST(ClipMenuRules, EntriesFollowTheClipRowAndPlayhead) {
    using E = ClipMenuRules::Entry;
    // Leaves out the dividers, so the lists below compare only real entries and their order. The
    // default playhead, 0, lies before the test clip, which covers 1...3.
    auto entries = [](const EditClip& c, TrackSlot slot, double t = 0, bool file = true) {
        std::vector<E> out;
        for (const auto& i : ClipMenuRules::items(c, slot, t, file))
            if (i.entry != E::divider) out.push_back(i.entry);
        return out;
    };
    auto has = [](const std::vector<E>& list, E e) { return std::find(list.begin(), list.end(), e) != list.end(); };

    EditClip video = clip(1, 0, 2);
    video.info = MediaInfo{};
    video.info.edit().hasAudio = true;
    // The full list fixes the order as well as the contents. On the main row the only move offered
    // is upward; the overlay check below expects the way back down.
    EXPECT_EQ(entries(video, TrackSlot::main()),
              (std::vector<E>{E::cut, E::copy, E::paste, E::splitAtPlayhead, E::toggleHidden, E::addMarker,
                              E::detachAudio, E::moveToUpperTrack, E::upscale, E::showInFolder, E::deleteClip}));
    EXPECT_TRUE(has(entries(video, TrackSlot::overlay(0)), E::moveToMainTrack));
    const auto onAudioLane = entries(video, TrackSlot::audio(0));
    EXPECT_FALSE(has(onAudioLane, E::moveToMainTrack) || has(onAudioLane, E::moveToUpperTrack));
    EXPECT_TRUE(has(onAudioLane, E::upscale)) << "a video clip on an audio lane keeps the upscale entries";

    EditClip audio = video;
    audio.isAudioOnly = true;
    const auto audioEntries = entries(audio, TrackSlot::audio(0));
    // With no picture there is nothing to upscale or compare, and the sound is already on its own,
    // so none of these entries may appear.
    for (E e : {E::detachAudio, E::moveToMainTrack, E::moveToUpperTrack, E::upscale, E::compareWithOriginal})
        EXPECT_FALSE(has(audioEntries, e));

    EditClip muted = video;
    muted.isMuted = true;
    EXPECT_FALSE(has(entries(muted, TrackSlot::main()), E::detachAudio));

    EditClip still = video;
    still.stillImageURL = "file:///media/p.png";
    // A still can move between rows like a video but has no upscale entry.
    const auto stillEntries = entries(still, TrackSlot::overlay(0));
    EXPECT_TRUE(has(stillEntries, E::moveToMainTrack));
    EXPECT_FALSE(has(stillEntries, E::upscale));

    EditClip upscaled = video;
    // A default record suffices: being upscaled replaces the single upscale entry with compare,
    // revert and upscale again.
    upscaled.upscale = ClipUpscaleRecord{};
    const auto upEntries = entries(upscaled, TrackSlot::main());
    EXPECT_FALSE(has(upEntries, E::upscale));
    EXPECT_TRUE(has(upEntries, E::compareWithOriginal) && has(upEntries, E::revertToOriginal) &&
                has(upEntries, E::upscaleAgain));

    EditClip curved = video;
    curved.volumeCurve.keys = {{0, -6}};
    EXPECT_TRUE(has(entries(curved, TrackSlot::main()), E::removeVolumeCurve));

    // No file: no "Show in Folder" and no divider after it.
    const auto noFile = ClipMenuRules::items(video, TrackSlot::main(), 0, false);
    EXPECT_FALSE(has(entries(video, TrackSlot::main(), 0, false), E::showInFolder));
    ASSERT_GE(noFile.size(), 2u);
    // Looks at the raw list, dividers included. Before the last entry there must be exactly one
    // divider, so leaving out the folder entry may not leave two in a row.
    EXPECT_EQ(noFile[noFile.size() - 2].entry, E::divider);
    EXPECT_NE(noFile[noFile.size() - 3].entry, E::divider);

    // Hide and show swap; the marker entry greys out near the edges.
    EditClip hidden = video;
    hidden.isHidden = true;
    // Returns the title and enabled state of the first matching entry. An entry missing from the
    // menu gives an empty title and false.
    auto title = [](const EditClip& c, E e, double t) {
        for (const auto& i : ClipMenuRules::items(c, TrackSlot::main(), t, true))
            if (i.entry == e) return std::make_pair(i.title, i.enabled);
        return std::make_pair(std::string(), false);
    };
    EXPECT_EQ(title(video, E::toggleHidden, 0).first, "Hide Clip");
    EXPECT_EQ(title(hidden, E::toggleHidden, 0).first, "Show Clip");
    // The clip covers 1...3. A marker 0.001 s from either edge is refused and one 0.002 s after
    // the start is allowed, so the margin lies between the two.
    EXPECT_FALSE(title(video, E::addMarker, 1.001).second);
    EXPECT_TRUE(title(video, E::addMarker, 1.002).second);
    EXPECT_FALSE(title(video, E::addMarker, 2.999).second);
    EXPECT_TRUE(title(video, E::addMarker, 2.5).second);
}
