#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/media/perf/PerfCounters.h"

#include "model/rules/ResolvedTransitions.h"
#include "model/rules/TimelineLinkageRules.h"
#include "model/rules/VisibleItems.h"
#include "model/rules/TimelineRowSpec.h"

#include "Tavlen/editor/workspace/FilePanels.h"
#include "Tavlen/editor/workspace/OpenProjects.h"
#include "Tavlen/editor/workspace/UpscaleActivity.h"
#include "Tavlen/editor/workspace/OptimizedMediaCoordinator.h"
#include "Tavlen/editor/controller/PreviewScheduler.h"
#include "Tavlen/media/ffmpeg/MediaProbeCache.h"
#include "Tavlen/media/playback/ConvertedStills.h"
#include "Tavlen/media/frames/StillImageConversion.h"
#include "Tavlen/media/audio/AudioMeterEngine.h"
#include "Tavlen/media/playback/PlayerClock.h"
#include "Tavlen/editor/workspace/QtFilePanels.h"
#include "Tavlen/editor/workspace/QtSaveQuestion.h"
#include "model/project/NonFiniteRepair.h"
#include "Tavlen/editor/workspace/SaveQuestion.h"
#include "model/project/Localized.h"
#include "model/timeline/SettingsStore.h"
#include "core/media/FileURL.h"
#include "model/timeline/EditorPreference.h"
#include "model/project/TimelineEditRules.h"

#include <QPointer>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <unordered_set>

namespace fs = std::filesystem;

namespace tavlen {

namespace {

std::atomic<std::uint64_t> gGenerationCounter{0};

std::function<bool()>& recorderBusy() {
    static std::function<bool()> check;
    return check;
}


// The clock publishes its time this often while playing.
constexpr double kClockInterval = 0.05;

}  // namespace

void VideoEditProject::setRecorderBusyCheck(std::function<bool()> check) { recorderBusy() = std::move(check); }

VideoEditProject::VideoEditProject(QObject* parent) : VideoEditProject(ProjectServices{}, parent) {}

VideoEditProject::VideoEditProject(ProjectServices services, QObject* parent)
    : VideoEditProject(std::move(services), nullptr, nullptr, nullptr, parent) {}

VideoEditProject::VideoEditProject(ProjectServices services, std::unique_ptr<AutosaveTimer> autosave,
                                   std::unique_ptr<TaskRunner> documentRunner, std::unique_ptr<TaskRunner> mediaRunner,
                                   QObject* parent)
    : QObject(parent),
      meters_(std::make_unique<AudioMeterEngine>()),
      services_(std::move(services)),
      clock_(new PlayerClock(kClockInterval, this)),
      optimizedMedia_(new OptimizedMediaCoordinator(this)),
      document_(std::make_unique<DocumentSession>(*this, std::move(autosave), std::move(documentRunner))),
      media_(std::make_unique<MediaWatch>(*this, std::move(mediaRunner))) {
    if (!services_.linkage) services_.linkage = std::make_shared<TimelineLinkageRules>();
    clock_->setNoteWriter(services_.clockNotes);
    if (services_.makePreview && !services_.preview && !services_.audio) {
        ProjectPreview made = services_.makePreview(*clock_, *meters_);
        services_.preview = std::move(made.engine);
        services_.audio = std::move(made.audio);
    }
    connect(clock_, &PlayerClock::timeChanged, this, [this](double t) { playheadTime_ = t; });
    if (!services_.preview) services_.preview = std::make_shared<NoPreviewEngine>();
    if (!services_.audio) services_.audio = std::make_shared<NoPreviewAudio>();
    readPreferences();
    TimelineState fresh;
    fresh.mainMagnet = magnetEnabled_;
    history_.assign(std::move(fresh));
    documentGeneration_ = ++gGenerationCounter;
    QPointer<VideoEditProject> self(this);
    preview_ = new PreviewScheduler(
        services_.preview, [self] { return self ? self->state() : TimelineState{}; },
        [self] { return self && self->visible_; }, this);
    connect(preview_, &PreviewScheduler::renderSizeChanged, this, [this] { setRenderSize(preview_->renderSize()); });
    // Optimized mode shows the chunks ready when a build starts; original mode none.
    preview_->setChunkSource([self] {
        return self ? self->optimizedMedia_->chunksForPreview() : OptimizedMediaCoverage::ReadyMap{};
    });
    preview_->setInstallListener([self](const TimelineState& shown) {
        if (self) self->optimizedMedia_->noteInUse(shown, self->clock_->time());
    });
    optimizedMedia_->setProject(this);
    OpenProjects::shared().add(this);
}

VideoEditProject::~VideoEditProject() {
    optimizedMedia_->reset();
    for (const CancelFlag& t : importTasks_) t->store(true);
    // The project's cloud upscales stop with it; what they may have charged stays counted.
    UpscaleActivity::shared().cancelJobs(documentGeneration_);
    OpenProjects::shared().remove(this);
}

void VideoEditProject::readPreferences() {
    // Instrumented runs start from the built-in defaults and never touch the stored ones.
    const SettingsStore* store = PerfCounters::isInstrumentedRun() ? nullptr : services_.settings.get();
    magnetEnabled_ = storedValue(EditorPreference::magnetEnabled, store);
    snappingEnabled_ = storedValue(EditorPreference::snappingEnabled, store);
    linkageEnabled_ = storedValue(EditorPreference::linkageEnabled, store);
    timelineFollowsPlayhead_ = storedValue(EditorPreference::timelineFollowsPlayhead, store);
    auto height = [&](const char* key, double fallback) {
        std::optional<double> v = services_.settings ? services_.settings->doubleValue(key) : std::nullopt;
        return v && *v > 0 ? *v : fallback;
    };
    defaultVideoRowHeight_ = height("editVideoRowHeight", 54);
    defaultAudioRowHeight_ = height("editAudioRowHeight", 34);
}

std::string VideoEditProject::text(std::string_view english) const {
    return services_.text ? services_.text(english) : localized(english);
}

bool VideoEditProject::recorderIsBusy() const {
    if (services_.recorderBusy) return services_.recorderBusy();
    return recorderBusy() && recorderBusy()();
}

// MARK: - State and undo

void VideoEditProject::setState(TimelineState state) { assignState(std::move(state)); }

void VideoEditProject::assignState(TimelineState state) {
    ChangeSet changes = history_.assign(std::move(state));
    if (changes.any()) emit stateChanged(changes);
    stateDidSet();
}

void VideoEditProject::assignState(TimelineState state, const ChangeSet& changes) {
    history_.assign(std::move(state), changes);
    if (changes.any()) emit stateChanged(changes);
    stateDidSet();
}

void VideoEditProject::stateDidSet() {
    const TimelineState& st = state();
    if (magnetEnabled_ != st.mainMagnet) {
        magnetEnabled_ = st.mainMagnet;
        emit magnetEnabledChanged();
    }
    // Drop selected cues and looks that no longer exist, and a dangling seam.
    EditSelection pruned = selection_;
    if (!pruned.subtitleCueIDs.empty()) {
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
        // A seam stays selected while a transition lies there: removing it clears the seam.
        for (std::size_t i = 0; i + 1 < main.size(); ++i)
            if (main[i].id == *pruned.transitionSeamID)
                seam = ResolvedTransitions::transitionRange(st, static_cast<long long>(i)).has_value();
        if (!seam) pruned.transitionSeamID.reset();
    }
    if (pruned.markerRef && !st.markerIsLive(*pruned.markerRef)) pruned.markerRef.reset();
    setSelection(std::move(pruned));
    // The preview grades its frames with the live looks at once, without a rebuild.
    clock_->player().setLooks(VisibleItems::visibleFilters(st));
    if (!document_->isLoadingDocument()) {
        document_->setHasUnsavedChanges(true);
        document_->scheduleAutosave();
    }
}

TimelineEditReport VideoEditProject::applyRules(TimelineState& after, const TimelineState& before,
                                                bool deleteUncovered) {
    const int magnetMoved = TimelineEditRules::settleMagnet(after, before);
    TimelineEditReport report;
    if (linkageEnabled_) report = services_.linkage->reconcile(before, after, deleteUncovered);
    TimelineEditRules::assignLaneColors(after);
    report.magnetMoved = magnetMoved;
    return report;
}

TimelineEditReport VideoEditProject::mutate(const Change& change, bool rebuild, bool deleteUncovered) {
    endLiveEdit(false);
    const TimelineState before = state();
    TimelineState after = before;
    change(after);
    TimelineEditReport report = applyRules(after, before, deleteUncovered);
    // One comparison, list by list, decides both whether anything changed and whether only
    // the audio mix did.
    const ChangeSet changes = ChangeSet::between(before, after);
    if (!changes.any()) return report;
    history_.recordStep(before, text("Edit Timeline"));
    emit undoStackChanged();
    assignState(std::move(after), changes);
    if (rebuild) followPreview(changes.audioMixOnly);
    return report;
}

TimelineEditReport VideoEditProject::replaceState(TimelineState state, bool rebuild, bool deleteUncovered) {
    // Whole states come from callers outside the edit road (AI tools); a damaged number
    // must not reach the saved file.
    repairNonFinite(state);
    return mutate([&](TimelineState& s) { s = std::move(state); }, rebuild, deleteUncovered);
}

void VideoEditProject::commit(TimelineState state) {
    endLiveEdit(false);
    repairNonFinite(state);
    if (state == this->state()) return;
    history_.recordStep(this->state(), text("Edit Timeline"));
    emit undoStackChanged();
    installState(std::move(state));
}

void VideoEditProject::transaction(const std::string& name, const std::function<void()>& body) {
    endLiveEdit(false);
    const bool before = canUndo();
    history_.transaction(text(name), body);
    if (before != canUndo() || canUndo()) emit undoStackChanged();
}

void VideoEditProject::installState(TimelineState state) {
    const TimelineState old = this->state();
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
    // An image clip whose conversion finished meanwhile takes its movie now, with what is
    // already known of the movie (no probe is started here).
    MediaProbeCache& probes = mediaProbes();
    const auto known = [&probes](const std::string& url) -> std::optional<MediaInfo> {
        const std::optional<fs::path> movie = FileURL::toPath(url);
        return movie ? probes.cachedInfo(*movie) : std::nullopt;
    };
    if (std::optional<TimelineState> refreshed = ConvertedStills::withConvertedStills(st, known))
        assignState(std::move(*refreshed));
    // The audio mix alone goes to the running engine; a new source (a still that took its
    // movie) needs the rebuild.
    const TimelineState& now = this->state();
    followPreview(audioOnly && !(now == old) && equalApartFromAudioMix(now, old));
}

void VideoEditProject::followPreview(bool audioOnly) {
    if (audioOnly && liveApplyAudio()) return;
    scheduleRebuild();
}

void VideoEditProject::undo() {
    // An undo while a gesture is open closes the gesture first and so undoes the gesture so
    // far. Left open, its next step would put its start back over the undone edit and its end
    // register one step from there: the edit before the undone one could no longer be undone
    // on its own.
    endLiveEdit(false);
    const TimelineState current = state();
    // The history moves first; the project then installs what it gave back.
    if (!history_.undo()) return;
    TimelineState restored = history_.state();
    history_.assign(current);
    emit undoStackChanged();
    installState(std::move(restored));
}

void VideoEditProject::redo() {
    // Closed first as for undo(): left open, the gesture's next step would drop the redone
    // state and its end add an undo step that changes nothing.
    endLiveEdit(false);
    const TimelineState current = state();
    if (!history_.redo()) return;
    TimelineState restored = history_.state();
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
    if (!liveEditSnapshot_) liveEditSnapshot_ = state();
}

void VideoEditProject::liveEdit(const Change& change) {
    beginLiveEdit();
    const TimelineState& base = *liveEditSnapshot_;
    TimelineState work = base;
    change(work);
    TimelineEditRules::settleMagnet(work, base);
    if (linkageEnabled_) services_.linkage->reconcile(base, work, false);
    TimelineEditRules::assignLaneColors(work);
    assignState(std::move(work));
}

void VideoEditProject::endLiveEdit(bool rebuild) {
    if (!liveEditSnapshot_) return;
    TimelineState snapshot = std::move(*liveEditSnapshot_);
    liveEditSnapshot_.reset();
    trimGuides_.setTimes({});
    if (snapshot == state()) return;
    const bool audioOnly = equalApartFromAudioMix(state(), snapshot);
    history_.recordStep(std::move(snapshot), text("Edit Timeline"));
    emit undoStackChanged();
    if (rebuild) followPreview(audioOnly);
}

void VideoEditProject::cancelLiveEdit() {
    if (!liveEditSnapshot_) return;
    TimelineState snapshot = std::move(*liveEditSnapshot_);
    liveEditSnapshot_.reset();
    trimGuides_.setTimes({});
    assignState(std::move(snapshot));
}

// MARK: - Selection and small properties

void VideoEditProject::setSelection(EditSelection selection) {
    if (selection == selection_) return;
    selection_ = std::move(selection);
    emit selectionChanged();
}

void VideoEditProject::clearSelection() { setSelection(EditSelection{}); }

void VideoEditProject::setNotice(std::optional<std::string> notice) {
    if (notice == notice_) return;
    notice_ = std::move(notice);
    emit noticeChanged();
}

std::vector<TimelineRowSpec> VideoEditProject::timelineRows() const {
    return TimelineRowSpec::rows(state(), rowHeights_, defaultRowHeights());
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
    if (!visible_) return;
    // Every rebuild first checks the media again.
    revalidateMedia();
    preview_->schedule();
}

void VideoEditProject::stopPreview() {
    cancelLiveEdit();
    if (platform::audio::PlaybackAudioSource* engine = clock_->audioSource()) engine->pause();
    clock_->player().pause();
    clock_->unload();
    services_.audio->release();
    // Its chunks are made again once a preview build notes the media in use.
    optimizedMedia_->reset();
}

void VideoEditProject::shutDown() {
    cancelLiveEdit();
    startNewDocumentGeneration();
    document_->cancelAutosave();
    stopPreview();
    removeAllUndoActions();
}

bool VideoEditProject::isRebuilding() const { return preview_->isRebuilding(); }

std::uint64_t VideoEditProject::rebuildGeneration() const { return preview_->generation(); }

bool VideoEditProject::liveApplyAudio() {
    // A coming rebuild installs the audio itself; without an engine there is nothing to update.
    if (preview_->isRebuilding()) return false;
    if (!services_.audio->hasEngine()) return false;
    services_.audio->apply(state());
    PerfCounters::record(PerfCounters::Event::audioMixRefresh);
    return true;
}

void VideoEditProject::startNewDocumentGeneration() {
    const std::uint64_t previous = documentGeneration_;
    documentGeneration_ = ++gGenerationCounter;
    for (const CancelFlag& t : importTasks_) t->store(true);
    importTasks_.clear();
    UpscaleActivity::shared().cancelJobs(previous);
    // Work bound to the old document (a transcription, a translation job) stops.
    emit documentGenerationReplaced(previous);
}

void VideoEditProject::trackImportTask(CancelFlag task) {
    std::erase_if(importTasks_, [](const CancelFlag& t) { return t->load(); });
    importTasks_.push_back(std::move(task));
}

FilePanels& VideoEditProject::panels() {
    if (!services_.panels) services_.panels = std::make_shared<QtFilePanels>();
    return *services_.panels;
}

SaveQuestion& VideoEditProject::question() {
    if (!services_.question) services_.question = std::make_shared<QtSaveQuestion>();
    return *services_.question;
}

}  // namespace tavlen
