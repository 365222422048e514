// Whole generation runs against the service's stand-in over HTTPS, with the real AI job registry,
// spend store and activity list and a poster onto the test's event loop: the main road to a saved
// file with the hold settled by the billing, the phases the task list shows, output names that
// two runs never share, the caption limit, the failure's job id, the refresh that overlays late
// billing, updates that reach a run already gone, and the editing copy of a WebM judged by ffprobe.
#include "Tavlen/ai/cloud/PellamGenerationRun.h"

#include "Tavlen/ai/cloud/PellamJobGate.h"
#include "Tavlen/ai/cloud/PellamVideoEngine.h"
#include "Tavlen/cloud/api/PellamFailure.h"
#include "Tavlen/cloud/budget/PellamSpendStore.h"
#include "Tavlen/cloud/jobs/PellamPendingSettler.h"
#include "Tavlen/cloud/generation/PellamGenerationActivity.h"
#include "Tavlen/cloud/generation/PellamMediaStatus.h"
#include "Tavlen/editor/workspace/OpenProjects.h"
#include "Tavlen/media/read/MainThread.h"
#include "Tavlen/tests/ai/cloud/GenerationRunStandIn.h"
#include "Tavlen/tests/media/MediaFixtures.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cmath>
#include <fstream>
#include <limits>
#include <map>
#include <set>
#include <sstream>
#include <thread>

namespace tavlen {
namespace {

namespace fs = std::filesystem;
using mcpkit::JSONValue;
using GenRun = PellamGenerationRun;

// Reads in binary so that comparisons are byte for byte. A file that cannot be opened comes back
// as an empty string, not as an error, so compare against known, non-empty content.
std::string runTestBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

using GenerationRun = testing::GenerationRunStandIn;

// The phase words a status moves through, each once per change of phase.
struct PhaseLog {
    // Attach the log before the run starts: it hears only later changes, so a late log would miss
    // "preparing". It captures this and the status by reference, so the status has to outlive any
    // signal it sends.
    explicit PhaseLog(PellamMediaStatus& status) {
        QObject::connect(&status, &PellamMediaStatus::progressChanged, &context, [this, &status] {
            // A change that clears the progress has no phase to name and is passed over.
            if (!status.progress()) return;
            const std::string word(status.progress()->phase.word());
            // Only neighbouring repeats collapse. Upload progress of 0.25 and then 0.5 logs
            // "uploading" once, while a phase that comes back after another one is logged again,
            // so a step backwards would show in the list.
            if (words.empty() || words.back() != word) words.push_back(word);
        });
    }
    // The receiver of the connection. Qt drops the connection when this object is destroyed, so a
    // signal sent after the log is gone cannot reach its captured pointer.
    QObject context;
    std::vector<std::string> words;
};

TEST_F(GenerationRun, MainRoadSavesTheFileAndSettlesTheHoldToTheCharge) {
    if (IsSkipped() || HasFatalFailure()) return;
    // The service charges 5 for what was quoted and held at 6.
    s().control(JSONValue::decode(R"({"quote": {"credits": 5, "typical_seconds": 30}})"));
    // This job of another kind takes the first number, which is why the run's id below is
    // generate-2. A counter kept separately for each kind would give generate-1 and fail the
    // check.
    jobs.registerJob(AIJobs::Kind::exportVideo, std::nullopt, [] {});  // the counter is shared
    GenRun::Inputs in = inputs();
    // Copied before the inputs are moved into the run; the same key is compared later with the
    // run's record and with the body that was posted.
    const std::string key = in.idempotencyKey;
    auto run = make(std::move(in));
    // The hold of 6 counts towards the day as soon as the run is made, before start() and before
    // the service has accepted a job.
    EXPECT_EQ(spentToday(), 6);
    EXPECT_EQ(run->record().typicalSeconds, 30);
    EXPECT_EQ(run->record().status->title(), "fox");
    EXPECT_EQ(run->record().status->kindLabel(), "Image");
    EXPECT_FALSE(run->record().status->uploads());
    EXPECT_EQ(run->record().status->owner().shortID, projectID);
    PhaseLog phases(*run->record().status);

    auto job = run->start(std::nullopt);
    EXPECT_EQ(job->id, "generate-2");
    EXPECT_EQ(run->record().status->aiJobID(), "generate-2");
    EXPECT_TRUE(activity.contains(run->record().status.get()));
    pumpUntilEnded(job);

    // The job's message is printed on failure because it carries the reason the run ended. The
    // file and detail checks below make sense only for a finished run, hence the fatal assertion.
    ASSERT_EQ(job->status, AIJobs::Status::done) << job->message.value_or("");
    const fs::path file = out / "fox.png";
    ASSERT_TRUE(fs::is_regular_file(file));
    EXPECT_EQ(fs::file_size(file), 3000u);
    EXPECT_EQ(job->message, "Made fox.png.");
    EXPECT_FALSE(detail(job).contains("caption_file"));
    EXPECT_FALSE(detail(job).contains("caption_issue"));
    EXPECT_EQ(spentToday(), 5) << "the hold follows the confirmed charge";
    // Settling does not remove the hold from the record: it stays, moved from 6 to the charged 5.
    // A hold that was given back leaves this field empty instead, as in the key problem test
    // below.
    ASSERT_TRUE(run->record().held && run->record().held->held);
    EXPECT_EQ(run->record().held->held->credits, 5);
    EXPECT_FALSE(run->record().creditsUnconfirmed);
    EXPECT_TRUE(run->record().serverFinished);
    EXPECT_TRUE(run->record().requestSent);
    EXPECT_EQ(run->record().requestKeys, std::vector<std::string>{key});
    EXPECT_EQ(run->record().savedOriginal, file);
    EXPECT_FALSE(GenRun::isOutputPathTaken(out / "fox 2.png")) << "no name stays reserved";
    // The whole sequence is compared, so an extra phase, a missing one or a change of order fails
    // here.
    EXPECT_EQ(phases.words, (std::vector<std::string>{"preparing", "queued", "processing", "downloading", "finishing"}))
        << "no upload without reference files";
    // A run that succeeds leaves the task list by itself, whereas a failed one keeps its line
    // there with the issue.
    EXPECT_FALSE(activity.contains(run->record().status.get()));

    const std::vector<JSONValue> sent = posts();
    ASSERT_EQ(sent.size(), 1u);
    const JSONValue& body = *sent[0]["json"];
    EXPECT_EQ(*body["kind"]->stringValue(), "image");
    EXPECT_EQ(*body["model"]->stringValue(), "nano2");
    EXPECT_EQ(*body["prompt"]->stringValue(), "a red fox");
    // The limit sent is the 6 that was held, not the 5 the service ends up charging, so the hold
    // covers a charge up to that limit.
    EXPECT_EQ(*body["max_credits"]->doubleValue(), 6);
    EXPECT_EQ(*body["idempotency_key"]->stringValue(), key);
}

TEST_F(GenerationRun, AnEmptyPromptSendsNoPrompt) {
    if (IsSkipped() || HasFatalFailure()) return;
    auto run = make(inputs(""));
    auto job = run->start(std::nullopt);
    pumpUntilEnded(job);
    ASSERT_EQ(job->status, AIJobs::Status::done) << job->message.value_or("");
    const std::vector<JSONValue> sent = posts();
    ASSERT_EQ(sent.size(), 1u);
    // Counts the key itself, so a prompt sent as an empty string would fail as well; the field has
    // to be absent from the body.
    EXPECT_EQ(sent[0]["json"]->objectValue()->count("prompt"), 0u) << sent[0]["json"]->encodedString();
}

TEST_F(GenerationRun, AReferenceIsUploadedIntoTheRequestsInputs) {
    if (IsSkipped() || HasFatalFailure()) return;
    GenRun::Inputs in = inputs();
    fs::create_directories(folder_ / "refs");
    const fs::path picture = folder_ / "refs" / "first.png";
    // The temporary stream closes at the end of this statement, so all 2000 bytes are on disk
    // before the run reads the picture. The size has to agree with the reference's bytes field
    // below.
    std::ofstream(picture, std::ios::binary) << std::string(2000, 'p');
    PellamReference reference;
    reference.type = "image";
    reference.file = picture;
    reference.role = "first_frame";
    reference.bytes = 2000;
    reference.contentType = "image/png";
    in.references = PellamReferencePlan{"frames", {reference}, std::nullopt};
    auto run = make(std::move(in));
    // Known from the inputs alone: the status already says that it uploads before the run has
    // started.
    EXPECT_TRUE(run->record().status->uploads());
    PhaseLog phases(*run->record().status);
    auto job = run->start(std::nullopt);
    pumpUntilEnded(job);
    ASSERT_EQ(job->status, AIJobs::Status::done) << job->message.value_or("");
    // Fatal, because the next line reads the second word. With a reference file, "uploading" has
    // to come right after the first phase, before the job is queued.
    ASSERT_GE(phases.words.size(), 2u);
    EXPECT_EQ(phases.words[1], "uploading");
    const std::vector<JSONValue> sent = posts();
    ASSERT_EQ(sent.size(), 1u);
    const std::string* link = (*sent[0]["json"])["inputs"] ? (*(*sent[0]["json"])["inputs"])["image_url"]->stringValue()
                                                           : nullptr;
    ASSERT_NE(link, nullptr) << sent[0]["json"]->encodedString();
    EXPECT_TRUE(link->starts_with(s().url("/originals/"))) << *link;
}

TEST_F(GenerationRun, TwoRunsWithOneStemInOneFolderGetTwoNamesForResultAndCaption) {
    if (IsSkipped() || HasFatalFailure()) return;
    const std::string caption = served("two.srt", "1\n00:00:00,000 --> 00:00:01,000\nFox\n");
    s().control(JSONValue(JSONValue::Object{
        {"result", JSONValue(JSONValue::Object{{"content_type", "image/png"},
                                               {"bytes", 3000},
                                               {"extra", JSONValue(JSONValue::Object{{"caption_file", caption}})}})}}));
    // Both runs are made and started before the event loop is pumped for either, so they overlap.
    // The second cannot count on finding the first one's file on disk and depends on the name
    // being reserved.
    auto first = make(inputs());
    auto second = make(inputs());
    auto firstJob = first->start(std::nullopt);
    auto secondJob = second->start(std::nullopt);
    pumpUntilEnded(firstJob);
    pumpUntilEnded(secondJob);
    ASSERT_EQ(firstJob->status, AIJobs::Status::done) << firstJob->message.value_or("");
    ASSERT_EQ(secondJob->status, AIJobs::Status::done) << secondJob->message.value_or("");
    // Which run gets the plain name is not fixed, so the messages are compared as a set, and so
    // are the caption paths below.
    const std::set<std::string> made{firstJob->message.value_or(""), secondJob->message.value_or("")};
    EXPECT_EQ(made, (std::set<std::string>{"Made fox.png.", "Made fox 2.png."}));
    EXPECT_TRUE(fs::is_regular_file(out / "fox.png"));
    EXPECT_TRUE(fs::is_regular_file(out / "fox 2.png"));
    const std::set<std::string> captions{*detail(firstJob).at("caption_file").stringValue(),
                                         *detail(secondJob).at("caption_file").stringValue()};
    EXPECT_EQ(captions, (std::set<std::string>{(out / "fox.srt").string(), (out / "fox 2.srt").string()}));
    for (const std::string& name : captions) EXPECT_EQ(runTestBytes(name), "1\n00:00:00,000 --> 00:00:01,000\nFox\n");
}

TEST_F(GenerationRun, ChosenNamesAreTakenUntilGivenBack) {
    if (IsSkipped() || HasFatalFailure()) return;
    fs::create_directories(out);
    for (const char* extension : {"png", "mp4", "srt"}) {
        SCOPED_TRACE(extension);
        // Choosing a name also reserves it, though no file is written. The first call takes
        // "fox.png", and the second finds that reserved and moves on to "fox 2.png". Each chosen
        // path must be released, or the name stays taken for later calls.
        const fs::path first = GenRun::chooseOutputPath(out, "fox", extension);
        const fs::path second = GenRun::chooseOutputPath(out, "fox", extension);
        // The reservation belongs to the full path including the extension: in the mp4 round
        // "fox.png" already lies in the folder, yet "fox.mp4" is still free.
        EXPECT_EQ(first, out / (std::string("fox.") + extension));
        EXPECT_EQ(second, out / (std::string("fox 2.") + extension)) << "neither file exists yet";
        EXPECT_TRUE(GenRun::isOutputPathTaken(first));
        GenRun::releaseOutputPath(first);
        GenRun::releaseOutputPath(second);
        // With the reservation given back and no file written, the name is free again. The file
        // created next takes it a second way, so the following choice has to skip to "fox 2"
        // without any reservation on "fox".
        EXPECT_FALSE(GenRun::isOutputPathTaken(first));
        std::ofstream(first) << "x";
        EXPECT_TRUE(GenRun::isOutputPathTaken(first)) << "a file there takes the name";
        EXPECT_EQ(GenRun::chooseOutputPath(out, "fox", extension), second);
        GenRun::releaseOutputPath(second);
    }
    // A stem never leads out of the folder.
    for (const char* stem : {"../up", "..", "a/b"}) {
        SCOPED_TRACE(stem);
        const fs::path chosen = GenRun::chooseOutputPath(out, stem, "png");
        // The comparison is on the path's text. Joined unchanged, "a/b" would have the parent "a"
        // inside the folder and "../up" would have a parent ending in "..", and both would differ
        // from the folder given.
        EXPECT_EQ(chosen.parent_path(), out);
        EXPECT_NE(chosen.filename(), "..png");
        GenRun::releaseOutputPath(chosen);
    }
}

TEST_F(GenerationRun, ACaptionAtTheLimitIsKeptAndOneByteOverIsDropped) {
    if (IsSkipped() || HasFatalFailure()) return;
    // One byte per character, so the caption is exactly 120 bytes, and the limits of 120 and 119
    // below fall on either side of the boundary.
    const std::string text(120, 's');
    const std::string caption = served("limit.srt", text);
    s().control(JSONValue(JSONValue::Object{
        {"result", JSONValue(JSONValue::Object{{"content_type", "image/png"},
                                               {"extra", JSONValue(JSONValue::Object{{"caption_file", caption}})}})}}));
    struct Case {
        const char* what;
        std::string limits;
        bool kept;
    };
    // The limit is inclusive: 120 bytes against 120 is kept, and 120 against 119 is dropped. A
    // model that states no limit accepts the caption.
    for (const Case& c : {Case{"equal to the limit", R"({"max_caption_bytes": 120})", true},
                          Case{"one byte over", R"({"max_caption_bytes": 119})", false},
                          Case{"no limit", "{}", true}}) {
        SCOPED_TRACE(c.what);
        // A new folder for each round, so that the names are again "fox.png" and "fox.srt"; in a
        // shared folder the second round would get "fox 2".
        out = folder_ / ("caption-" + std::to_string(++counter));
        GenRun::Inputs in = inputs();
        in.model = model(c.limits);
        auto run = make(std::move(in));
        auto job = run->start(std::nullopt);
        pumpUntilEnded(job);
        ASSERT_EQ(job->status, AIJobs::Status::done) << job->message.value_or("");
        EXPECT_TRUE(fs::is_regular_file(out / "fox.png"));
        EXPECT_EQ(runTestBytes(out / "fox.srt"), text) << "the caption file stays in either case";
        // Dropping a caption concerns only the answer: the detail names either the file or the
        // issue, not both, while the downloaded caption stays on disk and the run still ends as
        // done.
        if (c.kept) {
            EXPECT_EQ(*detail(job).at("caption_file").stringValue(), (out / "fox.srt").string());
            EXPECT_FALSE(detail(job).contains("caption_issue"));
        } else {
            EXPECT_FALSE(detail(job).contains("caption_file"));
            EXPECT_EQ(*detail(job).at("caption_issue").stringValue(), GenRun::captionIssueText);
        }
        EXPECT_FALSE(GenRun::isOutputPathTaken(out / "fox 2.srt"));
    }
}

// A paid result whose caption link is not https: the caption alone is refused, the result is
// saved and the answer carries the caption note.
TEST_F(GenerationRun, ACaptionLinkThatIsNotSecureDropsTheCaptionNotTheResult) {
    if (IsSkipped() || HasFatalFailure()) return;
    // One link for plain HTTP and one for a local file, so that neither an unencrypted fetch nor a
    // read from this machine's disk is accepted as a caption.
    for (const char* link : {"http://cdn.example.com/c.srt", "file:///etc/hostname"}) {
        SCOPED_TRACE(link);
        s().control(JSONValue(JSONValue::Object{
            {"result", JSONValue(JSONValue::Object{{"content_type", "image/png"},
                                                   {"extra", JSONValue(JSONValue::Object{{"caption_file", link}})}})}}));
        out = folder_ / ("refused-caption-" + std::to_string(++counter));
        auto run = make(inputs());
        auto job = run->start(std::nullopt);
        pumpUntilEnded(job);
        ASSERT_EQ(job->status, AIJobs::Status::done) << job->message.value_or("");
        EXPECT_TRUE(fs::is_regular_file(out / "fox.png"));
        // Here the link is refused before any transfer, so no caption file appears, unlike a
        // caption over the size limit, which is downloaded first. Both cases answer with the same
        // issue text.
        EXPECT_FALSE(fs::exists(out / "fox.srt")) << "nothing fetched from the refused link";
        EXPECT_FALSE(detail(job).contains("caption_file"));
        EXPECT_EQ(*detail(job).at("caption_issue").stringValue(), GenRun::captionIssueText);
    }
}

TEST_F(GenerationRun, ProgressShowsFloorHundredths) {
    struct Case {
        double given, shown;
    };
    // Values are held to 0 to 1 and cut down to hundredths: 0.257 gives 25.7, then 25, then 0.25.
    // The 0.29 case guards against a plain floor, because 0.29 times 100 is slightly below 29 in
    // floating point and would show as 0.28. Not-a-number shows as 0 and infinity as 1.
    for (const Case& c : {Case{1.5, 1}, Case{0.257, 0.25}, Case{-0.2, 0}, Case{0.29, 0.29}, Case{1, 1}, Case{0, 0},
                          Case{std::numeric_limits<double>::quiet_NaN(), 0},
                          Case{std::numeric_limits<double>::infinity(), 1}}) {
        SCOPED_TRACE(c.given);
        EXPECT_EQ(GenRun::shownFraction(c.given), c.shown);
    }
    if (IsSkipped() || HasFatalFailure()) return;
    // The callbacks come from the transfer's thread and show on the main thread, rounded.
    auto run = make(inputs());
    // The run is not started: the report alone gives the status its progress. Joining first makes
    // sure that the report has been made, and pumping then lets the main thread deliver it.
    std::thread([&] { run->reportUploadProgress(0.257); }).join();
    pumpBriefly();
    ASSERT_TRUE(run->record().status->progress());
    EXPECT_EQ(run->record().status->progress()->phase, CloudJobPhase::uploading(0.25));
    EXPECT_EQ(run->record().status->progress()->typicalSeconds, 30);
    std::thread([&] { run->reportDownloadProgress(1.5); }).join();
    pumpBriefly();
    // The reported 1.5 is brought down to 1, so the task list cannot show more than a complete
    // download.
    EXPECT_EQ(run->record().status->progress()->phase, CloudJobPhase::downloading(1));
}

TEST_F(GenerationRun, TypicalSecondsByKindWhenTheQuoteHasNone) {
    if (IsSkipped() || HasFatalFailure()) return;
    const std::map<PellamGenerationKind, double> expected{
        {PellamGenerationKind::image, 15},  {PellamGenerationKind::imageToVideo, 180},
        {PellamGenerationKind::textToVideo, 180}, {PellamGenerationKind::music, 60},
        {PellamGenerationKind::soundEffect, 10},  {PellamGenerationKind::lipsync, 180}};
    const std::map<PellamGenerationKind, std::pair<std::string, CloudTaskMediaKind>> shown{
        {PellamGenerationKind::image, {"Image", CloudTaskMediaKind::image}},
        {PellamGenerationKind::imageToVideo, {"Video", CloudTaskMediaKind::video}},
        {PellamGenerationKind::textToVideo, {"Video", CloudTaskMediaKind::video}},
        {PellamGenerationKind::music, {"Music", CloudTaskMediaKind::audio}},
        {PellamGenerationKind::soundEffect, {"Sound effect", CloudTaskMediaKind::audio}},
        {PellamGenerationKind::lipsync, {"Video", CloudTaskMediaKind::video}}};
    // Both maps need an entry for each kind tested: the loop walks the expected seconds and looks
    // up the label with at(), which throws for a kind the second map lacks.
    for (const auto& [kind, seconds] : expected) {
        SCOPED_TRACE(std::string(PellamGenerationKinds::wireName(kind)));
        GenRun::Inputs in = inputs();
        in.generation.kind = kind;
        // Without a value in the quote the run falls back to a figure for its kind: 15 seconds for
        // an image, for example, and 180 for each of the three kinds labelled "Video".
        in.quote.typicalSeconds.reset();
        auto run = make(std::move(in));
        EXPECT_EQ(run->record().typicalSeconds, seconds);
        EXPECT_EQ(run->record().status->kindLabel(), shown.at(kind).first);
        EXPECT_EQ(run->record().status->mediaKind(), shown.at(kind).second);
    }
}

TEST_F(GenerationRun, AFailureThatNamesAJobShowsItsIdAndItsBillingSettles) {
    if (IsSkipped() || HasFatalFailure()) return;
    // The job fails; its failure names the job that holds the provider's record.
    s().control(JSONValue::decode(R"({"job_script": [{"status": "queued"}, {"status": "failed",
        "error": {"code": "generation_failed", "message": "The model refused.", "job_id": "job-provider-7"},
        "billing": {"status": "refunded", "credits_charged": 0}}]})"));
    auto run = make(inputs());
    auto job = run->start(std::nullopt);
    pumpUntilEnded(job);
    EXPECT_EQ(job->status, AIJobs::Status::failed);
    ASSERT_TRUE(run->record().lastFailure);
    EXPECT_EQ(run->record().lastFailure->jobID, "job-provider-7");
    // The run takes over the id named inside the failure, so the live detail leads to the job that
    // holds the provider's record.
    EXPECT_EQ(run->submission().id(), "job-provider-7");
    EXPECT_EQ(*run->liveDetail().at("pellam_job_id").stringValue(), "job-provider-7");
    EXPECT_EQ(spentToday(), 0) << "the failure's billing confirms no charge";
    EXPECT_FALSE(run->record().creditsUnconfirmed);
    // A job that failed at the service does not count as finished there. A result that was made
    // but could not be converted here does, as the last test shows.
    EXPECT_FALSE(run->record().serverFinished);
}

TEST_F(GenerationRun, RefreshOverlaysALaterBillingAndMovesTheHold) {
    if (IsSkipped() || HasFatalFailure()) return;
    auto run = make(inputs("a red fox", 5));
    auto job = run->start(std::nullopt);
    pumpUntilEnded(job);
    ASSERT_EQ(job->status, AIJobs::Status::done) << job->message.value_or("");
    EXPECT_EQ(spentToday(), 5);
    const std::string id = *run->submission().id();
    // The service refunds the job later.
    s().control(JSONValue(JSONValue::Object{
        {"job_set", JSONValue(JSONValue::Object{
                        {"id", id},
                        {"billing", JSONValue::decode(R"({"status": "refunded", "credits_charged": 0})")},
                        {"generation_status", "refunded"}})}}));
    // Clears the requests of the run itself, so the count of GETs below covers the refreshes
    // alone.
    s().clearReceived();
    int doneCalls = 0;
    job->refresh([&] { ++doneCalls; });
    job->refresh([&] { ++doneCalls; });  // overlapping: answered at once, nothing asked
    // This one call comes from the second refresh, which is answered on the spot while the first
    // is still waiting for the service. The first is counted only after pumping, and the single
    // GET below proves that the two did not both ask.
    EXPECT_EQ(doneCalls, 1);
    pumpUntil([&] { return doneCalls == 2; });
    EXPECT_FALSE(run->record().refreshing);
    EXPECT_EQ(s().received("GET", "/api/orvik/v1/jobs/" + id).size(), 1u);
    const JSONValue::Object& d = detail(job);
    EXPECT_TRUE(d.contains("file")) << "the ending's detail stays";
    EXPECT_EQ(job->message, "Made fox.png.");
    EXPECT_EQ(*(*d.at("billing").objectValue()).at("status").stringValue(), "refunded");
    EXPECT_EQ(*d.at("credits_charged").doubleValue(), 0);
    // After a refresh the field is present and false, so its value has to be read; checking
    // whether the key exists would give the wrong answer here.
    EXPECT_FALSE(*d.at("credits_unknown").boolValue());
    EXPECT_TRUE(d.contains("billing_note"));
    // The job's own status and its billing are separate facts: the job stays "done" although the
    // credits went back, and the refund shows in the billing and in generation_status.
    EXPECT_EQ(*d.at("pellam_status").stringValue(), "done");
    EXPECT_EQ(*d.at("spent_today_credits").doubleValue(), 0);
    EXPECT_EQ(*d.at("generation_status").stringValue(), "refunded");
    EXPECT_TRUE(d.contains("remote_result"));
    EXPECT_EQ(spentToday(), 0) << "the hold follows the refund";
}

TEST_F(GenerationRun, ARunningJobsQueryDoesNotContactTheService) {
    if (IsSkipped() || HasFatalFailure()) return;
    s().control(JSONValue::decode(R"({"job_script": [{"status": "running"}]})"));
    auto run = make(inputs());
    auto job = run->start(std::nullopt);
    // The live detail and the cancel path below both need the job's id, so the test waits until
    // the service has accepted the submission.
    pumpUntil([&] { return run->submission().id().has_value(); });
    s().clearReceived();
    bool done = false;
    job->refresh([&] { done = true; });
    // Checked without pumping: the callback has to run inside refresh() itself, because the run is
    // still following its job and no separate refresh is begun.
    EXPECT_TRUE(done) << "answered at once";
    EXPECT_FALSE(run->record().refreshing);
    EXPECT_EQ(*job->liveDetail().at("pellam_job_id").stringValue(), *run->submission().id());
    // The scripted job stays at running, so the cancel is what brings the run to its end. It has
    // to reach the service exactly once, under the job's own id.
    run->cancel();
    pumpUntilEnded(job);
    EXPECT_EQ(s().received("POST", "/api/orvik/v1/jobs/" + *run->submission().id() + "/cancel").size(), 1u);
}

TEST_F(GenerationRun, AKeyProblemReleasesTheHoldAndAnswersWithItsText) {
    if (IsSkipped() || HasFatalFailure()) return;
    // Replaced before the run is made, so that the run finds no key when it needs one and ends
    // before anything is posted.
    services.readKey = [] { return PellamKeyRead(PellamKeyUnavailable{PellamKeyUnavailable::Kind::missing, 0}); };
    auto run = make(inputs());
    auto job = run->start(std::nullopt);
    pumpUntilEnded(job);
    EXPECT_EQ(job->status, AIJobs::Status::failed);
    // The default-constructed value must give the same text as the missing key set up above; a
    // different default kind would break this comparison and the one on the issue below.
    EXPECT_EQ(job->message, PellamKeyUnavailable{}.toolMessage());
    // Finishing adds only the run's own facts: nothing came from the service.
    ASSERT_TRUE(job->detail);
    EXPECT_TRUE(job->detail->objectValue()->count("model_id"));
    EXPECT_FALSE(job->detail->objectValue()->count("billing"));
    EXPECT_FALSE(job->detail->objectValue()->count("pellam_job_id"));
    EXPECT_EQ(spentToday(), 0);
    // Giving the hold back empties the field and takes the day from 6 to 0, since without a
    // submission there is nothing that could be charged.
    EXPECT_FALSE(run->record().held);
    EXPECT_TRUE(posts().empty());
    // A failed run keeps its line in the task list with the problem until the user dismisses it.
    EXPECT_TRUE(activity.contains(run->record().status.get()));
    EXPECT_EQ(run->record().status->issue(), PellamKeyUnavailable{}.toolMessage());
    bool done = false;
    job->refresh([&] { done = true; });
    EXPECT_TRUE(done) << "no server job: nothing to refresh";
}

TEST_F(GenerationRun, ACancelBeforeTheStartSendsNothing) {
    if (IsSkipped() || HasFatalFailure()) return;
    auto run = make(inputs());
    run->cancel();
    EXPECT_TRUE(run->isCancelled());
    // An earlier cancel is remembered: start() still returns a job, so the caller has something to
    // query, and that job ends as cancelled.
    auto job = run->start(std::nullopt);
    pumpUntilEnded(job);
    EXPECT_EQ(job->status, AIJobs::Status::cancelled);
    EXPECT_EQ(job->message, GenRun::stoppedBeforeStartText);
    EXPECT_TRUE(s().received().empty());
}

TEST_F(GenerationRun, AnUpdateAfterTheRunIsGoneIsHarmless) {
    if (IsSkipped() || HasFatalFailure()) return;
    auto run = make(inputs());
    // Holds the status on its own, so it can still be examined after the run has been destroyed.
    const std::shared_ptr<PellamMediaStatus> status = run->record().status;
    PellamJobStatus update;
    update.jobID = "job-late";
    update.state = PellamJobStatus::State::running;
    update.billing = PellamBilling{JSONValue::decode(R"({"status": "charged", "credits_charged": 1})")};
    // The id is recorded within the call, but the rest of the update waits for the main thread.
    // Not pumping before the reset below is what leaves that work to arrive after the run is gone.
    run->handleJobUpdate(update);
    EXPECT_EQ(run->submission().id(), "job-late") << "recorded at once, before the main thread runs";
    run->reportDownloadProgress(0.5);
    run.reset();
    pumpBriefly();
    EXPECT_FALSE(status->progress()) << "the task list is left alone";
    // Had the late billing been applied, the hold would have moved from 6 to the charged 1.
    // Destroying a run does not give its hold back either.
    EXPECT_EQ(spentToday(), 6) << "no billing reached a run that is gone";
}

// Quitting is not cancelling: destroying a run whose job runs at the service (the quit) ends
// at once without a cancel, and leaves the reservation counted and findable under the job's
// key. The next launch settles it from the service's billing, once; a repeat of the key takes it
// over instead, posts the same key and reaches the same job, so the day counts the job once, and
// the settled hold stays for a later repeat, which is neither asked nor counted.
TEST_F(GenerationRun, QuittingLeavesThePaidJobRunningAndItsReservationToTheNextLaunch) {
    if (IsSkipped() || HasFatalFailure()) return;
    for (const bool settledFirst : {false, true}) {
        SCOPED_TRACE(settledFirst ? "settled at the relaunch, then the key repeated" : "the key repeated at once");
        s().reset();
        s().control(JSONValue::decode(R"({"result": {"content_type": "image/png", "bytes": 3000},
                                          "job_script": [{"status": "running"}]})"));
        // Each round starts from an empty ledger, so the totals below are absolute: 6 while held
        // and 5 once charged.
        spend.saveLedger(DailySpendLedger{});
        GenRun::Inputs in = inputs();
        const std::string key = in.idempotencyKey;
        auto run = make(in);
        auto job = run->start(std::nullopt);
        // Waits for the job id in the ledger, not only in the run, because the ledger is what a
        // later launch has to find the job by. The lookup uses find(), as the entry may not be
        // there yet.
        pumpUntil([&] {
            const auto it = spend.ledger().pending.find(key);
            return it != spend.ledger().pending.end() && !it->second.jobID.empty();
        });
        const std::string id = *run->submission().id();
        const auto quitting = std::chrono::steady_clock::now();
        std::weak_ptr<GenRun> weak = run;
        run.reset();
        job.reset();
        jobs = AIJobs();
        // Run, job and registry are all let go first. If anything else still owned the run, it
        // would not be destroyed here and the checks on quitting would prove nothing.
        EXPECT_TRUE(weak.expired());
        // The job is still running at the service, so a destructor that waited for it to end would
        // exceed this bound.
        EXPECT_LT(std::chrono::steady_clock::now() - quitting, std::chrono::seconds(3));
        pumpBriefly();
        EXPECT_TRUE(s().received("POST", "/api/orvik/v1/jobs/" + id + "/cancel").empty()) << "no cancel on quit";
        EXPECT_EQ(spentToday(), 6) << "the reservation stays counted";
        ASSERT_TRUE(spend.ledger().pending.count(key));
        EXPECT_EQ(spend.ledger().pending.at(key).jobID, id);

        // Meanwhile the service finishes the job and charges 5.
        s().control(JSONValue::object({{"job_set", JSONValue::object({{"id", id}, {"status", "done"}})}}));
        if (settledFirst) {
            // A new settler on the same spend store plays the part of the next launch: it knows
            // the job only through the pending entry. Settling marks that entry and keeps it, so
            // at() still finds it.
            PellamPendingSettler settler(spend, services.api, services.readKey, services.post);
            settler.start();
            pumpUntil([&] { return spend.ledger().pending.at(key).settled; });
            EXPECT_EQ(spentToday(), 5) << "settled from the billing";
        }
        // A repeat of the key, before or after the launch's settlement, takes the hold over.
        const double counted = spentToday();
        const PellamJobGate::Decision decision = PellamJobGate::decide(spend, 6, {}, key);
        ASSERT_TRUE(decision.reserved());
        EXPECT_EQ(spentToday(), counted) << "taken over, not counted again";
        GenRun::Inputs again = inputs();
        again.idempotencyKey = key;
        // Made directly with the reservation from the decision, so that the repeat carries the
        // hold it took over. The fresh inputs get the old key for the same reason: with another
        // key this would be a second job.
        auto repeat = GenRun::make(services, std::move(again), registry.primary(), *decision.reserved());
        auto repeatJob = repeat->start(std::nullopt);
        pumpUntilEnded(repeatJob);
        ASSERT_EQ(repeatJob->status, AIJobs::Status::done) << repeatJob->message.value_or("");
        EXPECT_EQ(*detail(repeatJob).at("pellam_job_id").stringValue(), id) << "the same job";
        EXPECT_EQ(s().submissions(key), 2u) << "the key posted again, one job at the service";
        // Both rounds end at the same figure: the open hold moves from 6 to 5, and the one already
        // settled stays at 5.
        EXPECT_EQ(spentToday(), 5) << "the day counts the job once";
        // Kept as settled, with the file it answered, for a repeat after a further relaunch.
        ASSERT_TRUE(spend.ledger().pending.count(key));
        const DailySpendLedger::PendingHold& kept = spend.ledger().pending.at(key);
        EXPECT_TRUE(kept.settled);
        EXPECT_EQ(kept.credits, 5);
        EXPECT_TRUE(std::filesystem::is_regular_file(kept.saved)) << kept.saved;
        // That repeat is neither asked nor counted.
        bool asked = false;
        // Asked with a price of 6 and a callback that records being called. The settled entry
        // answers for the key, so the callback stays unused and the total remains 5.
        const PellamJobGate::Decision third = PellamJobGate::decide(
            spend, 6, [&] { asked = true; return std::optional<AIToolResult>(); }, key);
        EXPECT_TRUE(third.reserved());
        EXPECT_FALSE(asked) << "the job the service named was approved when it started";
        EXPECT_EQ(spentToday(), 5);
    }
}

// A job the service fails after it charged: the run keeps its hold, settled at the charge, for a
// repeat of the key to count nothing more, and a later launch offers no result of it.
TEST_F(GenerationRun, AJobTheServiceFailedIsNotOfferedAtTheNextLaunch) {
    if (IsSkipped() || HasFatalFailure()) return;
    s().control(JSONValue::decode(R"({"fail": {"billing": {"status": "charged", "credits_charged": 1}}})"));
    GenRun::Inputs in = inputs();
    const std::string key = in.idempotencyKey;
    auto run = make(in);
    auto job = run->start(std::nullopt);
    pumpUntilEnded(job);
    EXPECT_EQ(job->status, AIJobs::Status::failed) << job->message.value_or("");
    EXPECT_EQ(spentToday(), 1) << "the charge the billing confirms";
    ASSERT_TRUE(spend.ledger().pending.count(key));
    // The two flags do different work: settled keeps a repeat of the key from being counted again,
    // and failed tells a later launch that there is no result to offer.
    EXPECT_TRUE(spend.ledger().pending.at(key).settled);
    EXPECT_TRUE(spend.ledger().pending.at(key).failed);

    PellamPendingSettler settler(spend, services.api, services.readKey, services.post);
    bool offered = false;
    // Set before start(), so an offer made early could not slip past the check.
    settler.onFinished = [&offered](const std::string&, const DailySpendLedger::PendingHold&) { offered = true; };
    settler.start();
    pumpBriefly();
    EXPECT_FALSE(offered);
    EXPECT_EQ(spentToday(), 1);
}

class GenerationRunEditingCopy : public GenerationRun {
protected:
    void SetUp() override {
        ORVIK_REQUIRE_TOOL("ffmpeg");
        ORVIK_REQUIRE_TOOL("ffprobe");
        ffmpeg = mediatest::ffmpegPath();
        GenerationRun::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        webm = folder_ / ("odd-" + std::to_string(counter) + ".webm");
        // The odd size of 721 by 405 is deliberate: H.264 with yuv420p needs even sides, so the
        // copy cannot simply keep the picture's size. The clip lasts one second and is encoded in
        // realtime mode to keep the test short.
        const auto [code, text] = mediatest::runTool(
            {"ffmpeg", "-nostdin", "-v", "error", "-f", "lavfi", "-i",
             "testsrc=size=721x405:rate=25:duration=1,format=yuv420p", "-f", "lavfi", "-i", "sine=duration=1", "-c:v",
             "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8", "-c:a", "libopus", "-shortest",
             "file:" + webm.string()},
            true);
        ASSERT_EQ(code, 0) << text;
        s().control(JSONValue(JSONValue::Object{
            {"result", JSONValue(JSONValue::Object{{"file", webm.string()}, {"content_type", "video/webm"}})}}));
        // Forces the conversion, so that the tests do not depend on whether the machine running
        // them can play WebM.
        services.needsNormalizing = [](const fs::path&) { return true; };
    }
    GenRun::Inputs videoInputs(std::optional<fs::path> engine) const {
        GenRun::Inputs in = inputs();
        in.generation.kind = PellamGenerationKind::textToVideo;
        in.ffmpeg = std::move(engine);
        return in;
    }
    // Reads one stream's fields as lines of name=value, split at the first equals sign; other
    // lines are ignored. A field that ffprobe does not report is missing from the map, so at() in
    // the tests throws.
    std::map<std::string, std::string> probe(const fs::path& file, const char* stream, const char* entries) const {
        const auto [code, text] =
            mediatest::runTool({"ffprobe", "-v", "error", "-select_streams", stream, "-show_entries",
                                std::string("stream=") + entries, "-of", "default=nw=1", "file:" + file.string()},
                               true);
        EXPECT_EQ(code, 0) << text;
        std::map<std::string, std::string> fields;
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);)
            if (const std::size_t eq = line.find('='); eq != std::string::npos)
                fields[line.substr(0, eq)] = line.substr(eq + 1);
        return fields;
    }
    fs::path ffmpeg, webm;
};

TEST_F(GenerationRunEditingCopy, AVideoThisBuildCannotPlayIsSavedAsAnH264CopyBesideTheOriginal) {
    if (IsSkipped() || HasFatalFailure()) return;
    auto run = make(videoInputs(ffmpeg));
    auto job = run->start(std::nullopt);
    pumpUntilEnded(job);
    ASSERT_EQ(job->status, AIJobs::Status::done) << job->message.value_or("");
    const fs::path copy = out / "fox.mp4";
    const fs::path original = out / "fox.webm";
    EXPECT_EQ(job->message, "Made fox.mp4.");
    // The message names the copy, which is the file to edit, while the record keeps the path of
    // the download beside it.
    EXPECT_EQ(run->record().savedOriginal, original);
    EXPECT_EQ(runTestBytes(original), runTestBytes(webm)) << "the original is kept as delivered";
    const auto video = probe(copy, "v:0", "codec_name,pix_fmt,width,height");
    EXPECT_EQ(video.at("codec_name"), "h264");
    EXPECT_EQ(video.at("pix_fmt"), "yuv420p");
    // Each side is rounded up to the next even number: 721 becomes 722 and 405 becomes 406.
    EXPECT_EQ(video.at("width"), "722");
    EXPECT_EQ(video.at("height"), "406");
    EXPECT_EQ(probe(copy, "a:0", "codec_name").at("codec_name"), "aac");
    EXPECT_FALSE(GenRun::isOutputPathTaken(out / "fox 2.mp4")) << "both names given back";
}

TEST_F(GenerationRunEditingCopy, WithoutAVideoEngineTheDownloadedResultStays) {
    if (IsSkipped() || HasFatalFailure()) return;
    auto run = make(videoInputs(std::nullopt));
    auto job = run->start(std::nullopt);
    pumpUntilEnded(job);
    // The job fails although the service made the result, because the conversion is part of the
    // run. The detail therefore names the original, so the user can still find the file.
    EXPECT_EQ(job->status, AIJobs::Status::failed);
    EXPECT_EQ(*job->message, std::string(kPellamVideoEngineUnavailable));
    EXPECT_EQ(detail(job).at("original_file"), mcpkit::JSONValue((out / "fox.webm").string()));
    EXPECT_EQ(run->record().savedOriginal, out / "fox.webm");
    EXPECT_TRUE(run->record().serverFinished);
    EXPECT_EQ(runTestBytes(out / "fox.webm"), runTestBytes(webm)) << "made and charged: it stays";
    EXPECT_FALSE(fs::exists(out / "fox.mp4"));
    // No file exists under this name, so only a reservation left over from the failed conversion
    // could make it count as taken.
    EXPECT_FALSE(GenRun::isOutputPathTaken(out / "fox.mp4"));
}

}  // namespace
}  // namespace tavlen
