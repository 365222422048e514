/*
 * Opens, installs, saves and closes the document of one project. open reads the file on the task
 * runner and returns to the main thread, where install calls reset and then fills in the timeline,
 * records, bookmark and repairs. Writes go through save, whether they come from the autosave
 * timer, a command or a closing document; it follows a moved file and clears the unsaved mark once
 * the write has succeeded. The open request token decides which of several running loads is
 * installed, and reset starts a new document generation so that late background results can be
 * told apart.
 */
#include "Tavlen/editor/controller/DocumentSession.h"
#include "Tavlen/media/perf/PerfCounters.h"
#include "Tavlen/media/ffmpeg/MediaProbeCache.h"
#include "Tavlen/media/frames/StillImageConversion.h"

#include "Tavlen/editor/workspace/FilePanels.h"
#include "Tavlen/editor/workspace/FileReveal.h"
#include "Tavlen/editor/workspace/OpenProjects.h"
#include "Tavlen/editor/workspace/OptimizedMediaCoordinator.h"
#include "Tavlen/editor/workspace/RecentProjects.h"
#include "Tavlen/editor/workspace/SaveQuestion.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/media/playback/PlayerClock.h"
#include "model/project/Localized.h"
#include "model/project/MediaBookmark.h"
#include "model/timeline/EditorPreference.h"
#include "Tavlen/media/read/MainThread.h"
#include "core/film/StoredFilmProduction.h"
#include "core/media/FileURL.h"
#include "platform/system/Places.h"

#include <QPointer>
#include <QStandardPaths>
#include <QWidget>

#include <cstdlib>
#include <variant>

namespace fs = std::filesystem;

namespace tavlen {

namespace {

// How long a clip's file plays, so the load holds the saved media lengths to it.
std::optional<double> probedMediaLength(const fs::path& file) {
    // A file that cannot be probed gives no length instead of an exception, so one bad clip does
    // not end the whole load.
    try {
        return MediaProbeCache::loadAudioDuration(file);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

bool fileExists(const fs::path& p) {
    // The error_code overloads report a failed lookup as false instead of throwing. A folder at
    // the path does not count as a file.
    std::error_code ec;
    return fs::exists(p, ec) && !fs::is_directory(p, ec);
}

std::string lowered(std::string s) {
    // tolower is undefined for negative values, so each char goes through unsigned char first;
    // bytes of a UTF-8 name can be negative as plain char.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

// A null timer or runner is replaced by the application's own, so both members can be used without
// a null check.
DocumentSession::DocumentSession(VideoEditProject& project, std::unique_ptr<AutosaveTimer> timer,
                                 std::unique_ptr<TaskRunner> runner)
    : project_(project),
      timer_(timer ? std::move(timer) : makeMainThreadAutosaveTimer()),
      runner_(runner ? std::move(runner) : makeSerialTaskRunner("Tavlen.Document")) {}

DocumentSession::~DocumentSession() = default;

void DocumentSession::setDocumentURL(std::optional<fs::path> url) {
    // The signal goes out on a real change alone, so setting the same value again does not wake
    // its listeners.
    if (url == documentURL_) return;
    documentURL_ = std::move(url);
    emit project_.documentURLChanged();
}

void DocumentSession::setHasUnsavedChanges(bool value) {
    if (value == hasUnsavedChanges_) return;
    hasUnsavedChanges_ = value;
    emit project_.hasUnsavedChangesChanged();
}

void DocumentSession::assignWhileLoading(TimelineState state) {
    // The flag must be up while setState runs: that is how code reacting to the new state can tell
    // a load from an edit.
    isLoadingDocument_ = true;
    project_.setState(std::move(state));
    isLoadingDocument_ = false;
}

std::optional<fs::path> DocumentSession::projectFolder() const {
    if (!documentURL_) return std::nullopt;
    return documentURL_->parent_path();
}

OpenProjects& DocumentSession::registry() const {
    // The registry that made the project is its parent; a project made on its own belongs to
    // the application's.
    if (auto* holder = qobject_cast<OpenProjects*>(project_.parent())) return *holder;
    return OpenProjects::shared();
}

fs::path DocumentSession::workspaceFolder() const {
    if (std::optional<fs::path> base = registry().aiWorkspaceBase(project_)) return *base;
    if (documentURL_) return documentURL_->parent_path();
    QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (!downloads.isEmpty() && fs::is_directory(downloads.toStdString())) return downloads.toStdString();
    return platform::Places::home();
}

// MARK: - Lifecycle

std::string DocumentSession::displayName() const {
    if (!documentURL_) return localized("Untitled");
    return documentURL_->stem().string();
}

void DocumentSession::open(const fs::path& file, std::function<void()> done, bool fresh) {
    // Asking for the file that is already open writes its pending changes and keeps the timeline
    // in memory; nothing is read again.
    if (documentURL_ && OpenProjects::sameFile(*documentURL_, file)) {
        saveIfNeeded();
        if (done) done();
        return;
    }
    // Two projects on one file would overwrite each other's saves, so the window of the project
    // that already holds it is raised instead. done runs here too, although nothing was opened.
    for (VideoEditProject* other : OpenProjects::shared().allProjects()) {
        if (other == &project_ || !other->documentURL() || !OpenProjects::sameFile(*other->documentURL(), file)) continue;
        if (QWidget* w = OpenProjects::shared().window(other)) w->raise();
        if (done) done();
        return;
    }
    // Each load carries its own number. If file A is opened as request 1 and file B as request 2
    // before A has loaded, A comes back with 1 against a token of 2 and is dropped; its done still
    // runs.
    const std::uint64_t request = ++openRequestToken_;
    ++project_.pendingWork_;
    QPointer<VideoEditProject> self(&project_);
    // The load works on its own captures and leaves the project alone off the main thread. A
    // failure travels back as its message in the shared outcome, because the exception itself ends
    // on this thread.
    runner_->run([self, file, request, fresh, done = std::move(done)]() mutable {
        auto outcome = std::make_shared<std::variant<VideoEditProjectIO::LoadResult, std::string>>();
        try {
            *outcome = VideoEditProjectIO::load(file, &StillImageClipFactory::hasAlphaChannel, &probedMediaLength);
        } catch (const std::exception& e) {
            *outcome = std::string(e.what());
        }
        MainThread::post([self, file, request, outcome, fresh, done = std::move(done)] {
            if (!self) {
                if (done) done();
                return;
            }
            // The count drops before the token is compared, so a superseded load also gives back
            // what it added.
            --self->pendingWork_;
            DocumentSession& session = self->document();
            // Only the newest open request is installed or reported.
            if (session.openRequestToken_ == request) {
                if (auto* error = std::get_if<std::string>(outcome.get())) {
                    self->setNotice(*error);
                    std::error_code ec;
                    // A file that is gone leaves the recent list; one that exists but could not be
                    // loaded stays there.
                    if (!fs::exists(file, ec)) RecentProjects::shared().forget(file);
                } else if ((fresh || session.confirmClose()) && self && self->document().openRequestToken_ == request) {
                    // The question may have run the event loop: read the project again.
                    self->document().install(std::move(std::get<VideoEditProjectIO::LoadResult>(*outcome)), file);
                }
            }
            if (done) done();
        });
    });
}

void DocumentSession::install(VideoEditProjectIO::LoadResult result, const fs::path& file) {
    // reset comes first because it clears the file, records, repairs, row heights and notice that
    // the lines below fill in. Called later it would wipe the new document.
    reset();
    assignWhileLoading(std::move(result.timeline));
    project_.setRowHeights(std::move(result.rowHeights));
    setDocumentURL(file);
    VideoEditProjectIO::removeStalePartialFiles(file);
    // The bookmark is taken while the file is known to be at this path; save resolves it when the
    // path no longer leads to a file.
    documentBookmark_ = MediaBookmark::make(file);
    mediaRecords_ = std::move(result.records);
    project_.setMissingMedia(std::move(result.missingMedia));
    loadRepairs_ = std::move(result.repairs);
    RecentProjects::shared().note(file);
    project_.scheduleRebuild();
    if (result.didRelink) {
        // The mark goes up before the write. save takes it down after a success, so a failed write
        // leaves the relinked project marked as unsaved.
        setHasUnsavedChanges(true);
        save();
    } else {
        // The file keeps its damaged values until the user saves the repaired timeline.
        setHasUnsavedChanges(!loadRepairs_.empty());
    }
    if (!loadRepairs_.empty())
        project_.setNotice(localized("Some saved values of this project were damaged or out of range and have been "
                                     "put right. Save the project to keep the repair."));
    if (!result.stillsToRegenerate.empty()) project_.media().startStillTask(std::move(result.stillsToRegenerate));
    project_.media().restoreLibraryAudio();
    // A plan the strict reading refuses stays in the file as it was; the user hears of it once,
    // briefly (the notice has two lines): which field failed is get_timeline's to tell the AI.
    if (const std::optional<StoredFilmProduction>& plan = project_.state().production) {
        try {
            (void)plan->plan();
        } catch (const std::exception&) {
            project_.setNotice(localized("The film production plan could not be read; it is kept unchanged."));
        }
    }
}

void DocumentSession::newProject() {
    // confirmClose comes before reset, so a cancelled question or a failed save leaves the current
    // document untouched.
    if (!confirmClose()) return;
    reset();
    TimelineState fresh;
    // An instrumented run starts with the magnet off whatever the stored preference says, so its
    // timeline does not depend on the user's settings.
    fresh.mainMagnet = PerfCounters::isInstrumentedRun() ? false : storedValue(EditorPreference::magnetEnabled, project_.services_.settings.get());
    assignWhileLoading(std::move(fresh));
    project_.scheduleRebuild();
}

void DocumentSession::presentOpenPanel(std::function<void()> done) {
    FilePanels::OpenRequest request;
    request.prompt = localized("Open");
    request.startFolder = workspaceFolder();
    request.extensions = {VideoEditProjectIO::kExtension, VideoEditProjectIO::kOlderExtension};
    request.filterName = localized("Orvik Project");
    std::optional<fs::path> chosen = project_.panels().chooseFileToOpen(request);
    if (!chosen) {
        if (done) done();
        return;
    }
    // A project an AI client touched in the last minutes is not taken from under it: the
    // file opens as a project of its own.
    OpenProjects* registry = &this->registry();
    if (registry->hasRecentAIEdits(project_)) {
        QPointer<VideoEditProject> self(&project_);
        registry->openProject(*chosen, OpenProjects::Show::front,
                              [self, registry, done = std::move(done)](VideoEditProject* opened) {
                                  // The project may have closed while the other one was opening,
                                  // so the guarded pointer is tested before the failure is shown
                                  // in it.
                                  if (!opened && self && registry->failure) self->setNotice(*registry->failure);
                                  if (done) done();
                              });
        return;
    }
    // Nothing is asked at this point: open calls confirmClose after the file has loaded, so a file
    // that fails to load costs the current document nothing.
    open(*chosen, std::move(done));
}

void DocumentSession::commitPendingEdits() {
    project_.commitSubtitleDraft();
    registry().endFieldEditing(project_);
}

bool DocumentSession::confirmClose() {
    // Text still being typed is brought in first, since it can turn an empty or saved project into
    // one that needs saving.
    commitPendingEdits();
    if (project_.recorderIsBusy()) {
        project_.setNotice(localized("Stop the screen recording first."));
        return false;
    }
    // A project with a file is saved without a question, and a failed save returns false and keeps
    // it open. An untitled project closes freely while empty; otherwise the user is asked.
    if (documentURL_) return saveIfNeeded();
    if (project_.state().isEmpty()) return true;
    return askSaveBeforeClosing();
}

bool DocumentSession::askSaveBeforeClosing() {
    int answer = project_.question().ask(localized("Save this project before closing it?"),
                                localized("It has never been saved, so the edits will be lost."),
                                {localized("Save…"), localized("Discard"), localized("Cancel")});
    // The answer is the button's index: 1 discards and lets the close go on, 0 saves, and every
    // other value counts as cancel.
    if (answer == 1) return true;
    if (answer != 0) return false;
    presentSavePanel();
    // presentSavePanel returns nothing, so the result is read from the session. A dismissed panel
    // leaves no file, and after a failed write saveAs puts back the old, empty URL; both stop the
    // close.
    if (!documentURL_) return false;
    return !hasUnsavedChanges_;
}

// Leaves the timeline state itself in place; install and newProject assign the new one right
// after.
void DocumentSession::reset() {
    project_.cancelLiveEdit();
    // Background work remembers the generation it started in, so results for the old document are
    // dropped from here on.
    project_.startNewDocumentGeneration();
    // A countdown left running would fire its save into the next document.
    timer_->stop();
    // The next document starts still: its picture and sound are not run on from the old one's.
    project_.clock().pause();
    // Upscales stop with their generation; the optimized media starts afresh.
    project_.optimizedMedia().reset();
    project_.clearSelection();
    project_.setMissingMedia({});
    loadRepairs_.clear();
    project_.setNotice(std::nullopt);
    setDocumentURL(std::nullopt);
    documentBookmark_.reset();
    mediaRecords_.clear();
    project_.setRowHeights(TimelineRowHeights{});
    setHasUnsavedChanges(false);
    project_.removeAllUndoActions();
}

// MARK: - Saving

bool DocumentSession::save() {
    // The focused field is left alone: the autosave runs this 2 s after a change, and taking the
    // focus there from a person still typing sent their next key (Backspace) to the timeline,
    // deleting the selection. Save, Save As and closing end the field's editing first.
    project_.commitSubtitleDraft();
    // An untitled project has nowhere to go: false here means nothing was written, and no notice
    // is shown.
    if (!documentURL_) return false;
    fs::path target = *documentURL_;
    // The bookmark is consulted when no file is at the known path. If it finds none either, the
    // target stays the old path and the save is tried there.
    if (!fileExists(target) && documentBookmark_) {
        // The file was moved or renamed while open (the Trash included): it is followed.
        if (std::optional<fs::path> moved = MediaBookmark::resolve(*documentBookmark_); moved && fileExists(*moved)) {
            target = *moved;
            setDocumentURL(target);
        }
    }
    try {
        // The records are replaced when the write returns. If it throws, the old records and the
        // unsaved mark both stay, so the save can be tried again.
        mediaRecords_ = VideoEditProjectIO::save(project_.state(), target, mediaRecords_, project_.rowHeights());
    } catch (const std::exception& e) {
        project_.setNotice(localizedFormat("Could not save the project: %@", e.what()));
        return false;
    }
    // The atomic write gives the file a new inode, so the bookmark is made again after
    // every save; one kept from before would no longer find the file.
    if (std::optional<std::string> fresh = MediaBookmark::make(target)) documentBookmark_ = std::move(fresh);
    setHasUnsavedChanges(false);
    RecentProjects::shared().note(target);
    return true;
}

bool DocumentSession::saveAs(const fs::path& file) {
    std::optional<fs::path> oldURL = documentURL_;
    std::optional<std::string> oldBookmark = documentBookmark_;
    setDocumentURL(file);
    // The old bookmark must go before save runs. A new destination usually has no file yet, so
    // save would resolve the old bookmark, find the previous file and write there instead.
    documentBookmark_.reset();
    setHasUnsavedChanges(true);
    bool ok = save();
    if (!ok) {
        // The previous file and its bookmark come back as a pair, so the next save goes to the old
        // document again.
        setDocumentURL(oldURL);
        documentBookmark_ = oldBookmark;
    }
    return ok;
}

bool DocumentSession::saveIfNeeded() {
    project_.commitSubtitleDraft();
    // The save below takes the place of the countdown, which would otherwise write a second time.
    timer_->stop();
    // True means that nothing failed, not that a file was written: an untitled project also gets
    // true. Callers that need a file on disk must check documentURL_ themselves.
    if (!documentURL_) return true;
    return hasUnsavedChanges_ ? save() : true;
}

void DocumentSession::saveCommand() {
    commitPendingEdits();
    if (!documentURL_)
        presentSavePanel();
    else
        saveIfNeeded();
}

void DocumentSession::presentSavePanel() {
    commitPendingEdits();
    FilePanels::SaveRequest request;
    request.prompt = localized("Save");
    request.proposedName = proposedFileName();
    request.startFolder = documentURL_ ? documentURL_->parent_path() : workspaceFolder();
    // A bare file name has an empty parent path, which gives the panel no folder to start in.
    if (request.startFolder.empty()) request.startFolder = workspaceFolder();
    request.extensions = {VideoEditProjectIO::kExtension, VideoEditProjectIO::kOlderExtension};
    request.filterName = localized("Orvik Project");
    std::optional<fs::path> chosen = project_.panels().chooseSaveDestination(request);
    if (!chosen || chosen->empty()) return;
    fs::path file = *chosen;
    std::string ext = lowered(file.extension().string());
    // The extension is compared in lower case and added to the name, not swapped in. For "Cut 1.2"
    // the extension reads ".2", so the whole name is kept and the project extension follows it.
    if (ext != std::string(".") + VideoEditProjectIO::kExtension && ext != std::string(".") + VideoEditProjectIO::kOlderExtension)
        file += std::string(".") + VideoEditProjectIO::kExtension;
    saveAs(file);
}

std::string DocumentSession::proposedFileName() const {
    std::string base;
    if (!project_.state().mainClips.empty()) {
        const EditClip& first = project_.state().mainClips.front();
        // A still image clip is named after its picture, because its source URL points at the
        // converted movie. A picture "beach.png" proposes "beach" with the project extension.
        std::string name = FileURL::lastComponent(first.stillImageURL ? *first.stillImageURL : first.sourceURL.get());
        base = fs::path(name).stem().string();
    }
    if (base.empty()) base = localized("Untitled");
    return base + "." + VideoEditProjectIO::kExtension;
}

void DocumentSession::scheduleAutosave() {
    // Each edit starts the wait again. With the default 2000 ms, edits at 0 s and 1.5 s lead to
    // one save at 3.5 s. The old countdown is stopped even when there is no file to save to.
    timer_->stop();
    if (!documentURL_) return;
    timer_->start(autosaveDelayMs_, [this] { save(); });
}

void DocumentSession::revealInFinder() {
    if (!documentURL_) return;
    FileReveal::showInFolder(*documentURL_);
}

}  // namespace tavlen
