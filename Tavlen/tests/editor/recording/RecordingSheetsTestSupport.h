#pragma once
// Editor windows over one recorder that runs on an in-memory machine: a main window and
// project windows, each with the recorder's sheets on a plain content widget, a stand-in set-up
// view, and a recording left behind by an earlier run.
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/recording/ScreenRecordingSheets.h"
#include "Tavlen/editor/workspace/ScreenRecordingCoordinator.h"
#include "Tavlen/tests/editor/ProjectTestQt.h"
#include "Tavlen/tests/editor/QuietProject.h"
#include "Tavlen/tests/editor/workspace/recording/RecordingCoordinatorFakes.h"

#include <QCoreApplication>
#include <QDialog>
#include <QEventLoop>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <vector>

namespace tavlen::testing {

struct SheetWindow {
    std::unique_ptr<QMainWindow> window = std::make_unique<QMainWindow>();
    // Owned by the window's content: null once a test closed the window.
    QPointer<ScreenRecordingSheets> sheets;
};

class RecordingSheetsFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApplication();
        ASSERT_TRUE(dir.isValid());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.filePath("settings"));
        std::filesystem::create_directories(outFolder());
        main = quietProject();
        projects = std::make_shared<FakeProjects>();
        projects->projects = {main.get()};
        windows = std::make_shared<FakeWindows>();
        const ScreenRecordingManifestStore store(dir.filePath("data").toStdString());
        recorder = std::make_unique<ScreenRecordingCoordinator>(std::make_shared<FakeBackend>(m, store), windows,
                                                                projects, store);
        recorder->setTerminationAnswer([this](bool quit) { answers.push_back(quit); });
    }
    void TearDown() override {
        open.clear();  // the windows and their sheets go before the projects and the recorder
    }

    // A window showing `project`, with its sheets; shown unless told otherwise.
    SheetWindow& openWindow(VideoEditProject& project, EditorHost host, bool show = true) {
        auto w = std::make_unique<SheetWindow>();
        auto* content = new QWidget;
        w->window->setCentralWidget(content);
        w->window->resize(900, 560);
        ScreenRecordingSheets::Services services;
        services.makeSetup = [this](VideoEditProject& p, QWidget* parent) -> QWidget* {
            setupsMade.push_back(&p);
            auto* view = new QLabel("Set-up", parent);
            view->setFixedSize(360, 200);
            return view;
        };
        services.primary = [this]() -> VideoEditProject* { return projects->primary(); };
        w->sheets = new ScreenRecordingSheets(project, host, *recorder, *content, services);
        if (show) w->window->show();
        open.push_back(std::move(w));
        return *open.back();
    }
    VideoEditProject& addProject() {
        others.push_back(quietProject());
        projects->projects.push_back(others.back().get());
        return *others.back();
    }

    std::string outFolder() const { return dir.filePath("out").toStdString(); }
    std::string output() const { return outFolder() + "/Talk.mov"; }
    ScreenRecordingOptions options(bool preset = true) const {
        ScreenRecordingOptions o;
        if (preset) o.preset = ScreenRecordingPresetSource{ScreenRecordingSource::display(1), std::nullopt};
        o.outputURL = output();
        return o;
    }
    static ScreenRecordingSession session(ScreenRecordingSession::Driver driver) {
        ScreenRecordingSession s;
        s.driver = driver;
        s.countdownSeconds = 0;
        return s;
    }
    // A user's recording of `project` that ends incomplete and waits for the decision.
    void recordPartially(VideoEditProject& project) {
        m.finish.isPartial = true;
        m.finish.partialReason = "The display went away.";
        recorder->startSetup(project);
        recorder->cancelConfiguring();  // the set-up keeps its target; the session below skips the countdown
        ASSERT_TRUE(recorder->begin(session(ScreenRecordingSession::Driver::user)));
        recorder->start(options(), project);
        ASSERT_EQ(recorder->state().kind(), ScreenRecordingState::Kind::recording);
        recorder->stopOrCancel();
        ASSERT_TRUE(recorder->pendingPartial());
    }
    // What a killed earlier run leaves: the movie under its temporary name and the manifest.
    // With `microphoneOnly` the movie is unreadable and only the microphone's file has sound.
    void plantInterruptedRecording(bool microphoneOnly = false) {
        ScreenRecordingRequest earlier;
        earlier.sessionID = platform::Uuid::random();
        earlier.outputURL = output();
        temporary = earlier.temporaryURL(ScreenRecordingRequest::TemporaryKind::main);
        std::ofstream(temporary) << "movie";
        if (!microphoneOnly) m.media[temporary] = FakeMachine::writtenMovie();
        m.files.insert(temporary);
        ScreenRecordingManifest manifest;
        manifest.sessionID = earlier.sessionID;
        manifest.startedAt = std::chrono::system_clock::now();
        manifest.mainTemporaryPath = temporary;
        manifest.mainFinalPath = output();
        if (microphoneOnly) {
            earlier.microphone = MicrophoneConfiguration::device("mic-1");
            earlier.microphoneOutputOverride = ScreenRecordingRequest::defaultMicrophoneURL(output());
            const std::string mic = earlier.temporaryURL(ScreenRecordingRequest::TemporaryKind::microphone);
            std::ofstream(mic) << "sound";
            m.files.insert(mic);
            m.audio[mic] = 3.0;
            manifest.micTemporaryPath = mic;
            manifest.micFinalPath = *earlier.microphoneOutputOverride;
        }
        recorder->store().persist(manifest);
    }
    static void drain() {
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    static bool shown(QDialog* sheet) { return sheet && sheet->isVisible(); }
    // The windows whose sheet `which` is on screen, by their place in `open`.
    std::vector<int> showing(QDialog* (ScreenRecordingSheets::*which)() const) const {
        std::vector<int> at;
        for (std::size_t i = 0; i < open.size(); ++i)
            if (open[i]->sheets && shown((open[i]->sheets->*which)())) at.push_back(static_cast<int>(i));
        return at;
    }

    QTemporaryDir dir;
    FakeMachine m;
    std::unique_ptr<VideoEditProject> main;
    std::vector<std::unique_ptr<VideoEditProject>> others;
    std::shared_ptr<FakeProjects> projects;
    std::shared_ptr<FakeWindows> windows;
    std::unique_ptr<ScreenRecordingCoordinator> recorder;
    std::vector<std::unique_ptr<SheetWindow>> open;
    std::vector<VideoEditProject*> setupsMade;
    std::vector<bool> answers;
    std::string temporary;
};

}  // namespace tavlen::testing
