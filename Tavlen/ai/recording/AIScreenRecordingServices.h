#pragma once
// What the AI's screen recordings reach of the application: the recorder, the job registry,
// the workspace that words paths, and the parts an added recording or a discard touches. The
// bridge wires one and keeps it for as long as any AI recording job lives. Main thread only.
#include "Tavlen/ai/recording/AIRecordingTimer.h"

#include <chrono>
#include <functional>
#include <memory>

namespace tavlen {

class AIAccessStore;
class AIConfirmations;
class AIJobs;
class AIProjectSessions;
class AIRounds;
class AIScreenRecordingJob;
class AISession;
class AIWorkspace;
class ScreenRecordingCoordinator;

struct AIScreenRecordingServices {
    AIScreenRecordingServices(ScreenRecordingCoordinator& recorder, AIJobs& jobs, AIWorkspace& workspace,
                              AIAccessStore& access, AIConfirmations& confirmations)
        : recorder(recorder), jobs(jobs), workspace(workspace), access(access), confirmations(confirmations) {}
    AIScreenRecordingServices(const AIScreenRecordingServices&) = delete;
    AIScreenRecordingServices& operator=(const AIScreenRecordingServices&) = delete;

    ScreenRecordingCoordinator& recorder;
    AIJobs& jobs;
    AIWorkspace& workspace;
    // The Trash of a discarded recovery asks the user's consent through these.
    AIAccessStore& access;
    AIConfirmations& confirmations;
    // Optional parts: the round that counts an added recording, the view mode of the AI's
    // projects, the saving of a never-saved project.
    AIRounds* rounds = nullptr;
    AISession* session = nullptr;
    const AIProjectSessions* projectSessions = nullptr;
    // The wall clock of recorded seconds and the jobs' timers; tests hand in their own.
    std::function<std::chrono::system_clock::time_point()> now = [] { return std::chrono::system_clock::now(); };
    std::function<std::unique_ptr<AIRecordingTimer>()> makeTimer = [] { return AIRecordingTimer::onMainThread(); };

    // The job the tool last created or adopted; the next one replaces it. It keeps that job
    // alive between calls (the registry keeps only its record).
    std::shared_ptr<AIScreenRecordingJob> current;
};

}  // namespace tavlen
