/*
 * Drives transcription jobs from startJob through the work queue to their end, with a scripted
 * harvest in place of real speech recognition. The answer to a start tells whether the job runs or
 * waits in its lane; the outcome is read later from the job itself. Queue and jobs belong to each
 * fixture, but the transcription task and the remembered languages are shared by the whole
 * process, so they are set up and cleared around each test. Jobs move on while events are handled,
 * which ended() does.
 */
#include "Tavlen/ai/bridge/AIWorkQueue.h"
#include "Tavlen/tests/ai/AIWorkspaceParts.h"
#include "Tavlen/ai/audio/AITranscribeTool.h"
#include "Tavlen/editor/workspace/OpenProjects.h"
#include "Tavlen/subtitles/transcription/TranscriptionTask.h"

#include "Tavlen/tests/ai/AIBridgeTestSupport.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace tavlen {
namespace {

using mcpkit::JSONValue;
using SoundClip = SubtitleAudibleClips::SoundClip;

// The clip id is new each time while the fingerprint is given, so two clips can stand for two uses
// of one source.
SoundClip sound(const std::string& fingerprint, const std::string& name) {
    SoundClip c;
    c.clipID = platform::Uuid::random();
    c.name = name;
    c.fingerprint = fingerprint;
    c.sourceDuration = 4;
    return c;
}

// The order of the members matters: the queue is built from jobs, and the tool from the registry,
// jobs and queue.
struct TranscribeJobTest : ::testing::Test, testing::AIWorkspaceParts {
    OpenProjects registry;
    AIJobs jobs;
    AIWorkQueue queue{jobs};
    AITranscribeTool tool{registry, workspace, jobs, queue};
    std::vector<std::string> languages;
    // The queue asks for this before it starts a transcription; false keeps the lane waiting.
    bool engineFree = true;

    void SetUp() override {
        testing::eventLoop();
        AITranscribeTool::languageByFingerprint().clear();
        queue.setEngineTest(AIWorkQueue::Lane::transcription, [this] { return engineFree; });
        // A scripted harvest: every source but "bad" is heard in en-US.
        TranscriptionTask::shared().setSpeechAvailable(true);
        TranscriptionTask::shared().setHarvest(
            [this](const TranscriptHarvester&, const std::vector<SoundClip>& clips, const std::string& language) {
                // The languages are recorded in call order, so their number also tells how many
                // harvests ran.
                languages.push_back(language);
                TranscriptHarvester::Harvest h;
                h.locale = "en-US";
                for (const SoundClip& c : clips)
                    if (c.fingerprint == "bad") h.skippedFingerprints.insert(c.fingerprint);
                return h;
            });
    }
    void TearDown() override {
        // The scripted harvest points into this fixture, and the shared task outlives it, so it
        // has to be taken out here.
        TranscriptionTask::shared().setHarvest({});
        AITranscribeTool::languageByFingerprint().clear();
    }
    JSONValue::Object start(std::vector<SoundClip> clips, const std::string& language) {
        return *tool.startJob(clips, language, std::nullopt).payload.objectValue();
    }
    // The id must belong to a known job. After 10 s the job is returned even if it is still
    // running, so callers check its status.
    std::shared_ptr<AIJobs::Job> ended(const std::string& id) {
        auto job = jobs.job(id);
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (job->status == AIJobs::Status::running && std::chrono::steady_clock::now() < limit)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return job;
    }
};

TEST_F(TranscribeJobTest, RunsAtOnceThenRemembersTheLanguage) {
    const auto answer = start({sound("good", "talk"), sound("bad", "one"), sound("bad", "two")}, "AUTO");
    EXPECT_EQ(*answer.at("status").stringValue(), "running");
    EXPECT_FALSE(answer.contains("queue_position"));
    EXPECT_EQ(*answer.at("next_step").stringValue(),
              "Transcribing on this computer. Call get_job with this job_id and wait_seconds 30 until the status is done, "
              "then call transcribe again with the same arguments to read it.");
    const std::string id = *answer.at("job_id").stringValue();
    EXPECT_EQ(id.rfind("transcript-", 0), 0u);
    auto job = ended(id);
    ASSERT_EQ(job->status, AIJobs::Status::done);
    EXPECT_EQ(languages, (std::vector<std::string>{"auto"})) << "auto in capitals reaches the task as auto";
    const auto& detail = *job->detail->objectValue();
    EXPECT_EQ(*detail.at("language").stringValue(), "en-US");
    const auto& unread = *detail.at("could_not_read").arrayValue();
    // The harvest reports the fingerprint "bad" once, but the job names clips, so both "one" and
    // "two" are listed.
    ASSERT_EQ(unread.size(), 2u) << "both clips of the unreadable source";
    EXPECT_EQ(*unread[0].stringValue(), "one");
    // What is remembered is the language the harvest heard, not the "auto" that was asked for.
    EXPECT_EQ(AITranscribeTool::languageByFingerprint().at("good"), "en-US");
    EXPECT_EQ(job->progress(), std::nullopt) << "the task is idle again";
}

TEST_F(TranscribeJobTest, WaitsInItsOwnLaneAndCancelsWhileWaiting) {
    engineFree = false;  // the subtitle panel is transcribing
    // A job in another lane, there to show that positions are counted within one lane and from 1.
    queue.submit("export-9", AIWorkQueue::Lane::exportVideo, [] {});
    const auto first = start({sound("a", "a")}, "en");
    const auto second = start({sound("b", "b")}, "en");
    EXPECT_EQ(*first.at("status").stringValue(), "queued");
    EXPECT_EQ(*first.at("queue_position").doubleValue(), 1) << "the export lane does not count";
    EXPECT_EQ(*second.at("queue_position").doubleValue(), 2);
    EXPECT_EQ(first.at("next_step").stringValue()->rfind("Orvik is transcribing something else; this one starts after "
                                                         "it (queue_position). Call get_job", 0),
              0u);
    auto job = jobs.job(*first.at("job_id").stringValue());
    job->cancelAction();
    // The status changes within the cancel call itself; no event has to be handled first.
    EXPECT_EQ(job->status, AIJobs::Status::cancelled);
    EXPECT_EQ(job->message, "Cancelled while waiting in line; nothing was started.");
    // Changing the flag starts nothing by itself. The second job gets its turn while ended()
    // handles events.
    engineFree = true;
    auto next = ended(*second.at("job_id").stringValue());
    EXPECT_EQ(next->status, AIJobs::Status::done);
    // Both jobs asked for "en", so a second entry would mean that the cancelled one ran too.
    EXPECT_EQ(languages, (std::vector<std::string>{"en"})) << "the cancelled job never started";
}

}  // namespace
}  // namespace tavlen
