#include "Tavlen/app/TavlenApp.h"
#include "Tavlen/app/interface/AppThemeModifier.h"
#include "Tavlen/cloud/generation/PellamGenerationActivity.h"
#include "Tavlen/cloud/tasks/ui/CloudTasksButton.h"
#include "Tavlen/cloud/upscale/UpscaleWorkFiles.h"

#include "Tavlen/ai/ui/AIWorkbenchViews.h"
#include "Tavlen/ai/voiceover/AIOnDeviceVoice.h"
#include "Tavlen/app/AudioLibraryWiring.h"
#include "Tavlen/voice/pack/KokoroVoiceHost.h"
#include "Tavlen/app/launch/AppDelegate.h"
#include "Tavlen/app/launch/FontConfigWarmUp.h"
#include "Tavlen/app/interface/AppLanguage.h"
#include "Tavlen/app/interface/SharedPaletteStyle.h"
#include "Tavlen/app/windows/EditorWindowWiring.h"
#include "Tavlen/app/windows/ExportWiring.h"
#include "Tavlen/app/windows/MainWindowView.h"
#include "Tavlen/app/windows/ProjectCommands.h"
#include "Tavlen/app/windows/ProjectWindowController.h"
#include "Tavlen/app/settings/QtSettingsStore.h"
#include "Tavlen/app/settings/SettingsWindowView.h"
#include "Tavlen/app/launch/SingleInstance.h"
#include "Tavlen/app/launch/MainThreadWatchdog.h"
#include "Tavlen/app/launch/SmokePellamKey.h"
#include "Tavlen/app/launch/TerminationSignals.h"
#include "Tavlen/dev/SmokeHooks.h"
#include "Tavlen/dev/bench/PreviewBench.h"
#include "Tavlen/dev/smoke/SmokeDriver.h"
#include "Tavlen/editor/workspace/AppTheme.h"
#include "Tavlen/editor/workspace/MainWindowState.h"
#include "Tavlen/editor/workspace/OpenProjects.h"
#include "Tavlen/editor/workspace/RecentProjects.h"
#include "Tavlen/editor/recording/QtScreenRecordingWindows.h"
#include "Tavlen/editor/recording/ScreenRecordingSetupView.h"
#include "Tavlen/editor/workspace/ScreenRecordingCoordinator.h"
#include "Tavlen/editor/workspace/recording/ScreenRecordingProjects.h"
#include "Tavlen/editor/workspace/recording/SystemScreenRecordingBackend.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/preview/LivePreview.h"
#include "Tavlen/editor/shell/VideoEditView.h"
#include "Tavlen/editor/toolbar/VideoEditWorkbenchToolbar.h"
#include "Tavlen/export/plan/ExportPlan.h"
#include "Tavlen/export/VideoEditExporter.h"
#include "Tavlen/media/optimized/OptimizedMediaStore.h"
#include "Tavlen/media/playback/PlayerClock.h"
#include "Tavlen/media/subtitles/BurnInWorkspace.h"
#include "Tavlen/subtitles/SubtitlePanels.h"
#include "Tavlen/tools/EncodeOutputTemporary.h"
#include "Tavlen/tools/EncodeQueue.h"
#include "Tavlen/tools/burnin/BurnInPageStyle.h"
#include "platform/system/AbruptExit.h"
#include "platform/system/FileSizeLimit.h"
#include "platform/system/FreeMemory.h"

#include <QApplication>
#include <QLayout>
#include <QPointer>
#include <QSettings>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace fs = std::filesystem;

namespace tavlen {

namespace {

// The recorder's side of quitting as the quit decision asks for it: a recording is ended first,
// and the recorder answers the quit once it has settled and the projects agreed to close.
class RecorderQuit final : public RecorderTermination {
public:
    explicit RecorderQuit(ScreenRecordingCoordinator& recorder) : recorder_(recorder) {}
    bool isBusy() const override { return recorder_.isBusy(); }
    bool prepareForTermination(std::function<void(bool terminate)> reply) override {
        recorder_.setTerminationAnswer(std::move(reply));
        return recorder_.requestTermination();
    }

private:
    ScreenRecordingCoordinator& recorder_;
};

// The files named on the command line, made absolute against this process's folder.
std::vector<fs::path> filesFromArguments(const QStringList& arguments) {
    std::vector<fs::path> files;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        if (a == "-mainWindowSection" || a == "--mainWindowSection") {
            ++i;
            continue;
        }
        if (a.startsWith('-')) continue;
        std::error_code ec;
        fs::path p = fs::absolute(fs::path(a.toStdString()), ec);
        if (!ec) files.push_back(p.lexically_normal());
    }
    return files;
}

}  // namespace

int runTavlenApp(int argc, char** argv) {
    // Before the first thread: memory that closed projects freed must not stay resident.
    platform::keepLargeBlocksOutOfArenas();
    // Before the first thread too: a write past the file-size limit (ulimit -f) fails with EFBIG
    // and ends as a full disk does, instead of killing the application.
    platform::ignoreFileSizeLimitSignal();
    // Before the first thread too: a smoke run's cloud key leaves the environment children inherit.
    SmokePellamKey::withholdFromChildren();
    // Beside the X connection and the plug-ins, until the main window is made.
    FontConfigWarmUp fontConfig;
    QApplication app(argc, argv);
    QApplication::setOrganizationName("Tavlen");
    QApplication::setApplicationName("Orvik");
    QApplication::setDesktopFileName("orvik");
    // The platform's style, drawing with shared palettes so that closed windows leave nothing
    // in Qt's pixmap cache.
    QApplication::setStyle(new SharedPaletteStyle);
    // Closing the last window does not quit: a second launch, or an AI client, shows the main
    // window again, and Quit ends the application.
    QApplication::setQuitOnLastWindowClosed(false);

    const std::vector<fs::path> files = filesFromArguments(QApplication::arguments());
    // Held until this function returns: the AI bridge's socket, too, is made only by the
    // process that holds the instance lock.
    SingleInstance instance(SingleInstance::defaultSocketPath());
    switch (instance.start(files)) {
        case SingleInstance::Start::forwarded: return 0;
        case SingleInstance::Start::serving: break;
        case SingleInstance::Start::notListening:
            std::fprintf(stderr, "orvik: cannot listen on %s; later launches cannot hand their files over\n",
                         instance.socketPath().c_str());
            break;
        case SingleInstance::Start::unanswered:
            std::fprintf(stderr, "orvik: Orvik is already running but does not answer; try again in a moment\n");
            return 1;
    }

    QSettings settings(QSettings::IniFormat, QSettings::UserScope, "Tavlen", "Orvik");
    installInterfaceLanguage(settings);
    auto store = std::make_shared<QtSettingsStore>();
    AppThemeStore::setSharedDefaults(store.get());
    followAppThemeInEveryWindow();
    RecentProjects::shared().setStore(
        {[&settings] {
             std::vector<std::string> list;
             for (const QString& s : settings.value("recentDocuments").toStringList()) list.push_back(s.toStdString());
             return list;
         },
         [&settings](const std::vector<std::string>& list) {
             QStringList texts;
             for (const std::string& s : list) texts << QString::fromStdString(s);
             settings.setValue("recentDocuments", texts);
             settings.sync();
         }});

    OpenProjects& registry = OpenProjects::shared();
    // One screen recorder for the whole application: the editors' controls, the projects and the
    // AI tools all ask it whether a recording is under way.
    const ScreenRecordingManifestStore recordingManifest = ScreenRecordingManifestStore::application();
    auto* recorder = new ScreenRecordingCoordinator(
        std::make_shared<SystemScreenRecordingBackend>(recordingManifest, std::nullopt),
        std::make_shared<QtScreenRecordingWindows>(), std::make_shared<OpenProjectsForRecording>(registry),
        recordingManifest, &app);
    ProjectServices services;
    services.recorderBusy = [recorder] { return recorder->isBusy(); };
    services.settings = store;
    // Every project, in the main window or its own, gets its own live preview.
    services.makePreview = livePreview();
    // One application-wide burn-in style for every project's preview and export: the Burn In
    // page's, followed as the page changes it.
    services.burnInStyle = followBurnInStyle(EncodeQueue::burnIn());
    // The music and sound-effect library: its stores, its cache, the audition, the projects' road
    // to its files and the timeline drop of its items.
    AudioLibraryWiring audioLibrary(store.get());
    audioLibrary.install(services);
    // The voice model's host, when the settings name one of their own, before the pack is made.
    KokoroVoiceHost::useOverride(store->stringValue(std::string(KokoroVoiceHost::kOverrideKey)).value_or(""));
    // Lines spoken by the on-device voice become voice-over files the AI's way.
    KokoroVoiceSpeech::setSharedLineWriter(AIOnDeviceVoice::lineWriter());
    AppDelegate::handClockNotesToStallLog(services);
    registry.setProjectServices(services);
    registry.setEditorSection([] { return MainWindowState::shared().section() == ToolSection::videoEdit; },
                              [] { MainWindowState::shared().setSection(ToolSection::videoEdit); });
    registry.setMainWindowFinder([]() -> QWidget* { return MainWindowView::find(); });

    AppDelegate delegate(registry);
    delegate.setScreenRecorder(recorder);
    // The subsystems that exist hand in their launch and quit steps; the others' stay empty.
    LaunchServices launch;
    RecorderQuit recorderQuit(*recorder);
    launch.recorder = &recorderQuit;
    launch.isPlaying = [&registry] { return registry.primary().clock().isPlaying(); };
    // This process holds the instance lock: no other one works in these folders.
    launch.sweepWorkFolders = [] {
        const fs::path exports = VideoEditExportGraph::defaultWorkRoot();
        const fs::path burnIns = BurnInWorkspace::defaultRoot();
        const fs::path encodes = EncodeOutputTemporary::defaultRoot();
        // A left upscale job is fetched again into new files: what a killed run left is nobody's.
        const fs::path upscales = UpscaleWorkFiles::defaultFolder();
        return std::function<void()>([exports, burnIns, encodes, upscales,
                                      leftExports = VideoEditExportGraph::leftWorkFolders(exports),
                                      leftBurnIns = BurnInWorkspace::leftWorkFolders(burnIns),
                                      leftEncodes = EncodeOutputTemporary::left(encodes),
                                      leftUpscales = UpscaleWorkFiles::left(upscales),
                                      temporaries = OptimizedMediaStore::leftTemporaries()] {
            VideoEditExportGraph::removeLeftWorkFolders(leftExports, exports);
            BurnInWorkspace::removeLeftWorkFolders(leftBurnIns, burnIns);
            EncodeOutputTemporary::removeLeft(leftEncodes, encodes);
            UpscaleWorkFiles::removeLeft(leftUpscales, upscales);
            OptimizedMediaStore::removeLeftTemporaries(temporaries);
        });
    };
    launch.pruneOptimizedMedia = [](std::chrono::system_clock::time_point now, int unusedDays) {
        OptimizedMediaStore::prune(now, unusedDays);
    };
    delegate.setLaunchServices(std::move(launch));
    bool quitting = false;
    auto requestQuit = [&delegate, &quitting] {
        if (quitting) return;
        // A recorder that is ending a recording answers later, once it has settled.
        const auto reply = delegate.quitDecision([&quitting](bool terminate) {
            if (!terminate || quitting) return;
            quitting = true;
            QApplication::quit();
        });
        if (reply != AppDelegate::QuitReply::terminateNow) return;
        quitting = true;
        QApplication::quit();
    };

    QPointer<SettingsWindowView> settingsWindow;
    // Opened over the window the user works in (a project window's settings button included).
    auto showSettings = [&settingsWindow, &delegate] {
        QWidget* over = QApplication::activeWindow();
        if (!over || over == settingsWindow) over = MainWindowView::find();
        SettingsWindowView::present(settingsWindow, over, {delegate.aiAccess(), delegate.aiReadGrants()},
                                    {delegate.cloudAccount(), delegate.spendStore()});
    };
    ProjectCommands commands{registry, delegate, showSettings, requestQuit};

    // The window's widgets measure their texts as they are made: were the load still running,
    // Qt would start a second one of its own.
    fontConfig.wait();
    auto* mainWindow = new MainWindowView;
    mainWindow->setAttribute(Qt::WA_DeleteOnClose, false);
    commands.install(*mainWindow);
    mainWindow->setOpenSettings(showSettings);
    EditorServices editorServices;
    editorServices.settings = store.get();
    editorServices.workbench.openSettings = showSettings;
    editorServices.workbench.exporter = exportActivityFor(VideoEditExporter::shared(), &app);
    editorServices.workbench.recorder = recorder;
    // Benchmark and smoke runs load their media when an editor appears; ordinary runs do nothing.
    SmokeDriver::Services smoke;
    smoke.recentStalls = [] {
        std::vector<SmokeStall> stalls;
        for (const MainThreadWatchdog::Stall& s : MainThreadWatchdog::shared().recentStalls())
            stalls.push_back({s.startedAt, s.duration, s.context, s.stack});
        return stalls;
    };
    // A run that ends the process leaves no socket file behind for the next launch to find.
    smoke.beforeExit = [] { platform::AbruptExit::removeAll(); };
    smoke.startRecordingSetup = [recorder](VideoEditProject& project) {
        if (recorder->isBusy()) {
            if (QWidget* window = QApplication::activeWindow()) window->raise();
            return;
        }
        recorder->startSetup(project);
    };
    // Only a set-up goes: a countdown or a recording is left alone.
    smoke.cancelRecordingSetup = [recorder] { recorder->cancelConfiguring(); };
    smoke.settings = store.get();
    SmokeDriver::setServices(std::move(smoke));
    SmokeHooks::Followers followers;
    followers.runPreviewBench = [](VideoEditProject& project) { PreviewBench::runIfRequested(project); };
    followers.startSmokeDriver = [](VideoEditProject& project) { SmokeDriver::start(project); };
    editorServices.editorDidAppear = SmokeHooks::editorHook(std::move(followers));
    // The subtitle list panel comes from the subtitles area.
    editorServices.makeSubtitlePanel = SubtitlePanels::listPanelMaker();
    // The cloud tasks button of every editor toolbar, over the delegate's one task activity of
    // the generation activity and the upscale job list.
    editorServices.workbench.makeCloudTasksButton = CloudTasksButton::maker(
        {delegate.cloudTasks(), &PellamGenerationActivity::shared(), delegate.upscaleJobs(), &registry, {}});
    // The banners and the AI projects list see the bridge once the launch has made it.
    auto* aiViews = new AIWorkbenchViews(&app);
    aiViews->install(editorServices.workbench);
    mainWindow->setAIProjects(editorServices.workbench.hasAIProjects, editorServices.workbench.makeAIProjectsList);
    // The recorder's sheets on every editor window, the set-up among them.
    const ScreenRecordingSheets::SetupMaker makeRecordingSetup = [recorder](VideoEditProject& project,
                                                                           QWidget* parent) -> QWidget* {
        return new ScreenRecordingSetupView(project, *recorder, parent);
    };
    const EditorWiring editorWiring{editorServices, &VideoEditExporter::shared(), recorder, makeRecordingSetup, &commands};
    auto* mainEditor = new VideoEditView(registry.primary(), EditorHost::mainWindow, &registry.primary().clock(), editorServices,
                                         mainWindow->editorPlace());
    mainWindow->editorPlace()->layout()->setContentsMargins(0, 0, 0, 0);
    mainWindow->editorPlace()->layout()->addWidget(mainEditor);
    mainWindow->setEditorToolbar(mainEditor->workbenchToolbar());
    wireEditor(*mainEditor, editorWiring);

    registry.setWindowMaker([editorWiring](VideoEditProject& project, OpenProjects::ClosedCallback onClosed) {
        return static_cast<ProjectWindowHost*>(makeProjectWindow(project, std::move(onClosed), editorWiring));
    });

    // A later launch hands its files over; without files it asks for the main window.
    QObject::connect(&instance, &SingleInstance::filesReceived, &delegate, [&delegate](std::vector<fs::path> handed) {
        MainWindowView::open();
        delegate.openFiles(handed);
    });

    // SIGTERM and SIGINT (logout, kill, Ctrl+C in a terminal) quit like the Quit command.
    TerminationSignals::install(app, [&requestQuit] { requestQuit(); });

    // ORVIK_QUIT_AFTER_MS lets scripts and the start-up benchmark quit once the window is up.
    if (const char* ms = std::getenv("ORVIK_QUIT_AFTER_MS")) {
        const int delay = std::atoi(ms);
        mainWindow->setFirstShownHandler([delay, &quitting] {
            QTimer::singleShot(delay, [&quitting] {
                quitting = true;
                QApplication::quit();
            });
        });
    }

    mainWindow->show();
    delegate.didFinishLaunching();
    aiViews->attach(delegate.aiActivity());
    delegate.openFiles(files);

    const int rc = QApplication::exec();
    aiViews->detach();
    delegate.willTerminate();
    instance.close();
    // The settings objects above end with this function.
    RecentProjects::shared().setStore({});
    AppThemeStore::setSharedDefaults(nullptr);
    delete settingsWindow;
    delete mainWindow;
    registry.stopPreviews();
    return rc;
}

}  // namespace tavlen
