// The download job of add_voiceover followed while the voice pack installs from a folder.
#include "Tavlen/ai/voiceover/AIVoiceDownload.h"

#include "Tavlen/ai/bridge/AIJobs.h"
#include "Tavlen/media/read/MainThread.h"
#include "Tavlen/tests/editor/EventLoopWait.h"
#include "Tavlen/tests/voice/VoicePackTestSupport.h"
#include "Tavlen/voice/pack/KokoroVoicePack.h"
#include "Tavlen/voice/pack/KokoroVoicePackSource.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using namespace tavlen;
using mcpkit::JSONValue;
using State = KokoroVoicePack::State;

// The files every test installs. They are written anew for each test, so a test may delete its
// source folder.
const std::vector<voicetest::PackFile> kFiles = voicetest::fiveFiles();

std::string text(const JSONValue& answer, std::string_view key) {
    const std::string* member = answer.stringMember(key);
    return member ? *member : std::string("<none>");
}

// Each test has its own source folder, target folder, pack and job list. An install copies from
// source_ through pack_, while jobs_ holds what a caller of the tool would follow.
class AIVoiceDownloadTest : public ::testing::Test {
protected:
    // The checks for the tool and the application come first. The target folder is set up before
    // the pack, and the pack reads its state last, when the folders are in place.
    void SetUp() override {
        ORVIK_REQUIRE_TOOL("sha256sum");
        voicetest::app();
        root_ = voicetest::makeTemporaryFolder("orvik-voice-download");
        source_ = root_ / "resources" / "Kokoro-82M-CoreML";
        voicetest::writePack(source_, kFiles);
        fs::create_directories(root_ / "Voices");
        voicesDir_.emplace((root_ / "Voices" / "Kokoro-82M-CoreML").string());
        pack_ = std::make_unique<KokoroVoicePack>(KokoroVoicePack::Options{
            .makeSource = [this] {
                // Results are handed over by posting to the main thread, so a test has to run the
                // event loop for an install to move on.
                return KokoroVoicePackSource::folder(source_, [](std::function<void()> fn) { MainThread::post(std::move(fn)); });
            },
            .poster = {}});
        pack_->refreshState();
    }
    // Takes things down in the reverse order of SetUp: the pack goes before the folders it uses.
    // The error code keeps a failed removal from throwing.
    void TearDown() override {
        pack_.reset();
        voicesDir_.reset();
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    // An empty result means the request was not for a download and the tool should go on with the
    // voiceover. Calls within a test share the job list and the pack, so a later call meets the
    // install an earlier one began.
    std::optional<AIToolResult> call(JSONValue::Object arguments) {
        return AIVoiceoverTool::downloadVoices(AIToolArguments{JSONValue(std::move(arguments))}, jobs_, *pack_, std::nullopt);
    }
    // Uses EXPECT with an early return because ASSERT cannot be used in a function that returns a
    // value. Callers must check for null.
    std::shared_ptr<AIJobs::Job> started() {
        auto answer = call({{"download_voices", true}});
        EXPECT_TRUE(answer && !answer->isError);
        if (!answer) return nullptr;
        EXPECT_EQ(text(answer->payload, "status"), "downloading");
        return jobs_.job(text(answer->payload, "job_id"));
    }
    // Also true before an install has begun, so it is worth waiting for only after started() or a
    // call that answered with a job.
    bool settled() { return !pack_->isInstalling(); }

    fs::path root_, source_;
    std::optional<voicetest::VoicesDir> voicesDir_;
    std::unique_ptr<KokoroVoicePack> pack_;
    AIJobs jobs_;
};

// An absent flag and false both fall through without an answer, while a text that looks like yes
// is refused rather than read as true.
TEST_F(AIVoiceDownloadTest, OnlyATrueFlagAnswers) {
    EXPECT_FALSE(call({}));
    EXPECT_FALSE(call({{"download_voices", false}}));
    try {
        call({{"download_voices", "yes"}});
        ADD_FAILURE() << "a text was taken for a Boolean";
    } catch (const AIToolError& e) {
        EXPECT_STREQ(e.what(), "download_voices must be true or false.");
    }
    // Neither the false flag nor the refused one may leave a job or an install behind.
    EXPECT_TRUE(jobs_.runningJobs().empty());
    EXPECT_FALSE(pack_->isInstalling());
}

TEST_F(AIVoiceDownloadTest, TwoRequestsFollowOneInstallToDoneAndThenTheVoicesAreInstalled) {
    const auto answer = call({{"download_voices", true}});
    ASSERT_TRUE(answer);
    EXPECT_FALSE(answer->isError);
    EXPECT_FALSE(answer->changedProject);
    const JSONValue& object = answer->payload;
    ASSERT_TRUE(object.objectValue());
    // The four members are status, job_id, size and next_step. The count catches a member added
    // without a thought for the caller.
    EXPECT_EQ(object.objectValue()->size(), 4u);
    const std::string size = text(object, "size");
    EXPECT_EQ(size, AIVoiceoverTool::voicePackSizeText(*pack_));
    EXPECT_EQ(text(object, "next_step"),
              "Tell the user Orvik is downloading its own voices (about " + size +
                  "; progress also shows in Settings → Editing & Voices). Wait with get_job, then call add_voiceover again "
                  "without download_voices.");
    const auto first = jobs_.job(text(object, "job_id"));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->id.rfind("voices-", 0), 0u);
    EXPECT_EQ(first->kind, AIJobs::Kind::voices);

    // Asked while the first install still runs: the caller gets a job of its own, but both jobs
    // follow the same install.
    const auto second = started();
    ASSERT_TRUE(second);
    EXPECT_NE(second->id, first->id);
    EXPECT_EQ(second->status, AIJobs::Status::running);

    // Stays empty if the install ends before a fraction is ever seen, which is why the range is
    // checked below only when there is a value.
    std::optional<double> seenFraction;
    ASSERT_TRUE(tavlen::testing::pumpUntil([&] {
        if (const auto p = first->progress()) seenFraction = p;
        return settled();
    }, 60));
    // The install can count as finished before the jobs have heard of it, so the loop runs a
    // little longer to deliver their ending.
    tavlen::testing::pumpFor(0.1);
    for (const auto& job : std::vector<std::shared_ptr<AIJobs::Job>>{first, second}) {
        EXPECT_EQ(job->status, AIJobs::Status::done) << job->id;
        EXPECT_EQ(job->message, std::optional<std::string>("Orvik's voices are downloaded. Call add_voiceover with your lines."));
        EXPECT_FALSE(job->detail);
        EXPECT_TRUE(job->finishedAt);
        EXPECT_FALSE(job->progress());
    }
    ASSERT_EQ(pack_->state(), State::installed());
    if (seenFraction) {
        EXPECT_GE(*seenFraction, 0.0);
        EXPECT_LE(*seenFraction, 1.0);
    }

    // With the voices in place, a further request starts nothing and says so.
    const auto again = call({{"download_voices", true}});
    ASSERT_TRUE(again);
    EXPECT_EQ(text(again->payload, "status"), "installed");
    EXPECT_EQ(text(again->payload, "next_step"),
              "Orvik's voices are ready: call add_voiceover with your lines.");
    // The two requests above made two jobs, so a third would have had this id.
    EXPECT_FALSE(jobs_.job("voices-3"));
}

// One job is ended by hand before the other stops the install they share. The stop may mark only
// the job that is still running.
TEST_F(AIVoiceDownloadTest, CancellingEndsTheJobAsStoppedAndAnEndedJobStaysAsItWas) {
    const auto job = started();
    const auto other = started();
    ASSERT_TRUE(job && other);
    other->end(AIJobs::Status::failed, "ended elsewhere");
    // Cancelling goes through the job, as a caller would do it, and reaches the pack's install
    // from there.
    job->cancelAction();
    ASSERT_TRUE(tavlen::testing::pumpUntil([&] { return settled(); }, 60));
    tavlen::testing::pumpFor(0.1);
    EXPECT_EQ(job->status, AIJobs::Status::cancelled);
    EXPECT_EQ(job->message, std::optional<std::string>("The download was stopped."));
    EXPECT_TRUE(job->finishedAt);
    // The later news of the stopped install must not overwrite a status and message already set.
    EXPECT_EQ(other->status, AIJobs::Status::failed);
    EXPECT_EQ(other->message, std::optional<std::string>("ended elsewhere"));
    EXPECT_NE(pack_->state(), State::installed());
}

// The folder vanishes after the pack was set up. The request is still answered as downloading, and
// the failure comes later, through the job.
TEST_F(AIVoiceDownloadTest, AFailedInstallEndsTheJobWithItsOwnWords) {
    fs::remove_all(source_);
    const auto job = started();
    ASSERT_TRUE(job);
    ASSERT_TRUE(tavlen::testing::pumpUntil([&] { return settled(); }, 60));
    tavlen::testing::pumpFor(0.1);
    EXPECT_EQ(job->status, AIJobs::Status::failed);
    ASSERT_TRUE(job->message);
    EXPECT_FALSE(job->message->empty());
    EXPECT_EQ(pack_->state().kind, State::Kind::failed);
    // The job repeats the pack's own message word for word, so the caller and the settings cannot
    // tell two different stories.
    EXPECT_EQ(*job->message, pack_->state().message);
}

}  // namespace
