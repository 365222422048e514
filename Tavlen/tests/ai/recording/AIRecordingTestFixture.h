/*
 * Builds a recorder, a project and the AI's services around it for each test, so that a recording
 * can be run from begin to result without a screen or a real wait. SetUp wires the parts; a test
 * then calls makeJob and hands that job to recordFor, which makes it the session's observer. From
 * there the recorder's outcomes flow into the job, and the job's delays land in fake timers
 * reached through one shared list. A test moves on by firing a timer and then calling drain, which
 * runs what that queued. TearDown lets go of the current job while everything it refers to still
 * exists.
 */
#pragma once
// The recorder as the AI's recording tests drive it: the real coordinator on the in-memory
// capture machine of the recorder's own tests, a quiet project, the AI's registry, workspace
// and rounds, a wall clock the test moves and timers the test fires.
#include "Tavlen/ai/bridge/AIJobs.h"
#include "Tavlen/ai/bridge/AIRound.h"
#include "Tavlen/ai/bridge/AIShortIDs.h"
#include "Tavlen/ai/bridge/AISession.h"
#include "Tavlen/ai/recording/AIScreenRecordingJob.h"
#include "Tavlen/ai/recording/AIScreenRecordingServices.h"
#include "Tavlen/ai/recording/AIScreenRecordingTool.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/workspace/ScreenRecordingCoordinator.h"
#include "Tavlen/tests/ai/AIWorkspaceParts.h"
#include "Tavlen/tests/editor/QtTestApp.h"
#include "Tavlen/tests/editor/QuietProject.h"
#include "Tavlen/tests/editor/workspace/recording/RecordingCoordinatorFakes.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <vector>

namespace tavlen::testing {

// The member under `key` as text or number; none when it is absent or of another kind.
inline std::optional<std::string> textAt(const mcpkit::JSONValue& value, std::string_view key) {
    // The text is copied out, so the answer may outlive the JSON value it came from.
    const std::string* text = value.stringMember(key);
    return text ? std::optional<std::string>(*text) : std::nullopt;
}
inline std::optional<double> numberAt(const mcpkit::JSONValue& value, std::string_view key) {
    const mcpkit::JSONValue* member = value[key];
    return member ? member->doubleValue() : std::nullopt;
}
// An absent member comes back as a default value, so a comparison with an expected value fails as
// a normal test failure instead of reading through a null pointer.
inline mcpkit::JSONValue memberAt(const mcpkit::JSONValue& value, std::string_view key) {
    const mcpkit::JSONValue* member = value[key];
    return member ? *member : mcpkit::JSONValue();
}

// A follower of a session that only listens.
struct AIRecordingTestWatcher final : ScreenRecordingObserver {
    std::vector<ScreenRecordingOutcome> outcomes;
    void recorderDidStart(const platform::Uuid&, double) override {}
    void recorderDidChange(const ScreenRecordingOutcome& outcome) override { outcomes.push_back(outcome); }
};

// A timer that fires only when the test says so; the list holds the live ones.
class FakeRecordingTimer final : public AIRecordingTimer {
public:
    // Each timer shares ownership of the list and enters itself at the end, so position follows
    // creation order. The entries are plain pointers; the destructor must take its own out, and
    // later timers then move down.
    explicit FakeRecordingTimer(std::shared_ptr<std::vector<FakeRecordingTimer*>> live) : live_(std::move(live)) {
        live_->push_back(this);
    }
    ~FakeRecordingTimer() override { std::erase(*live_, this); }
    void start(std::chrono::milliseconds delay, std::function<void()> fire) override {
        delay_ = delay;
        fire_ = std::move(fire);
    }
    // The last delay stays readable after a stop; whether something is pending shows in the
    // callback alone.
    void stop() override { fire_ = nullptr; }
    bool isActive() const override { return static_cast<bool>(fire_); }
    std::chrono::milliseconds delay() const { return delay_; }
    void fire() {
        // The callback is moved out and the member cleared before the call. The timer therefore
        // reads as inactive while its callback runs, and the callback may start it again or
        // destroy it without pulling away the function being run.
        auto fire = std::move(fire_);
        fire_ = nullptr;
        if (fire) fire();
    }

private:
    std::shared_ptr<std::vector<FakeRecordingTimer*>> live_;
    // Minus one marks a timer that was never started, which a real delay of 0 could not.
    std::chrono::milliseconds delay_{-1};
    std::function<void()> fire_;
};

class AIRecordingTest : public ::testing::Test, protected AIWorkspaceParts {
protected:
    using Kind = ScreenRecordingState::Kind;

    void SetUp() override {
        // The application object comes first, because the settings and the event loop used below
        // rely on it.
        app();
        ASSERT_TRUE(dir.isValid());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.filePath("settings"));
        std::filesystem::create_directories(outFolder());
        project = quietProject();
        projects = std::make_shared<FakeProjects>();
        projects->projects = {project.get()};
        windows = std::make_shared<FakeWindows>();
        store = std::make_unique<ScreenRecordingManifestStore>(dir.filePath("data").toStdString());
        // The recorder and its fake backend both use this one store, so it is created before them.
        recorder = std::make_unique<ScreenRecordingCoordinator>(std::make_shared<FakeBackend>(m, *store), windows,
                                                                projects, *store);
        services = std::make_unique<AIScreenRecordingServices>(*recorder, jobs, workspace, access, confirmations);
        services->rounds = &rounds;
        services->session = &session;
        services->now = [this] { return now; };
        // The factory reads the fixture's list at each call, so the timers of all jobs in a test
        // end up in one list.
        services->makeTimer = [this] { return std::make_unique<FakeRecordingTimer>(timers); };
    }
    void TearDown() override {
        services->current.reset();
        drain();
    }

    std::string outFolder() const { return dir.filePath("out").toStdString(); }
    std::string output() const { return outFolder() + "/Talk.mov"; }
    static void drain() {
        // One pass may queue work for the next, so several are made; none of them waits for new
        // events.
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
    }

    std::shared_ptr<AIScreenRecordingJob> makeJob(std::optional<double> duration = std::nullopt, bool isDrag = false,
                                                  std::string source = "display 1") {
        auto job = AIScreenRecordingJob::create(*services, *project, context, std::move(source), duration, isDrag);
        // The services keep the newest job. An earlier one lives on only while the test or another
        // owner holds it, which also decides whether its timers stay in the list.
        services->current = job;
        return job;
    }
    ScreenRecordingOptions options(bool microphone = false) const {
        ScreenRecordingOptions o;
        o.preset = ScreenRecordingPresetSource{ScreenRecordingSource::display(1), std::nullopt};
        o.outputURL = output();
        if (microphone) o.microphone = MicrophoneConfiguration::device("mic-1");
        return o;
    }
    // An AI session followed by `job`, begun and started; the fake machine answers at once.
    void recordFor(const std::shared_ptr<AIScreenRecordingJob>& job, int countdown = 0, bool microphone = false) {
        ScreenRecordingSession s;
        s.driver = ScreenRecordingSession::Driver::ai;
        s.countdownSeconds = countdown;
        s.replacesExistingOutput = false;
        s.panelPlacement = ScreenRecordingPanelPlacement::bottomLeft;
        s.landing = AIScreenRecordingTool::landing(*project, *services, context);
        s.observer = job;
        // A failed assertion here leaves this helper but not the test, which is why callers check
        // the recorder's state afterwards.
        ASSERT_TRUE(recorder->begin(std::move(s)));
        recorder->start(options(microphone), *project);
    }
    // The timers the job owns, in the order it made them: auto-stop, stop task, start deadline.
    FakeRecordingTimer& timer(std::size_t index) { return *timers->at(index); }
    std::size_t liveTimers() const { return timers->size(); }

    // Members are destroyed in reverse order: the services go before the recorder and registry
    // they refer to, and the recorder before its store, the fake machine and this folder.
    QTemporaryDir dir;
    FakeMachine m;
    std::unique_ptr<VideoEditProject> project;
    std::shared_ptr<FakeProjects> projects;
    std::shared_ptr<FakeWindows> windows;
    std::unique_ptr<ScreenRecordingManifestStore> store;
    std::unique_ptr<ScreenRecordingCoordinator> recorder;
    AIJobs jobs;
    AIRounds rounds;
    AISession session;
    AICallContext context{std::string("A"), "AI", std::string("P1"), std::string("P1")};
    std::chrono::system_clock::time_point now = std::chrono::system_clock::time_point(std::chrono::hours(500000));
    std::shared_ptr<std::vector<FakeRecordingTimer*>> timers = std::make_shared<std::vector<FakeRecordingTimer*>>();
    std::unique_ptr<AIScreenRecordingServices> services;
};

}  // namespace tavlen::testing
