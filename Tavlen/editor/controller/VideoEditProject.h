#pragma once
// The project controller of one open project: a thin observable front over the edit history
// (whole-state undo), the preview scheduler, the document session (file, media records,
// open, save, autosave) and the media watch (missing media, relinking, stills, library
// audio). Every timeline edit goes through mutate(), which closes an open gesture,
// runs the magnet, linkage and lane-colour rules and makes one undo step. Main thread only;
// every property signals only real changes.
#include "Tavlen/editor/controller/DocumentSession.h"
#include "Tavlen/editor/controller/MediaWatch.h"
#include "Tavlen/editor/controller/ProjectServices.h"
#include "Tavlen/editor/controller/SubtitleTextDraft.h"
#include "Tavlen/editor/controller/TrimGuideState.h"
#include "Tavlen/editor/import/AITimelinePlacement.h"
#include "Tavlen/editor/import/MediaImportRules.h"
#include "model/edits/EditHistory.h"
#include "model/edits/ProjectCommandRules.h"
#include "model/edits/TimelineEditReport.h"
#include "model/edits/VolumePreviewEdits.h"
#include "model/project/MediaResolution.h"
#include "model/rules/ClipDragPlan.h"
#include "model/rules/TimelineLinkage.h"
#include "model/rules/TimelineTool.h"
#include "model/rules/TimelineTrim.h"
#include "model/timeline/TimelineRowHeights.h"
#include "model/project/VideoEditProjectIO.h"
#include "model/timeline/EditSelection.h"
#include "model/timeline/TimelineState.h"
#include "Tavlen/editor/workspace/FilePanels.h"

#include <QObject>
#include <QPointer>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

namespace tavlen {

class AudioMeterEngine;
class PlayerClock;
class PreviewScheduler;
class MediaProbeCache;
class OptimizedMediaCoordinator;
struct MediaFileImport;
struct TrackDropTarget;
struct TimelineRowSpec;
struct FreezeOutcome;
struct FreezeRun;

class VideoEditProject : public QObject {
    Q_OBJECT

public:
    using Change = std::function<void(TimelineState&)>;
    using CancelFlag = std::shared_ptr<std::atomic<bool>>;

    explicit VideoEditProject(QObject* parent = nullptr);
    explicit VideoEditProject(ProjectServices services, QObject* parent = nullptr);
    // With the document's autosave timer and the runners of the document and the media watch
    // handed in (tests); none given: a main-thread timer and one worker each.
    VideoEditProject(ProjectServices services, std::unique_ptr<AutosaveTimer> autosave,
                     std::unique_ptr<TaskRunner> documentRunner, std::unique_ptr<TaskRunner> mediaRunner,
                     QObject* parent = nullptr);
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
    // Everything that `body` commits is one undo step (a round of AI work), named `name` in the
    // interface language.
    void transaction(const std::string& name, const std::function<void()>& body);
    bool canUndo() const { return history_.canUndo(); }
    bool canRedo() const { return history_.canRedo(); }
    // The names of the steps an undo and a redo would take, as the Edit menu shows them.
    std::string undoActionName() const { return history_.undoName(); }
    std::string redoActionName() const { return history_.redoName(); }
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
    // One step of a drag of a subtitle box: `layout` for the dragged track and, when given,
    // `other` for the other track, so that it stays where it was.
    void liveSetSubtitleLayout(const SubtitleLayout& layout, bool translation, const std::optional<SubtitleLayout>& other);
    // One step of a canvas drag of a clip's frame: the centre clamped to 0...1, the size to
    // 0.02...4, keys at `playhead` (the clock's time, never a peek) when position or scale
    // is keyed and the playhead lies on the clip, else the static placement.
    void livePlacement(const platform::Uuid& clipID, double centerX, double centerY, double width, double height,
                       double playhead);
    // One step of a gesture on a text overlay (normalised afterwards).
    void liveUpdateTextOverlay(const platform::Uuid& id, const std::function<void(TextOverlay&)>& change);
    // One step of an edge trim: `edge` true for the start edge, `change` the move since the
    // gesture began. Trimming a selected item trims the whole selection together.
    void liveTrim(const TimelineTrim::Member& member, bool edge, double change);
    // Where the timeline draws trim guide lines; empty outside a trim.
    const TrimGuideState& trimGuides() const { return trimGuides_; }
    // The times a dragged item may snap to; empty while snapping is off.
    std::vector<double> snapTimes(const std::unordered_set<platform::Uuid>& excluding) const;

    // Drags: a plan when the drag begins, one undo step when it ends.
    struct DragAttachments {
        std::vector<ClipDragPlan::Item> shapes, texts, cues, filters;
        std::unordered_set<platform::Uuid> ids;
    };
    std::unordered_set<platform::Uuid> clipDragIDs(const platform::Uuid& clipID) const;
    std::optional<ClipDragPlan> clipDragPlan(const platform::Uuid& clipID, TrackSlot from) const;
    std::optional<ClipDragPlan> shapeDragPlan(const platform::Uuid& shapeID) const;
    std::optional<ClipDragPlan> cueDragPlan(const platform::Uuid& cueID) const;
    std::optional<ClipDragPlan> textDragPlan(const platform::Uuid& textID) const;
    // A selected look drags every selected look; each stops at the looks of its layer that stay.
    std::optional<ClipDragPlan> filterDragPlan(const platform::Uuid& filterID) const;
    // `textRow` none keeps a dragged text overlay on its own row.
    TimelineEditReport applyDrag(const ClipDragPlan& plan, const DragResolution& resolution,
                                 std::optional<int> textRow);
    // The selected shapes, texts, cues and looks that move along with a drag of `dragged`.
    DragAttachments dragAttachments(const platform::Uuid& dragged,
                                    const std::unordered_set<platform::Uuid>& moving) const;
    // The items attached through the linkage to the main-track clips among `clipIDs`.
    TimelineLinkage::Attachments linkedAttachments(const std::unordered_set<platform::Uuid>& clipIDs) const;

    // Preview.
    void scheduleRebuild();
    // Stops playback for good: the engine and the picture pause, the clock lets go of both and
    // goes back to 0, the preview's audio engine stops and is let go, and the optimized media
    // work stops. A project that stays open without a window keeps its history, autosave and
    // imports.
    void stopPreview();
    // Ends the project's work before it goes away: the live edit, the document's work, the
    // pending autosave, the preview and the undo history.
    void shutDown();
    bool liveApplyAudio();
    // A clip's volume line is being dragged: the engine already hears the change, the state
    // takes it when the drag ends. Not saved, not undone.
    bool isDraggingVolume() const { return isDraggingVolume_; }
    void setDraggingVolume(bool on) { isDraggingVolume_ = on; }
    // One step of a live volume preview: the running engine hears `preview`, a copy of the
    // state that the project does not take. Let through at most once per 0.05 s (shared by
    // every live audio preview of the project), not while a rebuild runs, not without an
    // engine; answers whether the engine got it.
    bool previewLiveAudio(const TimelineState& preview);
    // When a live audio preview last went through (seconds of a monotonic clock).
    double lastLiveAudioPreview() const { return liveAudioThrottle_.lastPreview(); }
    PreviewScheduler& preview() { return *preview_; }
    // The project's driver of the optimized media cache; made with the project, never replaced.
    OptimizedMediaCoordinator& optimizedMedia() const { return *optimizedMedia_; }
    // The project's playback clock (its playhead follows the clock's time), the engine and
    // audio of its preview, and its level meters.
    PlayerClock& clock() const { return *clock_; }
    PreviewEngine& previewEngine() const { return *services_.preview; }
    PreviewAudio& previewAudio() const { return *services_.audio; }
    AudioMeterEngine& meters() const { return *meters_; }
    // The application-wide burn-in style the shell handed in; null when it handed in none.
    const std::shared_ptr<BurnInStyleSource>& burnInStyleSource() const { return services_.burnInStyle; }
    const std::shared_ptr<TimelineLibraryDrop>& libraryDrop() const { return services_.libraryDrop; }
    // What makes the library column's audio page; unset when the shell handed in none.
    const LibraryAudioPanelMaker& libraryAudioPanelMaker() const { return services_.libraryAudioPanel; }
    // The style the project's subtitles are drawn and burned with: its own when it has one,
    // else the application-wide one (the default style when none was handed in).
    BurnInStyle subtitleStyle() const;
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
    // The text overlay whose inline editor the preview should show; not saved, not undone.
    const std::optional<platform::Uuid>& textEditingRequest() const { return textEditingRequest_; }
    void setTextEditingRequest(std::optional<platform::Uuid> id);
    // What the preview canvases show at a time: drawn shapes that are not hidden (covers
    // excluded) and text overlays that are not hidden, each in drawing order.
    std::vector<ShapeAnnotation> visibleDrawnShapes(double at) const;
    std::vector<TextOverlay> visibleTextOverlays(double at) const;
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
    // The timeline's mouse tool; every project starts with select and it is not saved.
    TimelineTool activeTool() const { return activeTool_; }
    void setActiveTool(TimelineTool tool);
    // Whether the editor's right column shows the subtitle list instead of the inspector.
    bool showsSubtitleList() const { return showsSubtitleList_; }
    void setShowsSubtitleList(bool on);
    double defaultVideoRowHeight() const { return defaultVideoRowHeight_; }
    double defaultAudioRowHeight() const { return defaultAudioRowHeight_; }
    RowHeightRules::DefaultHeights defaultRowHeights() const { return {defaultVideoRowHeight_, defaultAudioRowHeight_}; }
    // The timeline's rows in display order, track rows without a stored height at the
    // project's default heights: the one list every view, drop and hit test lays out.
    std::vector<TimelineRowSpec> timelineRows() const;
    // `lane` none is the main row.
    void setRowHeight(double height, const std::optional<platform::Uuid>& lane, TrackRowKind kind);
    // Row heights a person chose (a dragged row edge, a row zoom): stored, and the project is
    // marked unsaved and autosaved, as the file keeps them. Outside a document load only.
    void changeRowHeights(TimelineRowHeights heights);

    // Canvas, frame rate, shapes.
    int canvasEditGeneration() const { return canvasEditGeneration_; }
    void setCanvasRatio(CanvasRatio ratio);
    void setFrameRate(ProjectFrameRate rate);
    void addShape(ShapeKind kind);
    // One undo step that removes every shape with the id; the id leaves the selected shapes.
    void removeShape(const platform::Uuid& id);
    // One step of a live strength edit of a look, begun when none runs; the caller ends it.
    void liveSetFilterStrength(const platform::Uuid& id, double strength);

    // Named edits.
    TimelineEditReport setMasterVolume(double volume);
    TimelineEditReport setTrackVolume(double volume, TrackSlot slot);
    TimelineEditReport toggleTrackHidden(TrackSlot slot);
    TimelineEditReport toggleSubtitleHidden();
    TimelineEditReport toggleTranslationHidden();
    TimelineEditReport setSubtitleMaxLines(int lines);
    TimelineEditReport setSubtitleHighlight(std::optional<SubtitleWordHighlight> highlight);
    // Drops the project's own subtitle style, so the Burn In page's style applies again; no
    // step when the project has none.
    TimelineEditReport useBurnInSubtitleStyle();
    TimelineEditReport resetTranslationLayout();
    TimelineEditReport unlinkSubtitles();
    // An undoable edit of the cues through the state's one document entry, without creating a
    // document: nothing runs on a project without subtitles. `link` goes to the linkage.
    using SubtitleChange = TimelineState::SubtitleDocumentChange;
    TimelineEditReport editSubtitles(bool rebuild, bool link, const SubtitleChange& change);
    // Both flags off, as every line edit of the editor.
    TimelineEditReport editSubtitles(const SubtitleChange& change);
    TimelineEditReport setClipSpeed(const std::set<platform::Uuid>& clipIDs, double speed);
    TimelineEditReport switchClipTrack(const platform::Uuid& clipID);
    TimelineEditReport splitAtPlayhead();
    TimelineEditReport splitClip(const platform::Uuid& clipID, double at);
    TimelineEditReport trimToPlayhead(bool leadingEdge);
    TimelineEditReport applyPlannedPlacement(const std::vector<AITimelineEdits::PlannedClip>& planned, bool ripple,
                                             bool moveLinked);
    // The state an export renders: the selected clips only when asked and any are selected.
    TimelineState exportState(bool selectionOnly) const;
    // The clip when the selection holds exactly one item and it is an existing clip.
    std::optional<EditClip> selectedClip() const;
    TimelineEditReport appendFilter(FilterClip look);
    TimelineEditReport setProduction(StoredFilmProduction plan);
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
    // The import commands of the toolbar and the start screen: media files (and, unless
    // `mediaOnly`, a subtitle file) chosen in the open panel go to importFiles; a chosen
    // subtitle file becomes the track.
    void presentMediaImportPanel(bool mediaOnly);
    void presentSubtitleImportPanel();
    // Every import panel (these two and the start screen's): it opens in the folder the last
    // import was chosen from (kept in the settings), else the home folder, and remembers the
    // folder of what is chosen.
    std::vector<std::filesystem::path> chooseImportFiles(FilePanels::OpenRequest request, bool allowsMultiple);
    // True when the clipboard held local files and their import started.
    bool pasteMediaFiles();
    // The drop start snapped (either edge, within 7 points) to the timeline's snap times, and the guides.
    std::pair<double, std::vector<double>> snappedDropStart(double start, double duration) const;
    void reportUnusableFiles(const std::vector<std::filesystem::path>& files);
    // Adds refused files to the notice that names them. While that notice is still shown, a
    // later import's refusals join it, so one drop never hides the files of the drop before.
    void noteRefusedImports(const std::vector<MediaImportRules::RefusedFile>& files);
    // Adds files whose clips keep only their first 100 hours to the notice that names them, joined the
    // same way; `afterShown` keeps what the notice says now in front of it.
    void noteHeldLengths(const std::vector<std::filesystem::path>& files, bool afterShown = false);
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
    // Converts pasted image clips one after another, as one import that a new document cancels.
    struct StillToConvert {
        platform::Uuid clip;
        std::filesystem::path image;
    };
    void convertStillsInTurn(std::vector<StillToConvert> stills, std::uint64_t generation);

    // Freeze frames: the frame of a video clip at a time becomes a still clip inserted there.
    // One runs at a time; while it runs it counts as an import.
    bool isFreezing() const { return isFreezing_; }
    // Not while freezing; else whether a clip to freeze lies under the playhead.
    bool canFreezeAtPlayhead() const;
    std::optional<EditClip> freezeTarget() const;
    bool canFreeze(const EditClip& clip, double at) const;
    // The editor's command: freezes the target at the playhead for 2 s in the background;
    // failures become the notice.
    void freezeFrameAtPlayhead();
    // Receives the timeline edit and must run it exactly once before it returns.
    using FreezePerform = std::function<void(const std::function<void()>& edit)>;
    // Freezes `clipID` at `at` for `duration` seconds; `done` gets the outcome on the main
    // thread (not at all when the project goes first).
    void freezeFrame(const platform::Uuid& clipID, double at, double duration, FreezePerform perform,
                     std::function<void(FreezeOutcome)> done);

    const std::optional<std::string>& notice() const { return notice_; }
    void setNotice(std::optional<std::string> notice);
    const TimelineRowHeights& rowHeights() const { return rowHeights_; }
    // Stores them only: the document's load and reset, which mark nothing.
    void setRowHeights(TimelineRowHeights heights);

    // The text of a line being typed lives in the draft; the timeline changes only when the
    // draft is committed (one "Edit Timeline" step), which saving and closing do as well.
    const std::optional<SubtitleTextDraft>& subtitleDraft() const { return subtitleDraft_; }
    // Commits another cue's draft first; a running draft of this cue stays as it is.
    void beginSubtitleDraft(const platform::Uuid& cueID);
    void setSubtitleDraftText(const std::string& text, const platform::Uuid& cueID);
    // True when the draft's text went to an edit. The draft is gone afterwards in every case;
    // an unchanged text, or a cue changed or removed meanwhile, writes nothing.
    bool commitSubtitleDraft();
    // What a text field reads and writes for the cue: the draft's text, else the cue's.
    struct SubtitleTextBinding {
        std::function<std::string()> get;
        std::function<void(const std::string&)> set;
    };
    SubtitleTextBinding subtitleTextBinding(const platform::Uuid& cueID);
    // The text of the last draft that could not be written because its line changed or went
    // while it was typed (undo, an AI tool, the linkage); the notice says so and the text is
    // also put on the clipboard. Cleared when a later draft commits.
    const std::optional<SubtitleTextDraft>& droppedSubtitleDraft() const { return droppedSubtitleDraft_; }

    // Line edits, each one undoable "Edit Timeline" step without a preview rebuild; ids that
    // no cue has, or a project without subtitles, change nothing and register nothing. A time
    // is set only when it is finite, not below 0 and the start lies before the end.
    void setSubtitleCueTime(const platform::Uuid& id, double start, double end);
    void deleteSubtitleCues(const std::unordered_set<platform::Uuid>& ids);
    // The first part keeps the text and the words; the second starts empty.
    void splitSubtitleCue(const platform::Uuid& id, double at);
    void mergeSubtitleCues(const std::unordered_set<platform::Uuid>& ids);
    // Reads, decodes and parses a subtitle file off the main thread (at most
    // MediaImportRules::kMaxSubtitleFileBytes, whatever its extension) and makes it the
    // original track as one undoable edit; failures become the notice and change nothing.
    // Every text and number of the file is held to the bound a project keeps (a cue's times
    // within 100 hours, a style's sizes), and the notice says which were. `done` runs on the main
    // thread afterwards, while the project exists, and learns whether the file became the
    // subtitle track and the sentence of what was held; nothing lands once another document
    // was loaded meanwhile. What `done` commits joins the attachment's undo step.
    struct SubtitleAttachment {
        bool attached = false;
        std::optional<std::string> heldNote;
    };
    void attachSubtitleFile(const std::filesystem::path& file,
                            std::function<void(const SubtitleAttachment&)> done = {});
    // A click on a cue in the timeline: only this cue, or with `extending` the cue toggled in
    // the cue selection.
    void selectSubtitleCue(const platform::Uuid& id, bool extending);

    // The parts the project is made of.
    DocumentSession& document() { return *document_; }
    const DocumentSession& document() const { return *document_; }
    MediaWatch& media() { return *media_; }
    const MediaWatch& media() const { return *media_; }

    // Document state.
    const std::optional<std::filesystem::path>& documentURL() const { return document_->documentURL(); }
    void setDocumentURL(std::optional<std::filesystem::path> url) { document_->setDocumentURL(std::move(url)); }
    bool hasUnsavedChanges() const { return document_->hasUnsavedChanges(); }
    const std::vector<std::string>& missingMedia() const { return media_->missingMedia(); }
    void setMissingMedia(std::vector<std::string> urls) { media_->setMissingMedia(std::move(urls)); }
    bool isLoadingDocument() const { return document_->isLoadingDocument(); }
    bool isCheckingMedia() const { return media_->isChecking(); }
    bool hasPendingAutosave() const { return document_->hasPendingAutosave(); }
    const MediaRecordsByPath& mediaRecords() const { return document_->mediaRecords(); }
    const std::optional<std::string>& documentBookmark() const { return document_->documentBookmark(); }
    std::uint64_t documentGeneration() const { return documentGeneration_; }
    std::uint64_t openRequestToken() const { return document_->openRequestToken(); }
    void startNewDocumentGeneration();
    void trackImportTask(CancelFlag task);
    // Work still running for this project (loads, checks, conversions, downloads).
    int pendingWork() const { return pendingWork_; }

    // Lifecycle.
    void open(const std::filesystem::path& file, std::function<void()> done = {}) { document_->open(file, std::move(done)); }
    // Opens the file into a project just made for it: nothing of its own is closed.
    void openFresh(const std::filesystem::path& file, std::function<void()> done) {
        document_->open(file, std::move(done), true);
    }
    void newProject() { document_->newProject(); }
    void presentOpenPanel(std::function<void()> done = {}) { document_->presentOpenPanel(std::move(done)); }
    std::string displayName() const { return document_->displayName(); }
    bool isUntitled() const { return !documentURL(); }
    bool confirmClose() { return document_->confirmClose(); }
    bool askSaveBeforeClosing() { return document_->askSaveBeforeClosing(); }
    void reset() { document_->reset(); }

    // Saving.
    bool save() { return document_->save(); }
    bool saveAs(const std::filesystem::path& file) { return document_->saveAs(file); }
    bool saveIfNeeded() { return document_->saveIfNeeded(); }
    void saveCommand() { document_->saveCommand(); }
    void presentSavePanel() { document_->presentSavePanel(); }
    std::string proposedFileName() const { return document_->proposedFileName(); }
    void scheduleAutosave() { document_->scheduleAutosave(); }
    void revealInFinder() { document_->revealInFinder(); }
    void setAutosaveDelay(int milliseconds) { document_->setAutosaveDelay(milliseconds); }

    // Media.
    void revalidateMedia() { media_->revalidate(); }
    void applyMediaCheck(const std::map<std::string, std::string>& relocations,
                         const std::vector<std::string>& missing) {
        media_->applyMediaCheck(relocations, missing);
    }
    void presentRelinkPanel(const std::string& missingURL) { media_->presentRelinkPanel(missingURL); }
    void regenerateStills(std::vector<VideoEditProjectIO::StillRegeneration> stills, std::uint64_t generation) {
        media_->regenerateStills(std::move(stills), generation);
    }
    void restoreLibraryAudio() { media_->restoreLibraryAudio(); }
    void applyLibraryAudio(const std::string& key, const std::filesystem::path& file) {
        media_->applyLibraryAudio(key, file);
    }

    // The open and save panels of this project (the application's, unless handed in).
    FilePanels& filePanels() { return panels(); }

    // Collaborators after construction (tests and the shell's late wiring).
    void setFilePanels(std::shared_ptr<FilePanels> panels) { services_.panels = std::move(panels); }
    void setSaveQuestion(std::shared_ptr<SaveQuestion> question) { services_.question = std::move(question); }
    void setSettings(std::shared_ptr<SettingsStore> settings) { services_.settings = std::move(settings); }
    void setLibraryAudioSource(std::shared_ptr<LibraryAudioSource> source) {
        services_.libraryAudio = std::move(source);
    }
    void setLibraryDrop(std::shared_ptr<TimelineLibraryDrop> drop) { services_.libraryDrop = std::move(drop); }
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
    void activeToolChanged();
    void showsSubtitleListChanged();
    void canvasEditGenerationChanged();
    void renderSizeChanged();
    void importingCountChanged();
    void selectionChanged();
    void textEditingRequestChanged();
    void subtitleDraftChanged();
    void magnetEnabledChanged();
    void noticeChanged();
    void rowHeightsChanged();
    void documentURLChanged();
    void hasUnsavedChangesChanged();
    void missingMediaChanged();
    void undoStackChanged();
    void isFreezingChanged();
    // A new document replaced the one of generation `previous`.
    void documentGenerationReplaced(std::uint64_t previous);

private:
    struct StillTurns;
    static void convertNextStill(QPointer<VideoEditProject> project, std::shared_ptr<StillTurns> turns);
    friend class DocumentSession;
    friend class MediaWatch;
    friend struct FreezeRun;

    void stateDidSet();
    void assignState(TimelineState state);
    void assignState(TimelineState state, const ChangeSet& changes);
    void installState(TimelineState state);
    // The mutation road shared by mutate() and replaceState().
    TimelineEditReport applyRules(TimelineState& after, const TimelineState& before, bool deleteUncovered);
    void followPreview(bool audioOnly);
    // Widens clip ids by their linked partners (linkage on) and, when `dropMain`, drops
    // main-track clips (a lane drag never drags the magnetic track along).
    std::unordered_set<platform::Uuid> widenedClipIDs(std::unordered_set<platform::Uuid> ids, bool dropMain) const;
    // What a drag of an item other than a clip carries: the linkage attachments of the
    // moving clips, and the selected looks as companions.
    struct ItemDragCarry {
        bool linkage = true;
        bool selectedLooks = true;
    };
    // `own` are the dragged item's members; `selected` whether the item is selected, which
    // brings the selected clips and companions along.
    std::optional<ClipDragPlan> itemDragPlan(const platform::Uuid& id, TimelineSpan span,
                                             std::vector<ClipDragPlan::Member> own, bool selected,
                                             ItemDragCarry carry) const;
    TimelineEditReport splitClips(const std::unordered_set<platform::Uuid>& ids, double at);
    void readPreferences();
    void writePreference(const char* key, bool value);
    void copySwitchToOthers(bool (VideoEditProject::*get)() const, void (VideoEditProject::*set)(bool));
    bool recorderIsBusy() const;
    std::optional<std::filesystem::path> resolvedVideoEngine() const;
    std::string text(std::string_view english) const;
    void setImportingCount(std::int64_t count);
    void importNext(std::shared_ptr<struct ImportBatch> batch);
    // A subtitle file read (or refused) becomes the subtitle track as one edit, or the notice.
    SubtitleAttachment landSubtitleRead(struct SubtitleRead read, const struct SubtitleTextHold& held,
                                        const struct SubtitleNumberHold& numbers, const std::string& url,
                                        const std::string& name);
    // Takes an image clip whose conversion cannot run out of the timeline again.
    void removeUnconvertedStill(const platform::Uuid& clipID);
    FilePanels& panels();
    SaveQuestion& question();
    void keepDroppedSubtitleDraft(const SubtitleTextDraft& draft);
    void setFreezing(bool on);
    FreezeOutcome failFreeze(const std::string& message);

    // Before the services: the preview's audio feeds the meters until it stops.
    std::unique_ptr<AudioMeterEngine> meters_;
    ProjectServices services_;
    // A child: it goes after the services, whose preview detaches from it first.
    PlayerClock* clock_ = nullptr;
    std::shared_ptr<MediaProbeCache> mediaProbes_;
    EditHistory history_;
    std::optional<TimelineState> liveEditSnapshot_;
    TrimGuideState trimGuides_;
    bool isDraggingVolume_ = false;
    VolumePreviewEdits::LiveVolumeThrottle liveAudioThrottle_;
    PreviewScheduler* preview_ = nullptr;
    OptimizedMediaCoordinator* optimizedMedia_ = nullptr;
    EditSelection selection_;
    std::optional<platform::Uuid> textEditingRequest_;
    std::optional<SubtitleTextDraft> subtitleDraft_;
    std::optional<SubtitleTextDraft> droppedSubtitleDraft_;
    bool magnetEnabled_ = false;
    bool snappingEnabled_ = true;
    bool linkageEnabled_ = true;
    bool timelineFollowsPlayhead_ = false;
    double pixelsPerSecond_ = 24;
    TimelineTool activeTool_ = TimelineTool::select;
    bool showsSubtitleList_ = false;
    double defaultVideoRowHeight_ = 54;
    double defaultAudioRowHeight_ = 34;
    int canvasEditGeneration_ = 0;
    PixelSize renderSize_{1920, 1080};
    bool visible_ = true;
    double playheadTime_ = 0;
    std::int64_t importingCount_ = 0;
    std::optional<std::string> notice_;
    // The files the shown refusal notice names, and that notice's text.
    std::vector<MediaImportRules::RefusedFile> refusedImports_;
    std::string refusedImportsNotice_;
    std::vector<std::filesystem::path> heldLengths_;
    std::string heldLengthsNotice_;
    TimelineRowHeights rowHeights_;

    std::uint64_t documentGeneration_ = 0;
    std::vector<CancelFlag> importTasks_;
    int pendingWork_ = 0;
    bool isFreezing_ = false;
    // The freeze frame's file work, made at the first freeze; joined with the project.
    std::unique_ptr<TaskRunner> freezeWork_;
    // Last: they join their running work while the rest of the project still exists.
    std::unique_ptr<DocumentSession> document_;
    std::unique_ptr<MediaWatch> media_;
};

}  // namespace tavlen
