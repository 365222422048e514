/*
 * Checks how a manifest and what is seen on disk become one recovery action, and which paths
 * recovery may touch. Plan::make turns observations into verdicts for movie and microphone that
 * Plan::decide maps to an action, but a temporary path that lacks the recorder's exact form gives
 * reportDamaged whatever the verdicts are. decide is held against a complete table, make against
 * whole scenarios, and the path rule against lists of near misses. The last test covers the
 * ledger, which tells from each file's verdict and disposition whether the manifest may be
 * cleared.
 */
#include "core/recording/ScreenRecordingRecoveryLedger.h"
#include "core/recording/ScreenRecordingRecoveryPlan.h"
#include "core/tests/recording/RecordingTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

using namespace tavlen;
using recordingtest::kSessionText;
using recordingtest::manifest;
using Stage = ScreenRecordingManifest::CommitStage;
using Obs = ScreenRecordingManifest::DirectoryObservation;
using Res = ScreenRecordingManifest::FileResolution;
using Action = ScreenRecordingRecoveryAction;
using Plan = ScreenRecordingRecoveryPlan;
using OptRes = std::optional<Res>;

namespace tavlen {
// Readable failures: the case and its payload.
void PrintTo(const ScreenRecordingRecoveryAction& a, std::ostream* os) {
    *os << "action " << static_cast<int>(a.kind()) << " main temp " << a.mainTemporaryPath().value_or("-")
        << " mic temp " << a.micTemporaryPath().value_or("-") << " main final " << a.mainFinalPath()
        << " mic final " << a.micFinalPath().value_or("-") << " mic missing " << a.microphoneMissing() << " paths";
    for (const auto& p : a.paths()) *os << " " << p;
}
}  // namespace tavlen

namespace {

// Short names of the verdicts, for the table and its messages.
enum V { vol, n1, n0, com, miss, lost, none };
// Indexed by V, so the order must match the enum above.
const char* const kVerdictNames[] = {"volumeUnavailable", "notCommitted(true)", "notCommitted(false)", "committed",
                                     "committedButMissing", "lost", "none"};

// none becomes an empty optional, meaning no verdict at all. Only the microphone may have that;
// the movie's result is dereferenced by the table test.
OptRes verdict(V v) {
    switch (v) {
        case vol: return Res::volumeUnavailable();
        case n1: return Res::notCommitted(true);
        case n0: return Res::notCommitted(false);
        case com: return Res::committed();
        case miss: return Res::committedButMissing();
        case lost: return Res::lost();
        case none: return std::nullopt;
    }
    // Reached only for a value outside the enum; it gives the function a result on every path.
    return std::nullopt;
}

// A row applies when both sets hold the verdicts at hand. The action is a function of the manifest
// because its paths are part of the result, and some outcomes depend on which microphone paths
// exist.
struct Row {
    std::set<V> main;
    std::set<V> mic;
    std::function<Action(const ScreenRecordingManifest&)> action;
};

// The movie always has a verdict, so none occurs only in the microphone's set. The two sets also
// drive the loops of the table test, so a verdict missing here would go untested.
const std::set<V> kAnyMain = {vol, n1, n0, com, miss, lost};
const std::set<V> kAnyMic = {vol, n1, n0, com, miss, lost, none};

// The whole decision, first matching row wins.
std::vector<Row> decisionTable() {
    // Rows overlap only where both volumes are unreachable, and there both say to wait. Salvage
    // goes before import: a committed movie with a microphone partial offers only the microphone's
    // temporary. When the movie is committed and there is no microphone verdict, the microphone is
    // flagged missing only if the manifest names a temporary for it, which means that one was
    // being recorded.
    return {
        {{vol}, kAnyMic, [](auto&) { return Action::waitForVolume(); }},
        {kAnyMain, {vol}, [](auto&) { return Action::waitForVolume(); }},
        {{n1}, {n1}, [](auto& m) { return Action::offerSalvage(m.mainTemporaryPath, m.micTemporaryPath); }},
        {{n1}, {none, n0, com, miss, lost}, [](auto& m) { return Action::offerSalvage(m.mainTemporaryPath, std::nullopt); }},
        {{n0, com, miss, lost}, {n1}, [](auto& m) { return Action::offerSalvage(std::nullopt, m.micTemporaryPath); }},
        {{com}, {com}, [](auto& m) { return Action::offerImport(m.mainFinalPath, m.micFinalPath, false); }},
        {{com}, {none}, [](auto& m) { return Action::offerImport(m.mainFinalPath, std::nullopt, m.micTemporaryPath.has_value()); }},
        {{com}, {n0, miss, lost}, [](auto& m) { return Action::offerImport(m.mainFinalPath, std::nullopt, true); }},
        {{miss, lost}, {miss, lost},
         [](auto& m) {
             // A microphone verdict depends on the temporary path, so it can exist without a final
             // one; then only the movie can be named as missing.
             return m.micFinalPath ? Action::reportMissing({m.mainFinalPath, *m.micFinalPath})
                                   : Action::reportMissing({m.mainFinalPath});
         }},
        {{miss, lost}, {none, n0, com}, [](auto& m) { return Action::reportMissing({m.mainFinalPath}); }},
        {{n0}, {miss, lost},
         [](auto& m) {
             // The movie never had anything to keep, so the report names the microphone alone.
             // Without a final path there is nothing to name, and what remains is to discard the
             // movie's temporary.
             return m.micFinalPath ? Action::reportMissing({*m.micFinalPath}) : Action::discardTemporaries({m.mainTemporaryPath});
         }},
        {{n0}, {n0}, [](auto& m) { return Action::discardTemporaries({m.mainTemporaryPath, *m.micTemporaryPath}); }},
        {{n0}, {none, com}, [](auto& m) { return Action::discardTemporaries({m.mainTemporaryPath}); }},
    };
}

}  // namespace

TEST(ScreenRecordingRecoveryPlan, DecisionTable) {
    const auto table = decisionTable();
    auto withoutMicFinal = manifest(Stage::writing);
    // Plan::make reports this manifest as damaged, since the microphone's temporary has no final
    // name to be checked against. Calling decide directly is how the rows for a missing final path
    // are reached.
    withoutMicFinal.micFinalPath.reset();
    // All three are in the writing stage because the verdicts are handed in directly; what varies
    // is which microphone paths exist.
    const std::vector<std::pair<const char*, ScreenRecordingManifest>> manifests = {
        {"with microphone", manifest(Stage::writing)},
        {"without microphone", manifest(Stage::writing, false)},
        {"without microphone final path", withoutMicFinal},
    };
    // The grid is complete: 6 movie by 7 microphone verdicts make 42 pairs for each manifest with
    // a microphone temporary, and 6 pairs for the one without.
    for (const auto& [what, m] : manifests) {
        for (V main : kAnyMain) {
            for (V mic : kAnyMic) {
                // A manifest without microphone paths never has a microphone verdict.
                if (!m.micTemporaryPath && mic != none) continue;
                const Row* row = nullptr;
                for (const auto& r : table)
                    if (r.main.count(main) && r.mic.count(mic)) {
                        row = &r;
                        break;
                    }
                // A pair without a row is a hole in the table and not a wrong decision; stopping
                // here keeps the null row from being used.
                ASSERT_NE(row, nullptr) << kVerdictNames[main] << " / " << kVerdictNames[mic];
                // The skip above also keeps the row that discards both temporaries from reading an
                // absent microphone path.
                EXPECT_EQ(Plan::decide(m, *verdict(main), verdict(mic)), row->action(m))
                    << what << ": " << kVerdictNames[main] << " / " << kVerdictNames[mic];
            }
        }
    }
}

TEST(ScreenRecordingRecoveryPlan, FromManifestAndObservations) {
    const Obs volume = Obs::volumeUnavailable();
    auto reach = [](bool temp, bool fin) { return Obs::reachable(temp, fin); };
    struct Case {
        const char* what;
        ScreenRecordingManifest manifest;
        Obs main;
        // Empty means that the microphone's folder was not looked at, which gives no verdict even
        // if the manifest names a microphone.
        std::optional<Obs> mic;
        Plan expected;
    };
    const auto alone = manifest(Stage::writing, false);
    const auto all = manifest(Stage::allCommitted);
    const auto mainDone = manifest(Stage::mainCommitted);
    const auto committing = manifest(Stage::committingMain, false);
    const auto writing = manifest(Stage::writing);
    // Each expected plan holds the action and the two verdicts behind it. For the announced move,
    // committingMain with neither file seen gives lost, and a lost movie without a microphone
    // verdict gives reportMissing. Where one volume is gone the action is to wait, yet the other
    // file keeps its real verdict, even a committed one.
    const std::vector<Case> cases = {
        {"crash while writing", alone, reach(true, false), std::nullopt,
         {Action::offerSalvage(alone.mainTemporaryPath, std::nullopt), Res::notCommitted(true), std::nullopt}},
        {"all committed, both there", all, reach(false, true), reach(false, true),
         {Action::offerImport(all.mainFinalPath, all.micFinalPath, false), Res::committed(), Res::committed()}},
        {"movie committed, microphone still temporary", mainDone, reach(false, true), reach(true, false),
         {Action::offerSalvage(std::nullopt, mainDone.micTemporaryPath), Res::committed(), Res::notCommitted(true)}},
        {"announced move, neither file", committing, reach(false, false), std::nullopt,
         {Action::reportMissing({committing.mainFinalPath}), Res::lost(), std::nullopt}},
        {"microphone folder gone, movie committed", mainDone, reach(false, true), volume,
         {Action::waitForVolume(), Res::committed(), Res::volumeUnavailable()}},
        {"both temporaries gone while writing", writing, reach(false, false), reach(false, false),
         {Action::discardTemporaries({writing.mainTemporaryPath, *writing.micTemporaryPath}), Res::notCommitted(false),
          Res::notCommitted(false)}},
        {"microphone not observed, movie committed", all, reach(false, true), std::nullopt,
         {Action::offerImport(all.mainFinalPath, std::nullopt, true), Res::committed(), std::nullopt}},
        {"microphone-only commit finished", manifest(Stage::microphoneOnlyCommitted), reach(false, false),
         reach(false, true),
         {Action::discardTemporaries({manifest(Stage::microphoneOnlyCommitted).mainTemporaryPath}),
          Res::notCommitted(false), Res::committed()}},
        {"movie folder gone", writing, volume, reach(true, false),
         {Action::waitForVolume(), Res::volumeUnavailable(), Res::notCommitted(true)}},
    };
    for (const auto& c : cases) EXPECT_EQ(Plan::make(c.manifest, c.main, c.mic), c.expected) << c.what;
}

TEST(ScreenRecordingRecoveryPlan, RecorderTemporaryForm) {
    const std::string tmp = "/rec/.Demo." + kSessionText + ".partial.mov";
    const auto& id = recordingtest::session();
    // The temporary must lie in the final file's folder and read as a dot, the final stem, the
    // upper-case session, .partial and the same extension. A final name without an extension
    // leaves that last part off.
    EXPECT_TRUE(Plan::isRecorderTemporaryPath(tmp, "/rec/Demo.mov", id));
    EXPECT_TRUE(Plan::isRecorderTemporaryPath("/rec/.Notes." + kSessionText + ".partial", "/rec/Notes", id));
    // A commit onto a taken name moves the file to a numbered free name of the planned one.
    for (const char* renamed : {"/rec/Demo 2.mov", "/rec/Demo 17.mov", "/rec/Demo 999.mov"})
        EXPECT_TRUE(Plan::isRecorderTemporaryPath(tmp, renamed, id)) << renamed;
    EXPECT_TRUE(Plan::isRecorderTemporaryPath("/rec/.Demo-Mic." + kSessionText + ".partial.m4a", "/rec/Demo-Mic 2.m4a", id));
    EXPECT_TRUE(Plan::isRecorderTemporaryPath("/rec/.Notes." + kSessionText + ".partial", "/rec/Notes 3", id));
    // The microphone file keeps the requested name, numbered when that is taken; it is never
    // named after the movie's free name.
    const std::string micTmp = "/rec/.Demo-Mic." + kSessionText + ".partial.m4a";
    for (const char* numbered : {"/rec/Demo-Mic 2.m4a", "/rec/Demo-Mic 999.m4a"})
        EXPECT_TRUE(Plan::isRecorderTemporaryPath(micTmp, numbered, id)) << numbered;
    struct Case {
        const char* what;
        std::string temporary;
        std::string final;
    };
    // A number is accepted only as availableURL writes it, from 2 to 999 after one space, so 1,
    // 1000 and 02 are refused. Folders are judged as text: /rec/./ and /rec// are refused although
    // they lead to the same place and both paths of the pair are spelled alike. Nothing here
    // exists on disk, so the answer must come from the two strings and the session alone.
    const std::vector<Case> refused = {
        {"another folder", "/other/.Demo." + kSessionText + ".partial.mov", "/rec/Demo.mov"},
        {"another session", "/rec/.Demo.11111111-2222-4333-8444-555555555555.partial.mov", "/rec/Demo.mov"},
        {"lower-case session", "/rec/.Demo.0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d.partial.mov", "/rec/Demo.mov"},
        {"the final file itself", "/rec/Demo.mov", "/rec/Demo.mov"},
        {"another stem", "/rec/.Other." + kSessionText + ".partial.mov", "/rec/Demo.mov"},
        {"another extension", "/rec/.Demo." + kSessionText + ".partial.m4a", "/rec/Demo.mov"},
        {"no partial mark", "/rec/.Demo." + kSessionText + ".mov", "/rec/Demo.mov"},
        {"up and out", "/rec/../etc/.Demo." + kSessionText + ".partial.mov", "/rec/../etc/Demo.mov"},
        {"a dot folder", "/rec/./.Demo." + kSessionText + ".partial.mov", "/rec/./Demo.mov"},
        {"doubled slash", "/rec//.Demo." + kSessionText + ".partial.mov", "/rec//Demo.mov"},
        {"relative", "rec/.Demo." + kSessionText + ".partial.mov", "rec/Demo.mov"},
        {"trailing slash", tmp + "/", "/rec/Demo.mov"},
        {"final is a folder", "/rec/..." + kSessionText + ".partial", "/rec/.."},
        {"empty", "", ""},
        {"a number the free names never give", tmp, "/rec/Demo 1.mov"},
        {"past the free names", tmp, "/rec/Demo 1000.mov"},
        {"a leading zero", tmp, "/rec/Demo 02.mov"},
        {"no space before the number", tmp, "/rec/Demo2.mov"},
        {"words after the name", tmp, "/rec/Demo two.mov"},
        {"a free name of another stem", tmp, "/rec/Other 2.mov"},
        {"a free name in another folder", tmp, "/other/Demo 2.mov"},
        {"a free name with another extension", tmp, "/rec/Demo 2.m4a"},
        {"a free name of another session", "/rec/.Demo.11111111-2222-4333-8444-555555555555.partial.mov",
         "/rec/Demo 2.mov"},
        {"a name after the movie's free name", micTmp, "/rec/Demo 2-Mic.m4a"},
        {"a name after the movie's last free name", micTmp, "/rec/Demo 999-Mic.m4a"},
        {"a numbered name after the movie's free name", micTmp, "/rec/Demo 2-Mic 3.m4a"},
        {"a paired name for a movie", tmp, "/rec/Demo 2-Mic.mov"},
        {"a paired name of another movie", micTmp, "/rec/Other 2-Mic.m4a"},
        {"a paired name the free names never give", micTmp, "/rec/Demo 1-Mic.m4a"},
        {"a paired name numbered 1", micTmp, "/rec/Demo 2-Mic 1.m4a"},
        {"a paired name without its space", micTmp, "/rec/Demo 2-Mic3.m4a"},
        {"a paired name with words", micTmp, "/rec/Demo 2-Mic take.m4a"},
        {"a paired name in another folder", micTmp, "/other/Demo 2-Mic.m4a"},
        {"a paired name with another extension", micTmp, "/rec/Demo 2-Mic.mov"},
    };
    for (const auto& c : refused) EXPECT_FALSE(Plan::isRecorderTemporaryPath(c.temporary, c.final, id)) << c.what;
}

TEST(ScreenRecordingRecoveryPlan, PlantedPathsAreReportedDamagedAndNeverActedOn) {
    struct Case {
        const char* what;
        std::function<void(ScreenRecordingManifest&)> plant;
        // The paths expected in the damage report, movie before microphone; a path with the right
        // form is not listed beside a foreign one.
        std::vector<std::string> foreign;
    };
    // Changing the session makes both temporaries foreign, because their names still carry the old
    // one. In the climbing case both movie paths agree with each other, so it is the dot-dot
    // folder that is refused.
    const std::vector<Case> cases = {
        {"movie temporary in another folder", [](auto& m) { m.mainTemporaryPath = "/home/u/.Demo." + kSessionText + ".partial.mov"; },
         {"/home/u/.Demo." + kSessionText + ".partial.mov"}},
        {"another session's file", [](auto& m) { m.sessionID = platform::Uuid::random(); },
         {"/rec/.Demo." + kSessionText + ".partial.mov", "/rec/.Demo-Mic." + kSessionText + ".partial.m4a"}},
        {"a final file as the temporary", [](auto& m) { m.micTemporaryPath = "/rec/Demo.mov"; }, {"/rec/Demo.mov"}},
        {"a document named as the temporary", [](auto& m) { m.mainTemporaryPath = "/home/u/thesis.odt"; },
         {"/home/u/thesis.odt"}},
        {"climbing out", [](auto& m) {
             m.mainFinalPath = "/rec/../home/u/Demo.mov";
             m.mainTemporaryPath = "/rec/../home/u/.Demo." + kSessionText + ".partial.mov";
         },
         {"/rec/../home/u/.Demo." + kSessionText + ".partial.mov"}},
        {"microphone temporary without a final path", [](auto& m) { m.micFinalPath.reset(); },
         {"/rec/.Demo-Mic." + kSessionText + ".partial.m4a"}},
    };
    for (const auto& c : cases) {
        // Damage must outrank whatever the stage would give. A movie temporary on its own can be
        // salvaged at writing, while at mainCommitted the same observation means
        // committedButMissing.
        for (Stage stage : {Stage::writing, Stage::mainCommitted, Stage::committingMicrophone}) {
            auto m = manifest(stage);
            c.plant(m);
            const auto plan = Plan::make(m, Obs::reachable(true, false), Obs::reachable(true, false));
            EXPECT_EQ(plan.action, Action::reportDamaged(c.foreign)) << c.what;
            // The verdict stays in the plan although the action does not follow from it.
            EXPECT_EQ(plan.mainResolution, m.mainResolution(Obs::reachable(true, false))) << c.what;
            EXPECT_EQ(Plan::foreignTemporaryPaths(m), c.foreign) << c.what;
            // The manifest does hold this path, so owns would accept it. Being listed is not
            // enough to be moved or removed: the path must also have the recorder's form.
            for (const auto& path : c.foreign) EXPECT_FALSE(Plan::mayMoveOrRemove(m, path)) << c.what << " " << path;
        }
    }
    // A missing volume does not hide a planted path.
    auto m = manifest(Stage::writing);
    m.mainTemporaryPath = "/etc/passwd";
    // With a sound manifest this observation would give waitForVolume, which would put off the
    // report until the disk came back.
    EXPECT_EQ(Plan::make(m, Obs::volumeUnavailable(), std::nullopt).action.kind(), Action::Kind::reportDamaged);
}

TEST(ScreenRecordingRecoveryPlan, MayMoveOrRemoveOnlyItsOwnTemporaries) {
    const auto m = manifest(Stage::mainCommitted);
    EXPECT_TRUE(Plan::foreignTemporaryPaths(m).empty());
    EXPECT_TRUE(Plan::mayMoveOrRemove(m, m.mainTemporaryPath));
    EXPECT_TRUE(Plan::mayMoveOrRemove(m, *m.micTemporaryPath));
    // Final paths are refused even though the manifest names them, so a finished recording is
    // never moved or removed as if it were a leftover.
    EXPECT_FALSE(Plan::mayMoveOrRemove(m, m.mainFinalPath));
    EXPECT_FALSE(Plan::mayMoveOrRemove(m, *m.micFinalPath));
    // Folder, session and form are right here, but the path is not one this manifest holds. The
    // next check is the reverse: a path accepted above is refused once the manifest has no
    // microphone.
    EXPECT_FALSE(Plan::mayMoveOrRemove(m, "/rec/.Other." + kSessionText + ".partial.mov"));
    EXPECT_FALSE(Plan::mayMoveOrRemove(manifest(Stage::writing, false), *m.micTemporaryPath));
}

TEST(ScreenRecordingRecoveryLedger, ClearabilityAndReasons) {
    using D = RecoveryDisposition;
    using E = ScreenRecordingRecoveryLedger::Entry;
    using L = ScreenRecordingRecoveryLedger;
    using Reasons = std::vector<std::string>;
    // These are compared word for word with the ledger's texts. In order they say that the volume
    // cannot be reached and so nothing can be judged, that the user's decision is awaited, and
    // that the transaction placing the file on the track is not committed yet.
    const std::string unreachable = "所在卷不可达，无法裁决";
    const std::string waiting = "等待用户决定如何处理";
    const std::string landing = "入轨事务尚未提交";
    struct Case {
        const char* what;
        // The movie's entry comes first; the microphone's is optional, and when absent it does not
        // hold the manifest back.
        L ledger;
        bool clearable;
        Reasons reasons;
    };
    // An entry is clearable only when it is settled and its volume could be reached, and a single
    // entry that is not holds the whole manifest. Each entry adds at most one reason, movie first:
    // a movie pending and a microphone landing give two, while a movie both unreachable and
    // pending gives only the unreachable one.
    const std::vector<Case> cases = {
        {"one settled committed file", {E{Res::committed(), D::settled}, std::nullopt}, true, {}},
        {"settled but unreachable", {E{Res::volumeUnavailable(), D::settled}, std::nullopt}, false, {unreachable}},
        {"unreachable beats pending", {E{Res::volumeUnavailable(), D::pendingUserDecision}, std::nullopt}, false,
         {unreachable}},
        {"pending and landing", {E{Res::notCommitted(true), D::pendingUserDecision}, E{Res::committed(), D::importPending}},
         false, {waiting, landing}},
        {"microphone holds it", {E{Res::committed(), D::settled}, E{Res::lost(), D::importPending}}, false, {landing}},
        {"both settled", {E{Res::committed(), D::settled}, E{Res::notCommitted(false), D::settled}}, true, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.ledger.canClearManifest(), c.clearable) << c.what;
        EXPECT_EQ(c.ledger.retentionReasons(), c.reasons) << c.what;
        // Reasons are empty exactly when the manifest may be cleared, so one that is kept always
        // comes with an explanation.
        EXPECT_EQ(c.ledger.retentionReasons().empty(), c.ledger.canClearManifest()) << c.what;
    }
    // Settled does not help while the volume is away: the file may still be there, and clearing
    // would drop the only record of its paths.
    EXPECT_FALSE((E{Res::volumeUnavailable(), D::settled}).isClearable());
    EXPECT_EQ((E{Res::volumeUnavailable(), D::settled}).retentionReason(), unreachable);
    EXPECT_EQ((E{Res::committed(), D::settled}).retentionReason(), std::nullopt);
}
