#pragma once
// The inline cue editor of a subtitle row, shown as a popup above the cue being edited. The
// row asks for it on every layout with the host's editing cue; the popup follows the cue as
// the timeline scrolls, and its dismissal (a click elsewhere) or the editor's Done clears the
// host's editing cue. The text is committed by the editor itself, as one undo step.

#include "core/tracks/SubtitleTrack.h"
#include "platform/system/Uuid.h"

#include <QFrame>
#include <QPoint>
#include <QPointer>

#include <optional>

namespace tavlen {

class SubtitleInlineEditor;
class TimelineViewHost;

class CueEditorPopup : public QFrame {
    Q_OBJECT
public:
    static constexpr int kWidth = 320;
    static constexpr int kPadding = 12;

    // Shows (or moves) the editor of `cueID` on `track`, attached at `anchor` (a content point:
    // the row's top edge above the middle of the cue; `rowBottom` the row's bottom edge for
    // when there is no room above).
    static CueEditorPopup* present(TimelineViewHost& host, const platform::Uuid& cueID, SubtitleTrack track,
                                   QPointF anchor, double rowBottom);
    // Closes the editor of `track` (every track when none), committing what was typed.
    static void dismiss(TimelineViewHost& host, std::optional<SubtitleTrack> track = std::nullopt);
    static CueEditorPopup* current(TimelineViewHost& host);

    const platform::Uuid& cueID() const { return cueID_; }
    SubtitleTrack track() const { return track_; }
    SubtitleInlineEditor* editor() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    CueEditorPopup(TimelineViewHost& host, platform::Uuid cueID, SubtitleTrack track);
    void place(QPointF anchor, double rowBottom);
    void closeQuietly();

    TimelineViewHost& host_;
    platform::Uuid cueID_;
    SubtitleTrack track_;
    QPointer<SubtitleInlineEditor> editor_;
    QPointF anchor_;
    double rowBottom_ = 0;
    bool placed_ = false;
    bool quiet_ = false;
};

}  // namespace tavlen
