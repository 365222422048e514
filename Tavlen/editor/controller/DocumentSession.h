#pragma once
// The document behind one project: its file and bookmark, its media records, opening,
// saving, save as and the autosave after edits. It reads and installs the project's
// timeline through the project it belongs to, which announces every change.

#include "Tavlen/editor/controller/AutosaveTimer.h"
#include "Tavlen/editor/controller/TaskRunner.h"
#include "model/project/MediaResolution.h"
#include "model/project/VideoEditProjectIO.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavlen {

class OpenProjects;
class VideoEditProject;

class DocumentSession {
public:
    DocumentSession(VideoEditProject& project, std::unique_ptr<AutosaveTimer> timer,
                    std::unique_ptr<TaskRunner> runner);
    ~DocumentSession();
    DocumentSession(const DocumentSession&) = delete;
    DocumentSession& operator=(const DocumentSession&) = delete;

    const std::optional<std::filesystem::path>& documentURL() const { return documentURL_; }
    void setDocumentURL(std::optional<std::filesystem::path> url);
    bool hasUnsavedChanges() const { return hasUnsavedChanges_; }
    void setHasUnsavedChanges(bool value);
    bool isLoadingDocument() const { return isLoadingDocument_; }
    // Installs a state that comes with the document (a load, a relink, a swapped movie):
    // no unsaved mark, no autosave.
    void assignWhileLoading(TimelineState state);
    const MediaRecordsByPath& mediaRecords() const { return mediaRecords_; }
    // Media records move with relinked files.
    MediaRecordsByPath& editableMediaRecords() { return mediaRecords_; }
    const std::optional<std::string>& documentBookmark() const { return documentBookmark_; }
    std::uint64_t openRequestToken() const { return openRequestToken_; }
    std::optional<std::filesystem::path> projectFolder() const;
    // What the open of the document put right in its saved values, one sentence each.
    const std::vector<std::string>& loadRepairs() const { return loadRepairs_; }
    // Where panels start: the AI workspace's base folder of the project when the AI area is
    // there, else the document's folder, else Downloads, else home.
    std::filesystem::path workspaceFolder() const;

    // `fresh`: a project made to hold this file, with no document of its own to close first.
    void open(const std::filesystem::path& file, std::function<void()> done, bool fresh = false);
    void newProject();
    void presentOpenPanel(std::function<void()> done);
    std::string displayName() const;
    bool confirmClose();
    bool askSaveBeforeClosing();
    // Forgets the document: a new generation, no file, no records, no undo history.
    void reset();

    bool save();
    bool saveAs(const std::filesystem::path& file);
    bool saveIfNeeded();
    void saveCommand();
    void presentSavePanel();
    std::string proposedFileName() const;
    void scheduleAutosave();
    bool hasPendingAutosave() const { return timer_->isActive(); }
    void cancelAutosave() { timer_->stop(); }
    void setAutosaveDelay(int milliseconds) { autosaveDelayMs_ = milliseconds; }
    void revealInFinder();

private:
    // The open-projects registry that holds the project.
    OpenProjects& registry() const;
    // What the person is still typing reaches the project: the subtitle line being written and
    // the focused field of the project's window. Not on an autosave, which must not take the
    // person out of the field they type into.
    void commitPendingEdits();
    void install(VideoEditProjectIO::LoadResult result, const std::filesystem::path& file);

    VideoEditProject& project_;
    std::unique_ptr<AutosaveTimer> timer_;
    std::optional<std::filesystem::path> documentURL_;
    bool hasUnsavedChanges_ = false;
    std::vector<std::string> loadRepairs_;
    bool isLoadingDocument_ = false;
    int autosaveDelayMs_ = 2000;
    MediaRecordsByPath mediaRecords_;
    std::optional<std::string> documentBookmark_;
    std::uint64_t openRequestToken_ = 0;
    // Last: it joins the running load before the rest goes.
    std::unique_ptr<TaskRunner> runner_;
};

}  // namespace tavlen
