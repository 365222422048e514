/*
 * Checks the manifest in two halves: the rules that turn a commit stage and what is seen on disk
 * into a verdict for each file, and the JSON text the record is stored as. The rule tests build a
 * manifest at each stage and compare its answers with written-out tables, so a changed rule shows
 * up as one differing cell. The coding tests run encoded() and decode() against each other and
 * against jq, then damage one key at a time to see that the refusal names it. The recording paths
 * are plain text here, and no files are created at them.
 */
#include "core/recording/ScreenRecordingManifest.h"
#include "core/tests/recording/RecordingTestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <unordered_set>
#include <vector>

using namespace tavlen;
using recordingtest::manifest;
using Stage = ScreenRecordingManifest::CommitStage;
using Obs = ScreenRecordingManifest::DirectoryObservation;
using Res = ScreenRecordingManifest::FileResolution;

namespace {

// Maintained by hand: the first test compares its size with stageCount, so a new stage fails there
// until it is listed.
const std::vector<Stage> kAllStages = {Stage::writing,      Stage::committingMain,
                                       Stage::mainCommitted, Stage::committingMicrophone,
                                       Stage::allCommitted,  Stage::microphoneOnlyCommitting,
                                       Stage::microphoneOnlyCommitted};

// The verdicts for the four reachable observations (temp, final) = 00, 01, 10, 11.
using Row = std::array<Res, 4>;
// No move was announced for this file, so something at the final path is no proof of a commit:
// observation 01 still gives notCommitted(false). Only the temporary decides the flag.
const Row kNotCommitted = {Res::notCommitted(false), Res::notCommitted(false), Res::notCommitted(true),
                           Res::notCommitted(true)};
// The move was announced but not confirmed. A temporary that is still there means it did not
// happen (10 and 11), the final file alone means it did (01), and neither means the recording is
// lost (00).
const Row kAnnounced = {Res::lost(), Res::committed(), Res::notCommitted(true), Res::notCommitted(true)};
// The move was confirmed, so only the final path counts: 10 gives committedButMissing although a
// temporary exists.
const Row kFinished = {Res::committedButMissing(), Res::committed(), Res::committedButMissing(), Res::committed()};

// Bit 1 of i is the temporary and bit 0 the final file, in the order Row uses: i = 2 becomes
// reachable(true, false), a temporary alone.
Obs observation(int i) { return Obs::reachable((i & 2) != 0, (i & 1) != 0); }

}  // namespace

TEST(ScreenRecordingManifest, StageRawValues) {
    ASSERT_EQ(kAllStages.size(), ScreenRecordingManifest::stageCount);
    for (auto s : kAllStages) EXPECT_EQ(ScreenRecordingManifest::stageFromRaw(ScreenRecordingManifest::rawValue(s)), s);
    EXPECT_EQ(ScreenRecordingManifest::rawValue(Stage::microphoneOnlyCommitted), "microphoneOnlyCommitted");
    // Names must match exactly, case included; an unknown one gives nullopt and not some default
    // stage.
    EXPECT_EQ(ScreenRecordingManifest::stageFromRaw("Writing"), std::nullopt);
    EXPECT_EQ(ScreenRecordingManifest::stageFromRaw("committed"), std::nullopt);
}

TEST(ScreenRecordingManifest, MovieResolutionTable) {
    // The movie's move is open only at committingMain and confirmed from mainCommitted to
    // allCommitted. The two microphone-only stages leave the movie uncommitted, so its temporary
    // can still be salvaged there.
    const std::vector<std::pair<Stage, Row>> table = {
        {Stage::writing, kNotCommitted},
        {Stage::committingMain, kAnnounced},
        {Stage::mainCommitted, kFinished},
        {Stage::committingMicrophone, kFinished},
        {Stage::allCommitted, kFinished},
        {Stage::microphoneOnlyCommitting, kNotCommitted},
        {Stage::microphoneOnlyCommitted, kNotCommitted},
    };
    for (const auto& [stage, row] : table) {
        const auto m = manifest(stage);
        // An unreachable volume overrides the stage, because not seeing a file there proves
        // nothing about it.
        EXPECT_EQ(m.mainResolution(Obs::volumeUnavailable()), Res::volumeUnavailable());
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(m.mainResolution(observation(i)), row[i])
                << ScreenRecordingManifest::rawValue(stage) << " observation " << i;
    }
}

TEST(ScreenRecordingManifest, MicrophoneResolutionTable) {
    // The microphone has two ways to its announced state: committingMicrophone after the movie, or
    // microphoneOnlyCommitting without it. At mainCommitted its own move has not begun, so a lone
    // final file (observation 1) still gives notCommitted(false).
    const std::vector<std::pair<Stage, Row>> table = {
        {Stage::writing, kNotCommitted},
        {Stage::committingMain, kNotCommitted},
        {Stage::mainCommitted, kNotCommitted},
        {Stage::committingMicrophone, kAnnounced},
        {Stage::allCommitted, kFinished},
        {Stage::microphoneOnlyCommitting, kAnnounced},
        {Stage::microphoneOnlyCommitted, kFinished},
    };
    for (const auto& [stage, row] : table) {
        const auto m = manifest(stage);
        EXPECT_EQ(m.microphoneResolution(Obs::volumeUnavailable()), Res::volumeUnavailable());
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(m.microphoneResolution(observation(i)), row[i])
                << ScreenRecordingManifest::rawValue(stage) << " observation " << i;
        // No temporary microphone path: no verdict, even with a final one.
        auto noMic = m;
        noMic.micTemporaryPath.reset();
        for (int i = 0; i < 4; ++i) EXPECT_EQ(noMic.microphoneResolution(observation(i)), std::nullopt);
        EXPECT_EQ(noMic.microphoneResolution(Obs::volumeUnavailable()), std::nullopt);
    }
}

TEST(ScreenRecordingManifest, ResolutionProperties) {
    EXPECT_TRUE(Res::notCommitted(true).hasSalvageablePartial());
    EXPECT_FALSE(Res::notCommitted(false).hasSalvageablePartial());
    EXPECT_FALSE(Res::committed().hasSalvageablePartial());
    EXPECT_TRUE(Res::volumeUnavailable().observationIsInconclusive());
    // These four verdicts rest on something actually seen, absence included, so a caller may act
    // on them; only volumeUnavailable asks for a later look.
    for (const auto& r : {Res::notCommitted(true), Res::committed(), Res::committedButMissing(), Res::lost()})
        EXPECT_FALSE(r.observationIsInconclusive());
    EXPECT_NE(Res::notCommitted(true), Res::notCommitted(false));
    std::unordered_set<Res> set{Res::notCommitted(true), Res::notCommitted(false), Res::committed(),
                                Res::committedButMissing(), Res::volumeUnavailable(), Res::lost()};
    // Six entries remain only if equality takes in the notCommitted flag as well as the kind of
    // verdict.
    EXPECT_EQ(set.size(), 6u);
    // Seeing neither file is a finding, while an unreachable folder is none; treating them alike
    // would turn a detached disk into a lost recording.
    EXPECT_NE(Obs::reachable(false, false), Obs::volumeUnavailable());
}

// A temporary path leaves the pending list at the stage that confirms its move, and the final path
// joins the committed list at that same stage. Stages that only announce a move change neither
// list: committingMain gives the same lists as writing.
TEST(ScreenRecordingManifest, PathListsByStage) {
    const auto base = manifest(Stage::writing);
    const std::string mt = base.mainTemporaryPath, mf = base.mainFinalPath;
    const std::string ct = *base.micTemporaryPath, cf = *base.micFinalPath;
    using L = std::vector<std::string>;
    struct Case {
        Stage stage;
        L pending;
        L committed;
        L pendingWithoutMic;
        L committedWithoutMic;
    };
    // At microphoneOnlyCommitted the movie's temporary is still pending beside the committed
    // microphone file. Without microphone paths the committed list is empty at that stage, since
    // there is no final path to name.
    const std::vector<Case> cases = {
        {Stage::writing, {mt, ct}, {}, {mt}, {}},
        {Stage::committingMain, {mt, ct}, {}, {mt}, {}},
        {Stage::mainCommitted, {ct}, {mf}, {}, {mf}},
        {Stage::committingMicrophone, {ct}, {mf}, {}, {mf}},
        {Stage::allCommitted, {}, {mf, cf}, {}, {mf}},
        {Stage::microphoneOnlyCommitting, {mt, ct}, {}, {mt}, {}},
        {Stage::microphoneOnlyCommitted, {mt}, {cf}, {mt}, {}},
    };
    for (const auto& c : cases) {
        const auto m = manifest(c.stage);
        const auto alone = manifest(c.stage, false);
        const auto name = ScreenRecordingManifest::rawValue(c.stage);
        EXPECT_EQ(m.pendingTemporaryPaths(), c.pending) << name;
        EXPECT_EQ(m.committedFinalPaths(), c.committed) << name;
        EXPECT_EQ(alone.pendingTemporaryPaths(), c.pendingWithoutMic) << name;
        EXPECT_EQ(alone.committedFinalPaths(), c.committedWithoutMic) << name;
        // Unlike the pending list, this one ignores the stage and names the movie first, so it is
        // still full at allCommitted.
        EXPECT_EQ(m.temporaryPaths(), (L{mt, ct}));
        EXPECT_EQ(alone.temporaryPaths(), (L{mt}));
    }
}

// Ownership is plain text equality with a temporary path the manifest holds. Nothing is
// normalised, so a /./ spelling of the same file is refused, and so is a well-formed path that
// this manifest does not list.
TEST(ScreenRecordingManifest, OwnsOnlyItsTemporaryPathsAsText) {
    const auto m = manifest(Stage::writing);
    EXPECT_TRUE(m.owns(m.mainTemporaryPath));
    EXPECT_TRUE(m.owns(*m.micTemporaryPath));
    EXPECT_FALSE(m.owns(m.mainFinalPath));
    EXPECT_FALSE(m.owns(*m.micFinalPath));
    EXPECT_FALSE(m.owns(m.mainTemporaryPath + "/"));
    EXPECT_FALSE(m.owns("/rec/./.Demo." + recordingtest::kSessionText + ".partial.mov"));
    EXPECT_FALSE(manifest(Stage::writing, false).owns(*m.micTemporaryPath));
}

TEST(ScreenRecordingManifest, RetargetingChangesOneFinalPath) {
    const auto m = manifest(Stage::committingMain);
    const auto main = m.retargetingMain("/rec/Demo 2.mov");
    EXPECT_EQ(main.mainFinalPath, "/rec/Demo 2.mov");
    // A copy edited by hand serves as the expectation, which shows that stage, temporaries and the
    // other final path were all carried over.
    auto expected = m;
    expected.mainFinalPath = "/rec/Demo 2.mov";
    EXPECT_EQ(main, expected);

    // A microphone final path can be set where there is no temporary one, and the missing half
    // stays absent.
    const auto mic = manifest(Stage::writing, false).retargetingMicrophone("/rec/Demo-Mic 2.m4a");
    EXPECT_EQ(mic.micFinalPath, "/rec/Demo-Mic 2.m4a");
    EXPECT_EQ(mic.micTemporaryPath, std::nullopt);
    EXPECT_EQ(mic.stage, Stage::writing);
}

TEST(ScreenRecordingManifestCoding, WritesCompactKeysInOrder) {
    recordingtest::TempFolder folder;
    ORVIK_REQUIRE_TOOL("jq");
    const auto path = folder / "m.json";

    recordingtest::writeFile(path, manifest(Stage::mainCommitted).encoded());
    // keys_unsorted keeps the order of the file; jq's plain keys would sort them and hide a change
    // in the encoder's order.
    EXPECT_EQ(recordingtest::jq("keys_unsorted | join(\",\")", path),
              "sessionID,startedAt,stage,mainTemporaryPath,mainFinalPath,micTemporaryPath,micFinalPath");
    EXPECT_EQ(recordingtest::jq(".sessionID", path), recordingtest::kSessionText);
    EXPECT_EQ(recordingtest::jq(".stage", path), "mainCommitted");
    // 2025-10-09 08:53:20 UTC, counted from 2001-01-01.
    EXPECT_EQ(recordingtest::jq(".startedAt", path), "781692800");
    EXPECT_EQ(recordingtest::readFile(path).find('\n'), std::string::npos);

    recordingtest::writeFile(path, manifest(Stage::writing, false).encoded());
    // Absent paths are left out and not written as null. The comma yields two results, which jq
    // prints on a line each.
    EXPECT_EQ(recordingtest::jq("has(\"micTemporaryPath\"), has(\"micFinalPath\") | tostring", path), "false\nfalse");
}

TEST(ScreenRecordingManifestCoding, NumbersIgnoreTheLocale) {
    recordingtest::TempFolder folder;
    ORVIK_REQUIRE_TOOL("jq");
    // setlocale returns storage that a later call may overwrite, so the name is copied before the
    // locale changes.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    // German uses a comma as its decimal sign: printing by locale would write 781692800,25 and
    // break the JSON, and parsing by locale could stop at the point and lose the quarter second.
    ORVIK_REQUIRE_LOCALE("de_DE.UTF-8");
    auto m = manifest(Stage::writing);
    m.startedAt += std::chrono::milliseconds(250);
    const auto path = folder / "m.json";
    recordingtest::writeFile(path, m.encoded());
    const auto read = ScreenRecordingManifest::decode(recordingtest::readFile(path));
    // Both the encoding and the decoding have run under the German locale by now, so the checks no
    // longer need it.
    std::setlocale(LC_ALL, previous.c_str());
    EXPECT_EQ(recordingtest::jq(".startedAt", path), "781692800.25");
    EXPECT_EQ(read, m);
}

TEST(ScreenRecordingManifestCoding, RoundTripsAndReadsLeniencyThePartAllows) {
    auto m = manifest(Stage::committingMicrophone);
    // A double near 781692800 moves in steps of about 0.00000012 seconds, so a count of
    // microseconds still survives the trip through the JSON number.
    m.startedAt += std::chrono::microseconds(123456);
    EXPECT_EQ(ScreenRecordingManifest::decode(m.encoded()), m);
    const auto alone = manifest(Stage::writing, false);
    EXPECT_EQ(ScreenRecordingManifest::decode(alone.encoded()), alone);

    // Nulls read as absent, keys in any order, extra keys ignored, lower-case UUIDs taken.
    const std::string text = R"({"micFinalPath":null,"stage":"writing","extra":{"a":[1,2]},
        "mainFinalPath":"/rec/Demo.mov","micTemporaryPath":null,
        "mainTemporaryPath":"/rec/.Demo.0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D.partial.mov",
        "sessionID":"0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d","startedAt":781692800})";
    // The session is compared as a UUID value, so lower case makes no difference; the paths are
    // compared as text and keep their upper-case form.
    EXPECT_EQ(ScreenRecordingManifest::decode(text), alone);
}

TEST(ScreenRecordingManifestCoding, StrictReadingNamesTheKey) {
    const auto good = nlohmann::ordered_json::parse(manifest(Stage::writing).encoded());
    struct Case {
        const char* what;
        std::function<void(nlohmann::ordered_json&)> change;
        // A JSON pointer to the refused member, or a single slash when the document is refused as
        // a whole.
        const char* keyPath;
    };
    // With the leading slash this is one byte more than maxPathBytes and still absolute, so only
    // the length can be at fault.
    const std::string longPath = "/" + std::string(ScreenRecordingManifest::maxPathBytes, 'a');
    // Values are not converted between types, so digits in quotes are no start time. Microphone
    // paths may be absent or null, but once present they meet the same rules as the movie's. The
    // NUL case passes its length of 8 because the string would otherwise end after the letter a.
    const std::vector<Case> cases = {
        {"no session", [](auto& j) { j.erase("sessionID"); }, "/sessionID"},
        {"no start", [](auto& j) { j.erase("startedAt"); }, "/startedAt"},
        {"no stage", [](auto& j) { j.erase("stage"); }, "/stage"},
        {"no main temporary", [](auto& j) { j.erase("mainTemporaryPath"); }, "/mainTemporaryPath"},
        {"no main final", [](auto& j) { j.erase("mainFinalPath"); }, "/mainFinalPath"},
        {"session number", [](auto& j) { j["sessionID"] = 12; }, "/sessionID"},
        {"session not a UUID", [](auto& j) { j["sessionID"] = "0A1B2C3D-4E5F"; }, "/sessionID"},
        {"start as text", [](auto& j) { j["startedAt"] = "781692800"; }, "/startedAt"},
        {"start null", [](auto& j) { j["startedAt"] = nullptr; }, "/startedAt"},
        {"start out of range", [](auto& j) { j["startedAt"] = 1e12; }, "/startedAt"},
        {"unknown stage", [](auto& j) { j["stage"] = "done"; }, "/stage"},
        {"stage number", [](auto& j) { j["stage"] = 0; }, "/stage"},
        {"main path null", [](auto& j) { j["mainFinalPath"] = nullptr; }, "/mainFinalPath"},
        {"relative path", [](auto& j) { j["mainFinalPath"] = "Demo.mov"; }, "/mainFinalPath"},
        {"empty path", [](auto& j) { j["mainTemporaryPath"] = ""; }, "/mainTemporaryPath"},
        {"long path", [longPath](auto& j) { j["micFinalPath"] = longPath; }, "/micFinalPath"},
        {"NUL in path", [](auto& j) { j["micTemporaryPath"] = std::string("/rec/a\0b", 8); }, "/micTemporaryPath"},
        {"mic path array", [](auto& j) { j["micTemporaryPath"] = nlohmann::ordered_json::array(); }, "/micTemporaryPath"},
        {"not an object", [](auto& j) { j = nlohmann::ordered_json::array({1}); }, "/"},
    };
    for (const auto& c : cases) {
        // Each case changes a fresh copy, so the key that is named can only come from that one
        // change.
        auto j = good;
        c.change(j);
        // A plain throw check could not look into the exception, and the key it names is what
        // matters here.
        try {
            ScreenRecordingManifest::decode(j.dump());
            ADD_FAILURE() << c.what << " was read";
        } catch (const ScreenRecordingManifestError& e) {
            // An empty JSON pointer also means the whole document, so both spellings are accepted
            // for that case.
            EXPECT_EQ(e.keyPath().empty() ? std::string("/") : e.keyPath(), c.keyPath) << c.what;
        }
    }
}

TEST(ScreenRecordingManifestCoding, RefusesDamagedText) {
    // The nesting sits under a key that would otherwise be ignored, so 5000 levels must be refused
    // while parsing and must not use up the stack.
    const std::string deep = R"({"extra":)" + std::string(5000, '[') + std::string(5000, ']') + "}";
    // The texts run from empty and malformed JSON to spaces one byte past maxFileBytes and bytes
    // that are not UTF-8. Each must surface as the manifest's own exception type, so that callers
    // need not know the parser's.
    const std::string cases[] = {
        "",
        "{",
        "not json",
        // Beyond a double: the parser refuses it before it could read as infinite.
        [] {
            std::string t = manifest(Stage::writing).encoded();
            // Only the nine digits of the number are replaced, which leaves the rest of the JSON
            // well formed.
            const auto at = t.find("781692800");
            return t.replace(at, 9, "1e400");
        }(),
        deep,
        std::string(ScreenRecordingManifest::maxFileBytes + 1, ' '),
        "\xff\xfe{}",
    };
    for (const auto& text : cases)
        EXPECT_THROW(ScreenRecordingManifest::decode(text), ScreenRecordingManifestError) << text.substr(0, 20);
    // A refused value is quoted cut short.
    auto j = nlohmann::ordered_json::parse(manifest(Stage::writing).encoded());
    j["stage"] = std::string(5000, 'x');
    try {
        ScreenRecordingManifest::decode(j.dump());
        ADD_FAILURE();
    } catch (const ScreenRecordingManifestError& e) {
        // The bound covers the whole message, so a value of 5000 characters cannot flood a log.
        EXPECT_LT(std::string(e.what()).size(), 200u);
    }
}
