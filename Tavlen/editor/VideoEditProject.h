#pragma once
// The project controller of one open project: a thin observable front over the edit history
// (whole-state undo), the preview scheduler and the document (file, media records, missing
// media, autosave). Every timeline edit goes through mutate(), which closes an open gesture,
// runs the magnet, linkage and lane-colour rules and makes one undo step. Main thread only;
// every property signals only real changes.
#include "Tavlen/editor/ProjectServices.h"
#include "Tavlen/editor/edits/EditHistory.h"
#include "Tavlen/editor/edits/ProjectCommandRules.h"
#include "Tavlen/editor/edits/TimelineEditReport.h"
#include "Tavlen/editor/project/MediaResolution.h"
#include "Tavlen/editor/timeline/TimelineRowHeights.h"
#include "Tavlen/editor/project/VideoEditProjectIO.h"
#include "Tavlen/editor/timeline/EditSelection.h"
#include "Tavlen/editor/timeline/TimelineState.h"

#include <QObject>
#include <QTimer>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tavlen {

class PreviewScheduler;
class MediaProbeCache;
struct MediaFileImport;
struct TrackDropTarget;

class VideoEditProject : public QObject {
    Q_OBJECT

public:
    using Change = std::function<void(TimelineState&)>;
    using CancelFlag = std::shared_ptr<std::atomic<bool>>;

    explicit VideoEditProject(QObject* parent = nullptr);
    explicit VideoEditProject(ProjectServices services, QObject* parent = nullptr);
    ~VideoEditProject() override;

    // Timeline state and the mutation entry.
    const TimelineState& state() const { return history_.state(); }
    // Assigns without an undo step (the state observer runs: selection pruning, unsaved mark).
    void setState(TimelineState state);
    // The one undoable edit road: `change` edits a copy; magnet, linkage (when on) and lane
    // colours follow; a real change is one "Edit Timeline" step. `rebuild` says whether the
    // preview follows, `deleteUncovered` whether the linkage deletes items left uncovered.
    TimelineEditReport mutate(const Change& change, bool rebuild = true, bool deleteUncovered = false);
    // A whole prepared state as one step, without the magnet, linkage or colour rules.
    void commit(TimelineState state);
    // A whole state as the edit of one mutation (the rules then compare it with the current).
    TimelineEditReport replaceState(TimelineState state, bool rebuild, bool deleteUncovered);
    // Everything that `body` commits is one undo step (a round of AI work).
    void transaction(const std::string& name, const std::function<void()>& body);
    bool canUndo() const { return history_.canUndo(); }
    bool canRedo() const { return history_.canRedo(); }
    std::string undoActionName() const { return history_.undoName(); }
    void undo();
    void redo();
    void removeAllUndoActions();
    const EditHistory& history() const { return history_; }
    void setHistoryLimits(EditHistory::Limits limits) { history_.setLimits(limits); }

    // Gestures: many steps, one undo step.
    void beginLiveEdit();
    void liveEdit(const Change& change);
    void endLiveEdit(bool rebuild);
    void cancelLiveEdit();
    bool isInLiveEdit() const { return liveEditSnapshot_.has_value(); }

    // Preview.
    void scheduleRebuild();
    bool liveApplyAudio();
    PreviewScheduler& preview() { return *preview_; }
    bool isRebuilding() const;
    std::uint64_t rebuildGeneration() const;
    const PixelSize& renderSize() const { return renderSize_; }
    void setRenderSize(PixelSize size);
    // Whether the project is shown (the registry sets it); hidden projects get no rebuild.
    void setVisible(bool visible) { visible_ = visible; }
    bool isVisible() const { return visible_; }
    // The playhead of the preview's clock, in seconds.
    double playheadTime() const { return playheadTime_; }
    void setPlayheadTime(double t) { playheadTime_ = t; }

    // Selection.
    const EditSelection& selection() const { return selection_; }
    void setSelection(EditSelection selection);
    void clearSelection();
    void selectClips(const std::set<platform::Uuid>& ids);
    void selectShapes(const std::set<platform::Uuid>& ids);
    void selectTextOverlays(const std::set<platform::Uuid>& ids);
    void selectSubtitleCues(const std::set<platform::Uuid>& ids);
    void selectFilters(const std::set<platform::Uuid>& ids);
    void selectFilter(const std::optional<platform::Uuid>& id, bool extending);
    void selectMarker(const std::optional<MarkerRef>& marker);
    void selectRuler();
    void selectTransitionSeam(const std::optional<platform::Uuid>& clipID);
    void deselectTextOverlay(const platform::Uuid& id);
    void deleteSelection();
    void toggleHiddenSelection();

    // Editor switches and preferences.
    bool magnetEnabled() const { return magnetEnabled_; }
    void setMagnetEnabled(bool on);
    bool snappingEnabled() const { return snappingEnabled_; }
    void setSnappingEnabled(bool on);
    bool linkageEnabled() const { return linkageEnabled_; }
    void setLinkageEnabled(bool on);
    bool timelineFollowsPlayhead() const { return timelineFollowsPlayhead_; }
    void setTimelineFollowsPlayhead(bool on);
    double pixelsPerSecond() const { return pixelsPerSecond_; }
    void setPixelsPerSecond(double value);
    double defaultVideoRowHeight() const { return defaultVideoRowHeight_; }
    double defaultAudioRowHeight() const { return defaultAudioRowHeight_; }
    // `lane` none is the main row.
    void setRowHeight(double height, const std::optional<platform::Uuid>& lane, TrackRowKind kind);

    // Canvas, frame rate, shapes.
    int canvasEditGeneration() const { return canvasEditGeneration_; }
    void setCanvasRatio(CanvasRatio ratio);
    void setFrameRate(ProjectFrameRate rate);
    void addShape(ShapeKind kind);
    void deleteShape(const platform::Uuid& id);

    // Named edits.
    TimelineEditReport setMasterVolume(double volume);
    TimelineEditReport setTrackVolume(double volume, TrackSlot slot);
    TimelineEditReport toggleTrackHidden(TrackSlot slot);
    TimelineEditReport toggleSubtitleHidden();
    TimelineEditReport toggleTranslationHidden();
    TimelineEditReport setSubtitleMaxLines(int lines);
    TimelineEditReport setSubtitleHighlight(std::optional<SubtitleWordHighlight> highlight);
    TimelineEditReport useBurnInSubtitleStyle();
    TimelineEditReport resetTranslationLayout();
    TimelineEditReport unlinkSubtitles();
    TimelineEditReport editSubtitles(const std::function<void(SubtitleDocumentModel&, SubtitleCompanion&)>& change);
    TimelineEditReport setClipSpeed(const std::set<platform::Uuid>& clipIDs, double speed);
    TimelineEditReport applyTransitionToAll(ClipTransition transition, double duration);
    TimelineEditReport clearAllTransitions();
    TimelineEditReport switchClipTrack(const platform::Uuid& clipID);
    TimelineEditReport appendFilter(FilterClip look);
    TimelineEditReport setProduction(FilmProductionState plan);
    const EditClip* mainClipUnderPlayhead() const;

    // Media import.
    void importFiles(const std::vector<std::filesystem::path>& files, bool toUpperTrack);
    // The files that can become clips, in the given order, probed through mediaProbes();
    // `done` runs on the main thread (not at all when the project is gone by then).
    void mediaImports(const std::vector<std::filesystem::path>& urls,
                      std::function<void(std::vector<MediaFileImport>)> done);
    // Dropped or pasted files: the first subtitle file becomes the subtitle track at once; the
    // media files are probed and land at `at` on `target` (or the tracks their kinds choose)
    // in one undoable edit, unless another document was loaded meanwhile.
    void importDroppedFiles(const std::vector<std::filesystem::path>& urls, double at,
                            std::optional<TrackDropTarget> target, std::uint64_t generation);
    // The toolbar's import commands: media files (and, unless `mediaOnly`, a subtitle file)
    // chosen in the open panel go to importFiles; a chosen subtitle file becomes the track.
    void presentMediaImportPanel(bool mediaOnly);
    void presentSubtitleImportPanel();
    // True when the clipboard held local files and their import started.
    bool pasteMediaFiles();
    // The drop start snapped (either edge, within 7 points) to the timeline's snap times, and the guides.
    std::pair<double, std::vector<double>> snappedDropStart(double start, double duration) const;
    void reportUnusableFiles(const std::vector<std::filesystem::path>& files);
    // What this project learnt about its media files, shared by every feature.
    MediaProbeCache& mediaProbes();
    void addMedia(std::vector<std::filesystem::path> files, bool toUpperTrack, std::uint64_t generation,
                  bool ignoringGeneration);
    void addImages(std::vector<std::filesystem::path> files, bool toUpperTrack, std::uint64_t generation,
                   bool ignoringGeneration);
    void addAudio(std::vector<std::filesystem::path> files, std::uint64_t generation, bool ignoringGeneration);
    void endImportBatch(std::size_t files);
    void endImport();
    std::int64_t importingCount() const { return importingCount_; }
    // Turns the image clip `clipID` into a video clip made from `image`; `done` runs after.
    void convertStill(const platform::Uuid& clipID, const std::filesystem::path& image, std::uint64_t generation,
                      std::function<void()> done = {});

    const std::optional<std::string>& notice() const { return notice_; }
    void setNotice(std::optional<std::string> notice);
    const TimelineRowHeights& rowHeights() const { return rowHeights_; }
    void setRowHeights(TimelineRowHeights heights);
    bool commitSubtitleDraft() { return false; }  // no inline subtitle editor holds a draft yet

    // Document state.
    const std::optional<std::filesystem::path>& documentURL() const { return documentURL_; }
    void setDocumentURL(std::optional<std::filesystem::path> url);
    bool hasUnsavedChanges() const { return hasUnsavedChanges_; }
    const std::vector<std::string>& missingMedia() const { return missingMedia_; }
    void setMissingMedia(std::vector<std::string> urls);
    bool isLoadingDocument() const { return isLoadingDocument_; }
    bool isCheckingMedia() const { return mediaCheckRunning_; }
    bool hasPendingAutosave() const { return autosaveTimer_.isActive(); }
    const MediaRecordsByPath& mediaRecords() const { return mediaRecords_; }
    const std::optional<std::string>& documentBookmark() const { return documentBookmark_; }
    std::uint64_t documentGeneration() const { return documentGeneration_; }
    std::uint64_t openRequestToken() const { return openRequestToken_; }
    void startNewDocumentGeneration();
    void trackImportTask(CancelFlag task);
    // Work still running for this project (loads, checks, conversions, downloads).
    int pendingWork() const { return pendingWork_; }

    // Lifecycle.
    void open(const std::filesystem::path& file, std::function<void()> done = {});
    void newProject();
    void presentOpenPanel(std::function<void()> done = {});
    std::string displayName() const;
    bool isUntitled() const { return !documentURL_; }
    bool confirmClose();
    bool askSaveBeforeClosing();
    void reset();

    // Saving.
    bool save();
    bool saveAs(const std::filesystem::path& file);
    bool saveIfNeeded();
    void saveCommand();
    void presentSavePanel();
    std::string proposedFileName() const;
    void scheduleAutosave();
    void revealInFinder();
    void setAutosaveDelay(int milliseconds) { autosaveDelayMs_ = milliseconds; }

    // Media.
    void revalidateMedia();
    void applyMediaCheck(const std::map<std::string, std::string>& relocations,
                         const std::vector<std::string>& missing);
    void presentRelinkPanel(const std::string& missingURL);
    void regenerateStills(std::vector<VideoEditProjectIO::StillRegeneration> stills, std::uint64_t generation);
    void restoreLibraryAudio();
    void applyLibraryAudio(const std::string& key, const std::filesystem::path& file);

    // Collaborators after construction (tests and the shell's late wiring).
    void setFilePanels(std::shared_ptr<FilePanels> panels) { services_.panels = std::move(panels); }
    void setSaveQuestion(std::shared_ptr<SaveQuestion> question) { services_.question = std::move(question); }
    void setSettings(std::shared_ptr<SettingsStore> settings) { services_.settings = std::move(settings); }
    void setLibraryAudioSource(std::shared_ptr<LibraryAudioSource> source) {
        services_.libraryAudio = std::move(source);
    }
    // Where still conversions find ffmpeg instead of waiting for the shared media toolchain
    // (a locator that gives nullopt means there is none).
    void setVideoEngineLocator(std::function<std::optional<std::filesystem::path>()> locator) {
        services_.videoEngine = std::move(locator);
    }
    void setRecorderBusy(std::function<bool()> check) { services_.recorderBusy = std::move(check); }
    // The process-wide fallback for projects made without a recorder check.
    static void setRecorderBusyCheck(std::function<bool()> check);

signals:
    void stateChanged(const tavlen::ChangeSet& changes);
    void snappingEnabledChanged();
    void linkageEnabledChanged();
    void timelineFollowsPlayheadChanged();
    void pixelsPerSecondChanged();
    void canvasEditGenerationChanged();
    void renderSizeChanged();
    void importingCountChanged();
    void selectionChanged();
    void magnetEnabledChanged();
    void noticeChanged();
    void rowHeightsChanged();
    void documentURLChanged();
    void hasUnsavedChangesChanged();
    void missingMediaChanged();
    void undoStackChanged();

private:
    void stateDidSet();
    void assignState(TimelineState state);
    void assignState(TimelineState state, const ChangeSet& changes);
    void installState(TimelineState state);
    // The mutation road shared by mutate() and replaceState().
    TimelineEditReport applyRules(TimelineState& after, const TimelineState& before, bool deleteUncovered);
    void followPreview(bool audioOnly);
    void readPreferences();
    void writePreference(const char* key, bool value);
    void copySwitchToOthers(bool (VideoEditProject::*get)() const, void (VideoEditProject::*set)(bool));
    bool recorderIsBusy() const;
    std::optional<std::filesystem::path> resolvedVideoEngine() const;
    std::string text(std::string_view english) const;
    void setImportingCount(std::int64_t count);
    void importNext(std::shared_ptr<struct ImportBatch> batch);
    // Reads, decodes and installs a subtitle file as one undoable edit; failures become the notice.
    void attachSubtitleFile(const std::filesystem::path& file);
    void setHasUnsavedChanges(bool value);
    void assignWhileLoading(TimelineState state);
    void install(VideoEditProjectIO::LoadResult result, const std::filesystem::path& file);
    void followRelocations(const std::map<std::string, std::string>& relocations);
    void startStillTask(std::vector<VideoEditProjectIO::StillRegeneration> stills);
    // Gives the ffmpeg executable once the shared media toolchain has one (or nothing when it
    // gives up, after at most 130 looks 150 ms apart, or when the task is cancelled).
    void waitForVideoEngine(CancelFlag cancel, std::function<void(std::optional<std::filesystem::path>)> done);
    void convertStills(std::vector<VideoEditProjectIO::StillRegeneration> stills, std::uint64_t generation,
                       CancelFlag cancel, std::optional<std::filesystem::path> engine);
    std::filesystem::path workspaceFolder() const;
    std::optional<std::filesystem::path> projectFolder() const;
    FilePanels& panels();
    SaveQuestion& question();

    ProjectServices services_;
    std::shared_ptr<MediaProbeCache> mediaProbes_;
    EditHistory history_;
    std::optional<TimelineState> liveEditSnapshot_;
    PreviewScheduler* preview_ = nullptr;
    EditSelection selection_;
    bool magnetEnabled_ = false;
    bool snappingEnabled_ = true;
    bool linkageEnabled_ = true;
    bool timelineFollowsPlayhead_ = false;
    double pixelsPerSecond_ = 24;
    double defaultVideoRowHeight_ = 54;
    double defaultAudioRowHeight_ = 34;
    int canvasEditGeneration_ = 0;
    PixelSize renderSize_{1920, 1080};
    bool visible_ = true;
    double playheadTime_ = 0;
    std::int64_t importingCount_ = 0;
    std::optional<std::string> notice_;
    TimelineRowHeights rowHeights_;

    std::optional<std::filesystem::path> documentURL_;
    bool hasUnsavedChanges_ = false;
    std::vector<std::string> missingMedia_;
    bool mediaCheckRunning_ = false;
    bool isLoadingDocument_ = false;
    QTimer autosaveTimer_;
    int autosaveDelayMs_ = 2000;
    MediaRecordsByPath mediaRecords_;
    std::optional<std::string> documentBookmark_;
    std::uint64_t documentGeneration_ = 0;
    std::vector<CancelFlag> importTasks_;
    std::uint64_t openRequestToken_ = 0;
    int pendingWork_ = 0;
    bool askingForNewPlace_ = false;
};

}  // namespace tavlen
