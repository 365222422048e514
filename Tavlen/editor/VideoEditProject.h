#pragma once
// The project controller of one open project: its timeline state with a whole-state undo
// stack, the selection, the editor's notice and the document (file, media records, missing
// media, autosave). Main thread only; every property signals only real changes.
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
#include <string>
#include <vector>

namespace tavlen {

class FilePanels;
class SaveQuestion;
class SettingsStore;

// Where the files of the downloadable audio library come from.
class LibraryAudioSource {
public:
    virtual ~LibraryAudioSource() = default;
    // The keys of the items the catalogue lists (waiting at most `timeoutSeconds`).
    virtual std::vector<std::string> loadedItemKeys(double timeoutSeconds) = 0;
    // The local file of an item, downloaded when needed. Throws on failure. Runs on a
    // worker thread.
    virtual std::filesystem::path fetch(const std::string& key) = 0;
};

class VideoEditProject : public QObject {
    Q_OBJECT

public:
    using Change = std::function<void(TimelineState&)>;
    using CancelFlag = std::shared_ptr<std::atomic<bool>>;

    explicit VideoEditProject(QObject* parent = nullptr);
    ~VideoEditProject() override;

    // Timeline state.
    const TimelineState& state() const { return state_; }
    void setState(TimelineState state);
    void mutate(const Change& change, bool rebuild = true);
    bool canUndo() const { return !undoStack_.empty(); }
    bool canRedo() const { return !redoStack_.empty(); }
    std::string undoActionName() const;
    void undo();
    void redo();
    void removeAllUndoActions();

    const EditSelection& selection() const { return selection_; }
    void setSelection(EditSelection selection);
    void clearSelection();
    bool magnetEnabled() const { return magnetEnabled_; }
    bool linkageEnabled() const { return linkageEnabled_; }
    const std::optional<std::string>& notice() const { return notice_; }
    void setNotice(std::optional<std::string> notice);
    const TimelineRowHeights& rowHeights() const { return rowHeights_; }
    void setRowHeights(TimelineRowHeights heights);
    std::uint64_t rebuildGeneration() const { return rebuildGeneration_; }
    void scheduleRebuild();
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

    // Collaborators; the application's Qt ones are used when none is set.
    void setFilePanels(std::shared_ptr<FilePanels> panels) { panels_ = std::move(panels); }
    void setSaveQuestion(std::shared_ptr<SaveQuestion> question) { question_ = std::move(question); }
    void setSettings(std::shared_ptr<SettingsStore> settings) { settings_ = std::move(settings); }
    void setLibraryAudioSource(std::shared_ptr<LibraryAudioSource> source) { library_ = std::move(source); }
    // Where still conversions find ffmpeg instead of waiting for the shared media toolchain
    // (a locator that gives nullopt means there is none).
    void setVideoEngineLocator(std::function<std::optional<std::filesystem::path>()> locator) {
        videoEngine_ = std::move(locator);
    }
    // Whether a screen recording holds the project switch (the recorder sets it).
    static void setRecorderBusyCheck(std::function<bool()> check);

signals:
    void stateChanged();
    void selectionChanged();
    void magnetEnabledChanged();
    void noticeChanged();
    void rowHeightsChanged();
    void documentURLChanged();
    void hasUnsavedChangesChanged();
    void missingMediaChanged();
    void undoStackChanged();

private:
    struct UndoStep {
        TimelineState state;
        std::string name;
    };

    void stateDidSet();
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

    TimelineState state_;
    EditSelection selection_;
    bool magnetEnabled_ = false;
    bool linkageEnabled_ = false;
    std::optional<std::string> notice_;
    TimelineRowHeights rowHeights_;
    std::vector<UndoStep> undoStack_;
    std::vector<UndoStep> redoStack_;
    std::uint64_t rebuildGeneration_ = 0;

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

    std::shared_ptr<FilePanels> panels_;
    std::shared_ptr<SaveQuestion> question_;
    std::shared_ptr<SettingsStore> settings_;
    std::shared_ptr<LibraryAudioSource> library_;
    std::function<std::optional<std::filesystem::path>()> videoEngine_;
};

}  // namespace tavlen
