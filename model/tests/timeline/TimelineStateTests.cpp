/*
 * Checks the timeline state in memory: its queries, its edits to lanes, clips and shapes, the
 * canvas size, equality and hashing, and the storage that copies share. The small builders make
 * clips and lanes with their own ids, and the tests use those ids to find a clip again after an
 * edit has moved it. Many tests copy a state or clip, change one side and compare, which works
 * because a change through edit() leaves the other copy alone. No state is kept between tests.
 */
#include "model/timeline/TimelineHashing.h"
#include "model/timeline/TimelineState.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>

using namespace tavlen;

namespace {
// The length is given in source time; it equals the time on the timeline as long as the speed
// stays 1. A new clip gets its own id, which the lookups in the tests depend on.
EditClip clip(double start, double length, std::string url = "file:///media/a.mov") {
    EditClip c;
    c.sourceURL = std::move(url);
    c.timelineStart = start;
    c.sourceDuration = length;
    return c;
}

EditLane lane(std::vector<EditClip> clips, bool hidden = false) {
    EditLane l;
    l.clips = std::move(clips);
    l.isHidden = hidden;
    return l;
}

MediaInfo sized(double w, double h) {
    MediaInfo m;
    m.displaySize = {w, h};
    return m;
}
}  // namespace

TEST(TimelineStateQueries, EmptinessAndDuration) {
    TimelineState s;
    EXPECT_EQ(s.duration(), 0);
    EXPECT_TRUE(s.isEmpty());
    // A lane without clips does not make the timeline count as filled.
    s.overlayTracks.push_back(lane({}));
    EXPECT_TRUE(s.isEmpty());

    TimelineState cover;
    ShapeAnnotation blur;
    blur.kind = ShapeKind::blur;
    blur.timelineStart = 0;
    blur.duration = 10;
    cover.shapes = {blur};
    // A shape adds nothing to the duration even though it runs for 10 s, but it is content, so the
    // state is not empty. The two queries can't stand in for each other.
    EXPECT_EQ(cover.duration(), 0);
    EXPECT_FALSE(cover.isEmpty());

    TimelineState mixed;
    mixed.mainClips = {clip(0, 4)};
    EditClip slow = clip(2, 1);
    slow.speed = 0;  // counts as 0.05: 20 s long
    mixed.audioTracks = {lane({slow}, true)};
    TextOverlay text;
    text.timelineStart = 5;
    text.duration = 3;
    mixed.textOverlays = {text};
    // The slow clip decides: it starts at 2 and lasts 1 / 0.05 = 20 s, so it ends at 22, after the
    // main clip at 4 and the text at 8. Its lane is hidden and still counts.
    EXPECT_DOUBLE_EQ(mixed.duration(), 22);
    mixed.production = StoredFilmProduction{};
    EXPECT_FALSE(TimelineState{mixed}.isEmpty());
}

TEST(TimelineStateQueries, TracksByIdAndSlot) {
    TimelineState s;
    const EditClip a = clip(0, 1), b = clip(0, 1), c = clip(0, 1);
    s.mainClips = {a};
    s.overlayTracks = {lane({b}), lane({})};
    s.audioTracks = {lane({c}, true)};
    EXPECT_EQ(s.allClips().size(), 3u);
    // Pins the order of the list: main track first, then overlay lanes, then audio lanes, so b
    // comes after a.
    EXPECT_EQ(s.allClips()[1].id, b.id);
    EXPECT_EQ(s.location(c.id), (ClipLocation{TrackSlot::audio(0), 0}));
    EXPECT_FALSE(s.location(platform::Uuid::random()));
    // A slot without a lane behind it is not an error: reading gives no clips, writing changes
    // nothing, and the hidden query answers false, for a negative index as well.
    EXPECT_TRUE(s.clips(TrackSlot::overlay(5)).empty());
    const TimelineState before = s;
    s.setClips({a}, TrackSlot::overlay(5));
    EXPECT_EQ(s, before);
    EXPECT_FALSE(s.isHidden(TrackSlot::audio(-1)));
    EXPECT_TRUE(s.isHidden(TrackSlot::audio(0)));

    const platform::Uuid unknown = platform::Uuid::random();
    // The id asked for is part of the answer even when no clip has it, so callers get a set that
    // is not empty.
    EXPECT_EQ(s.linkedClipIDs(unknown), std::unordered_set<platform::Uuid>{unknown});
    const platform::Uuid group = platform::Uuid::random();
    s.mainClips.edit(0).linkGroup = group;
    s.audioTracks.edit(0).clips.edit(0).linkGroup = group;
    // The link reaches across tracks, from the main clip to the one in a hidden audio lane. The
    // overlay clip has no group and stays out.
    EXPECT_EQ(s.linkedClipIDs(a.id), (std::unordered_set<platform::Uuid>{a.id, c.id}));
}

TEST(TimelineStateMedia, ReferencedUrlsAndRelinking) {
    TimelineState s;
    EditClip still = clip(0, 1, "file:///cache/logo-v1.mov");
    still.stillImageURL = "file:///media/logo.png";
    EditClip upscaled = clip(0, 1, "file:///media/big.mov");
    upscaled.upscale = ClipUpscaleRecord{"file:///media/small.mov"};
    s.mainClips = {clip(0, 1), clip(1, 1), still, upscaled};
    s.subtitleURL = "file:///media/a.mov";
    // Three uses of a.mov, two clips and the subtitles, give one entry, in order of first use. The
    // still is listed by its image and not by the cached movie made for it, and the upscaled clip
    // by its current source; its original is reported separately by upscaleOriginalURLs.
    EXPECT_EQ(s.referencedMediaURLs(),
              (std::vector<std::string>{"file:///media/a.mov", "file:///media/logo.png", "file:///media/big.mov"}));
    EXPECT_EQ(s.upscaleOriginalURLs(), (std::vector<std::string>{"file:///media/small.mov"}));

    EditClip both = clip(0, 1, "file:///old.png");
    both.stillImageURL = "file:///old.png";
    s.mainClips.push_back(both);
    s.replaceMediaURL("file:///old.png", "file:///new.png");
    EXPECT_EQ(s.mainClips.back().stillImageURL, "file:///new.png");
    // For a still, the image URL is the one that gets relinked. The source keeps the old URL even
    // when both were the same.
    EXPECT_EQ(s.mainClips.back().sourceURL, "file:///old.png");
    s.replaceMediaURL("file:///media/small.mov", "file:///moved/small.mov");
    // Index 3 is the upscaled clip: two plain clips and the still come before it.
    EXPECT_EQ(s.mainClips[3].upscale->originalURL, "file:///moved/small.mov");
    s.replaceMediaURL("file:///media/a.mov", "file:///b.mov");
    EXPECT_EQ(s.subtitleURL, "file:///b.mov");
}

TEST(TimelineStateLanes, PlaceInFreeLaneAndPrune) {
    TimelineState s;
    s.overlayTracks = {lane({}, true), lane({clip(0, 5)})};
    // Touching goes into the same lane; a 2 ms overlap does not; hidden lanes are never chosen.
    EXPECT_EQ(s.placeInFreeLane(clip(5, 1), false), 1);
    // The clip placed just before now fills 5 to 6 in lane 1, so a start of 5.998 overlaps it by 2
    // ms. Lane 0 is empty but hidden, which leaves a new lane at index 2.
    EXPECT_EQ(s.placeInFreeLane(clip(5.998, 1), false), 2);
    EXPECT_EQ(s.overlayTracks.size(), 3u);
    EXPECT_FALSE(s.overlayTracks[2].colorIndex);
    // From -3 to -1 lane 1 is free, and a start below zero is kept as given.
    EXPECT_EQ(s.placeInFreeLane(clip(-3, 2), false), 1);
    EXPECT_EQ(s.overlayTracks[1].clips.front().timelineStart, -3);  // sorted by start

    s.removeEmptyLanes();
    // The lane removed is the hidden one at index 0; being hidden does not protect an empty lane.
    EXPECT_EQ(s.overlayTracks.size(), 2u);
}

TEST(TimelineStateLanes, ColourIndices) {
    SharedList<EditLane> lanes(std::vector<EditLane>(4));
    lanes.edit(1).colorIndex = 0;
    lanes.edit(3).colorIndex = 0;
    std::set<int> reserved{2};
    // Lanes 0 and 2 have no colour yet. Index 0 is used and 2 is reserved, so lane 0 gets 1; with
    // 1 now taken as well, lane 2 gets 3. Lanes 1 and 3 both keep 0, since a colour already set is
    // not changed even when it is a duplicate.
    EditLane::assignMissingColorIndices(lanes, reserved);
    EXPECT_EQ(lanes[0].colorIndex, 1);
    EXPECT_EQ(lanes[2].colorIndex, 3);
    EXPECT_EQ(lanes[3].colorIndex, 0);
}

TEST(TimelineStateItems, ModifyShapeKeepsSquareKinds) {
    TimelineState s;
    ShapeAnnotation circle, rect;
    circle.kind = ShapeKind::circle;
    rect.kind = ShapeKind::rectangle;
    s.shapes = {circle, rect};
    s.modifyShape(circle.id, [](ShapeAnnotation& x) { x.width = 0.3; });
    s.modifyShape(rect.id, [](ShapeAnnotation& x) { x.width = 0.3; });
    // The callback sets just the width; modifyShape then makes the height of a circle follow it,
    // while a rectangle keeps its own.
    EXPECT_EQ(s.shapes[0].height, 0.3);
    EXPECT_EQ(s.shapes[1].height, rect.height);
    bool called = false;
    s.modifyText(platform::Uuid::random(), [&](TextOverlay&) { called = true; });
    // With an unknown id the callback must not run, as there is no overlay to hand to it.
    EXPECT_FALSE(called);
}

TEST(TimelineCanvas, RenderSizePerRatio) {
    struct Case {
        CanvasRatio ratio;
        std::vector<EditClip> main;
        std::vector<EditClip> overlay;
        PixelSize expected;
    };
    EditClip odd = clip(0, 1), tall = clip(0, 1), unprobed = clip(0, 1), oddUp = clip(0, 1);
    odd.info = sized(853, 480);
    tall.info = sized(1080, 1920);
    oddUp.info = sized(1081, 1079);
    // Automatic takes the first clip with a known size, main track before overlays, and rounds odd
    // sides up to even: 853 becomes 854, 1081 by 1079 becomes 1082 by 1080. Without a known size
    // it is 1920 by 1080. A fixed ratio ignores the clips and gives the shorter side 1080, as in
    // 1440 by 1080 for 4:3.
    const Case cases[] = {
        {CanvasRatio::automatic, {unprobed, odd}, {tall}, {854, 480}},
        {CanvasRatio::automatic, {}, {tall}, {1080, 1920}},
        {CanvasRatio::automatic, {unprobed}, {}, {1920, 1080}},
        {CanvasRatio::automatic, {oddUp}, {}, {1082, 1080}},
        {CanvasRatio::square, {odd}, {}, {1080, 1080}},
        {CanvasRatio::wide16x9, {}, {}, {1920, 1080}},
        {CanvasRatio::tall9x16, {}, {}, {1080, 1920}},
        {CanvasRatio::standard4x3, {}, {}, {1440, 1080}},
        {CanvasRatio::tall3x4, {}, {}, {1080, 1440}},
    };
    for (const auto& c : cases) {
        TimelineState s;
        s.canvasRatio = c.ratio;
        s.mainClips = c.main;
        if (!c.overlay.empty()) s.overlayTracks = {lane(c.overlay)};
        EXPECT_EQ(s.canvasSize(), c.expected) << rawValue(c.ratio);
    }
    TimelineState tiny;
    EditClip dot = clip(0, 1);
    dot.info = sized(0.4, 1);
    tiny.mainClips = {dot};
    // A size of 0.4 by 1 still gives 2 by 2, the smallest even size, so the canvas can't collapse
    // to zero.
    EXPECT_EQ(tiny.canvasSize(), (PixelSize{2, 2}));
}

// Any clip of the main track, an overlay lane or an audio lane that fades in or out counts; a
// fade of 0 or below, or a damaged one, does not.
TEST(TimelineAudioMix, HasAudioFadesLooksAtEveryTrack) {
    enum class Track { main, overlay, audio };
    struct Case {
        Track track;
        double fadeIn, fadeOut;
        bool expected;
    };
    const Case cases[] = {
        {Track::main, 0, 0, false},       {Track::main, 0.5, 0, true},      {Track::main, 0, 0.001, true},
        {Track::overlay, 1, 0, true},     {Track::audio, 0, 2, true},       {Track::audio, -1, -0.5, false},
        {Track::audio, std::nan(""), 0, false},
    };
    for (const Case& c : cases) {
        EditClip faded = clip(0, 4);
        faded.fadeInDuration = c.fadeIn;
        faded.fadeOutDuration = c.fadeOut;
        TimelineState s;
        // The other tracks are filled with clips that don't fade, so a true result has to come
        // from the one clip replaced below. The audio case uses the second lane, which catches a
        // search that stops after the first.
        s.mainClips = {clip(0, 4)};
        s.overlayTracks = {lane({clip(0, 2)})};
        s.audioTracks = {lane({clip(0, 2)}), lane({clip(1, 2)})};
        if (c.track == Track::main) s.mainClips.edit(0) = faded;
        if (c.track == Track::overlay) s.overlayTracks.edit(0).clips = {faded};
        if (c.track == Track::audio) s.audioTracks.edit(1).clips = {faded};
        EXPECT_EQ(s.hasAudioFades(), c.expected) << int(c.track) << " " << c.fadeIn << " " << c.fadeOut;
        EXPECT_FALSE(s.withNeutralAudioMix().hasAudioFades());
    }
    EXPECT_FALSE(TimelineState{}.hasAudioFades());
}

TEST(TimelineAudioMix, NeutralCopyIgnoresOnlyTheMix) {
    TimelineState a;
    EditClip c = clip(0, 4);
    c.soundScene = SoundScene{SoundSceneKind::hall, 0.3, 0.1, 0.9};
    a.mainClips = {c};
    a.audioTracks = {lane({clip(0, 2)})};

    TimelineState b = a;
    b.mainClips.edit(0).volume = 0.5;
    b.mainClips.edit(0).fadeInDuration = 1;
    b.mainClips.edit(0).volumeCurve = KeyframeTrack({{0, -3}});
    b.mainClips.edit(0).soundScene.edit().amount = 0.9;
    b.masterVolume = 0.2;
    b.audioTracks.edit(0).volume = 1.5;
    // The copies differ in clip volume, fade, volume curve, scene amount, lane volume and master
    // volume. These belong to the mix, so the neutral copies have to match.
    EXPECT_NE(a, b);
    EXPECT_EQ(a.withNeutralAudioMix(), b.withNeutralAudioMix());
    // An existing scene is replaced by the neutral one, not removed. That keeps a clip with a
    // scene different from one without, which the last check relies on.
    EXPECT_EQ(b.withNeutralAudioMix().mainClips[0].soundScene, SoundScene::neutral());

    TimelineState picture = a;
    picture.mainClips.edit(0).opacity = 0.5;
    EXPECT_NE(a.withNeutralAudioMix(), picture.withNeutralAudioMix());
    TimelineState noScene = a;
    noScene.mainClips.edit(0).soundScene.reset();
    EXPECT_NE(a.withNeutralAudioMix(), noScene.withNeutralAudioMix());
}

TEST(TimelineEquality, CoversRunTimeFields) {
    TimelineState a;
    a.mainClips = {clip(0, 1)};
    TimelineState b = a;
    EXPECT_EQ(a, b);
    b.mainClips.edit(0).renderHoldTail = 0.1;
    EXPECT_NE(a, b);
}

TEST(TimelineEquality, EqualStatesHashAlike) {
    TimelineState a;
    a.mainClips = {clip(0, 1)};
    a.mainClips.edit(0).rotationDegrees = 0.0;
    TimelineState b = a;
    // 0.0 and -0.0 compare equal but have different bits. A hash taken from the raw bits would
    // give equal states different hashes and break lookups in unordered containers.
    b.mainClips.edit(0).rotationDegrees = -0.0;
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<TimelineState>{}(a), std::hash<TimelineState>{}(b));
    b.mainClips.edit(0).renderHoldHead = 1;
    // Unequal states may share a hash in principle; the check shows that the render hold is fed
    // into it.
    EXPECT_NE(std::hash<TimelineState>{}(a), std::hash<TimelineState>{}(b));
}

// A clip's large parts are shared between copies: a copy costs pointers, a change unshares
// only the copy that changes, and comparison and the saved form see values.
TEST(ClipSharedParts, CopiesShareUntilOneChanges) {
    EditClip a;
    a.sourceURL = "file:///media/a.mov";
    ClipAnimation anim;
    anim.opacity = KeyframeTrack({{0, 0}, {1, 1}});
    a.animation = anim;
    MediaInfo info;
    info.duration = 12;
    info.videoCodec = "h264";
    a.info = info;

    EditClip b = a;
    EXPECT_TRUE(b.animation.sharesStorageWith(a.animation));
    EXPECT_TRUE(b.info.sharesStorageWith(a.info));
    // edit() gives b its own animation before the write. The media info is a separate shared part
    // and stays common to both clips.
    b.animation.edit().opacity.keys[1].value = 0.5;
    EXPECT_FALSE(b.animation.sharesStorageWith(a.animation));
    EXPECT_TRUE(b.info.sharesStorageWith(a.info)) << "only the changed part is unshared";
    EXPECT_DOUBLE_EQ(a.animation->opacity.keys[1].value, 1) << "the original keeps its value";
    EXPECT_NE(a, b);

    // Equal values built apart compare equal and save alike.
    EditClip c = a;
    // Building from the plain values creates new storage, so the equality below can't come from
    // comparing pointers.
    c.animation = ClipAnimation(anim);
    c.info = MediaInfo(info);
    EXPECT_FALSE(c.animation.sharesStorageWith(a.animation));
    EXPECT_EQ(c, a);
    EXPECT_EQ(c.toJson(), a.toJson());
    EXPECT_EQ(EditClip::fromJson(a.toJson()), a);

    // Absent parts read and write like optionals.
    EditClip d;
    EXPECT_FALSE(d.upscale);
    EXPECT_EQ(d.soundScene, std::nullopt);
    EXPECT_EQ(d.info.value_or(info).duration, 12);
    // Calling edit() on an absent part first creates a default value, so no separate assignment is
    // needed.
    d.soundScene.edit().amount = 0.25;
    ASSERT_TRUE(d.soundScene);
    EXPECT_DOUBLE_EQ(d.soundScene->amount, 0.25);
    d.soundScene.reset();
    EXPECT_FALSE(d.soundScene.has_value());
    // Asking for an absent part throws the same exception as std::optional.
    EXPECT_THROW((void)d.info.value(), std::bad_optional_access);
}

// Where a clip made from a library item lands, for each hint the drop gives.
TEST(TimelineStateLanes, LandLibraryClipFollowsTheHintsWhileTheyFit) {
    struct Case {
        const char* name;
        double start;
        double length;
        std::optional<int> laneIndex;
        std::optional<int> insertAt;
        // Starting from three lanes, 3 means an existing lane took the clip and 4 means a lane was
        // added.
        int lanesAfter;
        int landedLane;  // where the new clip is found afterwards
    };
    // Lanes: 0 holds 0...5, 1 is hidden and empty, 2 holds 10...12.
    const std::vector<Case> cases = {
        {"into the given lane after its clip, touching", 5, 2, 0, std::nullopt, 3, 0},
        {"1 ms of overlap is allowed", 4.999, 2, 0, std::nullopt, 3, 0},
        {"2 ms of overlap goes to a free lane", 4.998, 2, 0, std::nullopt, 3, 2},
        {"an overlap with every lane makes a new lane", 4, 7, 2, std::nullopt, 4, 3},
        {"a hidden lane is passed over", 20, 2, 1, std::nullopt, 3, 0},
        {"a lane out of range", 20, 2, 7, std::nullopt, 3, 0},
        {"a negative lane", 20, 2, -1, std::nullopt, 3, 0},
        {"no lane at all", 20, 2, std::nullopt, std::nullopt, 3, 0},
        {"a new lane at the index", 0, 2, 0, 1, 4, 1},
        {"a new lane: the insert wins over the lane", 20, 2, 0, 0, 4, 0},
        {"a new lane past the end is the last", 0, 2, std::nullopt, 9, 4, 3},
        {"a new lane before the start is the first", 0, 2, std::nullopt, -4, 4, 0},
    };
    // A clip of 2 s at 4.998 overlaps lane 0 by 2 ms, skips hidden lane 1 and fits lane 2, as it
    // ends at 6.998. From 4 to 11 it hits both 0 to 5 and 10 to 12, so a lane is appended. A hint
    // that can't be used falls back to the first free lane. An insert index is held to the list: 9
    // becomes 3, -4 becomes 0.
    for (const Case& c : cases) {
        TimelineState s;
        s.audioTracks = {lane({clip(0, 5)}), lane({}, true), lane({clip(10, 2)})};
        // Taken before the clip lands, so that a new lane can be shown to have an id of its own.
        const std::vector<platform::Uuid> laneIDs = {s.audioTracks[0].id, s.audioTracks[1].id, s.audioTracks[2].id};
        EditClip landed = clip(c.start, c.length, "file:///cache/rain.m4a");
        landed.isAudioOnly = true;
        s.landLibraryClip(landed, c.laneIndex, c.insertAt);
        ASSERT_EQ(s.audioTracks.size(), static_cast<std::size_t>(c.lanesAfter)) << c.name;
        // Looks the clip up by id, because an inserted lane shifts the indices of those behind it.
        const std::optional<ClipLocation> at = s.location(landed.id);
        ASSERT_TRUE(at) << c.name;
        EXPECT_EQ(at->track, TrackSlot::audio(c.landedLane)) << c.name;
        const EditLane& host = s.audioTracks[static_cast<std::size_t>(c.landedLane)];
        EXPECT_TRUE(std::is_sorted(host.clips.begin(), host.clips.end(), [](const EditClip& a, const EditClip& b) {
            return a.timelineStart < b.timelineStart;
        })) << c.name;
        if (c.insertAt || c.lanesAfter > 3) {
            // A new lane: the clip alone, shown, no colour, full volume, a fresh id.
            EXPECT_EQ(host.clips.size(), 1u) << c.name;
            EXPECT_FALSE(host.isHidden) << c.name;
            EXPECT_FALSE(host.colorIndex) << c.name;
            EXPECT_EQ(host.volume, 1.0) << c.name;
            EXPECT_EQ(std::count(laneIDs.begin(), laneIDs.end(), host.id), 0) << c.name;
        }
        // With an insert, index 1 may be the new lane or the former lane 0, so the check on the
        // hidden lane applies only to rows without one.
        EXPECT_TRUE(s.audioTracks[1].clips.empty() || c.insertAt) << c.name << ": the hidden lane took it";
        EXPECT_TRUE(s.overlayTracks.empty() && s.mainClips.empty()) << c.name;
    }
}
