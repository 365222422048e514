#include "Tavlen/editor/blocks/CueEditorPopup.h"

#include "Tavlen/editor/canvas/SubtitleInlineEditor.h"
#include "Tavlen/editor/timelineview/TimelineViewHost.h"
#include "Tavlen/editor/widgets/PopupPlacement.h"
#include "Tavlen/editor/workspace/AppTheme.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include <algorithm>

namespace tavlen {

SubtitleInlineEditor* CueEditorPopup::editor() const { return editor_; }

namespace {
constexpr int kPopupGap = 4;  // between the row's edge and the popup
}

CueEditorPopup::CueEditorPopup(TimelineViewHost& host, platform::Uuid cueID, SubtitleTrack track)
    : QFrame(host.widget(), Qt::Popup | Qt::FramelessWindowHint), host_(host), cueID_(cueID), track_(track) {
    setObjectName("CueEditorPopup");
    setAttribute(Qt::WA_StyledBackground);
    const QColor background = AppThemes::windowBackground(AppThemeStore::shared().theme());
    setStyleSheet(QStringLiteral("#CueEditorPopup { background: %1; border-radius: 8px; }").arg(background.name()));
    editor_ = new SubtitleInlineEditor(host.project(), cueID, [this] {
        // Done or Return: the editor committed; the editing cue goes and the popup with it.
        host_.setEditingCue(std::nullopt);
        closeQuietly();
        host_.update();
    }, this);
    editor_->setPanelWidth(kWidth);
    editor_->move(kPadding, kPadding);
    editor_->installEventFilter(this);
    resize(editor_->width() + 2 * kPadding, editor_->height() + 2 * kPadding);
}

CueEditorPopup* CueEditorPopup::current(TimelineViewHost& host) {
    QWidget* owner = host.widget();
    if (!owner) return nullptr;
    for (CueEditorPopup* popup : owner->findChildren<CueEditorPopup*>(QString(), Qt::FindDirectChildrenOnly))
        if (!popup->quiet_) return popup;
    return nullptr;
}

CueEditorPopup* CueEditorPopup::present(TimelineViewHost& host, const platform::Uuid& cueID, SubtitleTrack track,
                                        QPointF anchor, double rowBottom) {
    if (!host.widget()) return nullptr;
    CueEditorPopup* popup = current(host);
    if (popup && (popup->cueID_ != cueID || popup->track_ != track)) {
        popup->closeQuietly();  // a new double click moves the editor to its cue
        popup = nullptr;
    }
    const bool created = !popup;
    if (created) popup = new CueEditorPopup(host, cueID, track);
    popup->place(anchor, rowBottom);
    if (created) {
        popup->show();
        popup->editor_->appear();
    }
    return popup;
}

void CueEditorPopup::dismiss(TimelineViewHost& host, std::optional<SubtitleTrack> track) {
    CueEditorPopup* popup = current(host);
    if (popup && (!track || popup->track_ == *track)) popup->closeQuietly();
}

void CueEditorPopup::place(QPointF anchor, double rowBottom) {
    placed_ = true;
    anchor_ = anchor;
    rowBottom_ = rowBottom;
    const QPoint top = host_.globalPoint(anchor);
    const QPoint bottom = host_.globalPoint(QPointF(anchor.x(), rowBottom));
    // Over the cue, centred on it; below the row where there is no room above.
    const QRect cue(top, QPoint(top.x(), std::max(top.y(), bottom.y() - 1)));
    const QPoint at = PopupPlacement::place(cue, size(), PopupPlacement::screenArea(cue, host_.widget()),
                                            PopupPlacement::Side::above, PopupPlacement::Align::centre, kPopupGap)
                          .at;
    if (pos() != at) move(at);
}

void CueEditorPopup::closeQuietly() {
    if (quiet_) return;
    quiet_ = true;
    hide();  // the editor commits as it hides
    deleteLater();
}

bool CueEditorPopup::eventFilter(QObject* watched, QEvent* event) {
    if (watched == editor_ && event->type() == QEvent::Resize) {
        resize(editor_->width() + 2 * kPadding, editor_->height() + 2 * kPadding);
        // A taller editor grows upwards, so it stays clear of the cue.
        if (placed_) place(anchor_, rowBottom_);
    }
    return QFrame::eventFilter(watched, event);
}

void CueEditorPopup::hideEvent(QHideEvent* event) {
    QFrame::hideEvent(event);
    if (quiet_) return;
    // Dismissed by a click elsewhere: the editing cue goes; the editor has committed.
    quiet_ = true;
    host_.setEditingCue(std::nullopt);
    host_.update();
    deleteLater();
}

}  // namespace tavlen
