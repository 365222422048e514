/*
 * Checks where copied items end up when they are pasted into a timeline. A test builds a payload
 * and a state, lands the payload at a time with or without an aimed row, and then compares the
 * changed state with the returned sets of new ids. Texts, looks, cues and clips each have their
 * own rules for finding a free row, layer, track or lane, and the clip rules run through a table
 * with a shared runner. The last test covers the step before landing, in which a pointer position
 * and snap times become the paste time.
 */
#include "model/rules/ClipPasteLanding.h"

#include <nlohmann/json.hpp>
#include "model/rules/TimelineCues.h"
#include "model/rules/TimelinePasteLanding.h"
#include "model/tests/rules/RulesFixtures.h"

#include <gtest/gtest.h>

#include <limits>

using namespace tavlen;
using namespace tavlen::test;
using Payload = TimelineClipboardPayload;
namespace Landing = tavlen::TimelinePasteLanding;

namespace {
// Gathers the ids of all clips, shapes, texts, looks and cues in one set. An id used twice counts
// once, so the size also shows whether the ids are distinct.
std::set<platform::Uuid> everyID(const TimelineState& s) {
    std::set<platform::Uuid> out;
    for (const auto& c : s.allClips()) out.insert(c.id);
    for (const auto& x : s.shapes) out.insert(x.id);
    for (const auto& x : s.textOverlays) out.insert(x.id);
    for (const auto& x : s.filters) out.insert(x.id);
    for (const auto& x : TimelineCues::allSubtitleCues(s)) out.insert(x.id);
    return out;
}

// Builds a payload without clips; tests that paste clips fill p.clips themselves, since each clip
// needs the lane it came from.
Payload payloadOf(std::vector<TextOverlay> texts = {}, std::vector<FilterClip> looks = {},
                  std::vector<Payload::Cue> cues = {}, std::vector<ShapeAnnotation> shapes = {}) {
    Payload p;
    p.texts = std::move(texts);
    p.filters = std::move(looks);
    p.cues = std::move(cues);
    p.shapes = std::move(shapes);
    return p;
}
}  // namespace

TEST(PasteLanding, ItemsKeepTheirDistancesFromTheEarliest) {
    // The earliest item starts at 10 s, so pasting at 12 s moves everything by 2 s: the texts to
    // 12 and 15, the shape from 11 to 13.
    const Payload p = payloadOf({text(10, 1), text(13, 1)}, {}, {}, {shape(11, 1)});
    struct Case {
        double at;
        std::vector<double> texts;
        double shape;
    };
    // A negative or NaN paste time counts as 0, which puts the earliest item at 0 and leaves the
    // distances as they were.
    for (const Case& c : {Case{12, {12, 15}, 13}, Case{-3, {0, 3}, 1}, Case{std::nan(""), {0, 3}, 1}}) {
        TimelineState s;
        const auto r = Landing::land(p, s, c.at, std::nullopt);
        ASSERT_EQ(s.textOverlays.size(), 2u);
        EXPECT_DOUBLE_EQ(s.textOverlays[0].timelineStart, c.texts[0]) << c.at;
        EXPECT_DOUBLE_EQ(s.textOverlays[1].timelineStart, c.texts[1]) << c.at;
        EXPECT_DOUBLE_EQ(s.shapes[0].timelineStart, c.shape) << c.at;
        EXPECT_EQ(r.texts.size(), 2u);
        EXPECT_EQ(r.shapes.size(), 1u);
    }
    TimelineState s = TimelineState{};
    // The copy is taken before landing, to show that an empty payload leaves the state untouched.
    const TimelineState empty = s;
    EXPECT_TRUE(Landing::land(Payload{}, s, 5, std::nullopt).isEmpty());
    EXPECT_EQ(s, empty);
}

TEST(PasteLanding, EveryPasteMakesNewItems) {
    TimelineState source;
    source.mainClips = {clip(0, 0, 4)};
    source.shapes = {shape(1, 1)};
    source.textOverlays = {text(1, 1)};
    source.filters = {look(1, 1)};
    addCues(source, {cue(1, 2)});
    // The full set of ids goes in for each kind, so make has to pick out those that belong to it.
    const auto p = Payload::make(source, everyID(source), everyID(source), everyID(source), everyID(source),
                                 everyID(source));
    ASSERT_TRUE(p);
    TimelineState s;
    // The same payload lands twice in one state, 10 s apart. The second landing must make fresh
    // ids again and not reuse those of the first.
    const auto first = Landing::land(*p, s, 10, std::nullopt);
    const auto second = Landing::land(*p, s, 20, std::nullopt);
    for (const auto* r : {&first, &second}) {
        EXPECT_EQ(r->clips.size(), 1u);
        EXPECT_EQ(r->shapes.size(), 1u);
        EXPECT_EQ(r->texts.size(), 1u);
        EXPECT_EQ(r->filters.size(), 1u);
        EXPECT_EQ(r->cues.size(), 1u);
    }
    const auto present = everyID(s);
    // Five items per paste, two pastes. A repeated id would shrink the set below 10.
    EXPECT_EQ(present.size(), 10u);
    for (const auto& id : everyID(source)) EXPECT_FALSE(present.count(id));
    EXPECT_NE(first.clips, second.clips);
    // A shape lands at its copied place even over another shape.
    EXPECT_EQ(s.shapes[0].centerX, source.shapes[0].centerX);
}

TEST(PasteLanding, TextsTakeFreeRows) {
    struct Case {
        const char* name;
        std::vector<TextOverlay> existing;
        std::vector<TextOverlay> copied;
        std::optional<TimelinePasteTarget> target;
        std::vector<int> expectedRows;  // of the pasted texts, in payload order
    };
    // Pasted at 10 s, a 2 s text takes 10 to 12 s and collides with existing texts at 10 to 14 s,
    // but not with one at 50 s. A row aimed beyond the top becomes the next new row, so 5 turns
    // into 2 when rows 0 and 1 are in use. Texts copied from several rows ignore the aim, and the
    // gap between rows 0 and 2 closes to give 0 and 1.
    const Case cases[] = {
        {"row 0 busy: row 1", {text(10, 4, 0)}, {text(0, 2, 0)}, std::nullopt, {1}},
        {"rows 0 and 1 busy: the next free row up", {text(10, 4, 0), text(10, 4, 1), text(50, 1, 2)}, {text(0, 2, 0)},
         std::nullopt, {2}},
        {"every row busy: a new top row", {text(10, 4, 0), text(10, 4, 1)}, {text(0, 2, 0)}, std::nullopt, {2}},
        {"rows 0 and 2 aimed at a row keep their own wanted rows", {}, {text(0, 1, 0), text(0, 1, 2)},
         TimelinePasteTarget::textRow(5), {0, 1}},
        {"one row aimed at row 5 with rows 0 and 1 in use: row 2", {text(50, 1, 0), text(50, 1, 1)}, {text(0, 1, 3)},
         TimelinePasteTarget::textRow(5), {2}},
        {"one row aimed at a busy row 0: row 1", {text(10, 1, 0), text(50, 1, 1)}, {text(0, 1, 1)},
         TimelinePasteTarget::textRow(0), {1}},
    };
    for (const auto& c : cases) {
        TimelineState s;
        s.textOverlays = c.existing;
        const auto r = Landing::land(payloadOf(c.copied), s, 10, c.target);
        ASSERT_EQ(s.textOverlays.size(), c.existing.size() + c.copied.size()) << c.name;
        std::vector<int> rows;
        // Landing appends the new texts after the existing ones, so the index alone separates
        // them.
        for (std::size_t i = c.existing.size(); i < s.textOverlays.size(); ++i) rows.push_back(s.textOverlays[i].row);
        EXPECT_EQ(rows, c.expectedRows) << c.name;
        std::set<int> used;
        for (const auto& t : s.textOverlays) used.insert(t.row);
        // With rows numbered from 0 and no gaps, the highest row is one less than the number of
        // different rows. The set is never empty here, since each case pastes at least one text.
        EXPECT_EQ(*used.rbegin(), static_cast<int>(used.size()) - 1) << c.name << ": rows without gaps";
    }
}

TEST(PasteLanding, LooksTakeFreeLayers) {
    struct Case {
        const char* name;
        std::vector<FilterClip> existing;
        FilterClip copied;
        std::optional<TimelinePasteTarget> target;
        int expectedLayer;
    };
    // The search starts at the copied layer if it exists, otherwise at 0, and goes upwards. Layer
    // 4 does not exist in the first case; layer 0 is busy at 10 s and layer 1 only at 50 s, so the
    // look lands in 1. When nothing is free a new layer is added on top.
    const Case cases[] = {
        {"from layer 4 into layers 0 and 1: the lowest free from 0", {look(10, 2, 0), look(50, 1, 1)}, look(0, 1, 4),
         std::nullopt, 1},
        {"from layer 1 into busy layers 0 to 2: tries 1, 2, then 3", {look(10, 2, 0), look(10, 2, 1), look(10, 2, 2)},
         look(0, 1, 1), std::nullopt, 3},
        {"aimed at layer 2 of three busy layers: a new layer", {look(10, 2, 0), look(10, 2, 1), look(10, 2, 2)},
         look(0, 1, 0), TimelinePasteTarget::filterLayer(2), 3},
        {"into no looks: layer 0", {}, look(0, 1, 3), std::nullopt, 0},
    };
    for (const auto& c : cases) {
        TimelineState s;
        s.filters = c.existing;
        Landing::land(payloadOf({}, {c.copied}), s, 10, c.target);
        ASSERT_EQ(s.filters.size(), c.existing.size() + 1) << c.name;
        // The pasted look is the last in the list, after the existing ones.
        EXPECT_EQ(s.filters.back().layer, c.expectedLayer) << c.name;
    }
}

TEST(PasteLanding, CuesGoToTheirTrack) {
    {  // no subtitles: the document is made and the earliest translation cue goes to the original
        TimelineState s;
        // Both cues come from the translation. The one at 1 s becomes the original, because there
        // is no original to translate yet, and the one at 3 s stays a translation.
        Landing::land(payloadOf({}, {}, {{cue(1, 2), true, false}, {cue(3, 4), true, true}}), s, 1, std::nullopt);
        ASSERT_TRUE(s.subtitle);
        ASSERT_EQ(s.subtitle->cues.size(), 1u);
        EXPECT_DOUBLE_EQ(s.subtitle->cues[0].start, 1);
        ASSERT_TRUE(s.subtitleCompanion && s.subtitleCompanion->translation);
        ASSERT_EQ(s.subtitleCompanion->translation->cues.size(), 1u);
        // The payload's hidden flag has to be set again under the new id, and only for the cue
        // that carried it.
        EXPECT_TRUE(TimelineCues::isCueHidden(s, s.subtitleCompanion->translation->cues[0].id));
        EXPECT_FALSE(TimelineCues::isCueHidden(s, s.subtitle->cues[0].id));
    }
    {  // a cue of zero length is not pasted
        TimelineState s;
        addCues(s, {cue(0, 1)});
        const auto r = Landing::land(payloadOf({}, {}, {{cue(5, 5), false, false}}), s, 5, std::nullopt);
        EXPECT_TRUE(r.isEmpty());
        EXPECT_EQ(s.subtitle->cues.size(), 1u);
    }
    {  // a payload cue that ends before it starts, or at no time, is left out; the rest land
        TimelineState s;
        addCues(s, {cue(0, 1)});
        const double nan = std::numeric_limits<double>::quiet_NaN();
        // Of the three cues only the one from 3 to 4 s can be used. The cue without a valid end is
        // the only translation, so the last check also shows that a dropped cue does not create an
        // empty translation track.
        const auto r = Landing::land(
            payloadOf({}, {}, {{cue(3, 4), false, false}, {cue(6, 5), false, false}, {cue(7, nan), true, false}}), s, 3,
            std::nullopt);
        EXPECT_EQ(r.cues.size(), 1u);
        ASSERT_EQ(s.subtitle->cues.size(), 2u);
        EXPECT_DOUBLE_EQ(s.subtitle->cues[1].start, 3);
        EXPECT_FALSE(s.subtitleCompanion && s.subtitleCompanion->translation);
    }
    struct Aim {
        const char* name;
        std::vector<bool> translation;
        std::vector<bool> expectTranslation;
    };
    // The aim at the translation track counts only when the copied cues come from one track. Cues
    // from both tracks stay where they belong.
    for (const Aim& a : {Aim{"both tracks keep their own", {false, true}, {false, true}},
                         Aim{"one track goes to the aimed row", {false, false}, {true, true}}}) {
        TimelineState s;
        addCues(s, {cue(0, 1)});
        std::vector<Payload::Cue> cues;
        // The cues run from 2 to 2.5 s and from 3 to 3.5 s, so they do not overlap when both land
        // in the same track.
        for (std::size_t i = 0; i < a.translation.size(); ++i)
            cues.push_back({cue(2.0 + static_cast<double>(i), 2.5 + static_cast<double>(i)), a.translation[i], false});
        const auto r = Landing::land(payloadOf({}, {}, cues), s, 2, TimelinePasteTarget::subtitleTrack(SubtitleTrack::translation));
        ASSERT_EQ(r.cues.size(), 2u) << a.name;
        std::vector<bool> got;
        // The state also holds the cue that was there before, so only ids from the result are
        // looked at.
        for (const auto& c : TimelineCues::allSubtitleCues(s))
            if (r.cues.count(c.id))
                got.push_back(SubtitleTrackEditing::track(c.id, *s.subtitle, *s.subtitleCompanion) ==
                              SubtitleTrack::translation);
        // Both sides are sorted because the check is about how many cues each track received, not
        // about the order in which they are listed.
        std::sort(got.begin(), got.end());
        auto want = a.expectTranslation;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want) << a.name;
    }
}

namespace {
// Lanes are busy at 100...105 s or hold a clip far away; pasted clips were copied at 0...2 s
// and land at 100 s.
struct LaneSpec {
    // A busy lane gets a clip over the landing time; any other gets one at 50 s, so that no lane
    // starts out empty.
    bool busy = false;
    bool hidden = false;
};
// Where one pasted clip was copied from. For overlay and audio, an index other than -1 must name a
// lane of the case, because the runner looks up that lane's id.
struct Entry {
    Payload::Lane::Kind kind;
    int index;  // the lane of the timeline it was copied from; -1: a lane that no longer exists
};
// One landing: the lanes as they are, the copied clips, an optional aimed track and the place
// expected for each entry, in the same order as the entries.
struct ClipCase {
    const char* name;
    bool mainBusy;
    std::vector<LaneSpec> overlays, audios;
    std::vector<Entry> entries;
    std::optional<TrackSlot> aim;
    std::vector<std::string> expected;  // "m", "o2", "a0" ...
    bool mainHidden = false;
};

// Turns a clip's place into the short form used in the tables, such as "o2" for overlay lane 2. A
// clip on no track gives "?", which matches no expected value.
std::string where(const TimelineState& s, const platform::Uuid& id) {
    const auto loc = s.location(id);
    if (!loc) return "?";
    switch (loc->track.kind) {
        case TrackSlot::Kind::main: return "m";
        case TrackSlot::Kind::overlay: return "o" + std::to_string(loc->track.index);
        case TrackSlot::Kind::audio: return "a" + std::to_string(loc->track.index);
    }
    return "?";
}

// Builds the state and payload of one case, lands it at 100 s and checks each clip's place, its
// transition and the order within the lanes. An ASSERT that fails leaves only this function, so
// the caller goes on with the next case.
void runClipCase(const ClipCase& c) {
    TimelineState s;
    s.mainHidden = c.mainHidden;
    // When main is not busy its clip ends at 5 s, well clear of the landing time.
    s.mainClips = {c.mainBusy ? clip(100, 0, 5, "main") : clip(0, 0, 5, "main")};
    auto build = [](const std::vector<LaneSpec>& specs, SharedList<EditLane>& lanes) {
        for (const auto& spec : specs) lanes.push_back(lane({spec.busy ? clip(100, 0, 5, "busy") : clip(50, 0, 1, "far")}, spec.hidden));
    };
    build(c.overlays, s.overlayTracks);
    build(c.audios, s.audioTracks);
    Payload p;
    for (std::size_t i = 0; i < c.entries.size(); ++i) {
        const auto& e = c.entries[i];
        // The number in the file name is how the clip is found after landing, when it has a new
        // id.
        EditClip x = clip(0, 0, 2, "pasted" + std::to_string(i));
        x.isAudioOnly = e.kind == Payload::Lane::Kind::audio;
        // Each clip is copied with a transition, to check below that it is lost off the main
        // track.
        x.transitionAfter = ClipTransition::crossFade;
        Payload::Lane l;
        const auto& lanes = e.kind == Payload::Lane::Kind::audio ? s.audioTracks : s.overlayTracks;
        if (e.kind == Payload::Lane::Kind::main) l = Payload::Lane::main();
        else {
            // A random id stands for a lane that has been deleted since the copy. For an existing
            // lane both its id and its index go into the payload.
            const auto id = e.index >= 0 ? lanes[static_cast<std::size_t>(e.index)].id : platform::Uuid::random();
            l = e.kind == Payload::Lane::Kind::overlay ? Payload::Lane::overlay(id, e.index) : Payload::Lane::audio(id, e.index);
        }
        p.clips.push_back({x, l, false});
    }
    const auto r = Landing::land(p, s, 100, c.aim ? std::optional(TimelinePasteTarget::track(*c.aim)) : std::nullopt);
    ASSERT_EQ(r.clips.size(), c.entries.size()) << c.name;
    for (std::size_t i = 0; i < c.entries.size(); ++i) {
        const std::string file = "file:///media/pasted" + std::to_string(i) + ".mov";
        // The list is kept in a variable because the iterator found in it is used until the end of
        // the loop body.
        const auto all = s.allClips();
        auto it = std::find_if(all.begin(), all.end(), [&](const EditClip& x) { return x.sourceURL == file; });
        ASSERT_NE(it, all.end()) << c.name;
        EXPECT_EQ(where(s, it->id), c.expected[i]) << c.name << " clip " << i;
        // A cross fade stays on a clip that lands on the main track and is removed on overlay and
        // audio lanes.
        EXPECT_EQ(it->transitionAfter == ClipTransition::none, c.expected[i] != "m") << c.name << " clip " << i;
    }
    // Clips in a lane must stay sorted by start time after new ones are put in: a clip landing at
    // 100 s belongs after one at 50 s.
    for (const auto* lanes : {&s.overlayTracks, &s.audioTracks})
        for (const auto& l : *lanes)
            for (std::size_t k = 1; k < l.clips.size(); ++k)
                EXPECT_LE(l.clips[k - 1].timelineStart, l.clips[k].timelineStart) << c.name;
}

using K = Payload::Lane::Kind;
const LaneSpec busy{true, false}, freeLane{false, false}, hiddenLane{false, true};
}  // namespace

// A clip from an overlay lane tries that lane, then the ones above, then a new lane on top. If its
// lane is gone or hidden, the search starts at the bottom with the main track. Audio tries its own
// lane and then the others from 0. Clips from several overlay lanes keep their stacking: copied
// from 0 and 2 with both busy, they go to 1 and 3, and once one needs a new lane the later ones go
// above it.
TEST(PastedClips, LandOnFittingOrNewLanes) {
    // An aim replaces the copied lane as the first choice, but only when the overlay clips come
    // from a single lane. It binds clips of its own kind, so with an overlay aim an audio clip
    // still returns to its own lane. If the aimed row is busy the usual search goes on from it:
    // row 3 of four leads to a new lane 4, while audio starts again at 0 and finds lane 1.
    const ClipCase cases[] = {
        {"from overlay lane 1, lane 1 free", false, {busy, freeLane}, {}, {{K::overlay, 1}}, {}, {"o1"}},
        {"from overlay lane 1, busy: the first higher free lane", false, {freeLane, busy, busy, freeLane}, {}, {{K::overlay, 1}}, {}, {"o3"}},
        {"from overlay lane 1, all above busy: a new lane, never lane 0", false, {freeLane, busy}, {}, {{K::overlay, 1}}, {}, {"o2"}},
        {"its lane deleted: from the bottom, the main track first", false, {freeLane}, {}, {{K::overlay, -1}}, {}, {"m"}},
        {"its lane hidden: from the bottom of the visible tracks", true, {hiddenLane, freeLane}, {}, {{K::overlay, 0}}, {}, {"o1"}},
        {"main clips over busy main: the first overlay lane free for all", true, {busy, freeLane}, {}, {{K::main, 0}, {K::main, 0}}, {}, {"o1", "o1"}},
        {"main clips where the main track is free", false, {}, {}, {{K::main, 0}}, {}, {"m"}},
        {"from lanes 0 and 2, all busy: two new lanes in order", false, {busy, busy, busy}, {}, {{K::overlay, 0}, {K::overlay, 2}}, {}, {"o3", "o4"}},
        {"from lanes 0 and 2, lane 1 free", false, {busy, freeLane, busy, freeLane}, {}, {{K::overlay, 0}, {K::overlay, 2}}, {}, {"o1", "o3"}},
        {"a group that needed a new lane stacks the later ones above it", false, {freeLane, busy, busy}, {}, {{K::overlay, 1}, {K::overlay, 2}}, {}, {"o3", "o4"}},
        {"audio from lane 1, busy: the first other free lane from 0", false, {}, {busy, busy, freeLane}, {{K::audio, 1}}, {}, {"a2"}},
        {"audio from lane 1, all busy: a new lane at the end", false, {}, {busy, busy}, {{K::audio, 1}}, {}, {"a2"}},
        {"aimed at overlay row 3: lane 3 first", false, {freeLane, freeLane, freeLane, freeLane}, {}, {{K::overlay, 0}}, TrackSlot::overlay(3), {"o3"}},
        {"aimed at busy overlay row 3: the lanes above, then a new one", false, {freeLane, freeLane, freeLane, busy}, {}, {{K::overlay, 0}}, TrackSlot::overlay(3), {"o4"}},
        {"aimed at audio row 2 when busy: the others from 0", false, {}, {busy, freeLane, busy}, {{K::audio, 2}}, TrackSlot::audio(2), {"a1"}},
        {"aimed with video from two lanes: the aim is ignored", false, {freeLane, freeLane, freeLane, freeLane}, {}, {{K::overlay, 0}, {K::overlay, 1}}, TrackSlot::overlay(3), {"o0", "o1"}},
        {"aimed at an overlay row: audio clips keep their own lane", false, {freeLane}, {freeLane, freeLane}, {{K::overlay, 0}, {K::audio, 1}}, TrackSlot::overlay(0), {"o0", "a1"}},
        {"aimed at the main track", false, {freeLane}, {}, {{K::overlay, 0}}, TrackSlot::main(), {"m"}},
    };
    for (const auto& c : cases) runClipCase(c);
}

TEST(PastedClips, HalfAMillisecondOfOverlapStillFits) {
    TimelineState s;
    // The clip ends at 10.0005 s and the paste starts at 10 s, an overlap of 0.0005 s that still
    // counts as free. A stricter test would add a second lane.
    s.overlayTracks = {lane({clip(0, 0, 10.0005, "busy")})};
    Payload p;
    p.clips.push_back({clip(0, 0, 2, "x"), Payload::Lane::overlay(s.overlayTracks[0].id, 0), false});
    Landing::land(p, s, 10, std::nullopt);
    ASSERT_EQ(s.overlayTracks.size(), 1u);
    EXPECT_EQ(s.overlayTracks[0].clips.size(), 2u);
}

TEST(PastedClips, LinkGroupsStillsAndNewLanes) {
    TimelineState s;
    // The lane is busy from 10 to 15 s, so the clips copied from it need a new lane, whose
    // settings are checked at the end.
    s.overlayTracks = {lane({clip(10, 0, 5, "busy")})};
    const auto group = platform::Uuid::random(), single = platform::Uuid::random();
    Payload p;
    EditClip video = clip(0, 0, 2, "v"), sound = clip(0, 0, 2, "s"), alone = clip(0, 0, 2, "l"), still = clip(0, 0, 2, "p"),
             noImage = clip(0, 0, 2, "q");
    // The group has two members in the payload, while single has only one, so it links to nothing
    // after the paste.
    video.linkGroup = sound.linkGroup = group;
    alone.linkGroup = single;
    still.stillImageURL = "file:///media/p.png";
    sound.isAudioOnly = true;
    // The last value of each entry marks a still that has yet to be converted. p has an image to
    // convert from and q has none.
    p.clips = {{video, Payload::Lane::overlay(s.overlayTracks[0].id, 0), false},
               {sound, Payload::Lane::audio(platform::Uuid::random(), 0), false},
               {alone, Payload::Lane::overlay(s.overlayTracks[0].id, 0), false},
               {still, Payload::Lane::overlay(s.overlayTracks[0].id, 0), true},
               {noImage, Payload::Lane::overlay(s.overlayTracks[0].id, 0), true}};
    const auto r = Landing::land(p, s, 10, std::nullopt);
    ASSERT_EQ(r.clips.size(), 5u);
    // Finds a pasted clip by file name, since its id is new, and returns a copy. A missing file is
    // recorded as a failure without ending the test, and a blank clip lets the later checks run.
    auto byFile = [&](const std::string& f) {
        for (const auto& c : s.allClips())
            if (c.sourceURL == "file:///media/" + f + ".mov") return c;
        ADD_FAILURE() << f;
        return EditClip{};
    };
    const EditClip v = byFile("v"), so = byFile("s"), l = byFile("l"), st = byFile("p"), q = byFile("q");
    ASSERT_TRUE(v.linkGroup);
    EXPECT_EQ(v.linkGroup, so.linkGroup);
    // The two clips stay linked to each other, but under a new group id, so they are not tied to
    // the clips they were copied from.
    EXPECT_NE(*v.linkGroup, group);
    EXPECT_FALSE(l.linkGroup);
    EXPECT_TRUE(st.needsStillConversion);
    // Only a still with an image gives a conversion request, and the request names the pasted
    // clip's new id. q keeps its flag but is not in the list.
    ASSERT_EQ(r.stillConversions.size(), 1u);
    EXPECT_EQ(r.stillConversions[0], (TimelinePasteResult::StillConversion{st.id, "file:///media/p.png"}));
    EXPECT_TRUE(q.needsStillConversion);
    ASSERT_EQ(s.overlayTracks.size(), 2u);
    // A lane made by pasting is visible, at full volume and without a colour, and takes nothing
    // from the lane the clips came from.
    EXPECT_FALSE(s.overlayTracks[1].colorIndex);
    EXPECT_FALSE(s.overlayTracks[1].isHidden);
    EXPECT_DOUBLE_EQ(s.overlayTracks[1].volume, 1);
    // The sound's lane did not exist in this timeline, so an audio lane was made for it.
    ASSERT_EQ(s.audioTracks.size(), 1u);
}

TEST(PastedClips, AClipWhoseSavedFormDoesNotReadBackIsLeftOut) {
    TimelineState s;
    Payload p;
    EditClip broken = clip(0, 0, 2, "broken");
    broken.sourceURL = "file:///media/a clip.mov";  // written, but refused when read (a space)
    // The unreadable clip must not take the rest of the payload with it: the second clip and the
    // text still land.
    p.clips = {{broken, Payload::Lane::main(), false}, {clip(3, 0, 2, "fine"), Payload::Lane::main(), false}};
    p.texts = {text(0, 1)};
    const auto r = Landing::land(p, s, 0, std::nullopt);
    EXPECT_EQ(r.clips.size(), 1u);
    EXPECT_EQ(r.texts.size(), 1u);
    ASSERT_EQ(s.mainClips.size(), 1u);
    EXPECT_EQ(s.mainClips[0].sourceURL, "file:///media/fine.mov");
}

// The distance to a snap time must be under 7 points, turned into seconds by the scale, with a
// scale below 1 read as 1. At 100 points per second that is 0.07 s.
TEST(PasteTime, SnapsTheBlocksStartOrEndWithinSevenPoints) {
    struct Case {
        const char* name;
        std::optional<double> pointer;
        double span;
        std::vector<double> snaps;
        double pixelsPerSecond;
        double expected;
    };
    // When the end edge snaps, the start moves by the same amount: the end at 4 + 2 = 6 goes to
    // 6.03, so the start becomes 4.03. At a scale of 0.5 the end at 12 is 4 s from the snap at 16
    // and the start is 6 s from it, so the end wins and the start becomes 14. In the case near 0
    // the end moves from 2.02 to 1.98, which would put the start at -0.02, so it is held at 0.
    const Case cases[] = {
        {"no pointer: the playhead, unsnapped", std::nullopt, 2, {4.1}, 100, 42},
        {"a snap time 0.05 s from the start", 4, 2, {4.05}, 100, 4.05},
        {"exactly the threshold away (7/8 s at 8 points per second) is not taken", 4, 2, {4.875}, 8, 4},
        {"the end edge snaps too", 4, 2, {6.03}, 100, 4.03},
        {"equally near to start and end: the start wins", 4, 2, {3.96, 6.04}, 100, 3.96},
        {"one snap time equally near both edges: the start wins", 4, 0.1, {4.05}, 100, 4.05},
        {"of two at the same distance the first listed wins", 4, 2, {4.25, 3.75}, 10, 4.25},
        {"a snap that would start the block before 0 gives 0", 0.02, 2, {1.98}, 100, 0},
        {"a negative pointer time counts as 0", -3, 2, {}, 100, 0},
        {"below 1 point per second the threshold is 7 s", 10, 2, {16}, 0.5, 14},
        {"without snap times the pointer's time", 4.2, 2, {}, 100, 4.2},
    };
    // The playhead is at 42 s, away from every pointer time, so only the case without a pointer
    // can give 42. The small tolerance allows for sums such as 6.03 - 2 that are not exact in
    // binary.
    for (const auto& c : cases)
        EXPECT_NEAR(Landing::pasteTime(c.pointer, 42, c.span, c.snaps, c.pixelsPerSecond), c.expected, 1e-12) << c.name;
}
