// The official path's entry through generate_media on a project saved in a temporary folder: the
// routing test, the argument checks before the key is read, the key read and what may change
// while it runs, the scope and its confirmation, the claim of the idempotency key and its release
// on every ending, the film, the original images and the read-access question.
#include "Tavlen/tests/EventTurn.h"
#include "Tavlen/tests/ai/cloud/GenerateMediaToolTest.h"

#include "Tavlen/ai/cloud/film/PellamOfficialGenerateTool.h"
#include "Tavlen/ai/cloud/film/PellamOfficialServices.h"
#include "Tavlen/cloud/film/PellamOfficialReceipt.h"
#include "Tavlen/cloud/film/PellamOfficialReceiptAnswers.h"
#include "Tavlen/cloud/film/PellamOfficialReceiptStore.h"
#include "core/media/FileURL.h"
#include "Tavlen/media/read/MainThread.h"
#include "Tavlen/tests/cloud/film/FilmFixtures.h"
#include "Tavlen/tests/editor/QuietProject.h"
#include "Tavlen/tests/media/MediaFixtures.h"
#include "model/tests/project/ProjectTestSupport.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <QCoreApplication>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavlen {
namespace {

namespace fs = std::filesystem;
namespace Tool = PellamOfficialGenerateTool;
using mcpkit::JSONValue;

// The tests compare this and the texts below with the tool's answers character by character, so a
// change of wording in the tool has to be made here too.
const std::string kConflictText =
    "prepare_references prepares the effective render and uploads any original images; omit film, quote_only and "
    "quote/review tokens. Quote in a separate call after get_job returns the prepared render.";
const std::string kKindText =
    "Official film preparation supports image, text_to_video or image_to_video only. Music and effects use ordinary "
    "generation without film.";
const std::string kKeyText =
    "Official submission requires a stable idempotency_key chosen before sending, so a lost answer can recover the "
    "original operation.";
const std::string kChangedText =
    "The project changed or closed while checking its account. Nothing was prepared, reserved or submitted; read the "
    "current project first.";
const std::string kNoFilmText = "Official quotes and submissions require the complete public film declaration.";
const std::string kFootageText =
    "Official no-footage shots accept original image references only. Do not upload research frames, video, audio, "
    "documents or pages.";
// These two are taken from the tool itself, unlike the spelled-out texts above, so they follow its
// wording. What the tests pin down with them is which of the two refusals comes, not how it reads.
const std::string kScopeText = Tool::scopeRequiredText;
const std::string kScopeChangedText = Tool::scopeChangedText;

// The fake account, with the key each read answers (the last one again once they run out) and
// what happens in the application while a given read is under way (0: the entry's own read).
class SteppedKeyAccount : public testing::FakePellamAccount {
public:
    // The read's number, its key and its hook are all settled when the call is made; the answer
    // comes later from the main thread's queue, never inside the call. That gap is what lets a
    // test change the project or the account while the entry waits. The account has to outlive the
    // posted answer, which holds `this`.
    void readKey(bool, Answer<std::string> done) override {
        const int read = keyReads++;
        // With keys {"key-1", "key-2"}, read 0 answers key-1, read 1 key-2, and read 2 takes
        // min(2, 1) = 1, so key-2 again. The empty list is handled first because size() - 1 would
        // wrap around to a huge index.
        const std::string key = keys.empty() ? "key-1" : keys[std::min<std::size_t>(read, keys.size() - 1)];
        std::function<void()> meanwhile;
        // The hook is copied out of the map, so a test may replace `duringRead` before the answer
        // is delivered without disturbing this read.
        if (auto at = duringRead.find(read); at != duringRead.end()) meanwhile = at->second;
        MainThread::post([this, done, key, meanwhile] {
            // The hook runs before `keyProblem` is looked at, so a hook that sets a problem makes
            // this very read fail. An account id or project path changed by the hook is likewise
            // in place before the caller hears the key.
            if (meanwhile) meanwhile();
            if (keyProblem) done(Failure{*keyProblem});
            else done(key);
        });
    }
    // Left empty, every read answers "key-1", so the key counts as unchanged from one read to the
    // next.
    std::vector<std::string> keys;
    // Hooks are found by the value `keyReads` had when the read began. A test that reuses the
    // account has to set `keyReads` back to 0, or a hook placed at 0 is not run again.
    std::map<int, std::function<void()>> duringRead;
};

// Calls go through the tool as in the ordinary generate_media tests, but with `keyed` as its
// account. The registry of claims, the jobs and the project come from the base, so a test can
// place a claim beforehand and look at what a call left behind.
class OfficialEntry : public testing::GenerateMediaToolTest {
public:
    // The rows of a table arrange the tool's cloud.
    using GenerateMediaToolTest::tool;

    void SetUp() override {
        GenerateMediaToolTest::SetUp();
        // The base's account is no longer the one the tool asks; it only lends its catalogue, so
        // both paths choose among the same models.
        keyed.catalogue = account.catalogue;
        // The tool is given the address of `keyed`. Tests renew the account by assigning to it,
        // which keeps that address good.
        tool.setCloud(&keyed, &spend, &services);
        base = fs::path(folder.path().toStdString());
        // Official calls need a saved project: without a path the scope is refused with
        // kScopeText. The tests that build an identity or a receipt rely on exactly this file
        // name.
        ASSERT_TRUE(project().saveAs(base / "Film.orvik"));
    }

    // The claim's identity as the entry makes it.
    JSONValue identity(const JSONValue::Object& arguments, bool preparation) {
        // This has to agree with the entry's own identity in all four members, otherwise a claim
        // placed by a test is met as one for other inputs. The document generation counts only for
        // a preparation; a submission carries null there, so replacing the document changes the
        // first identity and not the second.
        return JSONValue::object({
            {"arguments", PellamOfficialPrepared::argumentsDigest(JSONValue(arguments))},
            {"account", "acct-7"},
            {"project", (base / "Film.orvik").string()},
            {"generation", preparation ? JSONValue(project().documentGeneration()) : JSONValue()},
        });
    }
    // A 192×108 PNG made by ffmpeg, copied to `name` in the call's folder.
    fs::path still(const std::string& name) {
        const fs::path file = base / name;
        // Overwriting lets a table use the same name in more than one row without failing on the
        // copy.
        fs::copy_file(mediatest::fixtures().still, file, fs::copy_options::overwrite_existing);
        return file;
    }
    // The services the official path runs on when a test calls it directly.
    PellamOfficialServices directServices() {
        // The struct holds pointers to the fixture's own members, so a direct call shares its
        // claims, jobs and key hooks with the test. The caller keeps the returned value alive
        // until the call has answered.
        PellamOfficialServices s;
        s.projects = &registry;
        s.workspace = &workspace;
        s.jobs = &jobs;
        s.access = &access;
        s.confirmations = &confirmations;
        s.account = &keyed;
        s.requests = &requests;
        s.prepared = &prepared;
        return s;
    }

    // Receipts, should a submission get that far, go to a folder of the test's.
    testing::TempFolder data;
    // Declared after `data` because it is initialised from that folder's path; swapping the two
    // would read a member not yet constructed.
    testing::ScopedEnv dataHome{"XDG_DATA_HOME", data.path().string()};
    SteppedKeyAccount keyed;
    PellamOfficialPrepared prepared;
    fs::path base;
    testing::TempFolder elsewhere;  // a folder no call opened
};

TEST(PellamOfficialRouting, OnlyOfficialArgumentsLeadToTheOfficialPath) {
    struct Case {
        const char* name;
        JSONValue arguments;
        bool official;
    };
    // A member set to null counts as absent, while any other value of film, even {} or a text,
    // leads to the official path, where it can be refused properly. prepare_references counts only
    // when it reads as true: "yes" alone stays ordinary, but beside a film the film decides.
    const Case cases[] = {
        {"nothing", JSONValue::object({}), false},
        {"quote_only alone", JSONValue::object({{"kind", "image"}, {"quote_only", true}}), false},
        {"prepare_references true", JSONValue::object({{"prepare_references", true}}), true},
        {"prepare_references as text", JSONValue::object({{"prepare_references", "TRUE"}}), true},
        {"prepare_references as 1", JSONValue::object({{"prepare_references", 1}}), true},
        {"prepare_references false", JSONValue::object({{"prepare_references", false}}), false},
        {"a malformed prepare_references", JSONValue::object({{"prepare_references", "yes"}}), false},
        {"film", JSONValue::object({{"film", JSONValue::object({})}}), true},
        {"film null", JSONValue::object({{"film", nullptr}}), false},
        {"film as text", JSONValue::object({{"film", "x"}}), true},
        {"prepared_references", JSONValue::object({{"prepared_references", "refs-1"}}), true},
        {"quote_token", JSONValue::object({{"quote_token", "quote-1"}}), true},
        {"seam_review", JSONValue::object({{"seam_review", JSONValue::array({})}}), true},
        {"all of them null", JSONValue::object({{"prepared_references", nullptr}, {"quote_token", nullptr},
                                                {"seam_review", nullptr}, {"prepare_references", nullptr}}),
         false},
        {"a malformed prepare_references beside a film",
         JSONValue::object({{"prepare_references", "yes"}, {"film", JSONValue::object({})}}), true},
        {"no object", JSONValue(JSONValue::Array{}), false},
    };
    for (const Case& c : cases) EXPECT_EQ(Tool::isOfficialRequest(c.arguments), c.official) << c.name;
}

TEST_F(OfficialEntry, AnOrdinaryQuoteStaysWithGenerateMedia) {
    // quote_only belongs to both paths and the null film counts as absent, so nothing here asks
    // for the official one. The single recorded quote shows that the ordinary path went on to ask
    // the account for a price.
    const JSONValue quoted = answered({{"kind", "image"}, {"quote_only", true}, {"prompt", "a kite"}, {"film", nullptr}});
    EXPECT_EQ(status(quoted), "quoted");
    EXPECT_EQ(keyed.quoted.size(), 1u);
}

// Steps that read only the arguments: each refuses before the key is read and claims nothing.
TEST_F(OfficialEntry, ArgumentRefusalsComeBeforeTheKeyIsRead) {
    const JSONValue film = filmtest::json(filmtest::middleShotText());
    struct Case {
        const char* name;
        JSONValue::Object arguments;
        std::string message;
    };
    // Several rows break more than one rule, which fixes the order of the checks. The malformed
    // flags come without a kind or a key, so flags are read first; "preparing with a token" has no
    // kind and still gets the conflict, so that precedes the kind; music carries a key, so only
    // its kind can be at fault.
    const Case cases[] = {
        {"malformed prepare_references", {{"prepare_references", "yes"}, {"film", film}},
         "prepare_references must be true or false."},
        {"malformed quote_only", {{"quote_only", "maybe"}, {"film", film}}, "quote_only must be true or false."},
        {"preparing and quoting", {{"prepare_references", true}, {"quote_only", true}, {"kind", "image"}},
         kConflictText},
        {"preparing with a film", {{"prepare_references", true}, {"film", film}, {"kind", "image"}}, kConflictText},
        {"preparing with a token", {{"prepare_references", true}, {"prepared_references", "refs-1"}}, kConflictText},
        {"preparing with a quote token", {{"prepare_references", true}, {"quote_token", "quote-1"}}, kConflictText},
        {"preparing with a review", {{"prepare_references", true}, {"seam_review", JSONValue::object({})}},
         kConflictText},
        {"no kind", {{"prepare_references", true}}, kKindText},
        {"a kind in other capitals", {{"prepare_references", true}, {"kind", "Image"}}, kKindText},
        {"music", {{"film", film}, {"kind", "music"}, {"idempotency_key", "k"}}, kKindText},
        {"sound effects", {{"film", film}, {"kind", "sound_effect"}, {"idempotency_key", "k"}}, kKindText},
        {"lip sync", {{"prepare_references", true}, {"kind", "lipsync"}}, kKindText},
        {"a submission without a key", {{"film", film}, {"kind", "image"}}, kKeyText},
        {"a submission with a null key", {{"film", film}, {"kind", "image"}, {"idempotency_key", nullptr}}, kKeyText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The account lives through the whole table, so the count starts again for each row.
        keyed.keyReads = 0;
        EXPECT_EQ(refused(c.arguments), c.message);
        EXPECT_EQ(keyed.keyReads, 0);
        // An empty registry means the refused call took no idempotency key, so the caller can
        // correct the arguments and send the same key again.
        EXPECT_EQ(requests.size(), 0u);
        EXPECT_TRUE(keyed.quoted.empty());
    }
}

// No usable key, no verified account or no saved project: said before anything is claimed.
TEST_F(OfficialEntry, KeyAndScopeRefusalsClaimNothing) {
    const JSONValue film = filmtest::json(filmtest::middleShotText());
    struct Case {
        const char* name;
        std::function<void(OfficialEntry&)> arrange;
        std::string message;
        int keyReads;
    };
    // The count of reads tells where each row stops. A missing cloud or key is known without
    // reading, hence 0; an unreadable key is found out by the one read, and its own message is
    // passed on; the account id and the project path are judged after that read, hence 1.
    const Case cases[] = {
        {"no cloud at all", [](OfficialEntry& t) { t.tool.setCloud(nullptr, nullptr, nullptr); },
         AIGenerateMediaTool::noKeyText, 0},
        {"no stored key", [](OfficialEntry& t) { t.keyed.keyStored = false; }, AIGenerateMediaTool::noKeyText, 0},
        {"a key that cannot be read",
         [](OfficialEntry& t) { t.keyed.keyProblem = "Orvik may not read the Pellam key: allow it in the keyring."; },
         "Orvik may not read the Pellam key: allow it in the keyring.", 1},
        {"no verified account", [](OfficialEntry& t) { t.keyed.account.reset(); }, kScopeText, 1},
        {"an empty account id", [](OfficialEntry& t) { t.keyed.account = ""; }, kScopeText, 1},
        {"a project never saved", [](OfficialEntry& t) { t.project().setDocumentURL(std::nullopt); }, kScopeText, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Preparing and submitting share these steps, so each row must refuse both in the same
        // words.
        for (const bool preparation : {true, false}) {
            // Everything a row may have altered is put back before each call: the account with its
            // stored key and id, the tool's cloud, which one row removes, and the document's path,
            // which another clears.
            keyed = SteppedKeyAccount();
            keyed.catalogue = account.catalogue;
            tool.setCloud(&keyed, &spend, &services);
            project().setDocumentURL(base / "Film.orvik");
            c.arrange(*this);
            const JSONValue::Object arguments =
                preparation ? JSONValue::Object{{"prepare_references", true}, {"kind", "text_to_video"}}
                            : JSONValue::Object{{"film", film}, {"kind", "text_to_video"}, {"idempotency_key", "k"}};
            EXPECT_EQ(refused(arguments), c.message);
            EXPECT_EQ(keyed.keyReads, c.keyReads);
            EXPECT_EQ(requests.size(), 0u);
            // No catalogue was asked for, so the refusal came before any planning.
            EXPECT_EQ(keyed.catalogs, 0);
        }
    }
}

// The key read lets the user work on: a project saved elsewhere, reloaded or saved for the first
// time is not the one the call began on.
TEST_F(OfficialEntry, AProjectChangedWhileTheKeyIsReadIsRefused) {
    struct Case {
        const char* name;
        bool savedFirst;
        std::function<void(OfficialEntry&)> meanwhile;
    };
    // Each change alters the project's path or its document generation, the two things that tell
    // one saved project from another. The last row sets a path that reads as Other.orvik in the
    // base folder once the .. is resolved, so it differs from Film.orvik however it is spelled.
    // ASSERT_TRUE in these lambdas leaves only the lambda, not the test.
    const Case cases[] = {
        {"saved under another name", true, [](OfficialEntry& t) { ASSERT_TRUE(t.project().saveAs(t.base / "Other.orvik")); }},
        {"its document replaced", true, [](OfficialEntry& t) { t.project().startNewDocumentGeneration(); }},
        {"saved for the first time", false, [](OfficialEntry& t) { ASSERT_TRUE(t.project().saveAs(t.base / "New.orvik")); }},
        {"moved to a path spelled with ..", true,
         [](OfficialEntry& t) { t.project().setDocumentURL(t.base / "Moved" / ".." / "Other.orvik"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        keyed.keyReads = 0;
        // The row that begins unsaved would be refused with kScopeText if nothing happened. Its
        // hook gives it a path in time, and the call is still refused, because it began on a
        // project without one.
        project().setDocumentURL(c.savedFirst ? std::optional<fs::path>(base / "Film.orvik") : std::nullopt);
        // Index 0 is the entry's own read, the first after the reset above. Capturing `c` by
        // reference is sound since the table outlives the call.
        keyed.duringRead = {{0, [this, &c] { c.meanwhile(*this); }}};
        EXPECT_EQ(refused({{"prepare_references", true}, {"kind", "text_to_video"}}), kChangedText);
        EXPECT_EQ(requests.size(), 0u);
        EXPECT_EQ(keyed.catalogs, 0);
    }
}

TEST_F(OfficialEntry, AProjectClosedWhileTheKeyIsReadIsRefused) {
    // The test owns this project throughout; the registry only holds a pointer to it. Removing it
    // there closes it for the application while the object lives on, so the refusal has to come
    // from the registry and not from a vanished object.
    auto other = testing::quietProject();
    ASSERT_TRUE(other->saveAs(base / "Second.orvik"));
    registry.add(other.get());
    PellamOfficialServices s = directServices();
    keyed.duringRead = {{0, [&] { registry.remove(other.get()); }}};
    std::optional<AIToolRouter::BodyEnd> end;
    // The path is called directly so that it can be handed this second project. `s`, `other` and
    // `end` are all used after the call returns and stay alive until the loop below has its
    // answer.
    Tool::run(s, AIToolArguments{JSONValue::object({{"prepare_references", true}, {"kind", "image"}})}, *other,
              AICallContext{std::string("A"), "AI", std::nullopt, std::nullopt},
              [&](AIToolRouter::BodyEnd answer) { end = std::move(answer); });
    EXPECT_FALSE(end) << "the call waits for the key";
    while (!end) tavlen::testing::turnEvents(20);
    // The end may hold other alternatives, so the test stops here if it is no error; reading the
    // message would throw otherwise.
    ASSERT_TRUE(std::holds_alternative<AIToolError>(*end));
    EXPECT_EQ(std::get<AIToolError>(*end).message(), kChangedText);
    EXPECT_EQ(requests.size(), 0u);
}

// The claim under the registry scope of the action: a key still being prepared or bound to other
// inputs is refused, an answered one answers again unchanged, and a quote never claims.
TEST_F(OfficialEntry, TheClaimBindsTheKeyToOneOperation) {
    const JSONValue film = filmtest::json(filmtest::middleShotText());
    // The arguments hold the idempotency key as well, and the same object is used for the claim
    // and for the call, so the two identities are made from equal input.
    const JSONValue::Object preparation{{"prepare_references", true}, {"kind", "text_to_video"}, {"prompt", "sea"},
                                        {"idempotency_key", "prep-1"}};
    const JSONValue::Object submission{{"film", film}, {"kind", "text_to_video"}, {"idempotency_key", "sub-1"}};
    // The scope joins the action and the account, so one key may stand for a preparation and a
    // submission at once without the two meeting. These strings must be the ones the entry uses,
    // or the claims placed here would go unnoticed.
    const std::string prepScope = "official-preparation:acct-7";
    const std::string subScope = "official-submission:acct-7";
    // No job of this name is started in the test, so an answer that carries generate-9 can only be
    // the stored one.
    const AIToolResult started = AIToolResult::ok(JSONValue::object({{"status", "started"}, {"job_id", "generate-9"}}));
    struct Case {
        const char* name;
        std::function<void(OfficialEntry&)> arrange;
        JSONValue::Object arguments;
        std::string message;  // empty: the stored answer comes back
    };
    const Case cases[] = {
        {"a preparation still running",
         [&](OfficialEntry& t) { t.requests.claim("prep-1", prepScope, t.identity(preparation, true)); }, preparation,
         std::string(PellamGenerationRequests::preparingText)},
        {"a submission still running",
         [&](OfficialEntry& t) { t.requests.claim("sub-1", subScope, t.identity(submission, false)); }, submission,
         std::string(PellamGenerationRequests::preparingText)},
        {"the key bound to other inputs",
         [&](OfficialEntry& t) {
             // Only the prompt differs. That changes the digest of the arguments and with it the
             // identity, although key, scope, account and project are the same.
             JSONValue::Object other = submission;
             other["prompt"] = "another shot";
             t.requests.claim("sub-1", subScope, t.identity(other, false));
         },
         submission, std::string(PellamGenerationRequests::otherInputsText)},
        {"the key bound to the project's earlier document",
         [&](OfficialEntry& t) {
             // The claim is made under the current generation and the generation then moves on, so
             // the same arguments give another identity when the call comes.
             t.requests.claim("prep-1", prepScope, t.identity(preparation, true));
             t.project().startNewDocumentGeneration();
         },
         preparation, std::string(PellamGenerationRequests::otherInputsText)},
        {"an empty key", {}, [&] { auto a = submission; a["idempotency_key"] = ""; return a; }(),
         std::string(PellamGenerationRequests::badKeyText)},
        {"a key of spaces", {}, [&] { auto a = submission; a["idempotency_key"] = " \n "; return a; }(),
         std::string(PellamGenerationRequests::badKeyText)},
        {"a key of 129 units", {}, [&] { auto a = submission; a["idempotency_key"] = std::string(129, 'k'); return a; }(),
         std::string(PellamGenerationRequests::badKeyText)},
        {"an answered preparation",
         [&](OfficialEntry& t) {
             t.requests.claim("prep-1", prepScope, t.identity(preparation, true));
             t.requests.update("prep-1", prepScope, started);
         },
         preparation, ""},
        {"an answered submission, its key given with spaces",
         [&](OfficialEntry& t) {
             // The claim is made with the plain key and the call sends it between a tab and a line
             // break. That it still meets its answer shows that such spaces change neither the key
             // looked up nor the identity compared.
             t.requests.claim("sub-1", subScope, t.identity(submission, false));
             t.requests.update("sub-1", subScope, started);
         },
         [&] { auto a = submission; a["idempotency_key"] = "\tsub-1\n"; return a; }(), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new registry is assigned in place, so the tool keeps using the same object and a claim
        // of the last row cannot answer this one.
        requests = PellamGenerationRequests();
        ASSERT_TRUE(project().saveAs(base / "Film.orvik"));
        if (c.arrange) c.arrange(*this);
        // Counted after the arrangement: 1 where a row placed a claim, 0 for the malformed keys.
        // Equal counts afterwards mean that the call added no claim and did not free the one it
        // met.
        const std::size_t entries = requests.size();
        // The account is not renewed between rows, so the test compares with the count before the
        // call instead of with 0.
        const int catalogs = keyed.catalogs;
        if (c.message.empty()) {
            const JSONValue again = answered(c.arguments);
            EXPECT_EQ(status(again), "started");
            EXPECT_EQ(again["job_id"] ? *again["job_id"] : JSONValue(), JSONValue("generate-9"));
        } else
            EXPECT_EQ(refused(c.arguments), c.message);
        EXPECT_EQ(requests.size(), entries) << "the registry holds what it held";
        EXPECT_EQ(keyed.catalogs, catalogs) << "nothing was planned";
    }

    // A quote neither claims nor meets a claim: the same key still being prepared does not stop it.
    requests = PellamGenerationRequests();
    // The claim has the submission's own key and inputs and no answer yet; a submission sent now
    // would be told that it is still being prepared.
    requests.claim("sub-1", subScope, identity(submission, false));
    JSONValue::Object quote = submission;
    // Without its film the quote ends at kNoFilmText, a refusal that lies beyond the claim. The
    // quote_token added below keeps the call on the official path, since quote_only alone would
    // lead to the ordinary one.
    quote.erase("film");
    quote["quote_only"] = true;
    quote["quote_token"] = "quote-1";
    EXPECT_EQ(refused(quote), kNoFilmText);
    // The claim is still there and still unanswered, so the refused quote neither freed the key
    // nor stored its refusal under it.
    ASSERT_NE(requests.entry("sub-1", subScope), nullptr);
    EXPECT_FALSE(requests.entry("sub-1", subScope)->result);
}

// After the claim every ending frees the key: a refused film or image, the read question, a
// plan that cannot be made, the scope changed while planning.
TEST_F(OfficialEntry, EveryEndingAfterTheClaimFreesTheKey) {
    struct Case {
        const char* name;
        std::function<void(OfficialEntry&)> arrange;
        JSONValue::Object arguments;
        std::string message;  // "needs_confirmation" for the read question
    };
    // The rows follow the call inward: film and images, then the choice of a model, then the scope
    // looked at again. A null film does not conflict with preparing, yet is refused once the film
    // is read. Read 0 is the entry's own, so hooks at 1 fall into planning; with keys {"key-1",
    // "key-2"} the second read no longer matches the first.
    const Case cases[] = {
        {"a null film", {}, {{"film", nullptr}, {"kind", "text_to_video"}}, "film: A complete object is required."},
        {"an image outside the readable folders", {}, {{"kind", "image"}, {"image", "OUTSIDE"}}, "needs_confirmation"},
        {"no such image", {}, {{"kind", "image"}, {"image", "missing.png"}}, "There is no reference file at missing.png."},
        {"a web page", {}, {{"kind", "text_to_video"}, {"web_url", "https://example.com/page"}}, kFootageText},
        {"a document", [](OfficialEntry& t) { std::ofstream(t.base / "notes.pdf") << "%PDF-1.4"; },
         {{"kind", "text_to_video"}, {"document", "notes.pdf"}}, kFootageText},
        {"a reference video", [](OfficialEntry& t) { std::ofstream(t.base / "take.mp4") << "x"; },
         {{"kind", "text_to_video"}, {"input_mode", "multimodal"}, {"reference_videos", JSONValue::array({"take.mp4"})}},
         kFootageText},
        {"background removal", [](OfficialEntry& t) { t.still("cut.png"); },
         {{"kind", "image"}, {"image", "cut.png"}, {"operation", "remove_background"}},
         "Official film does not support background removal or lip sync."},
        {"no model takes the shot", [](OfficialEntry& t) { t.still("first.png"); },
         {{"kind", "image_to_video"}, {"image", "first.png"}},
         "No offered model accepts this complete official shot request. Read get_status models=true; references and "
         "duration will not be dropped to make it fit."},
        {"the catalogue cannot be had", [](OfficialEntry& t) { t.keyed.modelsFailure = "Could not reach Pellam: offline."; },
         {{"kind", "text_to_video"}, {"prompt", "sea"}}, "Could not reach Pellam: offline."},
        {"the key changed while planning", [](OfficialEntry& t) { t.keyed.keys = {"key-1", "key-2"}; },
         {{"kind", "text_to_video"}, {"prompt", "sea"}}, kScopeChangedText},
        {"the account changed while planning",
         [](OfficialEntry& t) { t.keyed.duringRead = {{1, [&t] { t.keyed.account = "acct-8"; }}}; },
         {{"kind", "text_to_video"}, {"prompt", "sea"}}, kScopeChangedText},
        {"the project saved elsewhere while planning",
         [](OfficialEntry& t) { t.keyed.duringRead = {{1, [&t] { ASSERT_TRUE(t.project().saveAs(t.base / "B.orvik")); }}}; },
         {{"kind", "text_to_video"}, {"prompt", "sea"}}, kScopeChangedText},
        {"the key gone while planning",
         [](OfficialEntry& t) {
             // The problem is set during the second read and reported by that same read. Its own
             // message comes back, not kScopeChangedText, because there is no key to compare. `t`
             // refers to the fixture itself, so the hook stays valid after the arrangement has
             // returned.
             t.keyed.duringRead = {{1, [&t] { t.keyed.keyProblem = "No Pellam API key is stored in the keyring."; }}};
         },
         {{"kind", "text_to_video"}, {"prompt", "sea"}}, "No Pellam API key is stored in the keyring."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The keys, hooks and failures of the last row go with the old account, and its count of
        // reads starts at 0 again, which the hooks at 1 depend on.
        keyed = SteppedKeyAccount();
        keyed.catalogue = account.catalogue;
        tool.setCloud(&keyed, &spend, &services);
        ASSERT_TRUE(project().saveAs(base / "Film.orvik"));
        if (c.arrange) c.arrange(*this);
        JSONValue::Object arguments = c.arguments;
        arguments["prepare_references"] = true;
        // Each row has a key of its own. The registry is not renewed in this loop, so a claim left
        // behind shows up in the count below instead of turning the next row into a conflict.
        arguments["idempotency_key"] = std::string("key of ") + c.name;
        // The path is known only while the test runs, so the row's word is replaced here. The file
        // really exists; otherwise the answer would be the missing file and not the question about
        // reading it.
        if (auto at = arguments.find("image"); at != arguments.end() && at->second == JSONValue("OUTSIDE")) {
            const fs::path image = fs::path(elsewhere.path()) / "outside.png";
            fs::copy_file(mediatest::fixtures().still, image, fs::copy_options::overwrite_existing);
            arguments["image"] = image.string();
        }
        // The question is an ordinary answer with a status, not an error, so it is read through
        // `answered`. It must free the key too, or the same call could not be repeated after the
        // user agrees.
        if (c.message == "needs_confirmation") {
            const JSONValue question = answered(arguments);
            EXPECT_EQ(status(question), "needs_confirmation");
            const std::string* text = question.stringMember("question");
            ASSERT_TRUE(text);
            EXPECT_NE(text->find("prepare original images for Pellam"), std::string::npos) << *text;
        } else {
            EXPECT_EQ(refused(arguments), c.message);
        }
        // The registry is shared by all rows, so 0 here also says that no earlier row left a
        // claim.
        EXPECT_EQ(requests.size(), 0u) << "the key is free again";
        EXPECT_TRUE(keyed.quoted.empty());
        EXPECT_TRUE(jobs.runningJobs().empty());
    }
}

// A started preparation's answer stays with its key: the same call again is answered with it and
// starts no second job, the same key with another shot is refused. A preparation without a key
// runs under a new one each time.
TEST_F(OfficialEntry, AStartedPreparationsAnswerStaysWithItsKey) {
    // A shot without images uploads nothing: the client is never asked.
    services.api = [] { return PellamAPI{}; };
    const JSONValue::Object preparation{{"prepare_references", true}, {"kind", "text_to_video"},
                                        {"prompt", "A storm over the harbour."}, {"idempotency_key", "prep-7"}};
    const JSONValue first = answered(preparation);
    ASSERT_EQ(status(first), "preparing_references") << first.encodedString();
    // `id` points into `first`, which therefore has to stay unchanged to the end of the test.
    const std::string* id = first.stringMember("job_id");
    ASSERT_TRUE(id);
    // The shared pointer keeps the job readable after it has ended, and the loop needs event turns
    // because the job's progress is delivered through the main thread.
    const std::shared_ptr<AIJobs::Job> job = jobs.job(*id);
    ASSERT_TRUE(job);
    while (job->status == AIJobs::Status::running) tavlen::testing::turnEvents(20);
    EXPECT_EQ(job->status, AIJobs::Status::done) << job->message.value_or("");

    // The job is done by now, yet the status is still preparing_references: a repeat gets the
    // first answer as it was given, not the job's present state, which the caller learns through
    // the job id.
    const JSONValue again = answered(preparation);
    EXPECT_EQ(status(again), "preparing_references");
    EXPECT_EQ(again.stringMember("job_id") ? *again.stringMember("job_id") : "", *id) << "the first job's answer";
    EXPECT_TRUE(jobs.runningJobs().empty()) << "no second job";
    // Unlike the endings of the last test, a started job keeps its claim together with the answer.
    // The pointer is checked first because the next line reads through it.
    ASSERT_NE(requests.entry("prep-7", "official-preparation:acct-7"), nullptr);
    EXPECT_TRUE(requests.entry("prep-7", "official-preparation:acct-7")->result);

    JSONValue::Object other = preparation;
    other["prompt"] = "A calm harbour.";
    EXPECT_EQ(refused(other), PellamGenerationRequests::otherInputsText);

    // Without a key each preparation is an operation of its own.
    JSONValue::Object keyless = preparation;
    // The entry then makes up a key itself and returns it in the answer. Two equal calls thus get
    // different keys and different jobs, where a shared key would have repeated the first answer.
    keyless.erase("idempotency_key");
    const JSONValue one = answered(keyless);
    const JSONValue two = answered(keyless);
    ASSERT_TRUE(one.stringMember("idempotency_key") && two.stringMember("idempotency_key"));
    EXPECT_NE(*one.stringMember("idempotency_key"), *two.stringMember("idempotency_key"));
    EXPECT_NE(*one.stringMember("job_id"), *two.stringMember("job_id"));
    // Both jobs are waited for so that neither is still running when the fixture is taken down. A
    // job the list no longer holds is passed over.
    for (const JSONValue* answer : {&one, &two})
        if (const auto running = jobs.job(*answer->stringMember("job_id")))
            while (running->status == AIJobs::Status::running) tavlen::testing::turnEvents(20);
}

// A submission whose key has no receipt goes on as a new operation, to its film; refused there,
// it leaves the key free and no receipt behind.
TEST_F(OfficialEntry, ASubmissionWithoutAReceiptGoesOnToItsFilm) {
    JSONValue film = filmtest::json(filmtest::middleShotText());
    // Only the intent is altered, so the film is complete and is refused for its value. A refusal
    // that names the film shows that the call got past the search for a receipt.
    film = filmtest::withMember(film, "intent", JSONValue("documentary"));
    EXPECT_EQ(refused({{"film", film}, {"kind", "text_to_video"}, {"idempotency_key", "sub-3"}}),
              "film: Only original_film / science_fiction / none is supported.");
    EXPECT_EQ(requests.size(), 0u);
    const fs::path receipts = data.path() / "com.tavlen.Tavlen" / "OfficialGenerationReceipts";
    std::size_t files = 0;
    // The folder may not exist at all, and a lock file is not a receipt. The comparison adds 1 or
    // 0, so a receipt with its lock would count as 1 and a lock alone as 0.
    if (fs::exists(receipts))
        for (const auto& entry : fs::directory_iterator(receipts)) files += entry.path().extension() != ".lock";
    EXPECT_EQ(files, 0u) << "nothing was written";
    EXPECT_TRUE(keyed.quoted.empty());
}

// A submission whose key has a receipt of this account is answered from it: the outcome of the
// first operation, kept in the claim for a repeat; nothing is planned, quoted or written. The same
// key with another request is refused and the receipt stays as it was.
TEST_F(OfficialEntry, ARepeatedKeyIsAnsweredFromItsReceipt) {
    const JSONValue film = filmtest::json(filmtest::middleShotText());
    const JSONValue::Object submission{{"film", film}, {"kind", "image"}, {"prompt", "a red fox at dusk"},
                                       {"idempotency_key", "sub-9"}};
    // The receipt describes the operation this submission would have started. Account and key
    // decide where it is found; the arguments' digest and the project decide whether it is the
    // same operation.
    PellamOfficialReceipt r;
    r.accountID = "acct-7";
    r.projectPath = (base / "Film.orvik").string();
    r.idempotencyKey = "sub-9";
    // Made from the very object that is sent below. A digest of other arguments would turn the
    // answer into the refusal tested at the end.
    r.argumentsDigest = PellamOfficialPrepared::argumentsDigest(JSONValue(submission));
    r.renderDigest = std::string(64, 'b');
    r.kind = "image";
    r.modelID = "nano2";
    r.modelTitle = "Nano 2";
    r.folder = FileURL::fromPath(base / "Orvik" / "Generated");
    r.stem = "fox";
    r.reservedCredits = 6;
    r.reservedDay = PellamOfficialReceipt::referenceSeconds(std::chrono::system_clock::now());
    const fs::path file = PellamOfficialReceiptStore::fileURL(r.accountID, r.idempotencyKey);
    PellamOfficialReceiptStore::create(r, file);
    // The bytes are kept because a receipt rewritten with the same meaning would also break the
    // rule that a repeat leaves it alone.
    const std::string before = testing::readFile(file);

    // Neither a job id nor evidence that nothing left: the outcome is unknown, and stays so.
    const JSONValue first = answered(submission);
    EXPECT_EQ(status(first), "unknown") << first.encodedString();
    // An unknown outcome is an answer as well, so it stays in the claim. Freeing the key would
    // invite a second paid operation while the first may have gone through.
    ASSERT_NE(requests.entry("sub-9", "official-submission:acct-7"), nullptr);
    EXPECT_TRUE(requests.entry("sub-9", "official-submission:acct-7")->result) << "kept for a repeat";
    EXPECT_EQ(status(answered(submission)), "unknown");
    EXPECT_EQ(keyed.catalogs, 0) << "nothing was planned";
    EXPECT_TRUE(keyed.quoted.empty());
    EXPECT_EQ(testing::readFile(file), before);

    // Another shot under the key: the registry binds it first; a fresh registry meets the receipt.
    JSONValue::Object other = submission;
    other["prompt"] = "a grey wolf";
    EXPECT_EQ(refused(other), PellamGenerationRequests::otherInputsText);
    // An empty registry is what the application has after a restart: the claim is gone and the
    // receipt on disk is the only thing left that binds the key.
    requests = PellamGenerationRequests();
    EXPECT_EQ(refused(other), PellamOfficialReceiptAnswer::differentOperationMessage);
    // The refused call gave up the claim it had just made, so the key is not tied to the wrong
    // inputs and the original request can still be answered from its receipt.
    EXPECT_EQ(requests.size(), 0u);
    EXPECT_EQ(testing::readFile(file), before);
}

}  // namespace
}  // namespace tavlen
