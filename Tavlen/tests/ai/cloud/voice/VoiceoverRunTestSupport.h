#pragma once
// What the tests of a voice-over run's single steps share: an application around one open
// project (registry, AI session and rounds, jobs, workspace, the voice-over tools with their
// speaker seam, spend store and task list), a run made with a recovery record of that project,
// and a worker thread for its steps while the test's thread runs the event loop the steps hand
// their main-thread parts to.
#include "Tavlen/ai/bridge/AIJobs.h"
#include "Tavlen/ai/bridge/AIProjectOwnership.h"
#include "Tavlen/ai/bridge/AIProjectSessions.h"
#include "Tavlen/ai/bridge/AIRound.h"
#include "Tavlen/ai/bridge/AISession.h"
#include "Tavlen/ai/cloud/voice/PellamVoiceRecovery.h"
#include "Tavlen/ai/cloud/voice/PellamVoiceoverRun.h"
#include "Tavlen/ai/voiceover/AIVoiceoverTools.h"
#include "Tavlen/cloud/budget/PellamSpendStore.h"
#include "Tavlen/cloud/generation/PellamGenerationActivity.h"
#include "Tavlen/cloud/generation/PellamMediaStatus.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/workspace/OpenProjects.h"
#include "Tavlen/media/read/MainThread.h"
#include "Tavlen/tests/ai/AIBridgeTestSupport.h"
#include "Tavlen/tests/ai/AIWorkspaceParts.h"
#include "Tavlen/tests/cloud/voice/VoiceCheckpointFixture.h"
#include "Tavlen/tests/media/MediaFixtures.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace tavlen {

// The run's job and call as start() would leave them, without a worker; the shown batch.
struct PellamVoiceoverRunTestAccess {
    static void attach(PellamVoiceoverRun& run, const std::shared_ptr<AIJobs::Job>& job, AICallContext context) {
        run.job_ = job;
        run.context_ = std::move(context);
        run.status_->setAIJobID(job->id);
    }
    static void setBatchIndex(PellamVoiceoverRun& run, std::size_t index) { run.setBatchIndex(index); }
    static void setStage(PellamVoiceoverRun& run, PellamVoiceCheckpoint::Stage stage) { run.setStage(stage); }
};

namespace testing {

class VoiceoverRunTest : public ::testing::Test, protected AIWorkspaceParts {
protected:
    void SetUp() override {
        eventLoop();
        ORVIK_REQUIRE_TOOL("ffmpeg");
        ORVIK_REQUIRE_TOOL("jq");
        folder_ = scratch_.root() / "Voiceovers";
        fs::create_directories(folder_);
        recoveryFile_ = scratch_.root() / "Voiceover-0A1B.recovery" / PellamVoiceCheckpoint::fileName;
        workspace.open(scratch_.root(), context());
        tools.setRounds(&rounds);
        tools.setVoices([this] { return voices; });
        voices.systemVoices = {{"gmw/en-US", "English (America)", "en-US", AISystemVoice::Gender::male, 1, false}};
        // A line "spoken" as a 2 s tone, its words the line's own, later on the main thread.
        tools.setSpeaker([this](const VoiceoverLine& line, const AIVoiceoverInput& input, const fs::path& url,
                                AIVoiceoverTools::SpeakDone done) {
            spokenBy.push_back(input.choice);
            MainThread::post([url, text = line.text, done] {
                fs::copy_file(tone(), url);
                done(AIVoiceoverTools::Output{url, 2, {TimedWord{text, 0.1, 1.9, std::nullopt}}});
            });
        });
        environment.jobs = &jobs;
        environment.workspace = &workspace;
        environment.grants = &grants;
        environment.projects = &registry;
        environment.spend = &spend;
        environment.activity = &activity;
        environment.tools = &tools;
        environment.rounds = &rounds;
        environment.access = &access;
        environment.confirmations = &confirmations;
        environment.rechargeURL = [this] { return accountLink; };
    }

    VideoEditProject& project() { return registry.primary(); }
    std::string projectID() { return registry.shortID(project()); }
    AICallContext context() { return AICallContext{std::string("A"), "AI", projectID(), std::nullopt}; }

    static fs::path tone() {
        return mediatest::cachedMedia("voiceover-run-tone-2s.m4a", {"-f", "lavfi", "-i", "sine=f=300:r=24000:d=2", "-ac",
                                                                     "1", "-c:a", "aac", "-b:a", "64k"});
    }

    // A checkpoint of `lines` lines, one line per batch, nothing generated yet.
    PellamVoiceCheckpoint checkpoint(int lines = 3) {
        return freshCheckpoint(folder_, lines);
    }

    // The request of the checkpoint's lines, as a cloud voice speaks them.
    AIVoiceoverInput inputOf(const PellamVoiceCheckpoint& value) {
        AIVoiceoverInput input;
        for (const PellamVoiceCheckpoint::Line& line : value.input.lines) input.lines.push_back({line.text, line.start});
        input.language = "en";
        input.requestedVoice = "aria";
        input.choice.engine = AIVoiceChoice::Pellam{"aria"};
        input.subtitles = value.input.subtitles;
        input.generation = project().documentGeneration();
        input.folder = folder_;
        return input;
    }

    // Every line's file as the local processing leaves it: a 2 s tone with the line's words.
    std::vector<AISpeechSynthesis::Output> outputsFor(PellamVoiceCheckpoint& value) {
        std::vector<AISpeechSynthesis::Output> outputs;
        for (std::size_t i = 0; i < value.input.lines.size(); ++i) {
            const fs::path file = folder_ / ("line-" + std::to_string(i) + ".m4a");
            if (!fs::exists(file)) fs::copy_file(tone(), file);
            const std::string& text = value.input.lines[i].text;
            std::vector<TimedWord> words{TimedWord{text, 0.2, 1.8, std::nullopt}};
            outputs.push_back({file, 2, words});
            value.outputs[static_cast<std::int64_t>(i)] = {fileURL(file), 2, words};
        }
        return outputs;
    }

    // A run of `value` (saved first when `save`), its job registered as start() does.
    std::shared_ptr<PellamVoiceoverRun> runOf(const PellamVoiceCheckpoint& value, bool withRecovery = true) {
        std::unique_ptr<PellamVoiceRecovery> recovery;
        if (withRecovery) recovery = std::make_unique<PellamVoiceRecovery>(recoveryFile_, value);
        auto run = PellamVoiceoverRun::make(environment, inputOf(value), project(), projectID(), std::move(recovery),
                                            false, PellamVoiceServices{});
        job_ = jobs.registerJob(AIJobs::Kind::voiceover, context(), [] {});
        PellamVoiceoverRunTestAccess::attach(*run, job_, context());
        return run;
    }

    // Runs a worker step on a thread of its own while this thread runs the event loop; what it
    // threw. The posts it left behind are run too.
    std::exception_ptr onWorker(const std::function<void(std::stop_token)>& step) {
        std::stop_source stop;
        auto future = std::async(std::launch::async, [&]() -> std::exception_ptr {
            try {
                step(stop.get_token());
            } catch (...) {
                return std::current_exception();
            }
            return nullptr;
        });
        std::exception_ptr error = pumpUntil(future);
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
        return error;
    }

    static std::string messageOf(const std::exception_ptr& error) {
        if (!error) return "(nothing thrown)";
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            return e.what();
        }
        return "(not an exception)";
    }

    // The job's stored detail, or get_job's live one while it runs.
    JSONValue detail(const PellamVoiceoverRun& run) const {
        if (job_->detail) return *job_->detail;
        return JSONValue(run.statusDetail());
    }

    // The ids of the clips on every audio lane, in lane and start order.
    std::vector<platform::Uuid> audioClipIDs() {
        std::vector<platform::Uuid> ids;
        const TimelineState& state = project().state();
        for (std::size_t lane = 0; lane < state.audioTracks.size(); ++lane)
            for (const EditClip& clip : state.clips(TrackSlot::audio(static_cast<int>(lane)))) ids.push_back(clip.id);
        return ids;
    }

    VoiceScratch scratch_;
    fs::path folder_;
    fs::path recoveryFile_;
    OpenProjects registry;
    AISession session;
    AIJobs jobs;
    AIRounds rounds;
    AIProjectOwnership ownership;
    AIProjectSessions sessions{registry, ownership, jobs, workspace};
    AIVoiceoverTools tools{registry, session, workspace, jobs};
    AILocalVoices voices;
    std::vector<AIVoiceChoice> spokenBy;
    InMemorySettingsStore settings;
    PellamSpendStore spend{settings};
    PellamGenerationActivity activity;
    std::optional<std::string> accountLink;
    PellamVoiceoverEnvironment environment;
    std::shared_ptr<AIJobs::Job> job_;
};

}  // namespace testing
}  // namespace tavlen
