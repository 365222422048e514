/*
 * Gives each test a real coordinator over fakes, already configuring, and a view wired to it
 * through lambdas that read the fixture's members when they are called. A test steers the view by
 * changing devices, accessAnswer or dialogAnswer, and reads back what was asked from accessAsked,
 * dialogFolder, dialogName and windows. Settings and folder come first, then the coordinator, then
 * the view; teardown drops the view before the recorder.
 */
#pragma once
// The recording setup view in front of a real recorder on an in-memory machine, with its
// outside services (microphones, their access, the save dialog, the settings) played by the test.
#include "Tavlen/editor/recording/ScreenRecordingSetupView.h"

#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/workspace/ScreenRecordingCoordinator.h"
#include "Tavlen/tests/editor/QtTestApp.h"
#include "Tavlen/tests/editor/QuietProject.h"
#include "Tavlen/tests/editor/workspace/recording/RecordingCoordinatorFakes.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavlen::testing {

using Kind = ScreenRecordingState::Kind;

// Windows that answer the source choice at once with display 1, and remember what was asked.
class AskedWindows final : public ScreenRecordingWindows {
public:
    std::optional<ScreenRecordingOptions::SourceKind> kind;
    std::optional<RegionAspectRatio> ratio;
    // Calls done before returning, so a start that gets this far carries on inside the same call
    // and tests need no event loop to see it. While kind is empty, the source has not been asked
    // for.
    void chooseSource(ScreenRecordingOptions::SourceKind k, RegionAspectRatio r, bool,
                      std::function<void(ScreenRecordingSourceChoice)> done) override {
        kind = k;
        ratio = r;
        done({ScreenRecordingPresetSource{ScreenRecordingSource::display(1), std::nullopt}, std::nullopt,
              std::nullopt});
    }
    std::optional<std::uint32_t> showControlPanel(ScreenRecordingPanelPlacement, std::function<void()>) override {
        return 77u;
    }
};

class SetupView : public ::testing::Test {
protected:
    void SetUp() override {
        app();
        ASSERT_TRUE(dir.isValid());
        // setPath reaches only QSettings objects made after it, so it precedes the one below; the
        // settings then land in the temporary folder and not among the user's own.
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.filePath("settings"));
        std::filesystem::create_directories(outFolder());
        settings = std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, "Tavlen", "Orvik");
        ScreenRecordingOptions::rememberDirectory(*settings, outFolder());
        project = quietProject();
        projects = std::make_shared<FakeProjects>();
        projects->projects = {project.get()};
        windows = std::make_shared<AskedWindows>();
        const ScreenRecordingManifestStore store(dir.filePath("data").toStdString());
        recorder = std::make_unique<ScreenRecordingCoordinator>(std::make_shared<FakeBackend>(m, store), windows,
                                                                projects, store);
        recorder->startSetup(*project);
        ASSERT_EQ(recorder->state().kind(), Kind::configuring);
        makeView();
    }
    // Runs even when an assertion ended SetUp early, hence the null check on the recorder. Idle
    // and configuring have no recording to end; in other states it is stopped and the pending
    // events are run.
    void TearDown() override {
        view.reset();
        if (recorder && recorder->state().kind() != Kind::idle && recorder->state().kind() != Kind::configuring) {
            recorder->stopOrCancel();
            drain();
        }
    }
    void makeView() {
        view = std::make_unique<ScreenRecordingSetupView>(*project, *recorder);
        ScreenRecordingSetupView::Services s;
        s.microphones = [this] { return devices; };
        s.defaultMicrophoneID = [this] { return systemDefault; };
        s.requestMicrophoneAccess = [this](std::function<void(bool)> answer) {
            ++accessAsked;
            // With an answer set, the reply comes inside the request; with none, the callback
            // waits in pendingAccess until the test calls it.
            if (accessAnswer) return answer(*accessAnswer);
            pendingAccess = std::move(answer);
        };
        s.saveDialog = [this](const std::string& folder, const std::string& name) {
            dialogFolder = folder;
            dialogName = name;
            return dialogAnswer;
        };
        s.settings = settings.get();
        view->setServices(std::move(s));
    }
    // The recorder took the start: past the source and the output, counting down to the capture.
    bool started() const {
        const Kind k = recorder->state().kind();
        return recorder->request() && (k == Kind::countingDown || k == Kind::starting || k == Kind::recording);
    }
    std::string outFolder() const { return dir.filePath("out").toStdString(); }
    static void drain() {
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    template <class T>
    T* find(const char* name) const {
        T* w = view->findChild<T*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    QVariant saved(const char* key) {
        settings->sync();
        return settings->value(key);
    }
    // Visible as the user would see it once the view is on screen.
    bool shown(const char* name) const {
        // Asked relative to the view, so the answer holds even before the view itself is shown. A
        // name without a widget counts as not shown.
        QWidget* w = view->findChild<QWidget*>(name);
        return w && w->isVisibleTo(view.get());
    }

    // Members are destroyed in reverse order: the recorder before the windows, projects, project
    // and machine it was set up with, and the temporary folder last.
    QTemporaryDir dir;
    std::unique_ptr<QSettings> settings;
    FakeMachine m;
    std::unique_ptr<VideoEditProject> project;
    std::shared_ptr<FakeProjects> projects;
    std::shared_ptr<AskedWindows> windows;
    std::unique_ptr<ScreenRecordingCoordinator> recorder;
    std::unique_ptr<ScreenRecordingSetupView> view;

    // The order matters: index 0 is usb-mic, which the view picks when no device is saved and
    // systemDefault is empty.
    std::vector<ScreenRecordingMicrophoneDevice> devices{{"usb-mic", "USB Microphone"},
                                                         {"built-in", "Built-in Microphone"}};
    std::optional<std::string> systemDefault;
    int accessAsked = 0;
    std::optional<bool> accessAnswer = true;
    std::function<void(bool)> pendingAccess;
    std::optional<std::string> dialogAnswer;
    std::string dialogFolder;
    std::string dialogName;
};

}  // namespace tavlen::testing
