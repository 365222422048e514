// The report's shared path: snapshots built over one set of a timeline's derived forms equal
// those the single-snapshot functions build, failures included, and each report reads the
// timeline's files afresh.
#include "Tavlen/ai/film/AIFilmTimelineForms.h"

#include "Tavlen/ai/film/AIFilmAlignmentSnapshot.h"
#include "Tavlen/ai/film/AIFilmEvidenceFingerprints.h"
#include "Tavlen/ai/film/AIFilmFingerprint.h"
#include "Tavlen/ai/film/AIFilmOutputSnapshot.h"
#include "Tavlen/ai/film/AIFilmProductionTools.h"
#include "Tavlen/ai/film/AIFilmReadiness.h"
#include "Tavlen/ai/film/AIFilmSeamSnapshot.h"
#include "Tavlen/tests/ai/film/AIFilmBoundPlanFixture.h"
#include "Tavlen/tests/ai/film/FilmEvidenceTimeline.h"
#include "core/film/StoredFilmProduction.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <typeinfo>

namespace tavlen {
namespace {

using mcpkit::JSONValue;
using namespace filmevidence;
namespace Evidence = AIFilmProductionEvidence;
using Shot = AIFilmProductionGraph::Shot;

// What building a value gives: its text, or the kind and words of its failure.
std::string formsOutcome(const std::function<JSONValue()>& build) {
    // Both ways of building go through here, so a refusal or crash becomes plain text that
    // EXPECT_EQ can compare, and the test goes on instead of ending at the first throw. A failure
    // has to match in its words too, not just in having happened.
    try {
        return build().encodedString();
    } catch (const PellamFilmError& error) {
        return "refused " + error.description();
    } catch (const std::exception& error) {
        // typeid on the caught reference names the thrown class itself, not std::exception, so two
        // failures with the same message but different classes still compare as different.
        return std::string("failed ") + typeid(error).name() + ": " + error.what();
    }
}

// Turns a build into an optional fingerprint, the shape in which the report's fingerprints are
// compared. Every failure collapses to nullopt, so this can't tell one reason from another;
// formsOutcome is the helper that keeps the words.
std::optional<std::string> formsFingerprint(const std::function<JSONValue()>& build) {
    try {
        return Evidence::fingerprint(build());
    } catch (...) {
        return std::nullopt;
    }
}

SubtitleCue formsCue(double start, double end, std::string text, std::int64_t index) {
    SubtitleCue cue;
    cue.start = start;
    cue.end = end;
    cue.text = std::move(text);
    cue.index = index;
    return cue;
}

// Sets only the placement, so it fits any item type with a timelineStart and a duration. Callers
// fill in the rest, and some items are left otherwise default on purpose to sit beside a filled
// one.
template <class Item>
Item formsItem(double start, double duration) {
    Item item;
    item.timelineStart = start;
    item.duration = duration;
    return item;
}

// Everything a derived form reads: four shots, three bound to main clips (a blend at the first
// cut, so the renderer's working copy differs from the stored timeline), one bound to a clip
// whose file is gone, one unbound; an overlay, a tone with a sound scene, texts, shapes, a look,
// subtitles with a style; a cue over two shots tied to the tone and one the spotting rules refuse.
struct FormsTimeline {
    TimelineState timeline;
    std::vector<Shot> shots;
    std::vector<FilmProductionState::SoundCue> cues;

    // Clips are copied into the timeline, so each must be finished before the line that stores it.
    // The shots and the drone cue then refer to the copies by the id they share with the local
    // clip.
    FormsTimeline() {
        EditClip a = movieClip(0, 3);
        a.transitionAfter = ClipTransition::crossFade;
        a.transitionDuration = 1;
        const EditClip b = movieClip(3, 3);
        const EditClip c = movieClip(6, 3, false);
        EditClip gone = movieClip(9, 1);
        // Only the path is replaced; the clip keeps the media facts movieClip gave it. Whatever
        // needs the file's identity therefore fails for s4, although the clip is on the timeline
        // and the shot is bound to it.
        gone.sourceURL = FileURL::fromPath("/nonexistent/orvik-forms-gone.mp4");
        timeline.mainClips = {a, b, c, gone};
        timeline.frameRate = ProjectFrameRate::fps24;
        // From here on many items straddle the first cut at 3 s: this overlay covers 2 to 4, the
        // filter and the blur 2.5 to 3.5, and the second subtitle 2.5 to 3.5. A seam or a short
        // range there has something of each kind to pick up.
        timeline.overlayTracks = {lane({movieClip(2, 2)})};
        EditClip tone = toneClip(1, 6);
        tone.soundScene = SoundScene(SoundSceneKind::hall, 0.6, 0.5, 0.5);
        timeline.audioTracks = {lane({tone})};
        auto text = formsItem<TextOverlay>(2, 2);
        text.text = "Hatch";
        timeline.textOverlays = {text, formsItem<TextOverlay>(7, 1)};
        auto cover = formsItem<ShapeAnnotation>(2.5, 1);
        cover.kind = ShapeKind::blur;
        timeline.shapes = {cover, formsItem<ShapeAnnotation>(5, 2)};
        timeline.filters = {formsItem<FilterClip>(2.5, 1)};
        timeline.subtitle = SubtitleDocumentModel({formsCue(0.5, 1, "Before", 1), formsCue(2.5, 3.5, "Turn it", 2)});
        BurnInStyle style;
        style.name = "Project";
        timeline.projectSubtitleStyle = style;
        shots = {graphShot("s1", a.id), graphShot("s2", b.id), graphShot("s3", c.id), graphShot("s4", gone.id),
                 graphShot("s5", std::nullopt)};

        FilmProductionState::SoundCue drone;
        drone.id = "drone-in";
        drone.shotIDs = {"s1", "s2"};
        drone.layer = FilmProductionState::Layer::music;
        drone.purpose = "A low drone as the valve turns.";
        // The cue runs from 2 to 4, across the cut between s1 and s2 and inside the tone, which
        // sounds from 1 to 7.
        drone.at = 2;
        drone.duration = 2;
        drone.audioClipID = tone.id;
        // Copies of a finished cue, so changes to drone belong above this line. The reset matters:
        // without it late, and unbound after it, would still be tied to the tone clip.
        FilmProductionState::SoundCue late = drone;
        late.id = "late";
        late.shotIDs = {"s3"};
        late.audioClipID.reset();
        late.at = 6.5;
        late.duration = 1;
        FilmProductionState::SoundCue unbound = late;
        unbound.id = "unbound";
        // s5 has no output clip, so this cue has no picture on the timeline to align with, and no
        // fingerprint is expected for it.
        unbound.shotIDs = {"s5"};
        cues = {drone, late, unbound};
    }
};

TEST(AIFilmTimelineForms, SharedFormsBuildTheValuesAndFailuresOfTheSingleSnapshotFunctions) {
    ORVIK_REQUIRE_TOOL("ffmpeg");
    // Without the movie both ways of building could fail alike, and the comparisons would pass
    // while proving nothing.
    ASSERT_TRUE(std::filesystem::is_regular_file(evidenceMedia().movie));
    const FormsTimeline f;
    const TimelineState& t = f.timeline;
    const Evidence::TimelineForms alone(t);
    const Evidence::TimelineForms withShots(t, f.shots);

    // Each value is asked for twice over the same forms, with and without the shots' bindings
    // kept: the second ask must give the first answer, success or failure.
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        // Rounds 0 and 1 use the forms made without shots, rounds 2 and 3 those made with them.
        // Rounds 1 and 3 are thus the repeat asks, and both sets must outlive the loop for that to
        // test anything.
        const Evidence::TimelineForms& forms = round < 2 ? alone : withShots;
        for (const EditClip& clip : t.allClips())
            for (const bool visual : {true, false}) {
                SCOPED_TRACE(clip.id.toString() + (visual ? " picture" : " sound"));
                EXPECT_EQ(formsOutcome([&] { return Evidence::outputSnapshot(clip.id, forms, visual); }),
                          formsOutcome([&] { return Evidence::outputSnapshot(clip.id, t, visual); }));
            }
        for (const Shot& shot : f.shots) {
            SCOPED_TRACE(shot.film.shot.id);
            EXPECT_EQ(formsOutcome([&] { return Evidence::outputBinding(shot, forms); }),
                      formsOutcome([&] { return Evidence::outputBinding(shot, t); }));
        }
        // Written as i + 1 < size because size is unsigned and size - 1 would wrap for an empty
        // list. Five shots give seams 0 to 3.
        for (std::size_t i = 0; i + 1 < f.shots.size(); ++i) {
            SCOPED_TRACE("seam " + std::to_string(i));
            EXPECT_EQ(formsOutcome([&] { return Evidence::seamSnapshot(f.shots[i], f.shots[i + 1], forms); }),
                      formsOutcome([&] { return Evidence::seamSnapshot(f.shots[i], f.shots[i + 1], t); }));
        }
        // The ranges are the whole film, the stretch around the first cut, half a second inside
        // the second clip, and a range past the last clip's end at 10. Only the first pair is
        // spelled out: it gives the list its element type, which bare braces can't.
        for (const auto& [from, to] : {std::pair{0.0, 10.0}, {2.0, 4.0}, {5.0, 5.5}, {11.0, 12.0}}) {
            SCOPED_TRACE(std::to_string(from) + "-" + std::to_string(to));
            EXPECT_EQ(formsOutcome([&] { return Evidence::composition(forms, from, to); }),
                      formsOutcome([&] { return Evidence::composition(t, from, to); }));
            EXPECT_EQ(formsOutcome([&] { return Evidence::subtitleComposition(forms, from, to); }),
                      formsOutcome([&] { return Evidence::subtitleComposition(t, from, to); }));
            EXPECT_EQ(formsOutcome([&] { return Evidence::soundMix(forms, from, to); }),
                      formsOutcome([&] { return Evidence::soundMix(t, from, to); }));
        }
        for (const auto& cue : f.cues) {
            SCOPED_TRACE(cue.id);
            EXPECT_EQ(formsOutcome([&] { return Evidence::alignmentSnapshot(cue, f.shots, forms); }),
                      formsOutcome([&] { return Evidence::alignmentSnapshot(cue, f.shots, t); }));
        }
    }
}

TEST(AIFilmTimelineForms, TheReportsFingerprintsAreThoseOfTheSingleSnapshotFunctions) {
    ORVIK_REQUIRE_TOOL("ffmpeg");
    ASSERT_TRUE(std::filesystem::is_regular_file(evidenceMedia().movie));
    const FormsTimeline f;
    const TimelineState& t = f.timeline;
    const Evidence::EvidenceFingerprints known =
        Evidence::evidenceFingerprints(f.cues, f.shots, Evidence::TimelineForms(t, f.shots));

    // Sizes are asserted, not just expected, because the loops below index these lists by shot and
    // cue position. Seams lie between neighbours, so there is one fewer than shots.
    ASSERT_EQ(known.bindings.size(), f.shots.size());
    ASSERT_EQ(known.outputs.size(), f.shots.size());
    ASSERT_EQ(known.seams.size(), f.shots.size() - 1);
    ASSERT_EQ(known.cues.size(), f.cues.size());
    for (std::size_t i = 0; i < f.shots.size(); ++i) {
        SCOPED_TRACE(f.shots[i].film.shot.id);
        const Shot& shot = f.shots[i];
        EXPECT_EQ(known.bindings[i], formsFingerprint([&] { return Evidence::outputBinding(shot, t); }));
        // An output fingerprint is expected only where the binding has one. The condition also
        // guards the dereference: s5 has no outputClipID, and its empty binding keeps the lambda
        // from running.
        const std::optional<std::string> output =
            known.bindings[i]
                ? formsFingerprint([&] { return Evidence::outputSnapshot(*shot.record.outputClipID, t, true); })
                : std::nullopt;
        EXPECT_EQ(known.outputs[i], output);
    }
    for (std::size_t i = 0; i + 1 < f.shots.size(); ++i) {
        SCOPED_TRACE("seam " + std::to_string(i));
        EXPECT_EQ(known.seams[i],
                  formsFingerprint([&] { return Evidence::seamSnapshot(f.shots[i], f.shots[i + 1], t); }));
    }
    for (std::size_t c = 0; c < f.cues.size(); ++c) {
        SCOPED_TRACE(f.cues[c].id);
        EXPECT_EQ(known.cues[c], formsFingerprint([&] { return Evidence::alignmentSnapshot(f.cues[c], f.shots, t); }));
    }
    // The fixture reaches both outcomes of every kind, so the comparison above means something.
    EXPECT_TRUE(known.bindings[0] && known.bindings[2] && !known.bindings[3] && !known.bindings[4]);
    // Seam i joins shots i and i + 1. Seam 2 joins s3 to s4, whose file is gone, and seam 3 joins
    // s4 to s5, so both come out empty.
    EXPECT_TRUE(known.seams[0] && known.seams[1] && !known.seams[2] && !known.seams[3]);
    EXPECT_TRUE(known.cues[0] && known.cues[1] && !known.cues[2]);

    // Readiness from the fingerprints already built is the readiness that builds its own.
    EXPECT_EQ(Evidence::readiness(f.cues, f.shots, t, {}, known), Evidence::readiness(f.cues, f.shots, t, {}));
}

TEST(AIFilmTimelineForms, EachReportReadsTheFilesAgain) {
    ORVIK_REQUIRE_TOOL("ffmpeg");
    boundplan::Bench bench(3);
    bench.bindAll().reviewAll();
    // The report is given only the timeline, so the plan must be stored in it after binding and
    // reviewing; earlier, the stored production would lack that work.
    bench.timeline.production = StoredFilmProduction::of(bench.plan);
    const auto outputOf = [](const JSONValue& report, std::size_t i) {
        return *(*(*report["expected_snapshots"])["shots"]).arrayValue()->at(i)["output_binding"];
    };
    // Findings are compared as encoded text, so "[]" means the shot has none.
    const auto findingsOf = [](const JSONValue& report, std::size_t i) {
        return (*(*(*report["readiness"])["shots"]).arrayValue()->at(i)["findings"]).encodedString();
    };
    const JSONValue before = AIFilmProductionTools::productionReport(bench.timeline, {});
    // Starting with no findings shows that the one found later comes from the changed file time.
    EXPECT_EQ(findingsOf(before, 1), "[]");

    // A file put back with another time is another file; the next report must see it.
    std::filesystem::last_write_time(bench.files[1],
                                     std::filesystem::last_write_time(bench.files[1]) - std::chrono::hours(1));
    const JSONValue after = AIFilmProductionTools::productionReport(bench.timeline, {});
    // Shot 0 is the control: its file was left alone, so its binding must stay equal while that of
    // shot 1 changes.
    EXPECT_EQ(outputOf(after, 0), outputOf(before, 0));
    EXPECT_NE(outputOf(after, 1), outputOf(before, 1));
    // Searches for the one code, not the whole list, so other findings on the shot don't break the
    // test.
    EXPECT_NE(findingsOf(after, 1).find("output_binding_changed"), std::string::npos) << findingsOf(after, 1);
}

}  // namespace
}  // namespace tavlen
