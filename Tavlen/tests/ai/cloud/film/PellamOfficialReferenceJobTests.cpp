// The reference preparation job against the service's stand-in, whose uploads are real HTTPS
// PUTs: the originals uploaded once and reused while the files and scope stay the same (the
// stand-in counts what it received; sha256sum judges the stored bytes), a shot without
// references, cancellation, changes during the upload, a job the user ended, and the upload's
// progress as the task list shows it.
#include "Tavlen/tests/ai/cloud/film/OfficialStandInFixture.h"

#include "Tavlen/ai/cloud/film/PellamOfficialReferenceJob.h"
#include "Tavlen/cloud/api/PellamFailure.h"
#include "Tavlen/tests/media/MediaFixtures.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <gtest/gtest.h>

#include <QObject>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <regex>
#include <string>
#include <vector>

namespace tavlen::testing {
namespace {

using mcpkit::JSONValue;
namespace fs = std::filesystem;
using Clock = std::chrono::system_clock;

constexpr const char* kUploadsPath = "/api/orvik/v1/uploads";
constexpr const char* kPrepared =
    "Effective render and original image references prepared; no generation or credit reservation.";
constexpr const char* kChangedDuringUpload =
    "The project, account or original files changed during reference upload. Uploaded assets were not approved for "
    "this request; no generation or credits were reserved.";
constexpr const char* kScopeChanged =
    "The Pellam account/key or project changed during preparation. Nothing new was submitted; read the current "
    "project and quote again.";
constexpr const char* kAnswerNextStep =
    "Wait with get_job for prepared_references and actual inputs. This explicit phase uploads only original images; "
    "it does not quote, reserve credits or generate.";
constexpr const char* kDoneNextStep =
    "Add explicit public context to prepared_render for the story plan and neighbor declarations. Request "
    "generate_media with film, prepared_references when present and quote_only=true; quote_only never uploads. "
    "Preparation is local to this App run and project.";
constexpr const char* kIdempotencyKey = "0f5e8d2c-3b4a-4e6f-9a8b-7c6d5e4f3a2b";

class PellamOfficialReferenceJob : public OfficialStandIn {
public:
    struct Started {
        JSONValue answer;
        std::shared_ptr<AIJobs::Job> job;
        std::shared_ptr<PellamMediaStatus> status;
    };

    Started start() {
        Started started;
        const AIToolResult result =
            Tool::startReferenceJob(services, plan, plan.scope, plan.key, kIdempotencyKey, *project, context);
        EXPECT_FALSE(result.isError);
        started.answer = result.payload;
        if (const std::string* id = result.payload.stringMember("job_id")) started.job = jobs.job(*id);
        for (const auto& status : activity.runs())
            if (started.job && status->aiJobID() == started.job->id) started.status = status;
        return started;
    }
    void waitEnded(const Started& started) {
        ASSERT_TRUE(started.job);
        ASSERT_TRUE(pumpUntil([&] { return started.job->status != AIJobs::Status::running; }, 30));
        QCoreApplication::processEvents();
    }
    // The job's detail as get_job shows it once it ended.
    static JSONValue detail(const Started& started) {
        return started.job && started.job->detail ? *started.job->detail : JSONValue();
    }
    // Upload registrations and the PUTs of their bytes received so far.
    std::size_t registrations() const { return s().received("POST", kUploadsPath).size(); }
    std::vector<JSONValue> puts() const {
        std::vector<JSONValue> found;
        for (const JSONValue& record : s().received())
            if (record.stringMember("method") && *record.stringMember("method") == "PUT") found.push_back(record);
        return found;
    }
    static std::string sha256sum(const fs::path& file) {
        const auto result = mediatest::runTool({"sha256sum", file.string()});
        return result.exitCode == 0 ? result.out.substr(0, 64) : "";
    }
    // Keeps the stand-in's answer to every upload registration waiting, so that what happens
    // "during the upload" happens while it is on its way.
    void slowUploads(int ms = 400) const {
        s().control(JSONValue::object(
            {{"rules", JSONValue::array({JSONValue::object({{"path", "uploads"}, {"delay_ms", ms}})})}}));
    }
    // Runs `change` once the job's task shows its upload phase.
    void whenUploading(const Started& started, const std::function<void()>& change) {
        ASSERT_TRUE(started.status);
        ASSERT_TRUE(pumpUntil([&] {
            const auto& progress = started.status->progress();
            return (progress && progress->phase.kind == CloudJobPhase::Case::uploading) ||
                   started.job->status != AIJobs::Status::running;
        }));
        ASSERT_EQ(started.job->status, AIJobs::Status::running) << "ended before its upload";
        change();
    }
    void expectNothingHandedOut(const Started& started) {
        EXPECT_EQ(detail(started), JSONValue::object({{"charged", false},
                                                      {"generation_started", false},
                                                      {"idempotency_key", kIdempotencyKey}}));
        EXPECT_FALSE(activity.contains(started.status.get())) << "the task left the list";
        EXPECT_TRUE(started.job->finishedAt);
    }
    bool setStored() const {
        return prepared.reusableAssets(plan.scope, plan.sources, services.present()).has_value();
    }
};

// The originals go up once; the job ends with the effective render and the token, and the set
// is stored under it with the uploaded links. The bytes behind the link are the original's.
TEST_F(PellamOfficialReferenceJob, UploadsTheOriginalsAndEndsWithTheEffectiveRender) {
    ORVIK_REQUIRE_TOOL("sha256sum");
    useMiddleShot();
    const Started started = start();
    EXPECT_EQ(started.answer, JSONValue::object({{"status", "preparing_references"},
                                                 {"job_id", started.job ? started.job->id : ""},
                                                 {"idempotency_key", kIdempotencyKey},
                                                 {"charged", false},
                                                 {"next_step", kAnswerNextStep}}));
    ASSERT_TRUE(started.job);
    EXPECT_TRUE(std::regex_match(started.job->id, std::regex("generate-[0-9]+")));
    EXPECT_EQ(started.job->kind, AIJobs::Kind::generate);
    EXPECT_EQ(started.job->status, AIJobs::Status::running) << "answered at once, before the upload";
    EXPECT_EQ(started.job->project, context.projectID);
    EXPECT_EQ(started.job->session, context.session);
    EXPECT_EQ(started.job->stopsWith, context.stopProjectID);
    EXPECT_FALSE(started.job->progress());
    EXPECT_FALSE(started.job->waitingForUser());
    ASSERT_TRUE(started.status) << "the cloud task is listed while the job runs";
    EXPECT_EQ(started.status->kindLabel(), "Image");
    EXPECT_EQ(started.status->title(), "Official references");
    EXPECT_TRUE(started.status->uploads());
    EXPECT_EQ(started.status->mediaKind(), CloudTaskMediaKind::image);
    EXPECT_EQ(started.status->modelTitle(), "Pellam Film");
    EXPECT_EQ(started.status->credits(), std::optional<double>(0));
    EXPECT_EQ(started.status->owner().generation, project->documentGeneration());

    // Every progress the task shows is a whole hundredth between 0 and 1, and it reaches 1.
    std::vector<double> fractions;
    QObject::connect(started.status.get(), &PellamMediaStatus::progressChanged, [&] {
        const auto& progress = started.status->progress();
        if (progress && progress->phase.kind == CloudJobPhase::Case::uploading && progress->phase.fraction)
            fractions.push_back(*progress->phase.fraction);
    });
    waitEnded(started);
    ASSERT_EQ(started.job->status, AIJobs::Status::done) << started.job->message.value_or("");
    EXPECT_EQ(started.job->message, kPrepared);
    ASSERT_FALSE(fractions.empty());
    for (const double fraction : fractions) {
        EXPECT_GE(fraction, 0);
        EXPECT_LE(fraction, 1);
        EXPECT_NEAR(fraction * 100, std::round(fraction * 100), 1e-9);
    }
    EXPECT_EQ(fractions.back(), 1.0);
    EXPECT_FALSE(activity.contains(started.status.get())) << "the task left the list";

    const JSONValue d = detail(started);
    const std::string token = *d.stringMember("prepared_references");
    EXPECT_TRUE(std::regex_match(token, std::regex("refs-[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
        << token;
    const PellamOfficialPrepared::Assets* set = prepared.assets(token);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->scope, plan.scope);
    EXPECT_EQ(set->sources, plan.sources);
    EXPECT_TRUE(set->references.empty());
    ASSERT_EQ(set->inputs.size(), 1u);
    const std::string link = set->inputs.at("image_url");
    EXPECT_TRUE(link.starts_with(s().url("/"))) << link;
    const auto lifetime = set->expiresAt - Clock::now();
    EXPECT_GT(lifetime, std::chrono::hours(24) - std::chrono::minutes(1));
    EXPECT_LE(lifetime, std::chrono::hours(24));

    EXPECT_EQ(d, JSONValue::object({{"prepared_render", JSONValue::object({{"kind", "image_to_video"},
                                                                           {"model", "pellam-film-1"},
                                                                           {"prompt", plan.generation.prompt},
                                                                           {"params", JSONValue(plan.generation.params)},
                                                                           {"inputs", set->inputsJSON()}})},
                                    {"inputs", JSONValue::object({{"image_url", link}})},
                                    {"model_id", "pellam-film-1"},
                                    {"input_mode", "frames"},
                                    {"reference_files", 1},
                                    {"charged", false},
                                    {"next_step", kDoneNextStep},
                                    {"prepared_references", token}}));

    // One registration, one PUT of exactly the original's bytes, served back under the link.
    EXPECT_EQ(registrations(), 1u);
    const auto sent = puts();
    ASSERT_EQ(sent.size(), 1u);
    const std::string original = sha256sum(anchorImage());
    ASSERT_EQ(original.size(), 64u);
    EXPECT_EQ(*sent[0].stringMember("sha256"), original);
    const auto served = s().call("GET", link);
    ASSERT_EQ(served.status, 200);
    const fs::path copy = data / "served.png";
    std::ofstream(copy, std::ios::binary) << served.body;
    EXPECT_EQ(sha256sum(copy), original);
    EXPECT_TRUE(s().received("POST", "/api/orvik/v1/quote").empty()) << "a preparation never quotes";
    EXPECT_TRUE(s().received("POST", "/api/orvik/v1/jobs").empty()) << "a preparation never submits";
}

// A later preparation of the same files, roles and order in the same scope within the set's
// life uploads nothing and answers the earlier token; anything else uploads again.
TEST_F(PellamOfficialReferenceJob, ALaterPreparationReusesAUsableSetOnly) {
    struct Case {
        std::string name;
        std::function<void(PellamOfficialReferenceJob&)> change;  // between the two preparations
        bool reused;
    };
    const std::vector<Case> cases = {
        {"the same files in the same scope", {}, true},
        {"the same files a little before the set expires",
         [](PellamOfficialReferenceJob& t) {
             t.services.now = [] { return Clock::now() + std::chrono::hours(24) - std::chrono::minutes(2); };
         },
         true},
        {"after the set expired",
         [](PellamOfficialReferenceJob& t) { t.services.now = [] { return Clock::now() + std::chrono::hours(24); }; }, false},
        {"the file touched on disk",
         [](PellamOfficialReferenceJob& t) {
             const auto file = t.anchorImage();
             fs::last_write_time(file, fs::last_write_time(file) + std::chrono::seconds(7));
             t.plan.sources = Tool::sourcesJSON(t.plan.references.files);
         },
         false},
        {"the file in another role",
         [](PellamOfficialReferenceJob& t) {
             t.plan.references.files[0].role = "last_frame";
             t.plan.sources = Tool::sourcesJSON(t.plan.references.files);
         },
         false},
        {"a new document generation",
         [](PellamOfficialReferenceJob& t) {
             t.project->startNewDocumentGeneration();
             t.plan.scope = Tool::scope(t.services, *t.project, t.plan.key);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s().reset();
        services.now = nullptr;
        useMiddleShot();
        const Started first = start();
        waitEnded(first);
        ASSERT_EQ(first.job->status, AIJobs::Status::done) << first.job->message.value_or("");
        const std::string firstToken = *detail(first).stringMember("prepared_references");
        ASSERT_EQ(registrations(), 1u);

        if (c.change) c.change(*this);
        const Started second = start();
        waitEnded(second);
        ASSERT_EQ(second.job->status, AIJobs::Status::done) << second.job->message.value_or("");
        const std::string secondToken = *detail(second).stringMember("prepared_references");
        EXPECT_EQ(registrations(), c.reused ? 1u : 2u);
        EXPECT_EQ(puts().size(), c.reused ? 1u : 2u);
        if (c.reused) {
            EXPECT_EQ(secondToken, firstToken);
            EXPECT_EQ(*detail(second)["inputs"], *detail(first)["inputs"]);
        } else {
            EXPECT_NE(secondToken, firstToken);
            EXPECT_EQ(prepared.assets(secondToken)->sources, plan.sources);
            EXPECT_EQ(prepared.assets(secondToken)->scope, plan.scope);
        }
    }
}

// A shot without references sends nothing and has no token to hand out.
TEST_F(PellamOfficialReferenceJob, AShotWithoutReferencesUploadsNothing) {
    useOneShot();
    const Started started = start();
    ASSERT_TRUE(started.status);
    EXPECT_FALSE(started.status->uploads());
    waitEnded(started);
    ASSERT_EQ(started.job->status, AIJobs::Status::done) << started.job->message.value_or("");
    const JSONValue d = detail(started);
    EXPECT_EQ(*d["reference_files"], JSONValue(0));
    EXPECT_EQ(d["prepared_references"], nullptr);
    EXPECT_EQ(*d["inputs"], JSONValue(JSONValue::Object{}));
    EXPECT_EQ(*(*d["prepared_render"])["kind"], JSONValue("text_to_video"));
    EXPECT_EQ(registrations(), 0u);
    EXPECT_TRUE(puts().empty());
}

// However the job is stopped, before its upload or while it runs, it ends cancelled with
// nothing handed out and no set stored.
TEST_F(PellamOfficialReferenceJob, AStoppedJobEndsCancelledWithNothingStored) {
    struct Case {
        std::string name;
        bool duringUpload;
        std::function<void(PellamOfficialReferenceJob&, const Started&)> stop;
    };
    const std::vector<Case> cases = {
        {"the job's cancel action before the upload", false,
         [](PellamOfficialReferenceJob&, const Started& s) { s.job->cancelAction(); }},
        {"the cloud task's cancel before the upload", false,
         [](PellamOfficialReferenceJob&, const Started& s) { s.status->cancel(); }},
        {"a Stop of the project's AI work before the upload", false,
         [](PellamOfficialReferenceJob& t, const Started&) { EXPECT_EQ(t.jobs.cancelJobs("p2").size(), 1u); }},
        {"the job's cancel action during the upload", true,
         [](PellamOfficialReferenceJob&, const Started& s) { s.job->cancelAction(); }},
        {"the cloud task's cancel during the upload", true,
         [](PellamOfficialReferenceJob&, const Started& s) { s.status->cancel(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s().reset();
        useMiddleShot();
        if (c.duringUpload) slowUploads();
        const Started started = start();
        ASSERT_TRUE(started.status && started.job);
        if (c.duringUpload) whenUploading(started, [&] { c.stop(*this, started); });
        else c.stop(*this, started);
        waitEnded(started);
        EXPECT_EQ(started.job->status, AIJobs::Status::cancelled);
        // The cancellation's own description; the detail says nothing was charged.
        EXPECT_EQ(started.job->message, PellamCancelled().what());
        expectNothingHandedOut(started);
        EXPECT_FALSE(setStored());
        if (!c.duringUpload) {
            EXPECT_EQ(registrations(), 0u) << "nothing was sent";
        }
        EXPECT_TRUE(puts().empty()) << "no bytes went up";
    }
}

// What changes while the originals are on their way fails the job in the words of the check
// that sees it; a reference that can no longer be read at the start registers nothing.
TEST_F(PellamOfficialReferenceJob, ChangesDuringTheUploadFailTheJob) {
    struct Case {
        std::string name;
        std::function<void(PellamOfficialReferenceJob&)> change;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"a new document generation", [](PellamOfficialReferenceJob& t) { t.project->startNewDocumentGeneration(); },
         kChangedDuringUpload},
        {"the project saved under another name",
         [](PellamOfficialReferenceJob& t) { t.project->setDocumentURL(t.bench->tmp / "Projects/renamed.orvik"); },
         kChangedDuringUpload},
        {"another account", [](PellamOfficialReferenceJob& t) { t.account.id = "acct-other"; }, kChangedDuringUpload},
        {"the original touched",
         [](PellamOfficialReferenceJob& t) {
             const auto file = t.anchorImage();
             fs::last_write_time(file, fs::last_write_time(file) + std::chrono::seconds(9));
         },
         kChangedDuringUpload},
        {"another key", [](PellamOfficialReferenceJob& t) { t.account.key = "pk_test_another_key_2"; }, kScopeChanged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s().reset();
        account.key = cloudtest::kStandInKey;
        account.id = "acct-standin";
        useMiddleShot();
        slowUploads();
        const Started started = start();
        whenUploading(started, [&] { c.change(*this); });
        waitEnded(started);
        EXPECT_EQ(started.job->status, AIJobs::Status::failed);
        EXPECT_EQ(started.job->message, c.expected);
        expectNothingHandedOut(started);
        EXPECT_EQ(puts().size(), 1u) << "the upload itself went through";
    }
}

// A set stored before a later step refused stays in the store: the next preparation of the same
// files under the first key reuses it and uploads nothing.
TEST_F(PellamOfficialReferenceJob, ASetStoredBeforeALaterRefusalIsReusedLater) {
    useMiddleShot();
    slowUploads();
    const Started refused = start();
    whenUploading(refused, [&] { account.key = "pk_test_another_key_2"; });
    waitEnded(refused);
    ASSERT_EQ(refused.job->message, kScopeChanged);
    ASSERT_EQ(puts().size(), 1u);

    account.key = cloudtest::kStandInKey;
    const Started again = start();
    waitEnded(again);
    ASSERT_EQ(again.job->status, AIJobs::Status::done) << again.job->message.value_or("");
    EXPECT_EQ(puts().size(), 1u) << "nothing uploaded the second time";
    EXPECT_EQ(registrations(), 1u);
    EXPECT_TRUE(prepared.assets(*detail(again).stringMember("prepared_references")));
}

TEST_F(PellamOfficialReferenceJob, AnUnreadableReferenceRegistersNothing) {
    useMiddleShot();
    fs::remove(anchorImage());
    EXPECT_THROW(start(), fs::filesystem_error);
    EXPECT_TRUE(jobs.runningJobs().empty());
    EXPECT_TRUE(activity.runs().empty());
    pumpFor(0.2);
    EXPECT_EQ(registrations(), 0u);
}

// The user (or a Stop that ended it) has the last word: a job already ended is not written over
// when the preparation finishes later, and its task still leaves the list.
TEST_F(PellamOfficialReferenceJob, AJobTheUserEndedKeepsItsEnding) {
    useMiddleShot();
    slowUploads();
    const Started started = start();
    whenUploading(started, [&] { started.job->end(AIJobs::Status::failed, "Ended by the user."); });
    ASSERT_TRUE(pumpUntil([&] { return !activity.contains(started.status.get()); }, 30));
    QCoreApplication::processEvents();
    EXPECT_EQ(started.job->status, AIJobs::Status::failed);
    EXPECT_EQ(started.job->message, "Ended by the user.");
    EXPECT_FALSE(started.job->detail);
    EXPECT_EQ(puts().size(), 1u);
}

// The fraction as the task shows it: at most 1, whole hundredths rounded down, 0 below zero or
// when it is no number; moved onto the task later, on the main thread, and not at all once the
// task is gone.
TEST(PellamOfficialReferenceProgress, ShowsWholeHundredthsBetweenZeroAndOne) {
    app();
    struct Row {
        double reported;
        double shown;
        double percent;
    };
    const std::vector<Row> rows = {
        {1.5, 1, 100}, {-0.2, 0, 0}, {0.337, 0.33, 33}, {0.29, 0.29, 29},
        {std::numeric_limits<double>::quiet_NaN(), 0, 0}, {1, 1, 100}, {0.999, 0.99, 99},
    };
    std::vector<std::function<void()>> posted;
    const PellamGenerationServices::Poster post = [&](std::function<void()> work) { posted.push_back(std::move(work)); };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reported);
        auto status = std::make_shared<PellamMediaStatus>("Image", "Official references", true, CloudTaskOwner{},
                                                          CloudTaskMediaKind::image);
        EXPECT_EQ(Tool::referenceJobDetail(*status), JSONValue::Object{}) << "no members without a progress";
        Tool::reportUploadProgress(status, row.reported, post);
        EXPECT_FALSE(status->progress()) << "nothing changes before the main thread runs it";
        ASSERT_EQ(posted.size(), 1u);
        std::exchange(posted, {}).at(0)();
        ASSERT_TRUE(status->progress());
        EXPECT_EQ(status->progress()->phase.kind, CloudJobPhase::Case::uploading);
        EXPECT_DOUBLE_EQ(*status->progress()->phase.fraction, row.shown);
        const JSONValue::Object members = Tool::referenceJobDetail(*status);
        EXPECT_EQ(members.at("phase"), JSONValue("uploading"));
        EXPECT_EQ(members.at("transfer_percent"), JSONValue(row.percent));

        std::weak_ptr<PellamMediaStatus> gone = status;
        status.reset();
        Tool::reportUploadProgress(gone, row.reported, post);
        ASSERT_EQ(posted.size(), 1u);
        std::exchange(posted, {}).at(0)();  // a task that is gone is left alone
    }
}

}  // namespace
}  // namespace tavlen::testing
