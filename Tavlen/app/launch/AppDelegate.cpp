#include "Tavlen/app/launch/AppDelegate.h"

#include "Tavlen/ai/AIBridgeService.h"
#include "Tavlen/app/interface/AppLanguage.h"
#include "Tavlen/app/launch/MainThreadWatchdog.h"
#include "Tavlen/app/launch/SmokePellamKey.h"
#include "Tavlen/app/settings/QtSettingsStore.h"
#include "Tavlen/cloud/account/PellamCloudAccount.h"
#include "Tavlen/cloud/budget/PellamSpendStore.h"
#include "Tavlen/cloud/jobs/PellamFollowUps.h"
#include "Tavlen/cloud/catalog/PellamCatalogCache.h"
#include "Tavlen/cloud/upscale/UpscaleJob.h"
#include "Tavlen/cloud/upscale/UpscaleJobList.h"
#include "Tavlen/editor/workspace/UpscaleActivity.h"
#include "Tavlen/cloud/generation/PellamGenerationActivity.h"
#include "Tavlen/cloud/tasks/CloudTasksActivity.h"
#include "Tavlen/cloud/upscale/ui/UpscaleApplicationJobs.h"
#include "Tavlen/dev/SmokeHooks.h"
#include "Tavlen/editor/workspace/AppTheme.h"
#include "Tavlen/editor/workspace/MainWindowState.h"
#include "Tavlen/editor/workspace/OpenProjects.h"
#include "Tavlen/editor/timelineview/TimelineClipboard.h"
#include "Tavlen/editor/timelineview/TimelineClipboardCommands.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/shell/VideoEditView.h"
#include "Tavlen/media/formatting/MediaFormatters.h"
#include "Tavlen/media/read/MediaRead.h"
#include "Tavlen/media/perf/PerfCounters.h"
#include "core/subtitles/SubtitleFormat.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSpinBox>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>
#include <exception>
#include <cctype>

namespace fs = std::filesystem;

namespace tavlen {

AppDelegate::AppDelegate(OpenProjects& registry, QObject* parent)
    : QObject(parent),
      registry_(registry),
      aiSettings_(std::make_unique<QtSettingsStore>()),
      spendStore_(std::make_unique<PellamSpendStore>(*aiSettings_)),
      followUps_(std::make_unique<PellamFollowUps>()),
      upscaleServices_(std::make_unique<UpscaleJobServices>()) {
    // The one upscale job list and the cloud task list over it; the list takes itself out of
    // the upscale activity when it goes, so projects that outlive the delegate find none.
    upscaleServices_->spend = spendStore_.get();
    // An upscale started before ffmpeg's launch check ended waits for it: the original's sound
    // is put back with ffmpeg, which the check alone can say is missing.
    upscaleServices_->whenFFmpegKnown = &UpscaleJobServices::standardWhenFFmpegKnown;
    upscaleJobs_ = std::make_unique<UpscaleJobList>(UpscaleActivity::shared(), *upscaleServices_);
    UpscaleActivity::shared().setJobs(upscaleJobs_.get());
    cloudTasks_ = std::make_unique<CloudTasksActivity>(PellamGenerationActivity::shared(), *upscaleJobs_);
    // The inspector's upscale host, before the first window: an inspector made without it has
    // no presenter, and its "Upscale…" would set a target that no window opens.
    upscaleHosting_ = std::make_unique<UpscaleApplicationJobs>(
        *upscaleJobs_, *spendStore_, [this](const VideoEditProject& project) { return registry_.shortID(project); },
        [this](const platform::Uuid& clip) {
            const std::vector<VideoEditProject*> open = registry_.allProjects();
            return std::any_of(open.begin(), open.end(), [&](VideoEditProject* p) { return p->state().clip(clip); });
        });
}

AppDelegate::~AppDelegate() = default;

namespace {

// The account of an ordinary run: the desktop keyring's key, GET "me" at the service, the marker
// where the helper reads it, and the application's one model catalogue to empty when the key changes.
std::unique_ptr<PellamCloudAccount> standardCloudAccount(SettingsStore& settings) {
    PellamCloudAccount::Options options;
    options.defaults = &settings;
    options.catalogCache = &PellamCatalogCache::shared();
    return std::make_unique<PellamCloudAccount>(std::move(options));
}

}  // namespace

void AppDelegate::didFinishLaunching() {
    SmokeHooks::applyCacheOverride(
        SmokeHooks::bundleIdentifier(services_.smokeBuild.value_or(SmokePellamKey::isSmokeBuild())));
    // Before the bridge can start an export or a burn-in: only what exists now is swept.
    std::function<void()> sweep;
    if (services_.sweepWorkFolders) sweep = services_.sweepWorkFolders();
    AIAppSettings settings;
    settings.store = aiSettings_.get();
    // The spend store, the job list and the inspector's host were made with the delegate, so
    // the first window's toolbar and inspector find them.
    settings.spend = spendStore_.get();
    settings.upscaleJobs = upscaleJobs_.get();
    settings.cloudTasks = cloudTasks_.get();
    account_ = services_.makeCloudAccount ? services_.makeCloudAccount(*aiSettings_) : standardCloudAccount(*aiSettings_);
    settings.account = account_.get();
    settings.followUps = followUps_.get();
    settings.theme = &AppThemeStore::shared();
    settings.language = [] { return std::string(AppLanguages::rawValue(AppLanguageStore::shared().language())); };
    settings.effectiveLanguage = [] { return AppLanguageStore::shared().resolvedCode(); };
    settings.menusNeedRestart = [] { return AppLanguageStore::shared().needsRestart(); };
    settings.setLanguage = [](const std::string& raw) {
        if (auto language = AppLanguages::fromRaw(raw)) AppLanguageStore::shared().setLanguage(*language);
    };
    settings.textInEveryLanguage = [](std::string_view english) {
        std::vector<std::string> texts;
        const LanguageSnapshot& snapshot = LanguageSnapshot::shared();
        for (AppLanguage language : AppLanguages::all)
            texts.push_back(snapshot.text(snapshot.bundle(language), english, english));
        return texts;
    };
    bridge_ = makeAIBridgeService(registry_, [] { return MainThreadWatchdog::shared().stuckSeconds(); }, std::move(settings), recorder_);
    if (bridge_) bridge_->start();
    if (!MainThreadWatchdog::isDisabledByEnvironment()) {
        MainThreadWatchdog& watchdog = MainThreadWatchdog::shared();
        QPointer<AppDelegate> self(this);
        watchdog.setContextProvider([self] { return self ? self->stallContext() : std::string(); });
        watchdog.start();
        watchdogStarted_ = true;
    }
    startCloudAccount();
    if (services_.startCloudAccount) services_.startCloudAccount();
    if (sweep) MediaRead::proxy().add(std::move(sweep));
    if (services_.pruneOptimizedMedia) {
        // One read among the others of optimized media: on their shared queue, counted while
        // it waits and runs. The launch does not wait for it.
        PerfCounters::readStarted();
        MediaRead::proxy().add([prune = services_.pruneOptimizedMedia] {
            try {
                prune(std::chrono::system_clock::now(), 30);
            } catch (const std::exception&) {
                // What could not be removed stays in the cache; the next launch tries again.
            }
            PerfCounters::readEnded();
        });
    }
}

AIActivitySources AppDelegate::aiActivity() const { return bridge_ ? bridge_->activity() : AIActivitySources{}; }

AIAccessStore* AppDelegate::aiAccess() const { return bridge_ ? bridge_->accessStore() : nullptr; }

AIReadGrants* AppDelegate::aiReadGrants() const { return bridge_ ? bridge_->readGrants() : nullptr; }

void AppDelegate::startCloudAccount() {
    if (!account_) return;
    account_->start(services_.smokePellamKey ? services_.smokePellamKey() : SmokePellamKey::take());
    PellamCloudAccount* account = account_.get();
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        accountActivation_ = connect(gui, &QGuiApplication::applicationStateChanged, account,
                                     [account](Qt::ApplicationState state) {
                                         if (state == Qt::ApplicationActive) account->applicationBecameActive();
                                     });
    accountTimer_ = new QTimer(this);
    accountTimer_->setObjectName("cloudAccountRefresh");
    accountTimer_->setInterval(std::chrono::duration_cast<std::chrono::milliseconds>(PellamCloudAccount::kTimerInterval));
    connect(accountTimer_, &QTimer::timeout, account, &PellamCloudAccount::hourlyTick);
    accountTimer_->start();
}

void AppDelegate::willTerminate() {
    if (bridge_) bridge_->stop();
    if (accountTimer_) accountTimer_->stop();
    disconnect(accountActivation_);
    if (account_) account_->stop();
    // After the bridge: its runs may still hand over a job they could not stop.
    followUps_->stopAll();
    if (watchdogStarted_) MainThreadWatchdog::shared().stop();
}

std::string AppDelegate::stallContext() const {
    const bool playing = services_.isPlaying && services_.isPlaying();
    return "section=" + std::string(rawValue(MainWindowState::shared().section())) +
           (playing ? " playing=true" : " playing=false");
}

void AppDelegate::handClockNotesToStallLog(ProjectServices& services) {
    services.clockNotes = [](const std::string& text) { MainThreadWatchdog::shared().note(text); };
}

bool AppDelegate::isProjectFile(const fs::path& file) {
    std::string ext = file.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext == ".orvik" || ext == ".tavlenproj";
}

void AppDelegate::openFiles(const std::vector<fs::path>& files) {
    for (const fs::path& f : files) {
        if (!isProjectFile(f)) continue;
        MainWindowState::shared().setSection(ToolSection::videoEdit);
        QPointer<AppDelegate> self(this);
        QMetaObject::invokeMethod(
            this, [self, f] {
                if (self) self->openProjectFile(f);
            },
            Qt::QueuedConnection);
        return;
    }
    std::vector<fs::path> movies;
    std::vector<fs::path> subtitles;
    for (const fs::path& f : files) {
        if (MediaFileTypes::isMovie(f)) movies.push_back(f);
        if (SubtitleFormats::detect(f.filename().string())) subtitles.push_back(f);
    }
    if (!subtitles.empty()) {
        BurnInHandoff::shared().append(movies, subtitles);
    } else if (!movies.empty()) {
        CompressHandoff::shared().append(movies);
    }
}

void AppDelegate::openProjectFile(const fs::path& file) {
    VideoEditProject& primary = registry_.primary();
    if (registry_.hasRecentAIEdits(primary)) {
        QPointer<VideoEditProject> p(&primary);
        OpenProjects* registry = &registry_;
        registry_.openProject(file, OpenProjects::Show::front, [p, registry](VideoEditProject* opened) {
            if (!opened && p && registry->failure) p->setNotice(*registry->failure);
        });
        return;
    }
    primary.open(file);
}

AppDelegate::QuitReply AppDelegate::quitDecision(std::function<void(bool terminate)> later) {
    if (RecorderTermination* recorder = services_.recorder; recorder && recorder->isBusy()) {
        if (!recorder->prepareForTermination([later = std::move(later)](bool terminate) {
                if (later) later(terminate);
            }))
            return QuitReply::terminateLater;
    }
    for (VideoEditProject* p : registry_.allProjects())
        if (!p->confirmClose()) return QuitReply::cancel;
    return QuitReply::terminateNow;
}

VideoEditProject& AppDelegate::commandTarget() {
    if (VideoEditProject* key = registry_.keyProjectWindow()) return *key;
    return registry_.primary();
}

bool AppDelegate::routesEditCommands() {
    if (MainWindowState::shared().section() != ToolSection::videoEdit && !registry_.keyProjectWindow()) return false;
    // Text fields keep their own copy and paste.
    QWidget* focus = QApplication::focusWidget();
    if (qobject_cast<QLineEdit*>(focus) || qobject_cast<QTextEdit*>(focus) || qobject_cast<QPlainTextEdit*>(focus) ||
        qobject_cast<QAbstractSpinBox*>(focus))
        return false;
    // A cue whose text is being edited keeps the commands, wherever the focus is.
    return !commandTarget().subtitleDraft();
}

void AppDelegate::performCopy() {
    if (!routesEditCommands()) return;
    TimelineClipboard clipboard;
    TimelineClipboardCommands::copyTimelineSelection(commandTarget(), clipboard);
}

void AppDelegate::performCut() {
    if (!routesEditCommands()) return;
    VideoEditProject& target = commandTarget();
    TimelineClipboard clipboard;
    TimelineClipboardCommands::cutTimelineSelection(target, clipboard, [&target] { target.deleteSelection(); });
}

void AppDelegate::performDelete() {
    if (!routesEditCommands()) return;
    VideoEditProject& target = commandTarget();
    // The editor decides: a subtitle draft being written keeps the command.
    for (QWidget* top : QApplication::topLevelWidgets())
        for (VideoEditView* editor : top->findChildren<VideoEditView*>())
            if (&editor->project() == &target) {
                editor->deleteCommand();
                return;
            }
}

void AppDelegate::performPaste() {
    if (!routesEditCommands()) return;
    VideoEditProject& target = commandTarget();
    TimelineClipboard clipboard;
    if (clipboard.hasPayload()) {
        // The Edit menu pastes under the live mouse pointer, not at a context click.
        TimelineClipboardCommands::pasteTimelineItems(target, clipboard,
                                                      TimelineClipboardCommands::pasteContext(target, false));
        return;
    }
    target.pasteMediaFiles();
}

}  // namespace tavlen
