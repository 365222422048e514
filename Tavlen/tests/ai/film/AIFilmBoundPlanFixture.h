/*
 * Lays out a small film on disk and in a timeline, then fills in the plan that refers to it.
 * Construction makes the clips and the unbound plan; bind ties a shot to its clip, review and
 * extractAnchor then read the clip back through that binding, so binding comes first. Fingerprints
 * and sample times are taken from the timeline at the moment of the call, and a later edit to the
 * timeline does not renew them. A test can therefore bind, review, change one thing and look at
 * the result.
 */
#pragma once
// A plan of n shots bound to n one-second clips on the main track (copies of a tiny real movie,
// one per shot), with reviews recorded against the timeline as it is: the starting point of the
// readiness and paid-generation tests, which then change one thing per case.
#include "Tavlen/ai/film/AIFilmFingerprint.h"
#include "Tavlen/ai/film/AIFilmFrameGrid.h"
#include "Tavlen/ai/film/AIFilmGraphShot.h"
#include "Tavlen/ai/film/AIFilmOutputSnapshot.h"
#include "Tavlen/ai/film/AIFilmSeamSnapshot.h"
#include "Tavlen/ai/film/AIFilmSourceAnchors.h"
#include "Tavlen/media/frames/SourceFrameEvidence.h"
#include "Tavlen/tests/ai/film/FilmPlanFixtures.h"
#include "Tavlen/tests/media/MediaFixtures.h"
#include "core/media/FileURL.h"
#include "model/tests/project/ProjectTestSupport.h"
#include "model/timeline/TimelineState.h"

#include <filesystem>
#include <string>
#include <vector>

namespace boundplan {

using mcpkit::JSONValue;
using tavlen::FilmProductionState;
namespace Evidence = tavlen::AIFilmProductionEvidence;
using GraphShot = tavlen::AIFilmProductionGraph::Shot;

// An image-to-video render of shot i taking the given frame inputs.
inline JSONValue frameRender(std::size_t i, bool first, bool last) {
    // With both flags false the inputs member is still present, as an empty object. The two keys
    // set here are the ones extractAnchor looks up for the first and last role.
    JSONValue::Object inputs;
    if (first) inputs["image_url"] = "https://files.pellam.app/originals/acct/first.png";
    if (last) inputs["last_frame_url"] = "https://files.pellam.app/originals/acct/last.png";
    return JSONValue::object({{"kind", "image_to_video"},
                              {"model", "pellam-film-1"},
                              {"prompt", "Shot " + std::to_string(i + 1) + ": the valve turns."},
                              {"params", JSONValue::object({{"mode", "frames"}})},
                              {"inputs", JSONValue(std::move(inputs))},
                              {"context", filmplan::context()}});
}

// The plan and the timeline are open to the tests, which change them directly between calls.
// Methods take zero-based shot numbers, while file names and prompts count from 1.
struct Bench {
    explicit Bench(filmplan::Story s) : story(std::move(s)) {
        timeline.frameRate = tavlen::ProjectFrameRate::fps24;
        std::vector<tavlen::EditClip> clips;
        // The loop reads the member story, because s has already been moved from.
        for (std::size_t i = 0; i < story.size(); ++i) {
            const std::filesystem::path file = tmp / ("shot-" + std::to_string(i + 1) + ".mp4");
            // Each clip gets its own copy, so a test can alter or remove one file without touching
            // the source of another. copy_file throws if the copy fails or the target already
            // exists.
            std::filesystem::copy_file(mediatest::fixtures().h264Audio, file);
            tavlen::EditClip clip;
            clip.sourceURL = tavlen::FileURL::fromPath(file);
            clip.sourceDuration = 1;
            // Starts step by one second, the same as the source duration, so at speed 1 the clips
            // touch: clip 2 starts at second 2, where clip 1 ends.
            clip.timelineStart = static_cast<double>(i);
            clips.push_back(clip);
            files.push_back(file);
        }
        timeline.mainClips = clips;
        plan = story.plan();
    }
    explicit Bench(std::size_t n) : Bench(filmplan::story(n)) {}

    // Finds the clip through the shot's binding, not by position. The shot must be bound and its
    // clip still in the timeline, because the returned pointer is dereferenced unchecked.
    const tavlen::EditClip& clip(std::size_t i) const { return *timeline.clip(plan.shots.at(i).outputClipID.value()); }
    // Goes by position in mainClips, so it works before bind. Once a test reorders the clips,
    // editableClip(i) and clip(i) can be different ones.
    tavlen::EditClip& editableClip(std::size_t i) { return *timeline.editableClip(timeline.mainClips.at(i).id); }
    Evidence::ClipFrameSpan span(std::size_t i) const {
        return Evidence::ClipFrameSpan::of(clip(i), timeline.frameRate.fps());
    }

    // Decodes the records anew on each call, so a change made to plan.shots shows in the next call
    // but not in a vector already returned.
    std::vector<GraphShot> shots() const {
        std::vector<GraphShot> decoded;
        for (const auto& record : plan.shots) decoded.push_back(GraphShot::decode(record));
        return decoded;
    }

    // Binds shot i to clip i as it is now.
    void bind(std::size_t i) {
        auto& shot = plan.shots.at(i);
        // The ID has to be set before the next line, which takes the snapshot of the clip it
        // names.
        shot.outputClipID = timeline.mainClips.at(i).id;
        shot.boundSourceFingerprint = Evidence::fingerprint(Evidence::outputSnapshot(*shot.outputClipID, timeline, true));
    }
    // Records a complete review of shot i: every required early and tail sample, the action on
    // two consecutive frames, and both cuts with their samples.
    void review(std::size_t i) {
        const auto decoded = shots();
        FilmProductionState::OutputReview r;
        r.notes = "Checked frame by frame.";
        // This fingerprint covers the decoded shot together with the timeline, whereas the one
        // stored by bind is made from the clip ID and the timeline.
        r.sourceFingerprint = Evidence::fingerprint(Evidence::outputBinding(decoded.at(i), timeline));
        // For one second at 24 fps, speed 1 and source start 0, the times are 0, 6/24, 11/24,
        // 12/24 and 23/24.
        r.sourceTimes = Evidence::outputSampleTimes(span(i));
        const double s = clip(i).sourceStart;
        // The two samples are source times one frame apart at 24 fps. With s = 0 they are 0.25 and
        // about 0.2917, which are frames 6 and 7 at speed 1.
        for (const auto& action : decoded.at(i).film.shot.actions)
            r.actionSamples.push_back({action, {s + 0.25, s + 0.25 + 1.0 / 24}, "The hand turns the valve."});
        // Reads the spans of both shots, so the neighbours of a reviewed shot must be bound too.
        // The order matters: left gives the end of the cut's first clip, right the start of the
        // second.
        auto seam = [&](std::size_t left, std::size_t right) {
            FilmProductionState::SeamReview seamReview;
            seamReview.notes = "The cut holds.";
            seamReview.fingerprint =
                Evidence::fingerprint(Evidence::seamSnapshot(decoded.at(left), decoded.at(right), timeline));
            seamReview.timelineTimes = Evidence::seamSampleTimes(span(left), span(right));
            return seamReview;
        };
        // The first shot has no previous cut and the last no next one, so a plan of one shot gets
        // neither. The cut between shots 0 and 1 is recorded twice, as next of 0 and previous of
        // 1.
        if (i > 0) r.previous = seam(i - 1, i);
        if (i + 1 < plan.shots.size()) r.next = seam(i, i + 1);
        plan.shots.at(i).review = r;
    }
    // A genuine anchor of shot `shot`'s frame input `role`, as the agent would extract it: the
    // frame at `edge` of shot `from`'s bound output, a real PNG beside it, checked by the anchor
    // reader against the timeline as it is now. Its PNG becomes readable.
    FilmProductionState::SourceAnchor extractAnchor(std::size_t shot, FilmProductionState::Role role, std::size_t from,
                                                    FilmProductionState::SourceEdge edge) {
        using Role = FilmProductionState::Role;
        namespace SFR = tavlen::SourceFrameReader;
        // The counter goes up before use, giving anchor-1.png, anchor-2.png and so on. A repeated
        // name would make copy_file throw.
        const std::filesystem::path png =
            tmp / ("anchor-" + std::to_string(++anchorsMade) + ".png");
        std::filesystem::copy_file(mediatest::fixtures().still, png);
        readable.insert(png);
        const tavlen::EditClip& source = clip(from);
        // The bounds are dereferenced unchecked, so the source clip must show at least one frame.
        // They are timeline seconds: 0 and 23/24 for a one-second clip at the start of a 24 fps
        // timeline.
        const auto bounds = Evidence::usedFrameBounds(span(from));
        const double e = edge == FilmProductionState::SourceEdge::firstUsed ? bounds->first : bounds->second;
        const tavlen::SampleTime q =
            tavlen::AIFilmProductionCapture::quantizedEdge(source.sourceStart, source.speed, source.timelineStart, e);
        tavlen::SampleTime zero;
        zero.value = 0;
        zero.timescale = 1;
        zero.valid = true;
        const std::filesystem::path file = *tavlen::FileURL::toPath(source.sourceURL.get());
        // Requested and actual time are the same value, which is why drift and tolerance are zero
        // and no fallback is claimed. Both file identities are read from disk here, after the PNG
        // has been copied into place.
        const JSONValue evidence = JSONValue::object({
            {"version", 1.0},
            {"scope", "upright_source"},
            {"source_clip_uuid", source.id.toString()},
            {"source_file", file.string()},
            {"source_file_identity", *SFR::fileIdentityJSON(file)},
            {"source_file_unchanged", true},
            {"used_source_window", JSONValue::object({{"start", source.sourceStart},
                                                      {"duration", source.sourceDuration},
                                                      {"end", source.sourceStart + source.sourceDuration},
                                                      {"bounds", "half_open"}})},
            {"requested_source_time", SFR::timeJSON(q)},
            {"actual_source_time", SFR::timeJSON(q)},
            {"drift_source_seconds", 0.0},
            {"used_tolerance_fallback", false},
            {"used_tolerance", SFR::timeJSON(zero)},
            {"requested_in_used_window", true},
            {"actual_in_used_window", true},
            {"image", JSONValue::object({{"file", png.string()}, {"file_identity", *SFR::fileIdentityJSON(png)}})},
        });
        const auto decoded = shots();
        // The lookup gives a null pointer when the render lacks this input, and asset_url then
        // becomes JSON null.
        const JSONValue* url = decoded.at(shot).render.inputs[role == Role::first ? "image_url" : "last_frame_url"];
        const JSONValue object = JSONValue::object({
            {"role", role == Role::first ? "first" : "last"},
            {"source_edge", edge == FilmProductionState::SourceEdge::firstUsed ? "first_used" : "last_used"},
            {"from_shot_id", filmplan::shotID(from)},
            {"asset_url", url ? *url : JSONValue()},
            {"source_frame", evidence},
        });
        return tavlen::AIFilmProductionCapture::anchor(object, decoded.at(shot), decoded, timeline, readable);
    }
    // The prepared reference the cloud workflow would hand over for an anchor's PNG.
    static JSONValue preparedSource(const FilmProductionState::SourceAnchor& anchor) {
        // The anchor keeps its evidence as JSON text, so it is decoded again here. The file member
        // receives the image's identity, not its path.
        const auto evidence = tavlen::SourceFrameReader::validateEvidence(JSONValue::decode(anchor.sourceFrame), "f");
        return JSONValue::object({{"role", anchor.role == FilmProductionState::Role::first ? "first_frame" : "last_frame"},
                                  {"type", "image"},
                                  {"file", evidence.imageIdentity}});
    }

    // Returns the bench so that calls chain, as in bindAll().reviewAll(). All shots are bound
    // before the first review, since reviewing shot 0 already needs the clip of shot 1.
    Bench& bindAll() {
        for (std::size_t i = 0; i < plan.shots.size(); ++i) bind(i);
        return *this;
    }
    Bench& reviewAll() {
        for (std::size_t i = 0; i < plan.shots.size(); ++i) review(i);
        return *this;
    }

    tavlen::testing::TempFolder tmp;
    filmplan::Story story;
    tavlen::TimelineState timeline;
    FilmProductionState plan;
    // Kept in shot order: files[i] is the source of the clip created for shot i.
    std::vector<std::filesystem::path> files;
    // Starts empty and grows by one PNG with each extractAnchor call; the anchor reader receives
    // it as the files it may read.
    tavlen::AIFilmProductionCapture::ReadableFiles readable;
    int anchorsMade = 0;
};

}  // namespace boundplan
