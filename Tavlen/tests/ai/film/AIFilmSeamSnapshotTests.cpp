/*
 * Checks the snapshot of a cut between two bound shots: which edits change its fingerprint, which
 * leave it alone, when it is refused and what it holds. The tests build a SeamTimeline or a bare
 * TimelineState, edit it, and compare the resulting JSON by fingerprint, by member or through jq.
 * A snapshot is computed from the shots and the timeline as they stand at the call, so an edit has
 * to come before it. Tests that place movie clips first make sure that the movie file exists;
 * those with texts, shapes or cues alone do without it.
 */
#include "Tavlen/ai/film/AIFilmSeamSnapshot.h"

#include "Tavlen/ai/film/AIFilmFingerprint.h"
#include "Tavlen/ai/film/AIFilmOutputSnapshot.h"
#include "Tavlen/tests/ai/film/FilmEvidenceTimeline.h"
#include "model/timeline/SubtitleScreenBlock.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <gtest/gtest.h>

#include <clocale>
#include <functional>
#include <set>

namespace tavlen {
namespace {

using mcpkit::JSONValue;
using namespace filmevidence;
namespace Evidence = AIFilmProductionEvidence;

// The index is passed apart from the times and the text, so a test can renumber a cue without
// touching what it shows.
SubtitleCue seamCue(double start, double end, std::string text, std::int64_t index) {
    SubtitleCue cue;
    cue.start = start;
    cue.end = end;
    cue.text = std::move(text);
    cue.index = index;
    return cue;
}

// Serves texts, shapes and looks alike, since each has a start and a duration. The item ends at
// start plus duration, and its other fields keep their defaults.
template <class Item>
Item seamItem(double start, double duration) {
    Item item;
    item.timelineStart = start;
    item.duration = duration;
    return item;
}

// Two shots bound to two main clips, 0-4 s and 4-8 s, so the seam window is 2-6 s; in it a
// text, a drawn shape, a blur, a look and a subtitle cue; before it another text and cue.
struct SeamTimeline {
    // The shots are bound to the clips by ID. Copying the struct keeps the IDs, so the binding
    // also holds in the copy.
    TimelineState timeline;
    AIFilmProductionGraph::Shot left;
    AIFilmProductionGraph::Shot right;

    SeamTimeline() {
        // The two clips touch at 4 s, and the window reaches 2 s to either side of that.
        EditClip l = movieClip(0, 4);
        EditClip r = movieClip(4, 4);
        timeline.mainClips = {l, r};
        timeline.frameRate = ProjectFrameRate::fps24;
        // Shown from 3 to 5 s, within the window. It stays at index 0, which the cases rely on
        // when they edit it.
        auto inside = seamItem<TextOverlay>(3, 2);
        inside.text = "Hatch";
        // Ends at 1 s, a full second before the window starts, so edits to it must not count.
        auto before = seamItem<TextOverlay>(0, 1);
        before.text = "Title";
        timeline.textOverlays = {inside, before};
        auto drawn = seamItem<ShapeAnnotation>(5, 1);
        // The blur runs from 1 to 2.5 s and reaches just half a second into the window, which is
        // enough for it to count.
        auto cover = seamItem<ShapeAnnotation>(1, 1.5);
        cover.kind = ShapeKind::blur;
        // The cover comes first in the list: the cases address the blur as shapes[0] and the drawn
        // shape as shapes[1].
        timeline.shapes = {cover, drawn};
        timeline.filters = {seamItem<FilterClip>(3.5, 1)};
        // The first cue ends at 1 s, outside the window; the second, from 3 to 3.5 s, lies inside
        // it.
        timeline.subtitle = SubtitleDocumentModel({seamCue(0.5, 1, "Before", 1), seamCue(3, 3.5, "Turn it", 2)});
        BurnInStyle style;
        style.name = "Project";
        // Needed because a cue lies in the window: without a style the snapshot is refused.
        timeline.projectSubtitleStyle = style;
        left = graphShot("s1", l.id);
        right = graphShot("s2", r.id);
    }

    JSONValue snapshot() const { return Evidence::seamSnapshot(left, right, timeline); }
    // Looks the clip up by ID to get a reference that can be changed. The index is the position in
    // the main track's list.
    EditClip& mainClip(std::size_t i) { return *timeline.editableClip(timeline.mainClips[i].id); }
};

// Fails with a plain message when the movie is not there, before a snapshot runs into the missing
// file.
void seamRequireMedia() { ASSERT_TRUE(std::filesystem::is_regular_file(evidenceMedia().movie)); }

// Collects into a set, so order and repeats are lost. A test that cares about the order reads the
// array itself.
std::set<std::string> compositionClipIDs(const JSONValue& composition) {
    std::set<std::string> ids;
    for (const JSONValue& entry : *composition["clips"]->arrayValue())
        ids.insert(*(*entry["source"])["clip_id"]->stringValue());
    return ids;
}

// The snapshots write clip IDs in lower case, so expected IDs must be put in the same form.
std::string lowerID(const platform::Uuid& id) { return id.toLowerString(); }

TEST(AIFilmSeamSnapshot, FingerprintFollowsWhatTheCutShows) {
    ORVIK_REQUIRE_TOOL("ffmpeg");
    seamRequireMedia();
    struct Case {
        const char* name;
        std::function<void(SeamTimeline&)> change;
        // True when the edit must give another fingerprint, false when it must leave the
        // fingerprint as it is.
        bool changes;
    };
    // The upper rows change something the cut shows or a neighbour declares, the lower ones
    // something it does not show. The window is open at both ends: an overlay clip from 5.5 to 7.5
    // s enters it, one from 6 to 8 s does not. Of the clip's own fields, opacity and trim count,
    // while markers, volume and link group do not.
    const Case cases[] = {
        {"cross fade at the cut", [](SeamTimeline& s) {
             // Sets the kind as well as the length, so that the two clips really blend around 4 s.
             s.mainClip(0).transitionAfter = ClipTransition::crossFade;
             s.mainClip(0).transitionDuration = 1;
         }, true},
        {"text in the window edited", [](SeamTimeline& s) { s.timeline.textOverlays[0].text = "Open"; }, true},
        {"drawn shape in the window moved", [](SeamTimeline& s) { s.timeline.shapes[1].centerX = 0.2; }, true},
        {"blur reaching into the window stronger", [](SeamTimeline& s) { s.timeline.shapes[0].coverAmount = 40; }, true},
        {"look in the window weaker", [](SeamTimeline& s) { s.timeline.filters[0].strength = 0.5; }, true},
        {"cue in the window reworded", [](SeamTimeline& s) {
             s.timeline.withSubtitleDocument(false, [](SubtitleDocumentModel& d, SubtitleCompanion&) { d.cues[1].text = "Turn"; });
         }, true},
        {"style font size", [](SeamTimeline& s) { s.timeline.projectSubtitleStyle->fontSize = 40; }, true},
        {"left clip fainter", [](SeamTimeline& s) { s.mainClip(0).opacity = 0.5; }, true},
        {"right clip trimmed at its head", [](SeamTimeline& s) { s.mainClip(1).sourceStart = 0.5; }, true},
        {"overlay clip entering the window", [](SeamTimeline& s) { s.timeline.overlayTracks = {lane({movieClip(5.5, 2)})}; }, true},
        {"frame rate", [](SeamTimeline& s) { s.timeline.frameRate = ProjectFrameRate::fps30; }, true},
        {"left shot's declared next cut", [](SeamTimeline& s) { s.left.film.next->cut = PellamFilm::Cut::continuous(); }, true},
        {"right shot's declared previous sound bed", [](SeamTimeline& s) { s.right.film.previous->soundBedID = "bed-rain"; }, true},
        {"right shot's actions", [](SeamTimeline& s) { s.right.film.shot.actions = {"open_hatch"}; }, true},
        {"left shot declares no next shot", [](SeamTimeline& s) { s.left.film.next.reset(); }, true},

        {"text before the window edited", [](SeamTimeline& s) { s.timeline.textOverlays[1].text = "Titles"; }, false},
        {"text ending exactly at the window's start", [](SeamTimeline& s) {
             // Runs from 1 to 2 s: its end meets the window's start, and touching is not
             // overlapping.
             s.timeline.textOverlays.push_back(seamItem<TextOverlay>(1, 1));
         }, false},
        {"look starting exactly at the window's end", [](SeamTimeline& s) {
             s.timeline.filters.push_back(seamItem<FilterClip>(6, 1));
         }, false},
        {"hidden text in the window", [](SeamTimeline& s) {
             // From 3 to 4 s the text would be well inside the window, so the hidden flag alone
             // keeps it out. The shape and look rows below work the same way.
             auto hidden = seamItem<TextOverlay>(3, 1);
             hidden.isHidden = true;
             s.timeline.textOverlays.push_back(hidden);
         }, false},
        {"hidden shape in the window", [](SeamTimeline& s) {
             auto hidden = seamItem<ShapeAnnotation>(3, 1);
             hidden.isHidden = true;
             s.timeline.shapes.push_back(hidden);
         }, false},
        {"hidden look in the window", [](SeamTimeline& s) {
             auto hidden = seamItem<FilterClip>(3, 1);
             hidden.isHidden = true;
             s.timeline.filters.push_back(hidden);
         }, false},
        {"cues renumbered", [](SeamTimeline& s) {
             s.timeline.withSubtitleDocument(false, [](SubtitleDocumentModel& d, SubtitleCompanion&) {
                 // Both cues get new numbers, the one inside the window too, while times and text
                 // stay.
                 d.cues[0].index = 8;
                 d.cues[1].index = 9;
             });
         }, false},
        {"cue before the window reworded", [](SeamTimeline& s) {
             s.timeline.withSubtitleDocument(false, [](SubtitleDocumentModel& d, SubtitleCompanion&) { d.cues[0].text = "Earlier"; });
         }, false},
        {"style renamed", [](SeamTimeline& s) {
             // Name, ID and the built-in mark say which style it is, not how it looks. The font
             // size row above shows that a visible property does count.
             s.timeline.projectSubtitleStyle->name = "Renamed";
             s.timeline.projectSubtitleStyle->id = platform::Uuid::random();
             s.timeline.projectSubtitleStyle->isBuiltIn = !s.timeline.projectSubtitleStyle->isBuiltIn;
         }, false},
        {"left clip's markers", [](SeamTimeline& s) { s.mainClip(0).markers = std::vector<ClipMarker>{ClipMarker{}}; }, false},
        {"left clip's volume", [](SeamTimeline& s) { s.mainClip(0).volume = 0.3; }, false},
        {"linked clips", [](SeamTimeline& s) { s.mainClip(0).linkGroup = platform::Uuid::random(); }, false},
        {"sound clip in the window", [](SeamTimeline& s) { s.timeline.audioTracks = {lane({toneClip(3, 2)})}; }, false},
        {"hidden overlay clip in the window", [](SeamTimeline& s) {
             EditClip hidden = movieClip(3, 2);
             // The clip itself is hidden here; the next row hides the lane around a visible clip
             // instead.
             hidden.isHidden = true;
             s.timeline.overlayTracks = {lane({hidden})};
         }, false},
        {"overlay clip in the window on a hidden lane", [](SeamTimeline& s) {
             s.timeline.overlayTracks = {lane({movieClip(3, 2)}, true)};
         }, false},
        {"overlay still not yet converted in the window", [](SeamTimeline& s) {
             EditClip still = movieClip(3, 2);
             // A still that waits for conversion is left out of the composition, although it is
             // neither hidden nor outside the window.
             still.needsStillConversion = true;
             s.timeline.overlayTracks = {lane({still})};
         }, false},
        {"overlay clip after the window", [](SeamTimeline& s) { s.timeline.overlayTracks = {lane({movieClip(6, 2)})}; }, false},
    };
    const SeamTimeline base;
    const std::string before = Evidence::fingerprint(base.snapshot());
    // Makes sure there is a well-formed fingerprint to compare with; two malformed ones might be
    // equal and let the unchanged rows pass.
    ASSERT_TRUE(Evidence::isFingerprint(before));
    // A plain copy must give the same fingerprint. Otherwise the copy made for each case would by
    // itself count as a change.
    EXPECT_EQ(Evidence::fingerprint(SeamTimeline(base).snapshot()), before);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Copied from the base, not built anew, so that the clip IDs are the same and the case's
        // edit is the one difference.
        SeamTimeline changed = base;
        c.change(changed);
        const std::string after = Evidence::fingerprint(changed.snapshot());
        if (c.changes) EXPECT_NE(after, before);
        else EXPECT_EQ(after, before);
    }
}

TEST(AIFilmSeamSnapshot, RefusesWhatIsNoSeamOfTwoOutputs) {
    ORVIK_REQUIRE_TOOL("ffmpeg");
    seamRequireMedia();
    // Shared by the three rows whose clips exist but do not follow each other on the main track.
    const char* adjacency = "Output seam review requires adjacent V1 clips in story order.";
    // Each row breaks one precondition and names the field and the exact message of the refusal,
    // so a refusal for another reason fails the row.
    struct Case {
        const char* name;
        std::function<void(SeamTimeline&)> change;
        const char* field;
        const char* message;
    };
    // A shot without a clip ID and a shot whose ID matches no clip are told apart: the first says
    // that both outputs must exist, the second asks for a visible current clip.
    const Case cases[] = {
        {"left shot unbound", [](SeamTimeline& s) { s.left.record.outputClipID.reset(); }, "production.clip_id",
         "Both seam outputs must exist."},
        {"right shot unbound", [](SeamTimeline& s) { s.right.record.outputClipID.reset(); }, "production.clip_id",
         "Both seam outputs must exist."},
        {"right clip listed before the left", [](SeamTimeline& s) {
             // Swaps the list alone. In time the left clip still comes first, so it is the list
             // order that is judged.
             s.timeline.mainClips = {s.timeline.mainClips[1], s.timeline.mainClips[0]};
         }, "production.output_review", adjacency},
        {"right clip on an overlay lane", [](SeamTimeline& s) {
             // Copied out first, because the next line replaces the list it comes from.
             const EditClip r = s.timeline.mainClips[1];
             s.timeline.mainClips = {s.timeline.mainClips[0]};
             s.timeline.overlayTracks = {lane({r})};
         }, "production.output_review", adjacency},
        {"a clip between the two", [](SeamTimeline& s) {
             // The extra clip plays from 8 to 9 s, after both shots, and still breaks the
             // adjacency, since it stands between them in the list.
             s.timeline.mainClips = {s.timeline.mainClips[0], movieClip(8, 1), s.timeline.mainClips[1]};
         }, "production.output_review", adjacency},
        {"right shot bound to a deleted clip", [](SeamTimeline& s) { s.right.record.outputClipID = platform::Uuid::random(); },
         "production.clip_id", "Bind a visible current clip with valid used source geometry."},
        {"cues in the window without a style", [](SeamTimeline& s) { s.timeline.projectSubtitleStyle.reset(); },
         "production.output_review",
         "Capture the effective subtitle style on the main thread before evaluating a composed seam."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SeamTimeline s;
        c.change(s);
        try {
            (void)s.snapshot();
            // Reached when no exception was thrown. An exception of another type is not caught
            // below and fails the test as well.
            ADD_FAILURE() << "accepted";
        } catch (const PellamFilmError& error) {
            EXPECT_EQ(error.field, c.field);
            EXPECT_EQ(error.message(), c.message);
        }
    }
}

TEST(AIFilmSeamSnapshot, WindowReachesTwoSecondsIntoEachClipByListPosition) {
    ORVIK_REQUIRE_TOOL("ffmpeg");
    seamRequireMedia();
    struct Case {
        const char* name;
        // Start and length in seconds for each clip, so a clip ends at the sum of its two numbers.
        double leftStart, leftLength, rightStart, rightLength;
        // The window expected: 2 s back from the left clip's end and 2 s on from the right clip's
        // start, each held within its clip.
        double from, to;
    };
    // For the short left clip, 1.5 - 2 would be -0.5, so the window starts at the clip's own
    // start, 0, and runs to 1.5 + 2 = 3.5. For the short right clip, 4 + 2 = 6 is cut back to its
    // end at 5. For the late one, the left clip ends at 4 and the right starts at 10, which gives
    // 2 to 12.
    const Case cases[] = {
        {"touching clips", 0, 4, 4, 4, 2, 6},
        // Adjacent in the list, not in time: the whole gap lies in the window.
        {"a gap between them", 0, 4, 5, 4, 2, 7},
        {"short left clip", 0, 1.5, 1.5, 4, 0, 3.5},
        {"short right clip", 0, 4, 4, 1, 2, 5},
        {"late right clip", 1, 3, 10, 4, 2, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TimelineState timeline;
        const EditClip l = movieClip(c.leftStart, c.leftLength);
        const EditClip r = movieClip(c.rightStart, c.rightLength);
        timeline.mainClips = {l, r};
        // A text across the whole timeline shows in every window.
        timeline.textOverlays = {seamItem<TextOverlay>(0, 20)};
        // Takes the clip IDs directly, so no shots or bindings are needed to test the window.
        const JSONValue seam = Evidence::seamComposition(l.id, r.id, timeline);
        const JSONValue& composition = *seam["composition"];
        EXPECT_EQ(*composition["from"], JSONValue(c.from));
        EXPECT_EQ(*composition["to"], JSONValue(c.to));
        // The sides are the same snapshots that outputSnapshot gives for each clip alone; the
        // window does not trim them.
        EXPECT_EQ(*seam["left"], Evidence::outputSnapshot(l.id, timeline, true));
        EXPECT_EQ(*seam["right"], Evidence::outputSnapshot(r.id, timeline, true));
        EXPECT_EQ(composition["texts"]->arrayValue()->size(), 1u);
        // Both clips appear even when a gap parts them, because the window reaches into each.
        EXPECT_EQ(compositionClipIDs(composition), (std::set<std::string>{lowerID(l.id), lowerID(r.id)}));
    }
}

TEST(AIFilmSeamSnapshot, CompositionHoldsOnlyWhatThePictureShows) {
    ORVIK_REQUIRE_TOOL("ffmpeg");
    seamRequireMedia();
    TimelineState timeline;
    const EditClip picture = movieClip(0, 6);
    // This clip and the next two run from 1 to 3 s and fill the window exactly, so it is their
    // flags that must keep them out.
    EditClip hidden = movieClip(1, 2);
    hidden.isHidden = true;
    EditClip converting = movieClip(1, 2);
    converting.needsStillConversion = true;
    EditClip audioOnly = movieClip(1, 2);
    audioOnly.isAudioOnly = true;
    // From 2 to 4 s, overlapping just the second half of the window, which is enough to be listed.
    const EditClip shown = movieClip(2, 2);
    // Ends at 1 s where the window starts, and the next clip starts at 3 s where it ends: neither
    // overlaps it.
    const EditClip endsAtFrom = movieClip(0, 1);
    const EditClip startsAtTo = movieClip(3, 1);
    const EditClip onHiddenLane = movieClip(1, 2);
    timeline.mainClips = {picture};
    // The visible clip shares its lane with a hidden one, so clips must be sorted out singly and
    // not by lane.
    timeline.overlayTracks = {lane({hidden, shown}), lane({converting, endsAtFrom, startsAtTo}), lane({onHiddenLane}, true)};
    timeline.audioTracks = {lane({audioOnly, toneClip(1, 2)})};

    const JSONValue composition = Evidence::composition(timeline, 1, 3);
    // Of nine clips just two remain: the main picture and the visible overlay.
    EXPECT_EQ(compositionClipIDs(composition), (std::set<std::string>{lowerID(picture.id), lowerID(shown.id)}));
    // Main track first, then the lanes in order.
    EXPECT_EQ(*(*(*composition["clips"]->arrayValue())[0]["source"])["clip_id"], JSONValue(lowerID(picture.id)));
    // Without cues the member is an empty array, not an object with empty blocks, and no style is
    // asked for.
    EXPECT_EQ(*composition["subtitles"], JSONValue(JSONValue::Array{}));
    EXPECT_EQ(*composition["from"], JSONValue(1));
    EXPECT_EQ(*composition["to"], JSONValue(3));
}

TEST(AIFilmSeamSnapshot, ShapesListDrawnKindsBeforeCovers) {
    ORVIK_REQUIRE_TOOL("jq");
    TimelineState timeline;
    auto blur = seamItem<ShapeAnnotation>(0, 2);
    blur.kind = ShapeKind::blur;
    auto mosaic = seamItem<ShapeAnnotation>(0, 2);
    mosaic.kind = ShapeKind::mosaic;
    auto circle = seamItem<ShapeAnnotation>(0, 2);
    circle.kind = ShapeKind::circle;
    auto line = seamItem<ShapeAnnotation>(0, 2);
    line.kind = ShapeKind::line;
    // Covers and drawn kinds alternate on purpose, so the grouping has something to do.
    timeline.shapes = {blur, circle, mosaic, line};
    const JSONValue composition = Evidence::composition(timeline, 0, 1);
    // Blur, circle, mosaic, line becomes circle, line, blur, mosaic: the drawn kinds move to the
    // front, and within each group the stored order stays.
    EXPECT_TRUE(jqHolds(composition, "[.shapes[].kind] == [\"circle\", \"line\", \"blur\", \"mosaic\"]"))
        << composition["shapes"]->encodedString();
    // Parts with nothing to show are still present as empty lists.
    EXPECT_TRUE(jqHolds(composition, "[.clips, .texts, .filters, .subtitles] == [[], [], [], []]"));
}

TEST(AIFilmSeamSnapshot, TransitionAtTheCutShowsInRenderGeometryAndHolds) {
    ORVIK_REQUIRE_TOOL("ffmpeg");
    seamRequireMedia();
    // Both clips use their whole source side at the cut, so a blend there holds edge frames.
    SeamTimeline plain;
    // Set before the copy below, so both timelines share the trim and the clip IDs and differ in
    // the transition alone.
    plain.mainClip(0).sourceStart = 2;
    SeamTimeline blended = plain;
    blended.mainClip(0).transitionAfter = ClipTransition::crossFade;
    blended.mainClip(0).transitionDuration = 1;

    // Returns the list by value, because the snapshot it is read from is gone when the lambda
    // ends.
    const auto entries = [](const SeamTimeline& s) {
        return *(*(*s.snapshot()["seam"])["composition"])["clips"]->arrayValue();
    };
    const auto plainClips = entries(plain);
    const auto blendedClips = entries(blended);
    // The loop below indexes both lists, so a wrong size has to stop the test here.
    ASSERT_EQ(plainClips.size(), 2u);
    ASSERT_EQ(blendedClips.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(*plainClips[i]["render_hold_head"], JSONValue(0));
        EXPECT_EQ(*plainClips[i]["render_hold_tail"], JSONValue(0));
        // Without a transition a clip is rendered just as it is stored, so the two geometries are
        // the same.
        EXPECT_EQ(*plainClips[i]["render_geometry"], Evidence::clipGeometry(plain.timeline.mainClips[i], true));
        // The blend changes the rendered geometry of both clips, although the transition is set on
        // the left one alone.
        EXPECT_NE(*blendedClips[i]["render_geometry"], *plainClips[i]["render_geometry"]);
        // The source snapshot is of the clip as stored, not as rendered.
        EXPECT_EQ(*(*blendedClips[i]["source"])["timeline_start"], *(*plainClips[i]["source"])["timeline_start"]);
    }
    // During the blend the left clip is shown past its end and the right one before its start.
    // Neither has source left there, so the hold falls on the left clip's tail and the right
    // clip's head.
    EXPECT_GT(*(*blendedClips[0]["render_hold_tail"]).doubleValue(), 0);
    EXPECT_GT(*(*blendedClips[1]["render_hold_head"]).doubleValue(), 0);
}

TEST(AIFilmSeamSnapshot, SubtitleCompositionKeepsEveryLayerOfAContributingBlock) {
    ORVIK_REQUIRE_TOOL("jq");
    TimelineState timeline;
    timeline.subtitle = SubtitleDocumentModel({seamCue(1, 2, "Original", 4)});
    SubtitleCompanion companion;
    // At 8 to 9 s the translation is far from the original's cue at 1 to 2 s, so a window can
    // reach one of them without the other.
    companion.translation = SubtitleDocumentModel({seamCue(8, 9, "Traducción", 1)});
    timeline.subtitleCompanion = companion;
    timeline.subtitleLayout = SubtitleLayout{};
    BurnInStyle style;
    style.name = "House";
    timeline.projectSubtitleStyle = style;
    // The queries below index one block with two layers. If the timeline grouped the cues
    // differently, they would fail for a misleading reason.
    ASSERT_EQ(timeline.subtitleScreenBlocks().size(), 1u);
    ASSERT_EQ(timeline.subtitleScreenBlocks()[0].layers.size(), 2u);

    // The window reaches the original's cue alone.
    const JSONValue subtitles = Evidence::subtitleComposition(timeline, 0, 3);
    EXPECT_TRUE(jqHolds(subtitles, "keys == [\"blocks\", \"style\"]")) << subtitles.encodedString();
    EXPECT_TRUE(jqHolds(subtitles, ".blocks | length == 1"));
    EXPECT_TRUE(jqHolds(subtitles, ".blocks[0] | keys == [\"highlight\", \"layers\", \"layout\"]"));
    // The translation's layer stays as an empty list and is not dropped, so a layer's position
    // still tells which document it comes from.
    EXPECT_TRUE(jqHolds(subtitles, ".blocks[0].layers | (length == 2) and (.[1] == []) and (.[0][0].text == \"Original\")"));
    EXPECT_TRUE(jqHolds(subtitles, ".blocks[0].layout != null and .blocks[0].highlight == null"));
    // The cue's number is left out, which is why renumbering cues does not change a seam's
    // fingerprint.
    EXPECT_TRUE(jqHolds(subtitles, ".blocks[0].layers[0][0] | has(\"index\") | not"));
    // The fields that merely identify a style are left out, while those that shape the text,
    // checked next, are kept.
    EXPECT_TRUE(jqHolds(subtitles, ".style | (has(\"id\") or has(\"name\") or has(\"isBuiltIn\")) | not"));
    EXPECT_TRUE(jqHolds(subtitles, ".style | has(\"fontSize\") and has(\"outlineColor\")"));

    // The translation's cue alone: the same block, the original's layer empty.
    const JSONValue late = Evidence::subtitleComposition(timeline, 8.5, 10);
    EXPECT_TRUE(jqHolds(late, ".blocks[0].layers | (.[0] == []) and (.[1][0].text == \"Traducción\")"))
        << late.encodedString();
    // No cue in the window: nothing to style, so no style is needed.
    timeline.projectSubtitleStyle.reset();
    // The original ended at 2 s and the translation starts at 8 s, exactly where this window ends.
    EXPECT_EQ(Evidence::subtitleComposition(timeline, 3, 8), JSONValue(JSONValue::Array{}));
    // A cue ending exactly where the window starts is not in it.
    EXPECT_EQ(Evidence::subtitleComposition(timeline, 2, 8), JSONValue(JSONValue::Array{}));
}

TEST(AIFilmSeamSnapshot, SnapshotKeysAndDeclaredNeighbours) {
    ORVIK_REQUIRE_TOOL("jq");
    ORVIK_REQUIRE_TOOL("ffmpeg");
    seamRequireMedia();
    SeamTimeline s;
    const JSONValue snapshot = s.snapshot();
    // jq's keys come sorted, so these checks pin the set of members and not the order they are
    // written in.
    EXPECT_TRUE(jqHolds(snapshot, "keys == [\"left\", \"left_next\", \"right\", \"right_previous\", \"seam\"]"));
    EXPECT_TRUE(jqHolds(snapshot, ".seam | keys == [\"composition\", \"left\", \"right\"]"));
    EXPECT_TRUE(jqHolds(snapshot,
                        ".seam.composition | keys == [\"clips\", \"filters\", \"from\", \"shapes\", \"subtitles\", \"texts\", \"to\"]"));
    EXPECT_TRUE(jqHolds(snapshot, ".seam.composition.clips[] | keys == "
                                  "[\"render_geometry\", \"render_hold_head\", \"render_hold_tail\", \"source\"]"));
    // One text, both shapes, the look and one cue: the text and the cue from before the window are
    // not counted.
    EXPECT_TRUE(jqHolds(snapshot, ".seam.composition | (.texts | length) == 1 and (.shapes | length) == 2 and "
                                  "(.filters | length) == 1 and (.subtitles.blocks[0].layers[0] | length) == 1"));
    // The neighbour is what the shot itself declares: the left shot names s3 as its next, although
    // the right shot of this seam is s2. A next neighbour brings its entry.
    EXPECT_TRUE(jqHolds(snapshot, ".left_next.shot_id == \"s3\" and (.left_next | has(\"entry\"))"));
    // A previous neighbour brings its exit instead, the end that faces the cut.
    EXPECT_TRUE(jqHolds(snapshot, ".right_previous.shot_id == \"s1\" and (.right_previous | has(\"exit\"))"));
    // The two sides are the same bindings that outputBinding gives for each shot, so a changed
    // output changes the seam as well.
    EXPECT_EQ(*snapshot["left"], Evidence::outputBinding(s.left, s.timeline));
    EXPECT_EQ(*snapshot["right"], Evidence::outputBinding(s.right, s.timeline));
    EXPECT_EQ(*snapshot["seam"], Evidence::seamComposition(s.timeline.mainClips[0].id, s.timeline.mainClips[1].id, s.timeline));

    // A shot at the end of the plan declares no neighbour on that side. The member then stays in
    // the snapshot as null, so the set of keys does not change.
    s.left.film.next.reset();
    s.right.film.previous.reset();
    EXPECT_TRUE(jqHolds(s.snapshot(), ".left_next == null and .right_previous == null"));
}

TEST(AIFilmSeamSnapshot, NumbersReadBackAlikeUnderAGermanLocale) {
    ORVIK_REQUIRE_TOOL("jq");
    ORVIK_REQUIRE_TOOL("ffmpeg");
    seamRequireMedia();
    SeamTimeline s;
    // Fractions are needed here: a whole number would read the same with a decimal comma.
    s.timeline.textOverlays[0].centerX = 0.25;
    s.mainClip(1).timelineStart = 4.5;
    // Taken before the locale changes, as the value to hold the German one against.
    const std::string plain = Evidence::fingerprint(s.snapshot());
    // Kept as a copy, since a later setlocale call may overwrite the text behind the returned
    // pointer.
    const std::string locale = std::setlocale(LC_ALL, nullptr);
    ORVIK_REQUIRE_LOCALE("de_DE.UTF-8");
    // The snapshot is the one step meant to run under the other locale.
    const JSONValue german = s.snapshot();
    // The locale belongs to the whole process, so it is put back before the checks and before
    // another test can run under it.
    std::setlocale(LC_ALL, locale.c_str());
    EXPECT_EQ(Evidence::fingerprint(german), plain);
    // The right clip now starts at 4.5 s, so the window ends at 6.5 s, while its start is still 2
    // s before the left clip's end at 4.
    EXPECT_TRUE(jqHolds(german, ".seam.composition | .from == 2 and .to == 6.5 and .texts[0].centerX == 0.25"))
        << german.encodedString();
}

}  // namespace
}  // namespace tavlen
