// The rules under the animation, upscale, overview and library sections, from the worked
// numbers: which notes a clip's presets get, what several clips share, the upscale texts and
// the library column's stored tab.
#include "Tavlen/editor/inspector/InspectorProjectOverview.h"
#include "Tavlen/editor/inspector/LibraryColumn.h"
#include "Tavlen/editor/inspector/PresetRules.h"
#include "Tavlen/editor/inspector/UpscaleRules.h"
#include "model/timeline/ClipUpscaleRecord.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>

#include <string>
#include <vector>

using namespace tavlen;

namespace {

using Kind = ClipPresetKind;

// Checks the rules behind the inspector's sections as plain functions, with no widget shown: rows
// of input and expected result are run through PresetRules, UpscaleRules, LibraryColumn and
// InspectorProjectOverview. Clips come from picture(), and where a rule looks at neighbours or
// tracks the test first builds a TimelineState around them. The strings that follow are the exact
// notes presetNotes returns, so a changed wording has to be changed here too.
const std::string bottomMoves = "On the bottom track the clip animates over black.";
const std::string bottomFades = "On the bottom track the clip fades to and from black.";
const std::string upperMoves = "On an upper track the clip animates over whatever is on the track below.";
const std::string upperFades =
    "On an upper track the clip fades to and from whatever is on the track below, not to black.";
const std::string shortened = "In and out are longer than this clip, so both were shortened to fit.";
const std::string seam = "A transition already covers that seam, so the in or out on that side is skipped.";
const std::string slow = "Animating a long clip makes exporting slower — the whole clip is re-rendered first.";

// Makes a clip with its source length, speed, presets and fade lengths. Intensity is not set, so
// it keeps its default, which the rows further down expect as 0.6. Length on the timeline is
// source length over speed: 10 s at speed 1 stays 10 s.
EditClip picture(double seconds, Kind in, double fadeIn, Kind out, double fadeOut, double speed = 1) {
    EditClip c;
    c.sourceURL = "file:///media/a.mov";
    c.sourceDuration = seconds;
    c.speed = speed;
    c.presetAnimation.entrance = in;
    c.presetAnimation.exit = out;
    c.videoFadeInDuration = fadeIn;
    c.videoFadeOutDuration = fadeOut;
    return c;
}

// Where a case puts its clip: first or second on the main track, on an overlay track, or in no
// track, which leaves its location empty.
enum class Place { main0, main1, overlay, nowhere };

// One row of the notes test. The expected notes are compared as a whole list, so their order and
// number count as well as their words.
struct NotesCase {
    const char* name;
    EditClip clip;
    Place place;
    bool transitionBefore, transitionAfter;
    std::vector<std::string> notes;
};

TEST(PresetNotes, FollowTheKindsTheTrackTheLengthAndTheSeams) {
    // The limits are tested on both sides. Fades of 3 s + 3 s make 6 s on a 5 s clip and are
    // shortened, while 2.5 s + 2.5 s make exactly 5 s and fit. Motion on 30 s gets no slow note,
    // 30.1 s does, and a fade on 60 s still gets none. At speed 0 the clip counts as 2 / 0.05 = 40
    // s, which is over 30 s.
    const NotesCase cases[] = {
        {"both none with long stored fades", picture(5, Kind::none, 9, Kind::none, 9), Place::main0, false, true, {}},
        {"a fade on the main track", picture(10, Kind::fade, 0.6, Kind::none, 0), Place::main0, false, false,
         {bottomFades}},
        {"wipe moves", picture(10, Kind::wipe, 0.6, Kind::none, 0), Place::main0, false, false, {bottomMoves}},
        {"fade in, rise out", picture(10, Kind::fade, 0.6, Kind::rise, 0.6), Place::main0, false, false,
         {bottomMoves}},
        {"no location reads as the bottom", picture(10, Kind::fade, 0.6, Kind::none, 0), Place::nowhere, false, false,
         {bottomFades}},
        {"a fade on an upper track", picture(10, Kind::fade, 0.6, Kind::none, 0), Place::overlay, false, false,
         {upperFades}},
        {"a zoom on an upper track", picture(10, Kind::zoom, 0.6, Kind::none, 0), Place::overlay, false, false,
         {upperMoves}},
        {"3 s + 3 s on 5 s", picture(5, Kind::fade, 3, Kind::fade, 3), Place::main0, false, false,
         {bottomFades, shortened}},
        {"2.5 s + 2.5 s on 5 s fits", picture(5, Kind::fade, 2.5, Kind::fade, 2.5), Place::main0, false, false,
         {bottomFades}},
        {"a transition before covers the entrance", picture(10, Kind::fade, 0.6, Kind::none, 0), Place::main1, true,
         false, {bottomFades, seam}},
        {"a transition before, entrance none", picture(10, Kind::none, 0.6, Kind::fade, 0.6), Place::main1, true,
         false, {bottomFades}},
        {"the first clip has no seam before", picture(10, Kind::fade, 0.6, Kind::none, 0), Place::main0, true, false,
         {bottomFades}},
        {"a transition after covers the exit", picture(10, Kind::none, 0, Kind::fade, 0.6), Place::main0, false, true,
         {bottomFades, seam}},
        {"a transition after, exit length 0", picture(10, Kind::fade, 0.6, Kind::fade, 0), Place::main0, false, true,
         {bottomFades}},
        {"motion on 30 s", picture(30, Kind::rise, 0.6, Kind::none, 0), Place::overlay, false, false, {upperMoves}},
        {"motion on 30.1 s", picture(30.1, Kind::rise, 0.6, Kind::none, 0), Place::overlay, false, false,
         {upperMoves, slow}},
        {"a fade on 60 s", picture(60, Kind::fade, 0.6, Kind::none, 0), Place::main0, false, false, {bottomFades}},
        {"speed 0 counts as 0.05: 2 s of source is 40 s", picture(2, Kind::pop, 0.6, Kind::none, 0, 0), Place::overlay,
         false, false, {upperMoves, slow}},
    };
    for (const NotesCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new state for each row, so no track or transition is carried over from the row before.
        TimelineState s;
        // The neighbours have no presets, so the notes can come only from the clip under test and
        // its seams.
        EditClip before = picture(4, Kind::none, 0, Kind::none, 0);
        EditClip after = picture(4, Kind::none, 0, Kind::none, 0);
        // A copy, because the rows are const and a row may need a transition set on its clip.
        EditClip clip = c.clip;
        std::optional<ClipLocation> location;
        switch (c.place) {
            case Place::main0:
                // A transition is stored on the clip ahead of its seam. The seam after the tested
                // clip is therefore set on that clip itself, and the seam before it on its
                // neighbour.
                if (c.transitionAfter) clip.transitionAfter = ClipTransition::crossFade;
                s.mainClips = {clip, after};
                location = ClipLocation{TrackSlot::main(), 0};
                break;
            case Place::main1:
                if (c.transitionBefore) before.transitionAfter = ClipTransition::crossFade;
                s.mainClips = {before, clip, after};
                location = ClipLocation{TrackSlot::main(), 1};
                break;
            case Place::overlay: {
                EditLane lane;
                lane.clips = {clip};
                s.overlayTracks = {lane};
                location = ClipLocation{TrackSlot::overlay(0), 0};
                break;
            }
            case Place::nowhere: break;
        }
        // Runs once the tracks are filled; the check that follows shows that packing leaves the
        // clip at the place the case chose.
        s.packMainTrack();
        if (location) {
            EXPECT_EQ(s.location(clip.id), location);
        }
        // The local copy is passed, with its transition already set, along with the state that
        // holds its neighbours. An empty location gives the bottom track's wording.
        EXPECT_EQ(PresetRules::presetNotes(s, clip, location), c.notes);
    }
}

TEST(PresetRules, LengthsAreMadeSafeAndBoundedByTheClip) {
    struct Case {
        // Negative, NaN and infinite lengths are all stored as 0; only a finite length of 0 or
        // more is kept as typed.
        double typed, stored;
    } typed[] = {{1.5, 1.5}, {-2, 0}, {std::nan(""), 0}, {INFINITY, 0}, {0, 0}};
    for (const Case& c : typed) EXPECT_EQ(PresetRules::safeLength(c.typed), c.stored) << c.typed;
    // The upper limit is the clip's length on the timeline: 10 s at speed 1 gives 10. A clip of
    // 0.05 s is raised to 0.1, and 1 s at speed 0 counts as 1 / 0.05 = 20.
    EXPECT_DOUBLE_EQ(PresetRules::lengthUpper(picture(10, Kind::fade, 0, Kind::none, 0)), 10);
    EXPECT_DOUBLE_EQ(PresetRules::lengthUpper(picture(0.05, Kind::fade, 0, Kind::none, 0)), 0.1) << "never under 0.1";
    EXPECT_DOUBLE_EQ(PresetRules::lengthUpper(picture(1, Kind::fade, 0, Kind::none, 0, 0)), 20) << "speed 0 as 0.05";
    // The pickers' order and which kinds move or have an intensity.
    std::vector<std::string> labels;
    // Collected into a list so that one comparison covers the labels, their number and their
    // order.
    for (const auto& e : PresetRules::kinds()) labels.emplace_back(e.label);
    EXPECT_EQ(labels, (std::vector<std::string>{"None", "Fade", "Rise", "Pop", "Zoom", "Wipe"}));
    // Moving and having an intensity are separate traits: a wipe moves but has no intensity, a
    // zoom has one.
    EXPECT_TRUE(PresetRules::entry(Kind::wipe).moves);
    EXPECT_FALSE(PresetRules::entry(Kind::wipe).hasIntensity);
    EXPECT_TRUE(PresetRules::entry(Kind::zoom).hasIntensity);
}

TEST(PresetRules, CommonValuesOfSeveralClips) {
    // An empty optional means the clips differ on that value, or that no clip was found. The upper
    // limit is that of the shortest clip.
    struct Case {
        const char* name;
        std::vector<EditClip> clips;
        std::optional<Kind> entrance;
        std::optional<double> fadeIn, intensity;
        bool anyIntensity;
        double upper;
    };
    // Takes the clip by value and returns the changed copy, which keeps its id.
    auto withIntensity = [](EditClip c, double v) {
        c.presetAnimation.intensity = v;
        return c;
    };
    // Fades of 0.5 s and 1 s agree on the kind but not on the length, so only the length is empty.
    // Intensity is compared even where no kind uses it, hence 0.6 for the wipes, while
    // anyIntensity turns true as soon as one entrance or exit has one. Clips of 4 s and 10 s give
    // an upper limit of 4.
    const Case cases[] = {
        {"fade and none", {picture(4, Kind::fade, 0.5, Kind::none, 0), picture(10, Kind::none, 0, Kind::none, 0)},
         std::nullopt, std::nullopt, 0.6, false, 4},
        {"fade at 0.5 and 1.0", {picture(4, Kind::fade, 0.5, Kind::none, 0), picture(10, Kind::fade, 1, Kind::none, 0)},
         Kind::fade, std::nullopt, 0.6, false, 4},
        {"the same fade", {picture(6, Kind::fade, 0.8, Kind::none, 0), picture(6, Kind::fade, 0.8, Kind::none, 0)},
         Kind::fade, 0.8, 0.6, false, 6},
        {"intensities 0.3 and 0.9",
         {withIntensity(picture(4, Kind::zoom, 1, Kind::none, 0), 0.3),
          withIntensity(picture(4, Kind::zoom, 1, Kind::none, 0), 0.9)},
         Kind::zoom, 1, std::nullopt, true, 4},
        {"all wipes", {picture(4, Kind::wipe, 1, Kind::wipe, 1), picture(4, Kind::wipe, 1, Kind::wipe, 1)}, Kind::wipe,
         1, 0.6, false, 4},
        {"one zoom among wipes", {picture(4, Kind::wipe, 1, Kind::wipe, 1), picture(4, Kind::wipe, 1, Kind::zoom, 1)},
         Kind::wipe, 1, 0.6, true, 4},
        {"none found", {}, std::nullopt, std::nullopt, std::nullopt, false, 0.1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TimelineState s;
        std::vector<platform::Uuid> ids;
        // The clips in the state are copies with the same ids, so the ids taken from the row find
        // them.
        for (const EditClip& clip : c.clips) ids.push_back(clip.id);
        s.mainClips = c.clips;
        // The empty row asks for an id that no clip has. It tests a selection that matches
        // nothing, which must give found 0 and the lowest upper limit, 0.1.
        if (c.clips.empty()) ids.push_back(platform::Uuid::random());
        const PresetRules::CommonValues v = PresetRules::commonValues(s, ids);
        // Counts the clips that were found, not the ids asked for: the last row asks for one id
        // and expects 0.
        EXPECT_EQ(v.found, c.clips.size());
        EXPECT_EQ(v.entrance, c.entrance);
        EXPECT_EQ(v.fadeIn, c.fadeIn);
        EXPECT_EQ(v.intensity, c.intensity);
        EXPECT_EQ(v.anyIntensity, c.anyIntensity);
        EXPECT_DOUBLE_EQ(v.lengthUpper, c.upper);
    }
}

// The shorter sides decide, so the way a picture is turned does not matter. 1280×720 on 1920×1080
// compares 720 with 1080 and is below. An upright 1080×1920 compares 1080 with 1080 and is not. A
// clip of unknown size counts as below, unless the canvas is 0×0.
TEST(UpscaleRules, TheHintComparesShortSides) {
    struct Case {
        std::optional<MediaSize> source;
        PixelSize canvas;
        bool below;
    } cases[] = {
        {MediaSize{1280, 720}, {1920, 1080}, true},
        {MediaSize{3840, 2160}, {1920, 1080}, false},
        {MediaSize{1080, 1920}, {1920, 1080}, false},  // 1080 against 1080
        {std::nullopt, {1920, 1080}, true},
        {std::nullopt, {0, 0}, false},
    };
    for (const Case& c : cases) {
        EditClip clip;
        // Without a source size the clip keeps no media info at all, which is the unknown case.
        if (c.source) {
            clip.info = MediaInfo{};
            clip.info.edit().displaySize = *c.source;
        }
        EXPECT_EQ(UpscaleRules::belowCanvas(clip, c.canvas), c.below)
            << (c.source ? c.source->width : 0) << " on " << c.canvas.width;
    }
    // The sign between the numbers is the multiplication sign, not the letter x.
    EXPECT_EQ(UpscaleRules::canvasText({1920, 1080}), "1920×1080");
}

// Credits come before dollars when a record has both: 12.5 credits and 3 dollars show as credits
// only. A small amount keeps its four decimals, as 0.0042 does, while 1.5 and 0 are shown with
// two. A dash stands for no cost known, which is not the same as a cost of 0.
TEST(UpscaleRules, TheCostAndTheOriginal) {
    struct Case {
        std::optional<double> credits, costUSD;
        std::string cost;
    } cases[] = {
        {12, std::nullopt, "12 credits"},
        {12.5, 3, "12.5 credits"},
        {std::nullopt, 0.0042, "$0.0042"},
        {std::nullopt, 1.5, "$1.50"},
        {std::nullopt, 0, "$0.00"},
        {std::nullopt, std::nullopt, "—"},
    };
    for (const Case& c : cases) {
        // The original's address is the only field filled at first; the rest of the record may
        // stay empty.
        ClipUpscaleRecord record{"file:///media/Beach%20Walk.mov"};
        record.credits = c.credits;
        record.costUSD = c.costUSD;
        EXPECT_EQ(UpscaleRules::costText(UpscaleRules::summary(record)), c.cost) << c.cost;
    }
    ClipUpscaleRecord record{"file:///media/Beach%20Walk.mov"};
    record.tier = "hd";
    UpscaleRules::Summary s = UpscaleRules::summary(record);
    // The name is the last part of the address with its escapes undone, so %20 turns back into a
    // space.
    EXPECT_EQ(s.originalName, "Beach Walk.mov");
    EXPECT_EQ(s.tier, "hd") << "an unknown id as it is";
    EXPECT_FALSE(s.originalSize) << "a record without the original's facts shows no size";
    struct Title {
        const char* id;
        const char* shown;
    };
    // Ids are matched letter for letter: one that differs only in its capitals is shown as it is,
    // and an empty id stays empty.
    for (const Title t : {Title{"topaz-starlight", "Topaz Starlight"}, Title{"bytedance-pro", "ByteDance upscaler · pro"},
                          Title{"Topaz-Starlight", "Topaz-Starlight"}, Title{"", ""}}) {
        ClipUpscaleRecord named = record;
        named.tier = t.id;
        EXPECT_EQ(UpscaleRules::summary(named).tier, t.shown) << t.id;
    }
    EditClip clip;
    clip.sourceURL = "file:///media/up.mov";
    // Without a record the clip's own address is the key. Once a record is set, the original's
    // address takes over, although the clip still points at the upscaled file.
    EXPECT_EQ(UpscaleRules::originalKey(clip), "file:///media/up.mov");
    clip.upscale = record;
    EXPECT_EQ(UpscaleRules::originalKey(clip), record.originalURL) << "the job is found by the original";
}

// Stored values are compared exactly, capitals included. An empty or unknown value, or a label
// such as "Filters", falls back to the transitions tab.
TEST(LibraryColumnTab, OnlyTheExactRawValuesChooseAnotherTab) {
    using Tab = LibraryColumn::Tab;
    struct Case {
        const char* raw;
        Tab tab;
    } cases[] = {{"transitions", Tab::transitions}, {"filters", Tab::filters}, {"audio", Tab::audio},
                 {"", Tab::transitions},           {"Filters", Tab::transitions}, {"AUDIO", Tab::transitions},
                 {"looks", Tab::transitions}};
    for (const Case& c : cases) EXPECT_EQ(LibraryColumn::tab(c.raw), c.tab) << c.raw;
    // Goes the other way as well: the value written for each tab has to read back as the same tab.
    for (Tab t : {Tab::transitions, Tab::filters, Tab::audio}) EXPECT_EQ(LibraryColumn::tab(LibraryColumn::rawValue(t)), t);
}

TEST(ProjectOverviewRows, CountEveryKindAndHideEmptyOnes) {
    using Rows = std::vector<std::pair<std::string, std::string>>;
    TimelineState empty;
    // An empty project still lists its length, as a dash, its main track clips, as 0, and the
    // output size. The other kinds get no row while they have nothing to count.
    EXPECT_EQ(InspectorProjectOverview::rows(empty, {1920, 1080}),
              (Rows{{"Total length", "—"}, {"Main track clips", "0"}, {"Output size", "1920×1080"}}));
    TimelineState s;
    s.mainClips = {picture(3700, Kind::none, 0, Kind::none, 0)};
    // 3725.4 s is 1 h, 2 min and 5.4 s; the fraction is dropped and the row reads 1:02:05.
    s.mainClips.edit(0).sourceDuration = 3725.4;
    // A hidden lane still counts with its two clips, and the lane without clips adds nothing, so
    // the upper track row says 2.
    EditLane hidden, none, audio;
    hidden.isHidden = true;
    hidden.clips = {picture(2, Kind::none, 0, Kind::none, 0), picture(2, Kind::none, 0, Kind::none, 0)};
    audio.clips = {picture(2, Kind::none, 0, Kind::none, 0)};
    s.overlayTracks = {hidden, none};
    s.audioTracks = {audio};
    // Two default shapes are enough, as only their number reaches the rows.
    s.shapes.resize(2);
    EXPECT_EQ(InspectorProjectOverview::rows(s, {1280, 720}),
              (Rows{{"Total length", "1:02:05"},
                    {"Main track clips", "1"},
                    {"Upper track clips", "2"},
                    {"Audio clips", "1"},
                    {"Shapes", "2"},
                    {"Output size", "1280×720"}}));
}

}  // namespace
