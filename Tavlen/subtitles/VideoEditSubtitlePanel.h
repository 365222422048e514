#pragma once
// The editor's column for working on subtitles as a list of lines: every line of the original
// and the translated track in one list by start time, the lines on screen at the clock's time
// marked, the spoken line followed during playback when the user asks for it, and a line
// selected anywhere in the editor scrolled into view. Picking a line selects it and moves the
// playhead to it. The panel owns no subtitle data: lines come from the project's state and
// every change goes through the project. The editor shows it in place of the inspector.
#include "core/subtitles/SubtitleCue.h"
#include "core/tracks/SubtitleTrack.h"
#include "platform/system/Uuid.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <set>
#include <vector>

class QStackedWidget;

namespace tavlen {

class PlayerClock;
class SettingsStore;
class SubtitleCueList;
class SubtitleListEmptyState;
class SubtitleListHeader;
class VideoEditProject;
class VideoEditSubtitleCueRow;
struct EditSelection;
struct TimelineState;

class VideoEditSubtitlePanel : public QWidget {
    Q_OBJECT
public:
    struct Entry {
        SubtitleCue cue;
        SubtitleTrack track = SubtitleTrack::original;
    };

    // `followsPlayback` is the stored switch; `defaults` is where a change of it is written
    // (none writes nothing).
    VideoEditSubtitlePanel(VideoEditProject& project, PlayerClock& clock, std::function<void()> onOpenGenerator,
                           bool followsPlayback, SettingsStore* defaults, QWidget* parent = nullptr);
    ~VideoEditSubtitlePanel() override;

    VideoEditProject& project() const { return project_; }
    PlayerClock& clock() const { return clock_; }

    // Both tracks' lines by start; equal starts keep their order, the original's first.
    static std::vector<Entry> entries(const TimelineState& state);
    std::vector<Entry> entries() const;
    // The one selected line, when the selection holds exactly one item and it is a line.
    static std::optional<platform::Uuid> singleSelectedCueID(const EditSelection& selection);
    std::optional<platform::Uuid> singleSelectedCueID() const;

    const std::set<platform::Uuid>& currentCueIDs() const { return currentCueIDs_; }
    // The first line of the list that is on screen now.
    std::optional<platform::Uuid> firstCurrentCueID() const;
    void updateCurrentCues(double t);

    const std::optional<platform::Uuid>& focusedCueID() const { return focusedCueID_; }
    void setFocusedCueID(std::optional<platform::Uuid> id);
    bool followsPlayback() const { return followsPlayback_; }
    void setFollowsPlayback(bool on);

    // Selects exactly this line and puts the playhead just inside it.
    void selectCue(const Entry& entry);

    // What the header's controls show.
    bool anyTrackEditable() const;
    bool hasTranslationTrack() const;
    SubtitleTrack selectedTrack() const;
    bool canMergeSelection() const;
    bool canWriteFirstLine() const;

    // The header's commands.
    void openGenerator();
    void close();
    void addLineAtPlayhead();
    void deleteSelectedLines();
    void splitSelectedLine();
    void mergeSelectedLines();
    void addSubtitleFile();

    SubtitleListHeader* header() const { return header_; }
    SubtitleListEmptyState* emptyState() const { return empty_; }
    SubtitleCueList* list() const { return list_; }
    VideoEditSubtitleCueRow* row(const platform::Uuid& id) const;
    bool showsList() const;

    // Re-reads every interface text.
    void retranslate();

signals:
    void currentCueIDsChanged();
    void focusedCueIDChanged();
    void followsPlaybackChanged();

private:
    void stateDidChange();
    void selectionDidChange();
    void refresh();
    VideoEditSubtitleCueRow* makeRow(std::size_t index, QWidget* parent);
    void updateRow(VideoEditSubtitleCueRow& row, std::size_t index);
    void followCurrentCues();
    void revealSelectedCue(const std::optional<platform::Uuid>& id);
    double displayedTime() const;
    // The tracks the selected lines lie on, skipping ids no line has.
    std::set<SubtitleTrack> selectedTracks() const;

    VideoEditProject& project_;
    PlayerClock& clock_;
    std::function<void()> onOpenGenerator_;
    bool followsPlayback_ = false;
    SettingsStore* defaults_ = nullptr;
    std::set<platform::Uuid> currentCueIDs_;
    std::optional<platform::Uuid> focusedCueID_;
    std::vector<Entry> entries_;
    std::vector<SubtitleCue> lastCues_;
    std::optional<platform::Uuid> lastSingleSelected_;

    SubtitleListHeader* header_ = nullptr;
    QStackedWidget* body_ = nullptr;
    SubtitleListEmptyState* empty_ = nullptr;
    SubtitleCueList* list_ = nullptr;
};

}  // namespace tavlen
