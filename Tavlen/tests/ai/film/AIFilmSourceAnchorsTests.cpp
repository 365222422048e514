// Source anchors read from real frames: a frame taken at a clip's edge by the native reader is
// accepted for the shot the continuity table allows, refused with the first failed rule
// otherwise, and goes stale when its source clip is trimmed, moved or re-timed.
#include "Tavlen/tests/ai/film/AIFilmAnchorScene.h"

#include "Tavlen/ai/film/AIFilmProductionGraph.h"
#include "Tavlen/tests/ai/film/FilmPlanFixtures.h"

#include "Tavlen/media/frames/PellamFilmError.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <gtest/gtest.h>

#include <clocale>
#include <fstream>
#include <functional>
#include <optional>

namespace {

using namespace anchortest;
using tavlen::PellamFilmError;

// The tests compare field and message together. This field stands for refusals of the anchor
// object, the continuity table, the bound output and the saved list, while kFrame below stands for
// refusals that weigh the frame evidence against the current clip.
const char* const kAnchors = "production.anchors";
const char* const kFrame = "production.anchors.source_frame";
// One text serves role, source_edge and from_shot_id, because the three are judged as a
// combination: a wrong type, an unknown value and a wrong pairing are all expected to come back
// with it.
const char* const kContinuity =
    "first uses previous.last_used or current.first_used; last uses current.last_used or next.first_used.";
const char* const kImageInput =
    "asset_url must exactly match the current render's corresponding first/last image input.";
const char* const kWindow =
    "The source file identity and used window must match the current bound output of from_shot_id.";
const char* const kNoVideo =
    "from_shot_id needs a current bound video output before it can supply a native frame anchor.";
const char* const kDriftMessage =
    "Request the declared used-window edge on the project frame grid; native drift must "
    "stay within a source-space half frame.";
// Expected where the window and the edge still fit but the saved anchor does not agree exactly
// with the current state, as after a move by whole frames or a changed fingerprint.
const char* const kStale =
    "Saved anchor evidence is stale or has an invalid fingerprint; refresh it from the current bound output.";

// Source times of the clips' used edges at 30 fps, worked out by hand from the scene's windows:
// s1 shows source [0.5, 1.5) from timeline 0, its last frame starts at 29/30;
// s2 shows [0, 1) from 2, its last frame starts at 89/30; s3 shows [1, 2.5) from 4.
const double kS1First = 300.0 / 600, kS1Last = 880.0 / 600;
// s2 begins at 60/30 on the timeline, so its last frame at 89/30 lies 29/30 s into the clip. At
// speed 1 that is 580/600 past the source start 0; the same 580 added to s1's start of 300 gives
// 880.
const double kS2First = 0, kS2Last = 580.0 / 600;
// s3 begins at 4 s, which is frame 120 of the 30 fps grid, so its first used frame is exactly its
// source start of 1 s.
const double kS3First = 600.0 / 600;

// Turns a thrown refusal into a value whose field and message can be compared, with nullopt
// meaning the body was accepted. Other exception types pass through on purpose, so JSON and file
// system errors need EXPECT_THROW instead. Callers assert the optional before they dereference it.
std::optional<PellamFilmError> refusal(const std::function<void()>& body) {
    try {
        body();
    } catch (const PellamFilmError& e) {
        return e;
    }
    return std::nullopt;
}

class AIFilmSourceAnchor : public ::testing::Test {
protected:
    // Runs before each test body, so the tool is checked before a scene is built and frames are
    // extracted from its movie.
    void SetUp() override { ORVIK_REQUIRE_TOOL("ffmpeg"); }
};

TEST_F(AIFilmSourceAnchor, EveryRowOfTheContinuityTableAcceptsItsRealEdgeFrame) {
    AnchorScene scene;
    // One row of the continuity table. The shot being rendered is always the middle one, s2, so
    // "previous" means s1 and "next" means s3.
    struct Row {
        const char* role;
        const char* edge;
        const char* from;
        // The index and the id in "from" must name the same shot: the index picks the clip to
        // extract from, the id goes into the anchor object.
        int fromShot;
        double edgeTime;
        const std::string& url;
    };
    const Row rows[] = {
        {"first", "last_used", "s1", 0, kS1Last, kFirstURL},    // the previous shot's last used frame
        {"first", "first_used", "s2", 1, kS2First, kFirstURL},  // its own first used frame
        {"last", "last_used", "s2", 1, kS2Last, kLastURL},      // its own last used frame
        {"last", "first_used", "s3", 2, kS3First, kLastURL},    // the next shot's first used frame
    };
    // One scene serves the four rows because reading and revalidating an anchor leave its clips,
    // shots and timeline as they were.
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.role) + " " + row.edge + " from " + row.from);
        const JSONValue evidence = scene.extract(row.fromShot, row.edgeTime);
        const JSONValue object = AnchorScene::anchorObject(row.role, row.edge, row.from, row.url, evidence);
        FilmProductionState::SourceAnchor anchor;
        // The streamed part is evaluated only after the assertion has failed, so the second read
        // costs nothing on success and has a refusal to describe when the first one threw a
        // PellamFilmError.
        ASSERT_NO_THROW(anchor = scene.read(object)) << refusal([&] { scene.read(object); })->description();
        EXPECT_EQ(tavlen::rawValue(anchor.role), row.role);
        EXPECT_EQ(tavlen::rawValue(anchor.sourceEdge), row.edge);
        EXPECT_EQ(anchor.fromShotID, row.from);
        EXPECT_EQ(anchor.assetURL, row.url);
        // The anchor stores its evidence as JSON text. Decoding it first compares the members and
        // not the way the text is laid out.
        EXPECT_EQ(JSONValue::decode(anchor.sourceFrame), evidence);
        // SHA-256 has 32 bytes, written as 64 hexadecimal digits.
        EXPECT_EQ(anchor.fingerprint.size(), 64u);
        // Written back, it is the object the AI sent, and it reads as the same anchor again.
        EXPECT_EQ(Capture::anchorJSON(anchor), object);
        // An anchor just read must also pass the revalidation of saved anchors while the scene is
        // unchanged; the stale cases of the next test rely on this starting point.
        EXPECT_NO_THROW(Capture::validateAnchors({anchor}, scene.shot(1), scene.shots, scene.timeline, scene.readable));
    }
}

// Each row reads an anchor, changes one thing in the scene and revalidates the saved anchor. The
// expected field and message show which rule notices the change first.
TEST_F(AIFilmSourceAnchor, AnAcceptedAnchorIsStaleOnceItsSourceChanges) {
    struct Row {
        const char* name;
        std::function<void(AnchorScene&)> change;
        const char* field;
        const char* message;
    };
    const Row rows[] = {
        {"the source clip trimmed at its tail",
         [](AnchorScene& s) {
             // clipOf gives a clip to edit separately, and the timeline sees the edit only once
             // replaceClip has run. The used window shrinks from [0.5, 1.5) to [0.5, 1.4), which
             // no longer equals the window recorded in the evidence.
             EditClip c = s.clipOf(0);
             c.sourceDuration = 0.9;
             s.replaceClip(c);
         },
         kFrame, kWindow},
        {"the source clip slipped",
         [](AnchorScene& s) {
             // The duration stays 1 s, so the window slides to [0.4, 1.4); a changed start alone
             // is enough to break the match.
             EditClip c = s.clipOf(0);
             c.sourceStart = 0.4;
             s.replaceClip(c);
         },
         kFrame, kWindow},
        // The same source frame stays at the edge; only what it was checked against moved.
        {"the source clip moved by whole frames",
         [](AnchorScene& s) {
             EditClip c = s.clipOf(0);
             // Half a second is 15 frames at 30 fps, so the last frame still starts 29/30 s into
             // the clip and still shows source 880/600. Window and edge rules therefore pass, and
             // the changed timeline_start, which is part of the fingerprint, is what makes the
             // anchor stale.
             c.timelineStart = 0.5;
             s.replaceClip(c);
         },
         kAnchors, kStale},
        {"the project frame rate changed from 30 to 24",
         [](AnchorScene& s) { s.timeline.frameRate = tavlen::ProjectFrameRate::fps24; }, kFrame, kDriftMessage},
        {"the output unbound", [](AnchorScene& s) { s.shots[0].record.outputClipID.reset(); }, kAnchors, kNoVideo},
        {"the extracted PNG rewritten",
         [](AnchorScene& s) {
             // One appended byte leaves a nonempty regular file at the same path, so of the cases
             // the message names it is the change that applies here.
             for (const auto& png : s.readable) std::ofstream(png, std::ios::app) << "x";
         },
         kFrame,
         "The source or extracted PNG changed or is no longer a nonempty regular file; extract and prepare a fresh "
         "anchor."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh scene for each row, since the changes last: they edit clips, shots and even the
        // PNG on disk.
        AnchorScene scene;
        const JSONValue object =
            AnchorScene::anchorObject("first", "last_used", "s1", kFirstURL, scene.extract(0, kS1Last));
        const auto saved = scene.read(object);
        // The change must fall between reading and revalidating. For the 24 fps row the last frame
        // now starts at 23/24, which is source 0.5 + 23/24 = 875/600, while the evidence requested
        // 880/600. The gap of 5/600 is below the new half frame of 12.5/600, so it is the request
        // missing the edge that is refused, not the drift.
        row.change(scene);
        const auto error = refusal(
            [&] { Capture::validateAnchors({saved}, scene.shot(1), scene.shots, scene.timeline, scene.readable); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->field, row.field);
        EXPECT_EQ(error->message(), row.message);
    }
}

// The refusals of the reading, one row per rule and way of failing it, each on an object that
// is otherwise the accepted anchor of the previous shot's last frame.
TEST_F(AIFilmSourceAnchor, RefusesTheFirstFailedRuleWithItsFieldAndMessage) {
    // A row's "make" gets the accepted object and may return an altered one, alter the scene, or
    // do both. The result is then read for the render of shot forShot.
    struct Row {
        const char* name;
        std::function<JSONValue(AnchorScene&, const JSONValue&)> make;
        const char* field;
        const char* message;
        int forShot = 1;  // the shot whose render takes the image
    };
    // Builds a row function that replaces one member. Key and value are captured by value because
    // the returned function runs later, from the table loop.
    auto set = [](const char* key, JSONValue value) {
        return [key, value](AnchorScene&, const JSONValue& x) { return withMember(x, key, value); };
    };
    auto drop = [](const char* key) {
        return [key](AnchorScene&, const JSONValue& x) { return withoutMember(x, key); };
    };
    // Changes the scene and returns the object untouched, so the refusal has to come from
    // comparing good evidence with a state that has moved on.
    auto inScene = [](std::function<void(AnchorScene&)> change) {
        return [change](AnchorScene& s, const JSONValue& x) {
            change(s);
            return x;
        };
    };
    // A scene change that edits one shot's clip. It works on a copy and hands it to replaceClip,
    // as the timeline would otherwise keep the old clip.
    auto ofClip = [inScene](int shot, std::function<void(EditClip&)> change) {
        return inScene([shot, change](AnchorScene& s) {
            EditClip c = s.clipOf(shot);
            change(c);
            s.replaceClip(c);
        });
    };
    // The object has five keys: role, source_edge, from_shot_id, asset_url and source_frame. The
    // fingerprint is computed by the reader, so an object that brings its own is refused as having
    // an unknown field.
    const Row rows[] = {
        {"not an object", [](AnchorScene&, const JSONValue&) { return JSONValue("anchor"); }, kAnchors,
         "A complete object is required."},
        {"a sixth key", set("fingerprint", "0"), kAnchors, "Unknown fields: fingerprint."},
        {"no role", drop("role"), kAnchors, kContinuity},
        {"a role of another case", set("role", "First"), kAnchors, kContinuity},
        {"a role that is not a string", set("role", 1), kAnchors, kContinuity},
        {"an unknown source edge", set("source_edge", "lastUsed"), kAnchors, kContinuity},
        {"no from_shot_id", drop("from_shot_id"), kAnchors, kContinuity},
        {"a from_shot_id of no shot", set("from_shot_id", "s9"), kAnchors, kContinuity},
        {"a from_shot_id with white space", set("from_shot_id", "s1 "), kAnchors, kContinuity},
        {"first from the shot's own last frame", set("from_shot_id", "s2"), kAnchors, kContinuity},
        {"first from last_used on the first shot, which has no previous shot", set("from_shot_id", "s1"), kAnchors,
         kContinuity, 0},
        {"last from first_used naming the shot itself rather than the next",
         [](AnchorScene&, const JSONValue& x) {
             // All three members have to change together: "last" with "first_used" is a valid
             // pair, but it needs the next shot, s3. Naming s2 leaves the shot id as the one thing
             // wrong.
             return withMember(withMember(withMember(x, "role", "last"), "source_edge", "first_used"), "from_shot_id",
                               "s2");
         },
         kAnchors, kContinuity},
        {"no asset_url", drop("asset_url"), kAnchors, kImageInput},
        {"an asset_url that is not a string", set("asset_url", 3), kAnchors, kImageInput},
        {"the render's image_url with a trailing slash", set("asset_url", kFirstURL + "/"), kAnchors, kImageInput},
        {"the last frame's URL for the first role", set("asset_url", kLastURL), kAnchors, kImageInput},
        {"an asset_url that is no URL although the render holds it",
         [](AnchorScene& s, const JSONValue& x) {
             // Render and anchor agree here, so the equality holds and the refusal shows that the
             // text must also be a URL.
             s.shots[1].render.inputs = JSONValue::object({{"image_url", "not a url"}});
             return withMember(x, "asset_url", "not a url");
         },
         kAnchors, kImageInput},
        {"a render without that input",
         [](AnchorScene& s, const JSONValue& x) {
             // The first role is matched against image_url and the last role against
             // last_frame_url. With only the latter present, a first anchor has nothing to match.
             s.shots[1].render.inputs = JSONValue::object({{"last_frame_url", kLastURL}});
             return x;
         },
         kAnchors, kImageInput},
        {"an image that is no original upload",
         [](AnchorScene& s, const JSONValue& x) {
             // The render is given the same address, so the match with the image input succeeds
             // and the separate rule about original uploads is reached, which reports under its
             // own field.
             const std::string url = "https://cdn.pellam.app/library/acct-7/anchor-first.png";
             s.shots[1].render.inputs = JSONValue::object({{"image_url", url}});
             return withMember(x, "asset_url", url);
         },
         "production.anchors.asset_url.image_url",
         "Use a durable original image file_url from this account's /uploads, without credentials, queries or "
         "fragments."},
        {"no source_frame", drop("source_frame"), kFrame, "Complete native source-frame evidence is required."},
        {"evidence of another scope",
         [](AnchorScene&, const JSONValue& x) {
             return withMember(x, "source_frame", withMember(*x["source_frame"], "scope", "display"));
         },
         kFrame, "Use complete upright_source version 1 evidence from an unchanged native source file."},
        {"a PNG the AI may not read", inScene([](AnchorScene& s) { s.readable.clear(); }), kAnchors,
         "The source PNG has not been approved for reading in this project; inspect and authorize that file first."},
        {"an unbound source shot", inScene([](AnchorScene& s) { s.shots[0].record.outputClipID.reset(); }), kAnchors,
         kNoVideo},
        {"a source clip no longer on the timeline",
         inScene([](AnchorScene& s) { s.shots[0].record.outputClipID = platform::Uuid::random(); }), kAnchors,
         kNoVideo},
        {"a still image as the source clip",
         ofClip(0, [](EditClip& c) { c.stillImageURL = tavlen::FileURL::fromPath("/tmp/still.png"); }), kAnchors,
         kNoVideo},
        {"a still still being converted", ofClip(0, [](EditClip& c) { c.needsStillConversion = true; }), kAnchors,
         kNoVideo},
        {"a hidden source clip", ofClip(0, [](EditClip& c) { c.isHidden = true; }), "production.clip_id",
         "Bind a visible current clip with valid used source geometry."},
        {"the source clip trimmed", ofClip(0, [](EditClip& c) { c.sourceDuration = 0.95; }), kFrame, kWindow},
        {"another source file", inScene([](AnchorScene& s) {
             // The copy has the same bytes and the clip keeps its window, so equal content does
             // not make it the same source: the file identity in the evidence still belongs to the
             // first path.
             const fs::path other = s.folder / "other.mp4";
             fs::copy_file(s.movie, other);
             EditClip c = s.clipOf(0);
             c.sourceURL = tavlen::FileURL::fromPath(other);
             s.replaceClip(c);
         }),
         kFrame, kWindow},
        {"the source shot's first frame for the previous shot's last",
         [](AnchorScene& s, const JSONValue& x) { return withMember(x, "source_frame", s.extract(0, kS1First)); },
         kFrame, kDriftMessage},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        AnchorScene scene;
        const JSONValue accepted =
            AnchorScene::anchorObject("first", "last_used", "s1", kFirstURL, scene.extract(0, kS1Last));
        // Proves the starting object good in this very scene, so that a later refusal is due to
        // the row's change.
        ASSERT_NO_THROW(scene.read(accepted));
        // Runs after the baseline read because it may alter the scene. In the last row it swaps in
        // a real frame requested at 300/600 where the edge is at 880/600, so genuine evidence of
        // the right clip is still refused.
        const JSONValue object = row.make(scene, accepted);
        const auto error = refusal([&] { scene.read(object, row.forShot); });
        ASSERT_TRUE(error) << "accepted";
        EXPECT_EQ(error->field, row.field);
        EXPECT_EQ(error->message(), row.message);
    }
}

// The anchor's fingerprint is SHA-256 of its eleven members' sorted compact JSON, judged by
// Python's hashlib over json.dumps of the same members (whole numbers written as integers).
TEST_F(AIFilmSourceAnchor, FingerprintIsTheHashOfTheElevenMembersItWasCheckedAgainst) {
    ORVIK_REQUIRE_TOOL("python3");
    AnchorScene scene;
    const JSONValue evidence = scene.extract(2, kS3First);
    const auto anchor = scene.read(AnchorScene::anchorObject("last", "first_used", "s3", kLastURL, evidence));
    const EditClip c = scene.clipOf(2);
    // The first five members repeat the anchor object. The other six are the current state it was
    // checked against: file identity, window start and length, speed, timeline position and frame
    // rate. A change to one of them changes the hash even where the frame itself stays the same.
    const JSONValue members = JSONValue::object({{"role", "last"},
                                                 {"source_edge", "first_used"},
                                                 {"from_shot_id", "s3"},
                                                 {"asset_url", kLastURL},
                                                 {"source_frame", evidence},
                                                 {"source", *evidence["source_file_identity"]},
                                                 {"source_in", c.sourceStart},
                                                 {"source_duration", c.sourceDuration},
                                                 {"speed", c.speed},
                                                 {"timeline_start", c.timelineStart},
                                                 {"project_frame_rate", 30}});
    const fs::path input = scene.folder / "members.json";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before Python opens it.
    std::ofstream(input) << members.encodedData();
    // Python would print a float 1.0 as "1.0", so whole() turns it into 1 while 2.5 stays as it
    // is. ensure_ascii=False keeps other characters as UTF-8 bytes instead of escapes, and the
    // empty line end lets the output be compared as exactly 64 digits.
    const std::string script =
        "import hashlib, json, sys\n"
        "def whole(v):\n"
        "    if isinstance(v, float) and v.is_integer(): return int(v)\n"
        "    if isinstance(v, dict): return {k: whole(x) for k, x in v.items()}\n"
        "    if isinstance(v, list): return [whole(x) for x in v]\n"
        "    return v\n"
        "v = whole(json.load(open(sys.argv[1], encoding='utf-8')))\n"
        "text = json.dumps(v, sort_keys=True, separators=(',', ':'), ensure_ascii=False)\n"
        "print(hashlib.sha256(text.encode('utf-8')).hexdigest(), end='')\n";
    const auto judged = mediatest::runTool({"python3", "-c", script, input.string()});
    ASSERT_EQ(judged.exitCode, 0) << judged.out;
    EXPECT_EQ(anchor.fingerprint, judged.out);

    // A locale that writes "1,5" reaches neither the stored evidence text nor the fingerprint.
    const std::string locale = std::setlocale(LC_ALL, nullptr);
    // The current locale was copied into a std::string first because a later setlocale call may
    // overwrite the buffer its result points to.
    ORVIK_REQUIRE_LOCALE("de_DE.UTF-8");
    // s3's duration of 2.5 is a value that locale-aware formatting would write as "2,5", so
    // equality with the earlier anchor shows that text and hash do not follow the locale.
    const auto german = scene.read(AnchorScene::anchorObject("last", "first_used", "s3", kLastURL, evidence));
    // The locale belongs to the whole process, so it is put back before other code runs.
    std::setlocale(LC_ALL, locale.c_str());
    EXPECT_EQ(german, anchor);
}

// A fallback read that delivered a neighbouring frame: the drift and the tolerance it used are
// held to the source half frame (1/60 s at 30 fps and speed 1).
TEST_F(AIFilmSourceAnchor, DriftAndToleranceOfAFallbackReadStayWithinAHalfFrame) {
    struct Row {
        const char* name;
        std::int64_t actualTicks;     // on 1/600, the request being 880
        std::int64_t toleranceTicks;  // on 1/600
        bool fallback;
        const char* field;  // none: accepted
        const char* message;
    };
    // The half frame is 1/60 s = 10 ticks of 1/600. 889 - 880 = 9 ticks passes in either
    // direction, 892 - 880 = 12 does not. The third row exceeds the limit with its tolerance too,
    // yet the drift is what gets named; the fourth keeps the drift at 9 so that its tolerance of
    // 11 decides.
    const Row rows[] = {
        {"drift 9/600 and tolerance 10/600", 889, 10, true, nullptr, nullptr},
        {"drift -9/600 (an earlier frame)", 871, 10, true, nullptr, nullptr},
        {"drift 12/600, past the half frame", 892, 12, true, kFrame, kDriftMessage},
        {"tolerance 11/600, past the half frame", 889, 11, true, "production.anchors.source_frame.used_tolerance",
         "The native sampling tolerance must not exceed the current source-space half-frame policy."},
        // The evidence reader already holds a first attempt to zero tolerance.
        {"a positive tolerance without a fallback", 880, 5, false, "production.anchors.source_frame.used_tolerance",
         "A first-attempt frame reports zero native tolerance."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        AnchorScene scene;
        // Real evidence is the base, and only the timing members are rewritten below, so file
        // identity, window and PNG remain those of an actual extraction.
        JSONValue evidence = scene.extract(0, kS1Last);
        SampleTime actual, tolerance;
        actual.value = row.actualTicks;
        actual.valid = true;
        tolerance.value = row.toleranceTicks;
        tolerance.valid = true;
        SampleTime requested = SampleTime::fromSeconds(kS1Last);
        // 880/600 s falls exactly on tick 880, so the request is marked as unrounded before the
        // drift is taken from it.
        requested.rounded = false;
        evidence = withMember(evidence, "actual_source_time", SFR::timeJSON(actual));
        // The drift is computed from the same actual and requested times that the evidence
        // reports, so its members agree with each other: 889 against 880 gives 9/600 = 0.015 s.
        evidence = withMember(evidence, "drift_source_seconds", *SFR::driftSeconds(actual, requested));
        evidence = withMember(evidence, "used_tolerance_fallback", row.fallback);
        evidence = withMember(evidence, "used_tolerance", SFR::timeJSON(tolerance));
        const JSONValue object = AnchorScene::anchorObject("first", "last_used", "s1", kFirstURL, evidence);
        const auto error = refusal([&] { scene.read(object); });
        // A null field marks an accepted row. The loop must leave here, since there is no error to
        // dereference below.
        if (!row.field) {
            EXPECT_FALSE(error) << error->description();
            continue;
        }
        ASSERT_TRUE(error) << "accepted";
        EXPECT_EQ(error->field, row.field);
        EXPECT_EQ(error->message(), row.message);
    }
}

// At speed 0.05 and 60 fps the source half frame (1/2400 s) is finer than the 1/600 grid the
// edges are quantized to: the last used frame's edge rounds onto the window's end, and a
// fallback read may still have searched 0.001 s.
TEST_F(AIFilmSourceAnchor, AtAVerySlowSpeedTheGridDecidesTheEdges) {
    AnchorScene scene;
    scene.timeline.frameRate = tavlen::ProjectFrameRate::fps60;
    EditClip slow = scene.clipOf(0);
    slow.speed = 0.05;  // source [0.5, 1.5) over timeline [0, 20)
    scene.replaceClip(slow);

    // Last frame at 1199/60: source 0.5 + 0.05 × 19.98333… = 1.4991666…, on 1/600 that is 1.5.
    const JSONValue lastEvidence = scene.extract(0, 899.0 / 600, 0.001);
    // 1.4991666… s is 899.5 ticks and rounds to 900, while the window covers ticks 300 up to but
    // not including 900. Evidence at tick 899 lies inside the window but cannot help, because the
    // edge itself is judged before a frame can count for it.
    const auto outside =
        refusal([&] { scene.read(AnchorScene::anchorObject("first", "last_used", "s1", kFirstURL, lastEvidence)); });
    ASSERT_TRUE(outside);
    EXPECT_EQ(outside->field, kFrame);
    EXPECT_EQ(outside->message(),
              "Native time quantization puts this edge outside the used window; obtain another valid source anchor.");

    // The first frame, read with the fallback's 0.001 s (on a 1/1000 time scale).
    JSONValue firstEvidence = scene.extract(0, kS1First, 0.001);
    // 0.001 s is 0.6 of a 1/600 tick and has no exact form on that scale, hence the scale of 1000.
    SampleTime tolerance;
    tolerance.value = 1;
    tolerance.timescale = 1000;
    tolerance.valid = true;
    firstEvidence = withMember(firstEvidence, "used_tolerance_fallback", true);
    firstEvidence = withMember(firstEvidence, "used_tolerance", SFR::timeJSON(tolerance));
    const JSONValue first = AnchorScene::anchorObject("first", "first_used", "s1", kFirstURL, firstEvidence);
    // Shot 0 anchors to its own first frame, so no previous shot is needed. The tolerance of 0.001
    // s is above the half frame of about 0.00042 s but below one tick of about 0.00167 s, so the
    // tick sets the limit here.
    EXPECT_NO_THROW(scene.read(first, 0));
    // 0.002 s is more than the 1/600 s the policy allows.
    tolerance.value = 2;
    const auto wide = refusal([&] {
        scene.read(
            withMember(first, "source_frame", withMember(firstEvidence, "used_tolerance", SFR::timeJSON(tolerance))),
            0);
    });
    ASSERT_TRUE(wide);
    EXPECT_EQ(wide->field, "production.anchors.source_frame.used_tolerance");
}

// A clip that shows no frame of the grid: it starts after a frame start and ends before the next.
TEST_F(AIFilmSourceAnchor, AClipBetweenTwoFrameStartsHasNoEdgeToAnchor) {
    AnchorScene scene;
    EditClip brief = scene.clipOf(0);
    brief.sourceStart = 0.5;
    brief.sourceDuration = 0.02;
    brief.timelineStart = 0.005;  // shows [0.005, 0.025); the frames start at 0 and 1/30
    scene.replaceClip(brief);
    // The evidence states the brief clip's own window of 0.02 s from 0.5, so it fits the current
    // clip and the refusal comes from the empty set of frames.
    const JSONValue evidence = scene.extractFrom(brief.id, 0.5, 0.02, 0.5, 1.0 / 60);
    const auto error =
        refusal([&] { scene.read(AnchorScene::anchorObject("first", "last_used", "s1", kFirstURL, evidence)); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->field, kFrame);
    EXPECT_EQ(error->message(), "The used source window has no current project frame.");
}

// Revalidation accepts a saved list only as the exact result of reading it again. The variants
// below each damage one property of a good anchor.
TEST_F(AIFilmSourceAnchor, RevalidationDemandsTheSavedListBackExactly) {
    AnchorScene scene;
    const auto first =
        scene.read(AnchorScene::anchorObject("first", "last_used", "s1", kFirstURL, scene.extract(0, kS1Last)));
    const auto last =
        scene.read(AnchorScene::anchorObject("last", "first_used", "s3", kLastURL, scene.extract(2, kS3First)));
    auto tampered = first;
    // Swaps the first digit for another valid one, so the fingerprint keeps its form and only its
    // value is wrong.
    tampered.fingerprint[0] = tampered.fingerprint[0] == '0' ? '1' : '0';
    auto padded = first;
    // Trailing spaces are legal after a JSON value, so the text still decodes to the same evidence
    // at exactly the largest allowed size. The subtraction is unsigned and relies on the real
    // evidence being shorter than that limit.
    padded.sourceFrame.append(Capture::maximumSourceFrameBytes - padded.sourceFrame.size(), ' ');
    auto oversized = padded;
    oversized.sourceFrame.push_back(' ');
    auto damaged = first;
    damaged.sourceFrame = "{\"version\":";
    auto otherURL = first;
    // A good URL that the render does hold, but as its last frame, so it fails for the first role.
    otherURL.assetURL = kLastURL;

    struct Row {
        const char* name;
        std::vector<FilmProductionState::SourceAnchor> anchors;
        const char* field;  // none: accepted
        const char* message;
    };
    // The rows also fix the order of rules: with three anchors the count is reported before the
    // repeated role, and an oversized text is reported before the count. The padded text decodes
    // to the right evidence and is still stale, because the saved text itself has to match.
    const Row rows[] = {
        {"no anchors", {}, nullptr, nullptr},
        {"a first and a last anchor", {first, last}, nullptr, nullptr},
        {"the same two the other way round", {last, first}, nullptr, nullptr},
        {"three anchors", {first, last, first}, kAnchors, "Expected at most one first and one last anchor."},
        {"two first anchors", {first, first}, kAnchors, "Each input role has at most one source anchor."},
        {"a changed fingerprint", {tampered}, kAnchors, kStale},
        {"evidence text of 32768 bytes that reads back compact", {padded}, kAnchors, kStale},
        {"evidence text of 32769 bytes", {oversized}, kAnchors, "Source-frame evidence is too large."},
        {"an oversized text among three", {first, last, oversized}, kAnchors, "Source-frame evidence is too large."},
        {"a stored URL the render no longer holds", {otherURL}, kAnchors, kImageInput},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto error = refusal(
            [&] { Capture::validateAnchors(row.anchors, scene.shot(1), scene.shots, scene.timeline, scene.readable); });
        if (!row.field) {
            EXPECT_FALSE(error) << error->description();
            continue;
        }
        ASSERT_TRUE(error) << "accepted";
        EXPECT_EQ(error->field, row.field);
        EXPECT_EQ(error->message(), row.message);
    }
    // The JSON form refuses the oversized text the same way, and a damaged text with the JSON
    // reader's own error.
    const auto large = refusal([&] { Capture::anchorJSON(oversized); });
    ASSERT_TRUE(large);
    EXPECT_EQ(large->description(), "production.anchors: Source-frame evidence is too large.");
    // Writing the JSON form checks size and syntax but not staleness, so the padded text that
    // revalidation refuses is accepted here.
    EXPECT_NO_THROW(Capture::anchorJSON(padded));
    EXPECT_THROW(Capture::anchorJSON(damaged), mcpkit::JSONError);
    EXPECT_THROW(Capture::validateAnchors({damaged}, scene.shot(1), scene.shots, scene.timeline, scene.readable),
                 mcpkit::JSONError);
}

}  // namespace

namespace {

// A source file that is gone cannot be described: the file system's own error comes through.
TEST_F(AIFilmSourceAnchor, AMissingSourceFileFailsWithTheFileSystemsOwnError) {
    AnchorScene scene;
    const JSONValue object =
        AnchorScene::anchorObject("first", "last_used", "s1", kFirstURL, scene.extract(0, kS1Last));
    // Both the object and the saved anchor are made while the movie exists, so its removal is the
    // one difference when they are checked again.
    const auto saved = scene.read(object);
    fs::remove(scene.movie);
    // The error is not turned into a PellamFilmError, so a caller that handles only refusals will
    // not catch it.
    EXPECT_THROW(scene.read(object), std::filesystem::filesystem_error);
    EXPECT_THROW(Capture::validateAnchors({saved}, scene.shot(1), scene.shots, scene.timeline, scene.readable),
                 std::filesystem::filesystem_error);
}

// The same anchors on a plan that went the whole way: stored as JSON bytes, decoded and checked
// as one story by the production graph, the anchor saved into the plan and the plan checked
// again, then revalidated against the graph's own shots until a trim makes it stale.
TEST_F(AIFilmSourceAnchor, AnAnchorSavedInAStoredPlanRevalidatesUntilItsSourceIsTrimmed) {
    AnchorScene scene;
    filmplan::Story story = filmplan::story(3);
    // The middle shot continues both neighbours: its render takes a first and a last frame.
    story.renders[1] =
        JSONValue::object({{"kind", "image_to_video"},
                           {"model", "pellam-film-1"},
                           {"prompt", "Shot 2: the pilot turns the valve."},
                           {"params", JSONValue::object({{"mode", "frames"}})},
                           {"inputs", JSONValue::object({{"image_url", kFirstURL}, {"last_frame_url", kLastURL}})},
                           {"context", filmplan::context()}});
    FilmProductionState plan = story.plan();
    // The plan's shots have their own ids but are bound to the scene's clips, so frames extracted
    // from the scene are evidence for the plan's shots.
    for (std::size_t i = 0; i < 3; ++i) plan.shots[i].outputClipID = scene.shot(int(i)).record.outputClipID;
    // Reading an anchor needs decoded shots, so the graph is built once before there are anchors
    // and again after they have been saved.
    const auto graph = tavlen::AIFilmProductionGraph::shots(plan);
    ASSERT_EQ(graph.size(), 3u);
    ASSERT_TRUE(graph[1].takesFrameInput(FilmProductionState::Role::first));

    const JSONValue first = AnchorScene::anchorObject("first", "last_used", filmplan::shotID(0).c_str(), kFirstURL,
                                                      scene.extract(0, kS1Last));
    const JSONValue last = AnchorScene::anchorObject("last", "first_used", filmplan::shotID(2).c_str(), kLastURL,
                                                     scene.extract(2, kS3First));
    // Both anchors belong to the middle shot, and the whole graph goes along because their sources
    // are its neighbours.
    plan.shots[1].anchors = {Capture::anchor(first, graph[1], graph, scene.timeline, scene.readable),
                             Capture::anchor(last, graph[1], graph, scene.timeline, scene.readable)};
    // Building the graph again sends the plan through its checks with the anchors in place, and
    // the shots used from here on carry the saved copies.
    const auto stored = tavlen::AIFilmProductionGraph::shots(plan);
    EXPECT_NO_THROW(
        Capture::validateAnchors(stored[1].record.anchors, stored[1], stored, scene.timeline, scene.readable));

    EditClip next = scene.clipOf(2);
    // Start 1.1 plus duration 1.4 keeps the source end at 2.5, so only the head moves. The first
    // anchor, taken from the first shot, stays valid; the refusal comes from the last one.
    next.sourceStart = 1.1;  // the next shot's head trimmed by 0.1 s
    next.sourceDuration = 1.4;
    scene.replaceClip(next);
    // The stored shots are reused without rebuilding, since the clip's window is taken from the
    // timeline at the time of the check.
    const auto error = refusal(
        [&] { Capture::validateAnchors(stored[1].record.anchors, stored[1], stored, scene.timeline, scene.readable); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->field, kFrame);
    EXPECT_EQ(error->message(), kWindow);
}

}  // namespace
