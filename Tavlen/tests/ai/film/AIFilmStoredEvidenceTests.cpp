// The form and bound rules of stored plan evidence: one table per rule family, each row naming
// what it breaks and the refusal it expects; the two patterns are judged by Python's re.
#include "Tavlen/ai/film/AIFilmGraphShot.h"
#include "Tavlen/ai/film/AIFilmStoredEvidence.h"
#include "Tavlen/tests/ai/film/FilmPlanFixtures.h"
#include "Tavlen/tests/cloud/film/FilmFixtures.h"
#include "Tavlen/tests/media/MediaFixtures.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <sstream>

using namespace tavlen;
namespace Evidence = tavlen::AIFilmProductionEvidence;
using Plan = FilmProductionState;
using Layer = FilmProductionState::Layer;
using Role = FilmProductionState::Role;

namespace {

// This text covers more than 128 values, repeats, wrong order and NaN. Range and infinity have the
// next text, so the two show which group of rules refused a list.
const std::string storedEvidenceTestTimes = "Stored sample requests must be bounded, distinct and ordered.";
const std::string storedEvidenceTestSeconds = "Stored timeline seconds must be finite and bounded.";
const std::string storedEvidenceTestFingerprint =
    "Snapshot fingerprints must be exactly 64 lower-case hexadecimal characters.";
const std::string storedEvidenceTestActionID = "Invalid action id in stored evidence.";
const std::string storedEvidenceTestSamples = "Action sample records must be bounded and distinct.";
const std::string storedEvidenceTestUnbound = "An unbound shot has no output binding.";
const std::string storedEvidenceTestAnchors = "At most one historical source anchor per frame input role is allowed.";
const std::string storedEvidenceTestTooLarge = "Source-frame evidence is too large.";
// Shared by two failures: a repeated cue id and a plan of more than 400 cues.
const std::string storedEvidenceTestCueIDs = "Cue ids must be distinct in a bounded spotting plan.";
const std::string storedEvidenceTestCueShots = "Sound cues must reference distinct existing shots.";
const std::string storedEvidenceTestCueEnd = "Cue duration/end is outside the supported timeline.";
const std::string storedEvidenceTestFoley = "Foley targets one new visible action, not a completed entry action.";
// Covers a silence cue that lacks its reason or recovery, recovers away from its end, or is bound
// to an audio clip.
const std::string storedEvidenceTestSilence =
    "Silence needs an explicit reason and recovery at its end, without an audio binding.";

// The same text answers a blank string and one that is too long, so each limit in the tables is
// tested from both sides with one expected message.
std::string storedEvidenceTestBounded(int n) {
    return "A nonempty string of at most " + std::to_string(n) + " UTF-16 characters is required.";
}

// The refusal as "field: message", or "" when accepted.
std::string storedEvidenceTestRefusal(const std::function<void()>& check) {
    try {
        check();
        // The empty string stands for acceptance, so a table can compare accepted and refused
        // cases with a single equality. Exceptions that are not a PellamFilmError are left to
        // escape.
        return "";
    } catch (const PellamFilmError& error) {
        return error.description();
    }
}

// Most rules here report under the field "production"; the tables for cues, times and reviews
// store just the message and add the field through this helper.
std::string storedEvidenceTestAt(const std::string& message) { return "production: " + message; }

// A three-shot plan carrying evidence of every kind: a bound and reviewed first shot with both
// anchors, and one cue of each layer.
Plan storedEvidenceTestPlan() {
    auto plan = filmplan::story(3).plan();
    // The three shots differ on purpose: the first has a clip and a fingerprint, the second a clip
    // without a fingerprint, and the third neither. Giving the third a fingerprint alone is
    // therefore enough to break the binding rule.
    plan.shots[0].outputClipID = platform::Uuid::random();
    plan.shots[0].boundSourceFingerprint = filmplan::fingerprint('e');
    plan.shots[0].review = filmplan::review(0);
    // The first anchor is at index 0 and the last at index 1; the shot table addresses them by
    // these positions.
    plan.shots[0].anchors = {filmplan::anchor(Role::first), filmplan::anchor(Role::last)};
    plan.shots[1].outputClipID = platform::Uuid::random();
    auto music = filmplan::cue("music", {0, 1, 2});
    // The alignment starts with one of its two notes, so removing that one leaves an alignment
    // with no notes.
    music.alignment = FilmProductionState::Alignment{filmplan::fingerprint('f'), "Peaks on the cut.", std::nullopt};
    // The order matters: the cue table edits these by index, from 0 for music to 3 for silence.
    // The foley cue belongs to the second shot and names that shot's own new action.
    plan.soundCues = {music, filmplan::cue("room", {1}, Layer::environment), filmplan::cue("turn", {1}, Layer::foley, 1),
                      filmplan::cue("hush", {2}, Layer::silence)};
    return plan;
}

// Decodes the shots one at a time, without the checks across a whole plan. Tests build the graph
// once and then alter the evidence passed beside it.
std::vector<AIFilmProductionGraph::Shot> storedEvidenceTestGraph(const Plan& plan) {
    std::vector<AIFilmProductionGraph::Shot> graph;
    for (const auto& shot : plan.shots) graph.push_back(AIFilmProductionGraph::Shot::decode(shot));
    return graph;
}

// One line per candidate: 1 when the pattern matches the whole text, else 0.
std::vector<bool> storedEvidenceTestPythonMatches(const std::string& pattern, const std::vector<std::string>& texts) {
    // The pattern is the first argument and the candidates follow it, so one Python process judges
    // the whole list. Spaces and newlines inside a candidate stay part of that argument.
    std::vector<std::string> argv{"/usr/bin/python3", "-c",
                                  "import re, sys\n"
                                  "for text in sys.argv[2:]:\n"
                                  "    print(1 if re.search(sys.argv[1], text) else 0)\n",
                                  pattern};
    // Order is kept, so answer i belongs to text i.
    argv.insert(argv.end(), texts.begin(), texts.end());
    const auto result = mediatest::runTool(argv);
    // Python prints one line per candidate. If it stops early, the result is shorter than the
    // input, which the callers catch by comparing the sizes before they index.
    std::vector<bool> matches;
    std::istringstream lines(result.out);
    for (std::string line; std::getline(lines, line);) matches.push_back(line == "1");
    return matches;
}

}  // namespace

TEST(AIFilmStoredEvidence, FingerprintsAndActionIDsMatchExactlyWhatPythonsPatternsMatch) {
    ORVIK_REQUIRE_JUDGE(std::filesystem::exists("/usr/bin/python3"), "python3");
    // 54 digits plus the 10 of "abcdef1234" make 64, a valid fingerprint that mixes letters and
    // digits. The broken candidates are cut from it.
    const std::string hex64 = filmplan::fingerprint('0').substr(0, 54) + "abcdef1234";
    // The newline candidates test the anchors: a pattern ending in $ would accept a text with one
    // newline after it, while \Z does not. The second of them has the right length of 64, so only
    // its first character is wrong.
    const std::vector<std::string> fingerprints{
        hex64, std::string(64, 'f'), std::string(63, 'a'), std::string(65, 'a'), std::string(64, 'A'),
        hex64.substr(0, 63) + "g", hex64 + "\n", "\n" + hex64.substr(1), hex64.substr(0, 63) + " ", "",
        hex64.substr(0, 62) + "\xc3\xa9",  // 64 bytes but 63 characters
    };
    // 48 and 49 letters stand on either side of the length limit; the others probe upper case,
    // characters outside the allowed set, the empty text and a trailing newline.
    const std::vector<std::string> actions{
        "a", std::string(48, 'z'), std::string(49, 'z'), "turn_valve", "open-hatch-2", "Turn", "turn.valve", "",
        "turn valve", "turn\n", "\xc3\xa9tape", "a/b",
    };
    // \A and \z of the stored rules; Python writes the end anchor \Z.
    const auto fingerprintJudge = storedEvidenceTestPythonMatches(R"(\A[a-f0-9]{64}\Z)", fingerprints);
    const auto actionJudge = storedEvidenceTestPythonMatches(R"(\A[a-z0-9_-]{1,48}\Z)", actions);
    // The loops below index the judges' answers by candidate, so a short answer has to stop the
    // test here.
    ASSERT_EQ(fingerprintJudge.size(), fingerprints.size());
    ASSERT_EQ(actionJudge.size(), actions.size());
    for (std::size_t i = 0; i < fingerprints.size(); ++i) {
        // The rule and Python decide the same text independently; the expected refusal follows
        // from Python's answer and not from a list written by hand.
        const auto refusal = storedEvidenceTestRefusal([&] { Evidence::requireFingerprint(fingerprints[i]); });
        EXPECT_EQ(refusal, fingerprintJudge[i] ? "" : storedEvidenceTestAt(storedEvidenceTestFingerprint))
            << "fingerprint candidate " << i;
    }
    for (std::size_t i = 0; i < actions.size(); ++i) {
        const auto refusal = storedEvidenceTestRefusal([&] { Evidence::requireStoredActionID(actions[i]); });
        EXPECT_EQ(refusal, actionJudge[i] ? "" : storedEvidenceTestAt(storedEvidenceTestActionID))
            << "action candidate " << i << " '" << actions[i] << "'";
    }
    // The table holds both outcomes of each pattern, so the comparison cannot pass vacuously.
    EXPECT_TRUE(fingerprintJudge[0] && !fingerprintJudge[2]);
    EXPECT_TRUE(actionJudge[1] && !actionJudge[2]);
}

TEST(AIFilmStoredEvidence, StoredSecondsAreBoundedDistinctOrderedThenFinite) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<double> increasing128, increasing129;
    // The loop puts 0 to 63.5 in the first list and the single value 64 in the second. The first
    // 128 values are then inserted in front of it, giving 129 increasing values within the time
    // limit, so the count alone can refuse them.
    for (int i = 0; i < 129; ++i) (i < 128 ? increasing128 : increasing129).push_back(i * 0.5);
    increasing129.insert(increasing129.begin(), increasing128.begin(), increasing128.end());
    struct Case {
        const char* name;
        std::vector<double> times;
        std::string message;  // "" when accepted
    };
    // NaN compares false with everything, itself included, and is expected under the ordering text
    // even when alone, whereas infinity can be ordered and fails as not finite. Zero and minus
    // zero compare equal, so together they are a repeat, but minus zero alone is not negative. The
    // limit of 86400 s is itself allowed.
    const std::vector<Case> cases{
        {"empty", {}, ""},
        {"128 increasing", increasing128, ""},
        {"129 increasing", increasing129, storedEvidenceTestTimes},
        {"repeated", {1, 2, 2}, storedEvidenceTestTimes},
        {"out of order", {2, 1}, storedEvidenceTestTimes},
        {"minus zero and zero are one value", {-0.0, 0.0}, storedEvidenceTestTimes},
        {"NaN alone", {nan}, storedEvidenceTestTimes},
        {"NaN after a value", {1, nan}, storedEvidenceTestTimes},
        {"infinity", {1, inf}, storedEvidenceTestSeconds},
        {"last second", {0, 86400}, ""},
        {"past the last second", {86400.000001}, storedEvidenceTestSeconds},
        {"minus zero", {-0.0}, ""},
        {"negative", {-0.001}, storedEvidenceTestSeconds},
        {"order is tested before bounds", {-1, -2}, storedEvidenceTestTimes},
    };
    for (const auto& c : cases) {
        const auto refusal = storedEvidenceTestRefusal([&] { Evidence::requireStoredTimes(c.times); });
        EXPECT_EQ(refusal, c.message.empty() ? "" : storedEvidenceTestAt(c.message)) << c.name;
    }
}

TEST(AIFilmStoredEvidence, OutputReviewRulesInOrder) {
    using Review = FilmProductionState::OutputReview;
    // Builds a sample with one good time and a good note, so that in the rows using it the id or
    // the number of samples decides.
    const auto sample = [](std::string id) { return FilmProductionState::ActionSamples{std::move(id), {0.5}, "Seen."}; };
    struct Case {
        // A row edits a valid review in place. Where it breaks several rules at once, the message
        // shows which of them is tested first.
        const char* name;
        std::function<void(Review&)> change;
        std::string message;
    };
    // The limits are 1000 characters for the notes of the review and its seams, 400 for the notes
    // of a sample, 24 samples and 128 times per list. Rows with two faults fix the order: times,
    // notes, fingerprint, then samples, then seams.
    const std::vector<Case> cases{
        {"valid", [](Review&) {}, ""},
        {"no samples and no seams", [](Review& r) { r.actionSamples.clear(); r.previous.reset(); r.next.reset(); }, ""},
        {"source times out of order", [](Review& r) { r.sourceTimes = {1, 0}; }, storedEvidenceTestTimes},
        {"notes blank", [](Review& r) { r.notes = " \n\t"; }, storedEvidenceTestBounded(1000)},
        {"notes of 1000", [](Review& r) { r.notes = std::string(1000, 'n'); }, ""},
        {"notes of 1001", [](Review& r) { r.notes = std::string(1001, 'n'); }, storedEvidenceTestBounded(1000)},
        {"source fingerprint upper case", [](Review& r) { r.sourceFingerprint = std::string(64, 'B'); },
         storedEvidenceTestFingerprint},
        {"order: times before notes before fingerprint",
         [](Review& r) { r.sourceTimes = {1, 1}; r.notes = ""; r.sourceFingerprint = ""; }, storedEvidenceTestTimes},
        {"24 samples",
         [&](Review& r) {
             r.actionSamples.clear();
             // The ids a0 to a23 are distinct and well formed, so 24 passes on the count alone.
             for (int i = 0; i < 24; ++i) r.actionSamples.push_back(sample("a" + std::to_string(i)));
         },
         ""},
        {"25 samples",
         [&](Review& r) {
             r.actionSamples.clear();
             // One more distinct id, a24, goes past the limit without causing a repeat.
             for (int i = 0; i < 25; ++i) r.actionSamples.push_back(sample("a" + std::to_string(i)));
         },
         storedEvidenceTestSamples},
        {"two samples of one action", [&](Review& r) { r.actionSamples = {sample("turn"), sample("turn")}; },
         storedEvidenceTestSamples},
        {"sample action id with a dot", [&](Review& r) { r.actionSamples = {sample("turn.valve")}; },
         storedEvidenceTestActionID},
        {"sample times repeated", [](Review& r) { r.actionSamples[0].sourceTimes = {0.5, 0.5}; }, storedEvidenceTestTimes},
        {"sample notes of 401", [](Review& r) { r.actionSamples[0].notes = std::string(401, 'n'); },
         storedEvidenceTestBounded(400)},
        {"previous seam times negative", [](Review& r) { r.previous->timelineTimes = {-1}; }, storedEvidenceTestSeconds},
        {"previous seam notes empty", [](Review& r) { r.previous->notes = ""; }, storedEvidenceTestBounded(1000)},
        {"next seam fingerprint of 63", [](Review& r) { r.next->fingerprint = std::string(63, 'c'); },
         storedEvidenceTestFingerprint},
        {"next seam times over 128",
         [](Review& r) {
             r.next->timelineTimes.clear();
             // 0 to 128 are 129 increasing seconds far below the last allowed one, so it is the
             // count that is refused.
             for (int i = 0; i < 129; ++i) r.next->timelineTimes.push_back(i);
         },
         storedEvidenceTestTimes},
        {"samples are checked before seams",
         [&](Review& r) { r.actionSamples = {sample("Bad")}; r.previous->notes = ""; }, storedEvidenceTestActionID},
    };
    for (const auto& c : cases) {
        // Made anew for each case, since the change edits it in place.
        auto review = filmplan::review(0);
        c.change(review);
        // The review is checked directly, without a plan or a graph, which shows that these rules
        // depend on nothing but the review itself.
        const auto refusal = storedEvidenceTestRefusal([&] { Evidence::validateStoredReview(review); });
        EXPECT_EQ(refusal, c.message.empty() ? "" : storedEvidenceTestAt(c.message)) << c.name;
    }
}

TEST(AIFilmStoredEvidence, ShotBindingsReviewsAndAnchors) {
    struct Case {
        const char* name;
        std::function<void(Plan&)> change;
        // Holds the field as well, because this table expects several: image addresses are refused
        // under inputs.image_url and frame evidence under source_frame, while the binding rules
        // use "production".
        std::string refusal;  // "field: message", "" when accepted
    };
    const auto at = storedEvidenceTestAt;
    // The explicit reference return type matters: without it the lambda would return a copy of the
    // shot and the edits would never reach the plan.
    const auto first = [](Plan& p) -> Plan::Shot& { return p.shots[0]; };
    // The binding rule works one way: a fingerprint needs an output clip, but a clip may stand
    // without a fingerprint. The frame sizes are reached by adding spaces, which JSON allows after
    // a value, so the text of 32768 bytes still decodes and the text of 32769 is refused for its
    // size.
    const std::vector<Case> cases{
        {"valid", [](Plan&) {}, ""},
        {"bound fingerprint malformed", [&](Plan& p) { first(p).boundSourceFingerprint = "abc"; },
         at(storedEvidenceTestFingerprint)},
        {"fingerprint without an output clip", [&](Plan& p) { first(p).outputClipID.reset(); },
         at(storedEvidenceTestUnbound)},
        {"output clip without a fingerprint", [&](Plan& p) { first(p).boundSourceFingerprint.reset(); }, ""},
        {"malformed fingerprint is named before the missing clip",
         [&](Plan& p) { first(p).outputClipID.reset(); first(p).boundSourceFingerprint = "x"; },
         at(storedEvidenceTestFingerprint)},
        {"review rules run", [&](Plan& p) { first(p).review->notes = ""; }, at(storedEvidenceTestBounded(1000))},
        {"two first anchors", [&](Plan& p) { first(p).anchors[1].role = Role::first; }, at(storedEvidenceTestAnchors)},
        {"one last anchor", [&](Plan& p) { first(p).anchors.erase(first(p).anchors.begin()); }, ""},
        {"three anchors",
         [&](Plan& p) { first(p).anchors.push_back(filmplan::anchor(Role::first)); }, at(storedEvidenceTestAnchors)},
        {"anchor from no shot", [&](Plan& p) { first(p).anchors[0].fromShotID = "  "; }, at(storedEvidenceTestBounded(80))},
        {"anchor shot id of 81", [&](Plan& p) { first(p).anchors[0].fromShotID = std::string(81, 's'); },
         at(storedEvidenceTestBounded(80))},
        {"anchor fingerprint empty", [&](Plan& p) { first(p).anchors[1].fingerprint = ""; },
         at(storedEvidenceTestFingerprint)},
        {"anchor image over plain http",
         [&](Plan& p) { first(p).anchors[0].assetURL = "http://files.pellam.app/originals/acct/frame.png"; },
         "inputs.image_url: Use a durable original image file_url from this account's /uploads, without "
         "credentials, queries or fragments."},
        {"anchor image with a query",
         [&](Plan& p) { first(p).anchors[0].assetURL = std::string(filmplan::anchorImageURL) + "?sig=1"; },
         "inputs.image_url: Use a durable original image file_url from this account's /uploads, without "
         "credentials, queries or fragments."},
        {"anchor image outside the originals",
         [&](Plan& p) { first(p).anchors[0].assetURL = "https://files.pellam.app/originals/acct/"; },
         "inputs.image_url: Use an original image file_url returned by /uploads."},
        {"source frame of exactly 32768 bytes",
         [&](Plan& p) { first(p).anchors[0].sourceFrame.resize(32768, ' '); }, ""},
        {"source frame of 32769 bytes",
         [&](Plan& p) { first(p).anchors[0].sourceFrame.resize(32769, ' '); }, at(storedEvidenceTestTooLarge)},
        {"source frame of the wrong version",
         [&](Plan& p) {
             // The evidence is stored as text, so one member is replaced in the JSON value and the
             // result is encoded again. It remains valid JSON, and the refusal concerns its
             // content.
             first(p).anchors[1].sourceFrame =
                 filmtest::withMember(filmplan::sourceFrameEvidence(), "version", mcpkit::JSONValue(2.0)).encodedString();
         },
         "source_frame: Use complete upright_source version 1 evidence from an unchanged native source file."},
        {"source frame PNG path relative",
         [&](Plan& p) {
             // The name "image.file" reaches a nested member, and the same path comes back in the
             // field of the refusal.
             first(p).anchors[1].sourceFrame =
                 filmtest::withMember(filmplan::sourceFrameEvidence(), "image.file", mcpkit::JSONValue("frame.png"))
                     .encodedString();
         },
         "source_frame.image.file: Use an absolute standardized local file path."},
        {"a later shot's evidence is checked too", [](Plan& p) { p.shots[2].boundSourceFingerprint = filmplan::fingerprint(); },
         at(storedEvidenceTestUnbound)},
    };
    const auto plan = storedEvidenceTestPlan();
    // Built once from the unchanged plan. The cases alter only what is passed as shots and cues,
    // so the refusal comes from the evidence check and not from decoding the graph.
    const auto graph = storedEvidenceTestGraph(plan);
    for (const auto& c : cases) {
        // Each case edits its own copy, so that one fault does not carry over to the next row.
        auto changed = plan;
        c.change(changed);
        const auto refusal =
            storedEvidenceTestRefusal([&] { Evidence::validateStoredEvidence(changed.shots, changed.soundCues, graph); });
        EXPECT_EQ(refusal, c.refusal) << c.name;
    }
}

TEST(AIFilmStoredEvidence, SourceFrameThatIsNotJSONPassesItsDecodingErrorOn) {
    auto plan = storedEvidenceTestPlan();
    plan.shots[0].anchors[0].sourceFrame = "{\"version\":";
    // Decoding the shots stands outside the expected throw, so it has to get through the damaged
    // text; the JSON error must come from the evidence check.
    const auto graph = storedEvidenceTestGraph(plan);
    EXPECT_THROW(Evidence::validateStoredEvidence(plan.shots, plan.soundCues, graph), mcpkit::JSONError);
}

TEST(AIFilmStoredEvidence, SoundCueRules) {
    using Cue = FilmProductionState::SoundCue;
    struct Case {
        const char* name;
        // Edits the cue list by position. Shots and graph are left alone, so a refusal can be
        // traced to the cues.
        std::function<void(std::vector<Cue>&)> change;
        std::string message;  // "" when accepted; always under "production"
    };
    // Cues of the fixture plan: 0 music on all shots with an alignment, 1 environment, 2 foley of
    // shot 2's new action, 3 silence.
    const std::vector<Case> cases{
        {"valid", [](auto&) {}, ""},
        {"no cues", [](auto& c) { c.clear(); }, ""},
        {"400 cues",
         [](auto& c) {
             c.clear();
             // The ids c0 to c399 are distinct and each cue names an existing shot, which leaves
             // the number of cues as the thing under test.
             for (int i = 0; i < 400; ++i) c.push_back(filmplan::cue("c" + std::to_string(i), {0}));
         },
         ""},
        {"401 cues",
         [](auto& c) {
             c.clear();
             // One cue more, c400, and the list is refused with the text that also covers repeated
             // ids.
             for (int i = 0; i < 401; ++i) c.push_back(filmplan::cue("c" + std::to_string(i), {0}));
         },
         storedEvidenceTestCueIDs},
        {"repeated id", [](auto& c) { c[1].id = c[0].id; }, storedEvidenceTestCueIDs},
        {"id blank", [](auto& c) { c[0].id = "\n"; }, storedEvidenceTestBounded(80)},
        {"id of 81", [](auto& c) { c[0].id = std::string(81, 'i'); }, storedEvidenceTestBounded(80)},
        {"purpose of 401", [](auto& c) { c[1].purpose = std::string(401, 'p'); }, storedEvidenceTestBounded(400)},
        {"no shots", [](auto& c) { c[0].shotIDs.clear(); }, storedEvidenceTestCueShots},
        {"a shot twice", [](auto& c) { c[0].shotIDs = {filmplan::shotID(0), filmplan::shotID(0)}; },
         storedEvidenceTestCueShots},
        {"a shot not in the plan", [](auto& c) { c[1].shotIDs = {"shot-9"}; }, storedEvidenceTestCueShots},
        {"101 shots",
         [](auto& c) {
             c[0].shotIDs.clear();
             // 101 distinct ids, so the refusal is not for naming a shot twice.
             for (int i = 0; i < 101; ++i) c[0].shotIDs.push_back("s" + std::to_string(i));
         },
         storedEvidenceTestCueShots},
        {"at negative", [](auto& c) { c[0].at = -0.5; }, storedEvidenceTestSeconds},
        {"duration infinite", [](auto& c) { c[0].duration = std::numeric_limits<double>::infinity(); },
         storedEvidenceTestSeconds},
        {"ends exactly at the last second", [](auto& c) { c[0].at = 86000; c[0].duration = 400; }, ""},
        {"ends past the last second", [](auto& c) { c[0].at = 86000; c[0].duration = 400.5; }, storedEvidenceTestCueEnd},
        {"duration zero", [](auto& c) { c[0].duration = 0; }, storedEvidenceTestCueEnd},
        {"duration minus zero", [](auto& c) { c[0].duration = -0.0; }, storedEvidenceTestCueEnd},
        {"action id upper case", [](auto& c) { c[1].actionID = "Turn"; }, storedEvidenceTestActionID},
        {"a non-foley cue may name an action", [](auto& c) { c[1].actionID = filmplan::actionID(1); }, ""},
        {"foley on two shots", [](auto& c) { c[2].shotIDs.push_back(filmplan::shotID(2)); }, storedEvidenceTestFoley},
        {"foley without an action", [](auto& c) { c[2].actionID.reset(); }, storedEvidenceTestFoley},
        {"foley of an action completed before the shot", [](auto& c) { c[2].actionID = filmplan::actionID(0); },
         storedEvidenceTestFoley},
        {"foley of another shot's action", [](auto& c) { c[2].actionID = filmplan::actionID(2); },
         storedEvidenceTestFoley},
        {"silence reason of 401 on a music cue", [](auto& c) { c[0].silenceReason = std::string(401, 'r'); },
         storedEvidenceTestBounded(400)},
        {"non-silence cue with a reason and a recovery anywhere",
         [](auto& c) { c[0].silenceReason = "Only its form counts."; c[0].recoveryAt = 50; }, ""},
        {"recovery past the last second", [](auto& c) { c[0].recoveryAt = 90000; }, storedEvidenceTestSeconds},
        {"silence recovers 0.0009 s late", [](auto& c) { c[3].recoveryAt = *c[3].recoveryAt + 0.0009; }, ""},
        {"silence recovers 0.0009 s early", [](auto& c) { c[3].recoveryAt = *c[3].recoveryAt - 0.0009; }, ""},
        {"silence recovers 0.0011 s late", [](auto& c) { c[3].recoveryAt = *c[3].recoveryAt + 0.0011; },
         storedEvidenceTestSilence},
        {"silence without a recovery", [](auto& c) { c[3].recoveryAt.reset(); }, storedEvidenceTestSilence},
        {"silence without a reason", [](auto& c) { c[3].silenceReason.reset(); }, storedEvidenceTestSilence},
        {"silence bound to an audio clip", [](auto& c) { c[3].audioClipID = platform::Uuid::random(); },
         storedEvidenceTestSilence},
        {"alignment fingerprint malformed", [](auto& c) { c[0].alignment->fingerprint = "0"; },
         storedEvidenceTestFingerprint},
        {"alignment measured note blank", [](auto& c) { c[0].alignment->measuredNote = " "; },
         storedEvidenceTestBounded(400)},
        {"alignment listened note of 401", [](auto& c) { c[0].alignment->listenedNote = std::string(401, 'l'); },
         storedEvidenceTestBounded(400)},
        {"alignment without notes", [](auto& c) { c[0].alignment->measuredNote.reset(); }, ""},
        {"the first failing cue is named", [](auto& c) { c[1].purpose = ""; c[0].duration = 0; }, storedEvidenceTestCueEnd},
    };
    // The cue times work out from at plus duration: 86000 + 400 = 86400 is allowed, 400.5 is too
    // long. A silence cue has to recover at that end to within a thousandth of a second, so 0.0009
    // s off passes in both directions and 0.0011 s does not. Other layers may recover elsewhere,
    // as long as the time itself is in range.
    const auto plan = storedEvidenceTestPlan();
    const auto graph = storedEvidenceTestGraph(plan);
    for (const auto& c : cases) {
        // Only the cues are copied; the shots are passed unchanged and are known to be valid from
        // the first row.
        auto cues = plan.soundCues;
        c.change(cues);
        // Cues are judged in list order. In the last row the music cue has no duration and the
        // next cue no purpose, and the music cue's fault is the one reported.
        const auto refusal = storedEvidenceTestRefusal([&] { Evidence::validateStoredEvidence(plan.shots, cues, graph); });
        EXPECT_EQ(refusal, c.message.empty() ? "" : storedEvidenceTestAt(c.message)) << c.name;
    }
}

TEST(AIFilmStoredEvidence, ShotsAreCheckedBeforeCues) {
    auto plan = storedEvidenceTestPlan();
    // The graph is taken before the damage, so both faults below reach the evidence check
    // together.
    const auto graph = storedEvidenceTestGraph(plan);
    plan.shots[1].boundSourceFingerprint = filmplan::fingerprint();
    // The second shot now has a fingerprint without a clip, which breaks the binding rule.
    plan.shots[1].outputClipID.reset();
    // A fault of its own in the first cue. As both would be refused separately, the message shows
    // that shots, even a later one, come before the cues.
    plan.soundCues[0].duration = 0;
    EXPECT_EQ(storedEvidenceTestRefusal([&] { Evidence::validateStoredEvidence(plan.shots, plan.soundCues, graph); }),
              storedEvidenceTestAt(storedEvidenceTestUnbound));
}
