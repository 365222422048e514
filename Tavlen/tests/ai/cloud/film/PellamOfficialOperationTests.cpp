// The check right before an official POST, against a saved project whose production plan
// authored the quoted shot: it passes for the operation as quoted, and each thing that moved
// since the quote (the project closed before or during the account check, the key, the file
// location, the plan, the reference files, the expiry, a stop) refuses it with its own words as
// a job that was not submitted. A refusal changes nothing.
#include "Tavlen/ai/cloud/film/PellamOfficialOperation.h"

#include "Tavlen/cloud/jobs/PellamJobError.h"
#include "Tavlen/tests/ai/cloud/film/OfficialOperationBench.h"
#include "Tavlen/tests/editor/QtTestApp.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tavlen {
namespace {

namespace fs = std::filesystem;
using Operation = PellamOfficialOperation;

constexpr const char* kOperationProductionChanged =
    "production: Production plan, actual source, anchors or sound changed; obtain and review a new quote before "
    "submission.";

class OfficialOperationCheck : public ::testing::Test {
public:  // the case table changes the fixture through a reference to it
    void SetUp() override { testing::app(); }

    // The check's one answer: "" when the POST may go ahead, else the refusal's text (which must
    // be a not-submitted job error).
    std::string verify(const Operation& operation, std::function<bool()> cancelled = {}) {
        int answers = 0;
        std::optional<std::optional<PellamJobError>> outcome;
        operation.verifyBeforePost(shot.official, shot.references, QPointer<VideoEditProject>(shot.project.get()),
                                   std::nullopt, std::move(cancelled), [&](std::optional<PellamJobError> refused) {
                                       ++answers;
                                       outcome = std::move(refused);
                                   });
        EXPECT_TRUE(testing::pumpUntil([&] { return outcome.has_value(); }));
        testing::pumpFor(0.05);
        EXPECT_EQ(answers, 1) << "the check answers once";
        if (!outcome || !*outcome) return "";
        EXPECT_EQ((*outcome)->kind(), PellamJobError::Kind::notSubmitted);
        return (*outcome)->message();
    }

    testing::TempFolder data;
    testing::ScopedEnv dataHome{"XDG_DATA_HOME", (data / "data").string()};
    testing::ScopedEnv cacheHome{"XDG_CACHE_HOME", (data / "cache").string()};
    testing::AIWorkspaceParts parts;
    OpenProjects projects;
    testing::OfficialOperationBench shot{projects, parts, data.path()};
};

TEST_F(OfficialOperationCheck, TheOperationAsQuotedMayBePosted) {
    const Operation operation = shot.quoted();
    EXPECT_EQ(verify(operation), "");
    EXPECT_EQ(shot.account.keyReads, 1) << "the key is read afresh once";
    // Nothing the check reads is changed by it: a second check passes the same way.
    EXPECT_EQ(verify(operation), "");
}

// One row per thing that can move between the quote and the POST, in the order of the checks;
// each row starts from a freshly saved project and a fresh quote.
TEST_F(OfficialOperationCheck, EachChangeSinceTheQuoteRefusesThePostWithItsOwnWords) {
    using Fixture = OfficialOperationCheck;
    struct Case {
        std::string name;
        std::function<void(Fixture&, Operation&)> before;  // after the quote, before the check
        std::function<void(Fixture&)> duringKeyRead;        // while the account's key is read
        bool cancelBefore = false;
        bool cancelDuringKeyRead = false;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"closed before the check", [](Fixture& t, Operation&) { t.shot.takeOutOfOpenProjects(); }, {}, false, false,
         Operation::closedBeforeText},
        {"closed during the account check", {}, [](Fixture& t) { t.shot.takeOutOfOpenProjects(); }, false, false,
         Operation::closedDuringText},
        {"the key changed in the key store", [](Fixture& t, Operation&) { t.shot.account.key = "pk_test_other_key"; },
         {}, false, false, PellamOfficialGenerateTool::scopeChangedText},
        {"the account is another one now",
         [](Fixture& t, Operation&) { t.shot.account.id = std::string("acct-official-2"); }, {}, false, false,
         PellamOfficialGenerateTool::scopeChangedText},
        {"no longer saved", [](Fixture& t, Operation&) { t.shot.project->setDocumentURL(std::nullopt); }, {}, false,
         false, kOperationProductionChanged},
        {"the production plan edited after the quote",
         [](Fixture& t, Operation&) {
             FilmProductionState revised = t.shot.bench.plan;
             revised.revision += 1;
             t.shot.project->mutate([revised](TimelineState& s) { s.production = StoredFilmProduction::of(revised); },
                                    false);
         },
         {}, false, false, kOperationProductionChanged},
        {"the reference file touched",
         [](Fixture& t, Operation&) {
             fs::last_write_time(t.shot.anchorImage, fs::last_write_time(t.shot.anchorImage) + std::chrono::seconds(5));
         },
         {}, false, false,
         "production.anchors.source_frame: The source or extracted PNG changed or is no longer a nonempty regular "
         "file; extract and prepare a fresh anchor."},
        {"the reference files quoted are not the files now",
         [](Fixture&, Operation& operation) {
             mcpkit::JSONValue::Array sources = *operation.sources.arrayValue();
             mcpkit::JSONValue::Object first = *sources.at(0).objectValue();
             mcpkit::JSONValue::Object file = *first.at("file").objectValue();
             file["inode"] = "1";
             first["file"] = mcpkit::JSONValue(std::move(file));
             sources[0] = mcpkit::JSONValue(std::move(first));
             operation.sources = mcpkit::JSONValue(std::move(sources));
         },
         {}, false, false, Operation::sourcesChangedText},
        {"the quote expired",
         [](Fixture&, Operation& operation) { operation.expiresAt = std::chrono::system_clock::now(); }, {}, false,
         false, Operation::expiredText},
        {"cancelled before the check", {}, {}, true, false, Operation::cancelledText},
        {"cancelled during the account check", {}, {}, false, true, Operation::cancelledText},
    };
    const auto anchorModified = fs::last_write_time(shot.anchorImage);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::last_write_time(shot.anchorImage, anchorModified);
        shot.account.reset();
        shot.openSaved();
        Operation operation = shot.quoted();
        if (c.before) c.before(*this, operation);
        std::atomic<bool> cancelled = c.cancelBefore;
        shot.account.meanwhile = [&] {
            if (c.duringKeyRead) c.duringKeyRead(*this);
            if (c.cancelDuringKeyRead) cancelled = true;
        };
        const Operation asGiven = operation;
        EXPECT_EQ(verify(operation, [&] { return cancelled.load(); }), c.expected);
        EXPECT_EQ(operation.sources, asGiven.sources) << "the check changes nothing";
        shot.account.meanwhile = nullptr;
    }
}

// A project destroyed since the quote is closed: nothing is read for it.
TEST_F(OfficialOperationCheck, AProjectGoneAltogetherIsClosed) {
    const Operation operation = shot.quoted();
    shot.close();
    int answers = 0;
    std::string message;
    operation.verifyBeforePost(shot.official, shot.references, QPointer<VideoEditProject>(), std::nullopt, {},
                               [&](std::optional<PellamJobError> refused) {
                                   ++answers;
                                   if (refused) message = refused->message();
                               });
    testing::pumpFor(0.05);
    EXPECT_EQ(answers, 1);
    EXPECT_EQ(message, Operation::closedBeforeText);
    EXPECT_EQ(shot.account.keyReads, 0) << "nothing is read for a closed project";
}

}  // namespace
}  // namespace tavlen
