/*
 * Holds one open document of the editor: timeline with undo, selection, file and media records.
 * Edits end in assignState, which stores the new timeline, emits stateChanged and lets stateDidSet
 * prune the selection, mark the document unsaved and restart the autosave delay; followPreview
 * then either updates the audio mix in place or schedules a rebuild. Loading, media checks, image
 * conversion and library downloads run on detached threads that work on copies and post their
 * results to the main thread. There a QPointer, the document generation and the open request token
 * decide whether a result still belongs to what is open.
 */
#include "Tavlen/editor/VideoEditProject.h"

#include "Tavlen/media/MainThread.h"
#include "Tavlen/editor/rules/TimelineLinkageRules.h"

#include "Tavlen/editor/FilePanels.h"
#include "Tavlen/editor/OpenProjects.h"
#include "Tavlen/editor/PreviewScheduler.h"
#include "Tavlen/editor/QtFilePanels.h"
#include "Tavlen/editor/QtSaveQuestion.h"
#include "Tavlen/editor/RecentProjects.h"
#include "Tavlen/editor/project/NonFiniteRepair.h"
#include "Tavlen/editor/SaveQuestion.h"
#include "Tavlen/editor/project/Localized.h"
#include "Tavlen/editor/timeline/SettingsStore.h"
#include "core/media/FileURL.h"
#include "Tavlen/editor/project/MediaBookmark.h"
#include "Tavlen/editor/project/StillImageClipFactory.h"
#include "Tavlen/editor/timeline/EditorPreference.h"
#include "Tavlen/media/StillImageConversion.h"
#include "Tavlen/editor/project/TimelineEditRules.h"
#include "Tavlen/media/MediaToolchain.h"
#include "platform/system/AtomicFile.h"
#include "platform/system/Places.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QPointer>
#include <QStandardPaths>
#include <QUrl>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <thread>
#include <unordered_set>
#include <variant>

namespace fs = std::filesystem;

namespace tavlen {

namespace {

// Shared by the projects of the process, so two documents don't get the same number, even in
// different windows. It is incremented before use, so the first generation is 1.
std::atomic<std::uint64_t> gGenerationCounter{0};

// The function-local static is built on first use, so the check can be set before a project
// exists. An empty function stands for no recorder.
std::function<bool()>& recorderBusy() {
    static std::function<bool()> check;
    return check;
}

// Runs `fn` on the main thread later; the project may be gone by then, so callers capture
// a QPointer and test it there.
void onMainThread(std::function<void()> fn) {
    MainThread::post(std::move(fn));
}

// Being set is enough: a variable with an empty value also gives a non-null pointer and so counts.
bool isInstrumentedRun() {
    return std::getenv("TAVLEN_BENCH_OUT") || std::getenv("TAVLEN_SMOKE_SCRIPT");
}

// The error_code overloads make a failing look count as "not there" instead of throwing. A
// directory of that name doesn't count as a file either.
bool fileExists(const fs::path& p) {
    std::error_code ec;
    return fs::exists(p, ec) && !fs::is_directory(p, ec);
}

std::string lowered(std::string s) {
    // std::tolower is undefined for negative values, which a plain char can hold for non-ASCII
    // bytes, hence the cast.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

void VideoEditProject::setRecorderBusyCheck(std::function<bool()> check) { recorderBusy() = std::move(check); }

VideoEditProject::VideoEditProject(QObject* parent) : VideoEditProject(ProjectServices{}, parent) {}

VideoEditProject::VideoEditProject(ProjectServices services, QObject* parent)
    : QObject(parent), services_(std::move(services)) {
    if (!services_.linkage) services_.linkage = std::make_shared<TimelineLinkageRules>();
    if (!services_.preview) services_.preview = std::make_shared<NoPreviewEngine>();
    if (!services_.audio) services_.audio = std::make_shared<NoPreviewAudio>();
    readPreferences();
    TimelineState fresh;
    // The first timeline must carry the same magnet value as magnetEnabled_. stateDidSet copies
    // the timeline's value over the flag, so otherwise the first edit would undo the stored
    // preference.
    fresh.mainMagnet = magnetEnabled_;
    // Assigned straight to the history and not through assignState, so a new project starts
    // without an unsaved mark and without signals.
    history_.assign(std::move(fresh));
    documentGeneration_ = ++gGenerationCounter;
    QPointer<VideoEditProject> self(this);
    // The scheduler asks for the timeline when it needs it. Once the project is gone, the guarded
    // callbacks give an empty timeline and "not visible".
    preview_ = new PreviewScheduler(
        services_.preview, [self] { return self ? self->state() : TimelineState{}; },
        [self] { return self && self->visible_; }, this);
    connect(preview_, &PreviewScheduler::renderSizeChanged, this, [this] { setRenderSize(preview_->renderSize()); });
    autosaveTimer_.setSingleShot(true);
    connect(&autosaveTimer_, &QTimer::timeout, this, [this] { save(); });
    OpenProjects::shared().add(this);
}

VideoEditProject::~VideoEditProject() {
    // The detached workers outlive the project. They share these flags and stop at their next look
    // at them.
    for (const CancelFlag& t : importTasks_) t->store(true);
    OpenProjects::shared().remove(this);
}

void VideoEditProject::readPreferences() {
    // Instrumented runs start from the built-in defaults and never touch the stored ones.
    const SettingsStore* store = isInstrumentedRun() ? nullptr : services_.settings.get();
    magnetEnabled_ = storedValue(EditorPreference::magnetEnabled, store);
    snappingEnabled_ = storedValue(EditorPreference::snappingEnabled, store);
    linkageEnabled_ = storedValue(EditorPreference::linkageEnabled, store);
    timelineFollowsPlayhead_ = storedValue(EditorPreference::timelineFollowsPlayhead, store);
    auto height = [&](const char* key, double fallback) {
        std::optional<double> v = services_.settings ? services_.settings->doubleValue(key) : std::nullopt;
        // A stored height of 0 or less counts as absent: with -3 stored for the video rows, the
        // result is 54.
        return v && *v > 0 ? *v : fallback;
    };
    defaultVideoRowHeight_ = height("editVideoRowHeight", 54);
    defaultAudioRowHeight_ = height("editAudioRowHeight", 34);
}

std::string VideoEditProject::text(std::string_view english) const {
    return services_.text ? services_.text(english) : localized(english);
}

// The project's own check wins over the process-wide one; if it answers false, the shared check
// isn't asked.
bool VideoEditProject::recorderIsBusy() const {
    if (services_.recorderBusy) return services_.recorderBusy();
    return recorderBusy() && recorderBusy()();
}

// MARK: - State and undo

void VideoEditProject::setState(TimelineState state) { assignState(std::move(state)); }

// Stores a timeline without recording an undo step; callers that want one call recordStep first.
// stateDidSet runs even if nothing differs, so outside loading an equal timeline also marks the
// document unsaved.
void VideoEditProject::assignState(TimelineState state) {
    ChangeSet changes = history_.assign(std::move(state));
    if (changes.any()) emit stateChanged(changes);
    stateDidSet();
}

// For callers that have already compared: changes must describe the way from the current timeline
// to the new one, because listeners are told exactly that.
void VideoEditProject::assignState(TimelineState state, const ChangeSet& changes) {
    history_.assign(std::move(state), changes);
    if (changes.any()) emit stateChanged(changes);
    stateDidSet();
}

void VideoEditProject::stateDidSet() {
    const TimelineState& st = state();
    // magnetEnabled_ mirrors the timeline. An undo, or opening a document with another magnet
    // setting, therefore moves the flag along and signals it.
    if (magnetEnabled_ != st.mainMagnet) {
        magnetEnabled_ = st.mainMagnet;
        emit magnetEnabledChanged();
    }
    // Drop selected cues and looks that no longer exist, and a dangling seam.
    EditSelection pruned = selection_;
    if (!pruned.subtitleCueIDs.empty()) {
        // Selected cues may come from the subtitle or from the companion's translation, so an id
        // survives if either list holds it.
        std::set<platform::Uuid> live;
        if (st.subtitle)
            for (const SubtitleCue& c : st.subtitle->cues) live.insert(c.id);
        if (st.subtitleCompanion && st.subtitleCompanion->translation)
            for (const SubtitleCue& c : st.subtitleCompanion->translation->cues) live.insert(c.id);
        std::erase_if(pruned.subtitleCueIDs, [&](const platform::Uuid& id) { return !live.contains(id); });
    }
    if (!pruned.filterIDs.empty())
        std::erase_if(pruned.filterIDs, [&](const platform::Uuid& id) {
            return std::none_of(st.filters.begin(), st.filters.end(), [&](const FilterClip& f) { return f.id == id; });
        });
    if (pruned.transitionSeamID) {
        const auto& main = st.mainClips;
        bool seam = false;
        // A seam needs a following clip, so the last one is left out: three clips give i = 0 and
        // 1. Writing i + 1 < size() also copes with an empty list, where size() - 1 would wrap
        // around.
        for (std::size_t i = 0; i + 1 < main.size(); ++i)
            if (main[i].id == *pruned.transitionSeamID && main[i].transitionAfter != ClipTransition::none) seam = true;
        if (!seam) pruned.transitionSeamID.reset();
    }
    if (pruned.markerRef && !st.markerIsLive(*pruned.markerRef)) pruned.markerRef.reset();
    setSelection(std::move(pruned));
    // While loading, the timeline comes from the file or from background work and not from the
    // user, so it neither marks the document unsaved nor starts the autosave delay.
    if (!isLoadingDocument_) {
        setHasUnsavedChanges(true);
        scheduleAutosave();
    }
}

TimelineEditReport VideoEditProject::applyRules(TimelineState& after, const TimelineState& before,
                                                bool deleteUncovered) {
    // The order matters: the linkage compares positions the magnet has already settled, and lane
    // colors are given to the lanes that are left at the end.
    const int magnetMoved = TimelineEditRules::settleMagnet(after, before);
    TimelineEditReport report;
    if (linkageEnabled_) report = services_.linkage->reconcile(before, after, deleteUncovered);
    TimelineEditRules::assignLaneColors(after);
    // Set after the linkage, whose returned report replaces the whole struct and would wipe a
    // count stored earlier.
    report.magnetMoved = magnetMoved;
    return report;
}

// The usual way for an edit: work on a copy, apply the rules, compare, record the old timeline for
// undo, then install the new one. A live edit still open is closed first, so it becomes its own
// undo step and is part of "before".
TimelineEditReport VideoEditProject::mutate(const Change& change, bool rebuild, bool deleteUncovered) {
    endLiveEdit(false);
    const TimelineState before = state();
    TimelineState after = before;
    change(after);
    TimelineEditReport report = applyRules(after, before, deleteUncovered);
    // One comparison, list by list, decides both whether anything changed and whether only
    // the audio mix did.
    const ChangeSet changes = ChangeSet::between(before, after);
    // An edit that changes nothing adds no undo step, sends no signal and doesn't touch the redo
    // side; its report is still returned.
    if (!changes.any()) return report;
    history_.recordStep(before, text("Edit Timeline"));
    emit undoStackChanged();
    // Must come before followPreview, since both the audio update and the scheduler read state().
    assignState(std::move(after), changes);
    if (rebuild) followPreview(changes.audioMixOnly);
    return report;
}

TimelineEditReport VideoEditProject::replaceState(TimelineState state, bool rebuild, bool deleteUncovered) {
    // Whole states come from callers outside the edit road (AI tools); a damaged number
    // must not reach the saved file.
    repairNonFinite(state);
    // In contrast to commit, the incoming timeline goes through the magnet, linkage and lane
    // rules. The lambda moves it out, which works because mutate runs the change once.
    return mutate([&](TimelineState& s) { s = std::move(state); }, rebuild, deleteUncovered);
}

// Records an undo step and installs the timeline as given, without the edit rules.
void VideoEditProject::commit(TimelineState state) {
    endLiveEdit(false);
    repairNonFinite(state);
    // Compared after the repair: NaN is unequal even to itself, so a damaged timeline could look
    // changed when it isn't.
    if (state == this->state()) return;
    history_.recordStep(this->state(), text("Edit Timeline"));
    emit undoStackChanged();
    installState(std::move(state));
}

void VideoEditProject::transaction(const std::string& name, const std::function<void()>& body) {
    // Closes an open live edit before the group starts, so that it stays a step of its own.
    endLiveEdit(false);
    const bool before = canUndo();
    history_.transaction(name, body);
    // Silent only if undo was impossible before and still is. If it was possible both times, the
    // newest step may be a different one, so listeners are told anyway.
    if (before != canUndo() || canUndo()) emit undoStackChanged();
}

// Shared end of commit, undo and redo: installs a finished timeline without rules, cleans the
// selection, takes over converted images and updates the preview. Cues, filters, seams and markers
// are pruned by stateDidSet; clips, shapes and texts are pruned here.
void VideoEditProject::installState(TimelineState state) {
    const TimelineState old = this->state();
    // Taken before assignState, while the old timeline can still be compared. An unchanged
    // timeline doesn't count as an audio change.
    const bool audioOnly = !(state == old) && equalApartFromAudioMix(state, old);
    assignState(std::move(state));
    // Clips, shapes and texts that the restored state lacks leave the selection.
    EditSelection pruned = selection_;
    const TimelineState& st = this->state();
    std::erase_if(pruned.clipIDs, [&](const platform::Uuid& id) { return st.clip(id) == nullptr; });
    std::erase_if(pruned.shapeIDs, [&](const platform::Uuid& id) {
        return std::none_of(st.shapes.begin(), st.shapes.end(), [&](const ShapeAnnotation& x) { return x.id == id; });
    });
    std::erase_if(pruned.textIDs, [&](const platform::Uuid& id) {
        return std::none_of(st.textOverlays.begin(), st.textOverlays.end(), [&](const TextOverlay& x) { return x.id == id; });
    });
    setSelection(std::move(pruned));
    // An image clip whose conversion finished meanwhile takes its movie now.
    bool waiting = false;
    auto look = [&](const SharedList<EditClip>& clips) {
        for (const EditClip& c : clips) waiting = waiting || (c.needsStillConversion && c.stillImageURL);
    };
    // The lists are only looked through at first; the timeline is copied and edited just when some
    // image clip still waits.
    look(st.mainClips);
    for (const EditLane& l : st.overlayTracks) look(l.clips);
    for (const EditLane& l : st.audioTracks) look(l.clips);
    if (!waiting) {
        followPreview(audioOnly && !(this->state() == old));
        return;
    }
    TimelineState refreshed = st;
    refreshed.editEveryClip([](EditClip& c) {
        if (!c.needsStillConversion || !c.stillImageURL) return;
        std::optional<fs::path> image = FileURL::toPath(*c.stillImageURL);
        if (!image) return;
        // The cache is asked with the clip's own resolution choice, so a movie made for the other
        // choice isn't taken. Without a cached movie the clip stays marked.
        if (auto movie = StillImageClipFactory::cachedClip(*image, VideoEditProjectIO::wantsNativeResolution(c))) {
            c.sourceURL = FileURL::fromPath(*movie);
            c.needsStillConversion = false;
        }
    });
    // Assigned without recordStep: a finished movie isn't an undo step of its own.
    if (!(refreshed == st)) assignState(std::move(refreshed));
    followPreview(audioOnly && !(this->state() == old));
}

// An audio-only change is tried on the running engine first. If liveApplyAudio declines, the
// change goes through a normal rebuild, so it isn't lost.
void VideoEditProject::followPreview(bool audioOnly) {
    if (audioOnly && liveApplyAudio()) return;
    scheduleRebuild();
}

void VideoEditProject::undo() {
    // A drag still in progress is recorded first, so undo takes back that drag and not the edit
    // before it.
    endLiveEdit(false);
    const TimelineState current = state();
    // The history moves first; the project then installs what it gave back.
    if (!history_.undo()) return;
    TimelineState restored = history_.state();
    // Puts the current timeline back after the history has moved. installState then sees the step
    // from current to restored; without this it would compare the restored timeline with itself
    // and stateChanged would not be sent.
    history_.assign(current);
    // Listeners run here while state() still gives the timeline from before the undo; stateChanged
    // follows from installState.
    emit undoStackChanged();
    installState(std::move(restored));
}

void VideoEditProject::redo() {
    endLiveEdit(false);
    const TimelineState current = state();
    if (!history_.redo()) return;
    TimelineState restored = history_.state();
    // Same exchange as in undo, so the change from current to restored is seen and announced.
    history_.assign(current);
    emit undoStackChanged();
    installState(std::move(restored));
}

void VideoEditProject::removeAllUndoActions() {
    if (!history_.canUndo() && !history_.canRedo()) return;
    history_.clear();
    emit undoStackChanged();
}

// MARK: - Live edits

void VideoEditProject::beginLiveEdit() {
    // A repeated call keeps the first snapshot, so a whole drag has one starting point.
    if (!liveEditSnapshot_) liveEditSnapshot_ = state();
}

// Each call starts again from the snapshot, so the change must describe the total since the
// beginning and not an increment: moving by 10 and then by 25 ends at 25, not 35. No undo step is
// recorded and no preview update is requested until the edit ends.
void VideoEditProject::liveEdit(const Change& change) {
    beginLiveEdit();
    // A reference into the snapshot, so the change must not end or cancel the live edit itself.
    const TimelineState& base = *liveEditSnapshot_;
    TimelineState work = base;
    change(work);
    TimelineEditRules::settleMagnet(work, base);
    if (linkageEnabled_) services_.linkage->reconcile(base, work, false);
    TimelineEditRules::assignLaneColors(work);
    assignState(std::move(work));
}

// Turns the many assignments of a live edit into one undo step whose old timeline is the snapshot.
// Callers that update the preview themselves, such as mutate and undo, pass false.
void VideoEditProject::endLiveEdit(bool rebuild) {
    if (!liveEditSnapshot_) return;
    TimelineState snapshot = std::move(*liveEditSnapshot_);
    // Cleared before signals go out, so a listener that calls back into here returns at the first
    // test.
    liveEditSnapshot_.reset();
    setTrimGuides({});
    // A drag that came back to its start leaves no undo step.
    if (snapshot == state()) return;
    // Must be worked out before the next statement moves the snapshot away.
    const bool audioOnly = equalApartFromAudioMix(state(), snapshot);
    history_.recordStep(std::move(snapshot), text("Edit Timeline"));
    emit undoStackChanged();
    if (rebuild) followPreview(audioOnly);
}

void VideoEditProject::cancelLiveEdit() {
    if (!liveEditSnapshot_) return;
    TimelineState snapshot = std::move(*liveEditSnapshot_);
    liveEditSnapshot_.reset();
    setTrimGuides({});
    // Restores the start of the live edit without recording a step. Outside loading this still
    // counts as setting a timeline, so the unsaved mark and the autosave delay follow.
    assignState(std::move(snapshot));
}

// MARK: - Selection and small properties

void VideoEditProject::setSelection(EditSelection selection) {
    // An equal value returns without a signal, which keeps a listener that sets the same value
    // back from looping. The property setters further down work the same way.
    if (selection == selection_) return;
    selection_ = std::move(selection);
    emit selectionChanged();
}

void VideoEditProject::clearSelection() { setSelection(EditSelection{}); }

void VideoEditProject::setNotice(std::optional<std::string> notice) {
    // The same text twice in a row signals once; setting nullopt in between lets it be shown
    // again.
    if (notice == notice_) return;
    notice_ = std::move(notice);
    emit noticeChanged();
}

void VideoEditProject::setRowHeights(TimelineRowHeights heights) {
    if (heights == rowHeights_) return;
    rowHeights_ = std::move(heights);
    emit rowHeightsChanged();
}

void VideoEditProject::setRenderSize(PixelSize size) {
    if (size == renderSize_) return;
    renderSize_ = size;
    emit renderSizeChanged();
}

// MARK: - Preview

void VideoEditProject::scheduleRebuild() {
    // A hidden project neither checks its media nor renders.
    if (!visible_) return;
    // Every rebuild first checks the media again.
    revalidateMedia();
    // Doesn't wait for the media check, which runs on its own thread. If that finds moved files,
    // applyMediaCheck updates the timeline and schedules another rebuild.
    preview_->schedule();
}

bool VideoEditProject::isRebuilding() const { return preview_->isRebuilding(); }

std::uint64_t VideoEditProject::rebuildGeneration() const { return preview_->generation(); }

// False tells followPreview to schedule a rebuild instead.
bool VideoEditProject::liveApplyAudio() {
    // A coming rebuild installs the audio itself; without an engine there is nothing to update.
    if (preview_->isRebuilding()) return false;
    if (!services_.audio->hasEngine()) return false;
    services_.audio->apply(state());
    return true;
}

// Changes the path alone. Callers keep the bookmark and the unsaved mark in step, as saveAs and
// install do.
void VideoEditProject::setDocumentURL(std::optional<fs::path> url) {
    if (url == documentURL_) return;
    documentURL_ = std::move(url);
    emit documentURLChanged();
}

void VideoEditProject::setHasUnsavedChanges(bool value) {
    if (value == hasUnsavedChanges_) return;
    hasUnsavedChanges_ = value;
    emit hasUnsavedChangesChanged();
}

void VideoEditProject::setMissingMedia(std::vector<std::string> urls) {
    if (urls == missingMedia_) return;
    missingMedia_ = std::move(urls);
    emit missingMediaChanged();
}

// Installs a timeline that isn't a user edit: no undo step, no unsaved mark, no autosave.
// Listeners of stateChanged run while the loading flag is still set. A caller that wants the
// result saved must set the unsaved mark itself.
void VideoEditProject::assignWhileLoading(TimelineState state) {
    isLoadingDocument_ = true;
    setState(std::move(state));
    isLoadingDocument_ = false;
}

void VideoEditProject::startNewDocumentGeneration() {
    // Results posted under the old number are dropped when they arrive. The flags below merely let
    // workers stop early; the number also catches one that is already past its last look at its
    // flag.
    documentGeneration_ = ++gGenerationCounter;
    for (const CancelFlag& t : importTasks_) t->store(true);
    importTasks_.clear();
}

void VideoEditProject::trackImportTask(CancelFlag task) {
    // Drops flags that are already cancelled; the rest stay until the document changes or the
    // project ends.
    std::erase_if(importTasks_, [](const CancelFlag& t) { return t->load(); });
    importTasks_.push_back(std::move(task));
}

std::optional<fs::path> VideoEditProject::projectFolder() const {
    if (!documentURL_) return std::nullopt;
    return documentURL_->parent_path();
}

// Where file panels start: beside the document, else in the download folder if it exists, else in
// the home folder.
fs::path VideoEditProject::workspaceFolder() const {
    if (documentURL_) return documentURL_->parent_path();
    QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (!downloads.isEmpty() && fs::is_directory(downloads.toStdString())) return downloads.toStdString();
    return platform::Places::home();
}

FilePanels& VideoEditProject::panels() {
    // Made on first use, so a project that is handed its own panels, or shows none, creates no Qt
    // panels.
    if (!services_.panels) services_.panels = std::make_shared<QtFilePanels>();
    return *services_.panels;
}

SaveQuestion& VideoEditProject::question() {
    if (!services_.question) services_.question = std::make_shared<QtSaveQuestion>();
    return *services_.question;
}

// MARK: - Lifecycle

std::string VideoEditProject::displayName() const {
    if (!documentURL_) return localized("Untitled");
    return documentURL_->stem().string();
}

// Three routes: the file is already open here and is saved, it is open in another project whose
// window is raised, or it is loaded on a thread and installed back on the main thread. On each
// route done is called once, also when loading fails or the user declines, so it says nothing
// about success.
void VideoEditProject::open(const fs::path& file, std::function<void()> done) {
    if (documentURL_ && OpenProjects::sameFile(*documentURL_, file)) {
        saveIfNeeded();
        if (done) done();
        return;
    }
    for (VideoEditProject* other : OpenProjects::shared().allProjects()) {
        if (other == this || !other->documentURL() || !OpenProjects::sameFile(*other->documentURL(), file)) continue;
        if (QWidget* w = OpenProjects::shared().window(other)) w->raise();
        if (done) done();
        return;
    }
    // Opening A and then B quickly gives them tokens 1 and 2. A's result finds 2 and is ignored,
    // whether it arrives before or after B's.
    const std::uint64_t request = ++openRequestToken_;
    ++pendingWork_;
    QPointer<VideoEditProject> self(this);
    std::thread([self, file, request, done = std::move(done)]() mutable {
        // Shared because the posted std::function must be copyable: copying it then copies a
        // pointer and not the loaded timeline.
        auto outcome = std::make_shared<std::variant<VideoEditProjectIO::LoadResult, std::string>>();
        try {
            *outcome = VideoEditProjectIO::load(file);
        } catch (const std::exception& e) {
            *outcome = std::string(e.what());
        }
        onMainThread([self, file, request, outcome, done = std::move(done)] {
            if (!self) {
                if (done) done();
                return;
            }
            // Lowered for outdated requests too, so that each increase has its decrease.
            --self->pendingWork_;
            // Only the newest open request is installed or reported.
            if (self->openRequestToken_ == request) {
                if (auto* error = std::get_if<std::string>(outcome.get())) {
                    self->setNotice(*error);
                    std::error_code ec;
                    // A file that exists but can't be loaded stays in the recent list.
                    if (!fs::exists(file, ec)) RecentProjects::shared().remove(file);
                } else if (self->confirmClose() && self && self->openRequestToken_ == request) {
                    self->install(std::move(std::get<VideoEditProjectIO::LoadResult>(*outcome)), file);
                }
            }
            if (done) done();
        });
    }).detach();
}

void VideoEditProject::install(VideoEditProjectIO::LoadResult result, const fs::path& file) {
    // Comes first because it starts a new generation: late results for the old document are shut
    // out, and the tasks started below carry the new number.
    reset();
    assignWhileLoading(std::move(result.timeline));
    setRowHeights(std::move(result.rowHeights));
    setDocumentURL(file);
    VideoEditProjectIO::removeStalePartialFiles(file);
    documentBookmark_ = MediaBookmark::make(file);
    mediaRecords_ = std::move(result.records);
    setMissingMedia(std::move(result.missingMedia));
    RecentProjects::shared().note(file);
    // Must follow the path and the records, because the media check it starts copies both.
    scheduleRebuild();
    // Loading found files at new places, so the file on disk is out of date and is written at
    // once. The mark is set first, so it remains if that save fails.
    if (result.didRelink) {
        setHasUnsavedChanges(true);
        save();
    } else {
        setHasUnsavedChanges(false);
    }
    if (!result.stillsToRegenerate.empty()) startStillTask(std::move(result.stillsToRegenerate));
    restoreLibraryAudio();
}

void VideoEditProject::newProject() {
    if (!confirmClose()) return;
    reset();
    TimelineState fresh;
    // Read from the preferences and not from magnetEnabled_, which still mirrors the document
    // being closed.
    fresh.mainMagnet = isInstrumentedRun() ? false : storedValue(EditorPreference::magnetEnabled, services_.settings.get());
    assignWhileLoading(std::move(fresh));
    scheduleRebuild();
}

void VideoEditProject::presentOpenPanel(std::function<void()> done) {
    FilePanels::OpenRequest request;
    request.prompt = localized("Open");
    request.startFolder = workspaceFolder();
    request.extensions = {VideoEditProjectIO::kExtension, VideoEditProjectIO::kOlderExtension};
    std::optional<fs::path> chosen = panels().chooseFileToOpen(request);
    if (!chosen) {
        if (done) done();
        return;
    }
    open(*chosen, std::move(done));
}

// True means the current document may be left. The subtitle draft is committed first, so that it
// counts in the checks and the save. A document with a file is saved without asking, an empty
// untitled one is let go, and for the rest the user is asked.
bool VideoEditProject::confirmClose() {
    commitSubtitleDraft();
    if (recorderIsBusy()) {
        setNotice(localized("Stop the screen recording first."));
        return false;
    }
    if (documentURL_) return saveIfNeeded();
    if (state().isEmpty()) return true;
    return askSaveBeforeClosing();
}

bool VideoEditProject::askSaveBeforeClosing() {
    int answer = question().ask(localized("Save this project before closing it?"),
                                localized("It has never been saved, so the edits will be lost."),
                                {localized("Save…"), localized("Discard"), localized("Cancel")});
    // The answer is the position in the button list: 0 saves, 1 discards, and 2 or another value
    // cancels.
    if (answer == 1) return true;
    if (answer != 0) return false;
    presentSavePanel();
    // The panel returns nothing, so its outcome is read from the project: cancelling leaves no
    // path, and a failed write leaves the unsaved mark.
    if (!documentURL_) return false;
    return !hasUnsavedChanges_;
}

// Drops what belongs to the document without saving, so confirmClose has to come first. The
// timeline itself stays; install and newProject assign a new one right afterwards.
void VideoEditProject::reset() {
    startNewDocumentGeneration();
    // A delay still running from the old document would otherwise fire into the next one.
    autosaveTimer_.stop();
    // Playback, optimized media and upscales stop with their own owners once they exist.
    clearSelection();
    setMissingMedia({});
    setNotice(std::nullopt);
    setDocumentURL(std::nullopt);
    documentBookmark_.reset();
    mediaRecords_.clear();
    setRowHeights(TimelineRowHeights{});
    setHasUnsavedChanges(false);
    removeAllUndoActions();
}

// MARK: - Saving

bool VideoEditProject::save() {
    // Committed before anything else, so that its change is part of the timeline written below.
    commitSubtitleDraft();
    if (!documentURL_) return false;
    fs::path target = *documentURL_;
    bool vanishedIntoTrash = platform::Places::isInTrash(target);
    // If the file is no longer at its path, the bookmark is asked where it went. A project renamed
    // from A to B is then saved as B and the path follows, instead of A appearing again. If the
    // bookmark finds nothing, the old path is written.
    if (!fileExists(target) && documentBookmark_) {
        if (std::optional<fs::path> moved = MediaBookmark::resolve(*documentBookmark_); moved && fileExists(*moved)) {
            // Emptying the Trash would delete a project that was followed there.
            if (platform::Places::isInTrash(*moved)) {
                vanishedIntoTrash = true;
            } else {
                target = *moved;
                setDocumentURL(target);
            }
        }
    }
    if (vanishedIntoTrash) {
        // Treated as a vanished file whose old place is the Trash: ask for a new place.
        if (askingForNewPlace_) {
            setNotice(localizedFormat("Could not save the project: %@",
                                      localized("A project can’t be saved in the Trash.")));
            return false;
        }
        askingForNewPlace_ = true;
        // Dropped before the panel opens: saveAs gives back the bookmark it found when it fails,
        // and must not bring back one that leads to the Trash.
        documentBookmark_.reset();
        presentSavePanel();
        askingForNewPlace_ = false;
        // Read from the project, since the panel gives no result. The last test covers a cancelled
        // panel for a document without unsaved changes whose path is still in the Trash.
        return !hasUnsavedChanges_ && documentURL_ && !platform::Places::isInTrash(*documentURL_);
    }
    try {
        // The old records go in and the updated ones come back. If this throws, the old records
        // and the unsaved mark stay as they were.
        mediaRecords_ = VideoEditProjectIO::save(state(), target, mediaRecords_, rowHeights_);
    } catch (const std::exception& e) {
        setNotice(localizedFormat("Could not save the project: %@", e.what()));
        return false;
    }
    // The atomic write gives the file a new inode, so the bookmark is made again after
    // every save; one kept from before would no longer find the file.
    if (std::optional<std::string> fresh = MediaBookmark::make(target)) documentBookmark_ = std::move(fresh);
    setHasUnsavedChanges(false);
    RecentProjects::shared().note(target);
    return true;
}

// Switches to the new place, tries to save there and goes back to the old path and bookmark if
// that fails.
bool VideoEditProject::saveAs(const fs::path& file) {
    std::optional<fs::path> oldURL = documentURL_;
    std::optional<std::string> oldBookmark = documentBookmark_;
    setDocumentURL(file);
    // Without this, save would find no file at the new path yet, follow the old bookmark and write
    // over the old document instead.
    documentBookmark_.reset();
    // Set even for an unchanged document, so a failed attempt can be told from a successful one by
    // the mark.
    setHasUnsavedChanges(true);
    bool ok = save();
    if (!ok) {
        setDocumentURL(oldURL);
        documentBookmark_ = oldBookmark;
    }
    return ok;
}

// Also true for a project without a file, where nothing is written. Callers that need to know it
// is on disk test documentURL_ first, as confirmClose does.
bool VideoEditProject::saveIfNeeded() {
    commitSubtitleDraft();
    autosaveTimer_.stop();
    if (!documentURL_) return true;
    return hasUnsavedChanges_ ? save() : true;
}

void VideoEditProject::saveCommand() {
    if (!documentURL_)
        presentSavePanel();
    else
        saveIfNeeded();
}

void VideoEditProject::presentSavePanel() {
    FilePanels::SaveRequest request;
    request.prompt = localized("Save");
    request.proposedName = proposedFileName();
    request.startFolder = documentURL_ ? documentURL_->parent_path() : workspaceFolder();
    if (request.startFolder.empty() || platform::Places::isInTrash(request.startFolder))
        request.startFolder = workspaceFolder();
    // A second test is needed because workspaceFolder gives the document's own folder, which may
    // be the very one in the Trash.
    if (platform::Places::isInTrash(request.startFolder)) request.startFolder = platform::Places::home();
    request.extensions = {VideoEditProjectIO::kExtension, VideoEditProjectIO::kOlderExtension};
    std::optional<fs::path> chosen = panels().chooseSaveDestination(request);
    if (!chosen || chosen->empty()) return;
    fs::path file = *chosen;
    std::string ext = lowered(file.extension().string());
    // An unknown ending is kept and the project's is added, so "cut.v2" doesn't lose its ".v2".
    // Either project extension is accepted in upper or lower case.
    if (ext != std::string(".") + VideoEditProjectIO::kExtension && ext != std::string(".") + VideoEditProjectIO::kOlderExtension)
        file += std::string(".") + VideoEditProjectIO::kExtension;
    saveAs(file);
}

std::string VideoEditProject::proposedFileName() const {
    std::string base;
    if (!state().mainClips.empty()) {
        const EditClip& first = state().mainClips.front();
        // An image clip takes its name from the picture and not from the movie made of it:
        // beach.png proposes "beach" with the project extension.
        std::string name = FileURL::lastComponent(first.stillImageURL ? *first.stillImageURL : first.sourceURL);
        base = fs::path(name).stem().string();
    }
    if (base.empty()) base = localized("Untitled");
    return base + "." + VideoEditProjectIO::kExtension;
}

// Stopping and starting again makes the delay count from the latest edit, so a run of edits leads
// to one save after a pause. Untitled projects aren't autosaved.
void VideoEditProject::scheduleAutosave() {
    autosaveTimer_.stop();
    if (!documentURL_) return;
    autosaveTimer_.start(autosaveDelayMs_);
}

void VideoEditProject::revealInFinder() {
    if (!documentURL_) return;
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(documentURL_->parent_path().string())));
}

// MARK: - Media

void VideoEditProject::revalidateMedia() {
    // One check at a time; a request during a running check is dropped, not queued.
    if (mediaCheckRunning_) return;
    if (state().isEmpty()) {
        setMissingMedia({});
        return;
    }
    std::vector<std::string> urls = state().referencedMediaURLs();
    MediaRecordsByPath records = mediaRecords_;
    std::optional<fs::path> folder = projectFolder();
    // Remembered so that the result is applied only if the same document is still open.
    const std::uint64_t generation = documentGeneration_;
    mediaCheckRunning_ = true;
    ++pendingWork_;
    QPointer<VideoEditProject> self(this);
    std::thread([self, urls = std::move(urls), records = std::move(records), folder, generation] {
        auto located = std::make_shared<VideoEditProjectIO::LocateResult>(VideoEditProjectIO::locate(urls, records, folder));
        onMainThread([self, located, generation] {
            if (!self) return;
            // Cleared before the generation test: a check begun for a previous document must also
            // free the way for later ones.
            self->mediaCheckRunning_ = false;
            --self->pendingWork_;
            if (self->documentGeneration_ == generation) self->applyMediaCheck(located->relocations, located->missing);
        });
    }).detach();
}

// Moves each media record from its old path to the new one, passing the old record on when the new
// one is made. A target that isn't a file path is skipped.
void VideoEditProject::followRelocations(const std::map<std::string, std::string>& relocations) {
    std::optional<fs::path> folder = projectFolder();
    for (const auto& [oldURL, newURL] : relocations) {
        std::optional<fs::path> oldPath = FileURL::toPath(oldURL);
        std::optional<fs::path> newPath = FileURL::toPath(newURL);
        if (!newPath) continue;
        std::optional<MediaRecord> previous;
        if (oldPath) {
            if (auto it = mediaRecords_.find(oldPath->string()); it != mediaRecords_.end()) {
                // Moved out before the erase, which destroys the entry.
                previous = std::move(it->second);
                mediaRecords_.erase(it);
            }
        }
        mediaRecords_.insert_or_assign(newPath->string(),
                                       MediaRecord::make(*newPath, folder, previous ? &*previous : nullptr));
    }
}

void VideoEditProject::applyMediaCheck(const std::map<std::string, std::string>& relocations,
                                       const std::vector<std::string>& missing) {
    std::vector<std::string> current = state().referencedMediaURLs();
    // The timeline may have been edited during the check, so only results for media it still uses
    // are kept.
    std::unordered_set<std::string> referenced(current.begin(), current.end());
    std::map<std::string, std::string> live;
    for (const auto& [from, to] : relocations)
        if (referenced.contains(from)) live.emplace(from, to);
    if (!live.empty()) {
        TimelineState copy = state();
        for (const auto& [from, to] : live) copy.replaceMediaURL(from, to);
        std::vector<VideoEditProjectIO::StillRegeneration> stills = VideoEditProjectIO::stillRegenerations(copy);
        if (!(copy == state())) {
            // A moved file isn't an edit, so it gives no undo step. The unsaved mark is set
            // separately below, for documents that have a file.
            assignWhileLoading(std::move(copy));
            scheduleRebuild();
        }
        // Before the save, which writes from these records.
        followRelocations(live);
        if (documentURL_) {
            setHasUnsavedChanges(true);
            saveIfNeeded();
        }
        if (!stills.empty()) startStillTask(std::move(stills));
    }
    std::vector<std::string> stillMissing;
    for (const std::string& url : missing)
        if (referenced.contains(url)) stillMissing.push_back(url);
    setMissingMedia(std::move(stillMissing));
}

void VideoEditProject::presentRelinkPanel(const std::string& missingURL) {
    FilePanels::OpenRequest request;
    request.message = localizedFormat("Where is “%@”?", FileURL::lastComponent(missingURL));
    request.prompt = localized("Relink");
    request.startFolder = workspaceFolder();
    std::optional<fs::path> chosen = panels().chooseFileToOpen(request);
    if (!chosen || chosen->empty()) return;
    const fs::path folder = chosen->parent_path();
    std::map<std::string, std::string> map{{missingURL, FileURL::fromPath(*chosen)}};
    // One answer can serve several files: if a.mp4 and b.mp4 are missing and the user picks a.mp4
    // in a new folder, b.mp4 is relinked too if it lies beside it.
    for (const std::string& other : missingMedia_) {
        if (other == missingURL) continue;
        std::string name = FileURL::lastComponent(other);
        if (name.empty()) continue;
        fs::path candidate = folder / name;
        if (fileExists(candidate)) map.emplace(other, FileURL::fromPath(candidate));
    }
    TimelineState copy = state();
    for (const auto& [from, to] : map) copy.replaceMediaURL(from, to);
    std::vector<VideoEditProjectIO::StillRegeneration> stills = VideoEditProjectIO::stillRegenerations(copy);
    if (!(copy == state())) {
        assignWhileLoading(std::move(copy));
        scheduleRebuild();
    }
    std::vector<std::string> remaining;
    for (const std::string& url : missingMedia_)
        if (!map.contains(url)) remaining.push_back(url);
    setMissingMedia(std::move(remaining));
    // The records must follow before saveIfNeeded writes them.
    followRelocations(map);
    setHasUnsavedChanges(true);
    saveIfNeeded();
    if (!stills.empty()) startStillTask(std::move(stills));
}

void VideoEditProject::startStillTask(std::vector<VideoEditProjectIO::StillRegeneration> stills) {
    regenerateStills(std::move(stills), documentGeneration_);
}

void VideoEditProject::regenerateStills(std::vector<VideoEditProjectIO::StillRegeneration> stills,
                                        std::uint64_t generation) {
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    trackImportTask(cancel);
    // The engine may come much later, so the project is tested again when it does.
    QPointer<VideoEditProject> waiting(this);
    auto convert = [waiting, stills = std::move(stills), generation, cancel](std::optional<fs::path> engine) mutable {
        if (waiting) waiting->convertStills(std::move(stills), generation, cancel, std::move(engine));
    };
    if (services_.videoEngine) convert(services_.videoEngine());
    else waitForVideoEngine(cancel, std::move(convert));
}

// Calls done at once or from a timer, with no path if the task was cancelled or the toolchain gave
// up. The timer belongs to the project, so if the project goes first, done isn't called.
void VideoEditProject::waitForVideoEngine(CancelFlag cancel, std::function<void(std::optional<fs::path>)> done) {
    MediaToolchain& toolchain = MediaToolchain::shared();
    if (toolchain.runtime()) return done(toolchain.runtime()->url);
    toolchain.resolveIfNeeded();
    // At most 130 looks 150 ms apart; ends early once the toolchain has succeeded or given up.
    auto* timer = new QTimer(this);
    timer->setInterval(150);
    auto looks = std::make_shared<int>(0);
    // 130 looks of 150 ms make about 19.5 seconds at most. Cancelling is tested first, so a
    // cancelled task ends at the next look even if an engine is there.
    connect(timer, &QTimer::timeout, this, [timer, looks, cancel, done = std::move(done)] {
        MediaToolchain& tc = MediaToolchain::shared();
        std::optional<fs::path> result;
        bool finished = true;
        if (cancel->load()) result = std::nullopt;
        else if (tc.runtime()) result = tc.runtime()->url;
        else if (!tc.isResolving()) result = std::nullopt;
        else if (++*looks >= 130) result = tc.runtime() ? std::optional<fs::path>(tc.runtime()->url) : std::nullopt;
        else finished = false;
        if (!finished) return;
        timer->stop();
        // Deleting the timer directly would destroy this lambda while it is still running.
        timer->deleteLater();
        done(std::move(result));
    });
    timer->start();
}

void VideoEditProject::convertStills(std::vector<VideoEditProjectIO::StillRegeneration> stills, std::uint64_t generation,
                                     CancelFlag cancel, std::optional<fs::path> engine) {
    if (cancel->load()) return;
    if (!engine) {
        // The notice would be out of place in a document opened meanwhile.
        if (documentGeneration_ == generation)
            setNotice(localized("The video engine isn’t available, so image clips couldn’t be prepared."));
        return;
    }
    ++pendingWork_;
    QPointer<VideoEditProject> self(this);
    std::thread([self, stills = std::move(stills), generation, cancel, engine = *engine] {
        for (const auto& still : stills) {
            // Leaves the loop and not the thread, so the decrease of pendingWork_ at the end is
            // still posted.
            if (cancel->load()) break;
            std::optional<fs::path> image = FileURL::toPath(still.image);
            if (!image) continue;
            fs::path converted;
            try {
                converted = StillImageClipFactory::clip(*image, engine, still.nativeResolution,
                                                        [cancel] { return cancel->load(); });
            } catch (const std::exception&) {
                continue;  // this image stays marked for conversion
            }
            // Posted image by image, so finished clips appear without waiting for the rest.
            onMainThread([self, still, converted, generation] {
                if (!self || self->documentGeneration_ != generation) return;
                TimelineState copy = self->state();
                copy.editEveryClip([&](EditClip& c) {
                    // Matched by picture and resolution and not by clip id, so copies of the clip
                    // made during the conversion get the movie too.
                    if (c.stillImageURL == still.image &&
                        VideoEditProjectIO::wantsNativeResolution(c) == still.nativeResolution) {
                        c.sourceURL = FileURL::fromPath(converted);
                        c.needsStillConversion = false;
                    }
                });
                if (!(copy == self->state())) {
                    self->assignWhileLoading(std::move(copy));
                    self->scheduleRebuild();
                }
            });
        }
        onMainThread([self] {
            if (self) --self->pendingWork_;
        });
    }).detach();
}

// Fetches again the library audio whose file is gone, for clips that carry a remote key. A source
// that isn't a file path counts as gone.
void VideoEditProject::restoreLibraryAudio() {
    std::vector<std::string> keys;
    for (const EditClip& c : state().allClips()) {
        if (!c.remoteKey) continue;
        std::optional<fs::path> p = FileURL::toPath(c.sourceURL);
        if (!p || !fileExists(*p)) keys.push_back(*c.remoteKey);
    }
    if (keys.empty() || !services_.libraryAudio) return;
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    trackImportTask(cancel);
    const std::uint64_t generation = documentGeneration_;
    std::shared_ptr<LibraryAudioSource> source = services_.libraryAudio;
    // Several clips with the same key need one download.
    std::set<std::string> unique(keys.begin(), keys.end());
    ++pendingWork_;
    QPointer<VideoEditProject> self(this);
    std::thread([self, source, unique, generation, cancel] {
        std::vector<std::string> listed = source->loadedItemKeys(15);
        std::set<std::string> known(listed.begin(), listed.end());
        for (const std::string& key : unique) {
            if (cancel->load()) break;
            // Keys the library doesn't list are skipped, and a failed fetch skips just that key;
            // those clips keep their old source.
            if (!known.contains(key)) continue;
            fs::path file;
            try {
                file = source->fetch(key);
            } catch (const std::exception&) {
                continue;
            }
            onMainThread([self, key, file, generation] {
                if (self && self->documentGeneration_ == generation) self->applyLibraryAudio(key, file);
            });
        }
        onMainThread([self] {
            if (self) --self->pendingWork_;
        });
    }).detach();
}

void VideoEditProject::applyLibraryAudio(const std::string& key, const fs::path& file) {
    const std::string fileURL = FileURL::fromPath(file);
    std::set<std::string> oldURLs;
    for (const EditClip& c : state().allClips())
        if (c.remoteKey == key && c.sourceURL != fileURL) oldURLs.insert(c.sourceURL);
    // If the clips already use this file, there is no edit, no undo step and no save.
    if (oldURLs.empty()) return;
    // Goes through mutate, unlike relinking, so the edit rules run and the replacement can be
    // undone.
    mutate([&](TimelineState& s) {
        for (const std::string& u : oldURLs) s.replaceMediaURL(u, fileURL);
    });
    std::vector<std::string> remaining;
    for (const std::string& u : missingMedia_)
        if (!oldURLs.contains(u)) remaining.push_back(u);
    setMissingMedia(std::move(remaining));
    setHasUnsavedChanges(true);
    // Without a document path this returns false and the unsaved mark stays.
    save();
}

}  // namespace tavlen
