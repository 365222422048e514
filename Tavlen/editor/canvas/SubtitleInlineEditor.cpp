/*
 * Builds and runs a text panel for one subtitle cue, whose typing goes to the project's draft and
 * not to the timeline. appear() begins the draft and loads the field, textChanged writes each edit
 * back through the cue's text binding, and the draft is committed by finish(), a focus loss,
 * hiding or destruction. loading_ separates text set by the code from text typed by the user.
 * refreshCue() follows the project's state but leaves the typed text alone. The project is held
 * weakly, so each use checks it first.
 */
#include "Tavlen/editor/canvas/SubtitleInlineEditor.h"
#include "Tavlen/editor/widgets/TextBoxLimit.h"

#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/canvas/InlineTextField.h"
#include "model/project/Localized.h"
#include "model/rules/TimelineCues.h"
#include "Tavlen/media/perf/PerfCounters.h"
#include "Tavlen/media/tooltips/InstantHelp.h"
#include "Tavlen/editor/widgets/ToneInk.h"
#include "core/subtitles/Timecode.h"
#include "core/tracks/SubtitleTrackEditing.h"

#include <QFocusEvent>
#include <QFontDatabase>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace tavlen {

namespace {

// The line limit handed to InlineTextField::fitHeight, which gives the field's height in fit().
constexpr int kMaxLines = 4;
constexpr int kPadding = 10;
constexpr double kCornerRadius = 10;

}  // namespace

SubtitleInlineEditor::SubtitleInlineEditor(VideoEditProject& project, platform::Uuid cueID,
                                           std::function<void()> onDone, QWidget* parent)
    : QFrame(parent), project_(&project), cueID_(cueID), onDone_(std::move(onDone)) {
    PerfCounters::countBody("SubtitleInlineEditor");
    setObjectName("SubtitleInlineEditor");
    // A click on the panel's own background is the panel's, not the picture's beneath it.
    setAttribute(Qt::WA_NoMousePropagation);
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setColor(QColor(0, 0, 0, 102));
    shadow->setBlurRadius(16);
    shadow->setOffset(0, 2);
    setGraphicsEffect(shadow);

    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    stack->setSpacing(6);
    field_ = new QPlainTextEdit(this);
    // Tab moves the focus on instead of putting a tab character into the subtitle.
    field_->setTabChangesFocus(true);
    field_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    field_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    field_->installEventFilter(this);
    stack->addWidget(field_);
    // A click on the panel keeps the caret in the field instead of handing the focus to the
    // preview beneath.
    setFocusProxy(field_);
    setFocusPolicy(Qt::ClickFocus);

    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    start_ = new QLabel(this);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // Two points smaller than the panel's font, but never below 7. A font sized in pixels reports
    // -1 here, which gives -3 and so also ends at 7.
    mono.setPointSizeF(std::max(font().pointSizeF() - 2, 7.0));
    start_->setFont(mono);
    keepSecondaryInk(start_, 0.35);
    row->addWidget(start_, 0, Qt::AlignVCenter);
    row->addSpacing(6);
    row->addStretch(1);
    done_ = new QPushButton(this);
    instantHelp(done_, std::string("Finish editing this line"), HelpShortcut::captionOnly("Return"));
    done_->setAttribute(Qt::WA_MacSmallSize);
    // Pressing the button must not take the focus from the field, or the focus loss would be
    // handled before the click.
    done_->setFocusPolicy(Qt::NoFocus);
    row->addWidget(done_, 0, Qt::AlignVCenter);
    stack->addLayout(row);

    TextBoxLimit::hold(*field_, [this](const std::string& sentence) {
        if (project_) project_->setNotice(sentence);
    });
    // The height has to follow every change, so fit() comes before the guard. Text set by
    // loadText() stops at loading_, otherwise merely loading a line would write it back as an
    // edit.
    connect(field_, &QPlainTextEdit::textChanged, this, [this] {
        fit();
        if (loading_ || !project_) return;
        project_->subtitleTextBinding(cueID_).set(field_->toPlainText().toStdString());
    });
    connect(done_, &QPushButton::clicked, this, &SubtitleInlineEditor::finish);
    // Any change of the project's state may move or remove the cue, so its start time and
    // placeholder are read anew. The field's text is not reloaded, which would disturb the typing.
    connect(&project, &VideoEditProject::stateChanged, this, &SubtitleInlineEditor::refreshCue);
    refreshCue();
    fit();
}

SubtitleInlineEditor::~SubtitleInlineEditor() {
    // The panel going away writes what was typed.
    if (project_) project_->commitSubtitleDraft();
}

// Looks the cue up again on each call and keeps no pointer to it, since the state can change
// between calls. A cue that is gone shows the start time 0, and without a subtitle the track stays
// empty and counts as the original.
void SubtitleInlineEditor::refreshCue() {
    if (!project_) return;
    const TimelineState& state = project_->state();
    const SubtitleCue* cue = TimelineCues::subtitleCue(state, cueID_);
    std::optional<SubtitleTrack> track;
    if (state.subtitle)
        track = SubtitleTrackEditing::track(cueID_, *state.subtitle, state.subtitleCompanion.value_or(SubtitleCompanion{}));
    const bool translation = track == SubtitleTrack::translation;
    field_->setPlaceholderText(QString::fromStdString(localized(translation ? "Translated text" : "Original text")));
    // Secondary for a translation, primary otherwise, in the inks of the theme in force.
    if (translation) keepSecondaryInk(field_, 0.6, QPalette::Text);
    else keepToneInk(field_, QColor(), QPalette::Text);
    start_->setText(QString::fromStdString(Timecode::formatMillis(cue ? cue->start : 0, ',')));
    done_->setText(QString::fromStdString(localized("Done")));
}

void SubtitleInlineEditor::loadText() {
    if (!project_) return;
    const QString text = QString::fromStdString(project_->subtitleTextBinding(cueID_).get());
    // Setting equal text would still reset the caret and the field's undo history, so nothing is
    // done.
    if (text == field_->toPlainText()) return;
    // setPlainText emits textChanged before it returns, so the flag needs to stand only around
    // this one call.
    loading_ = true;
    field_->setPlainText(text);
    loading_ = false;
    field_->moveCursor(QTextCursor::End);
}

void SubtitleInlineEditor::appear() {
    if (!project_) return;
    show();
    raise();
    // The draft first, so the field reads it; the focus change then finds it running.
    project_->beginSubtitleDraft(cueID_);
    loadText();
    field_->setFocus(Qt::OtherFocusReason);
}

void SubtitleInlineEditor::setPanelWidth(int width) {
    width_ = width;
    fit();
}

// Adds up the height by hand: field, gap, button row and both paddings. A field of 24 and a row of
// 16 give 24 + 6 + 16 + 20 = 66. The 6 must match the spacing set on the vertical layout. The
// resize is also what tells SubtitlePreviewEditLayer to place the panel again.
void SubtitleInlineEditor::fit() {
    const int fieldHeight = InlineTextField::fitHeight(*field_, kMaxLines);
    const int rowHeight = std::max(start_->sizeHint().height(), done_->sizeHint().height());
    resize(width_, fieldHeight + 6 + rowHeight + 2 * kPadding);
}

void SubtitleInlineEditor::finish() {
    // Committed before onDone_, because the callback starts the closing of the panel.
    if (project_) project_->commitSubtitleDraft();
    if (onDone_) onDone_();
}

void SubtitleInlineEditor::paintEvent(QPaintEvent*) {
    // The panel's ground is the window's, nearly opaque, as the theme in force draws it (the
    // desktop's stand-in of a translucent material), with a faint light edge inside its border.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath panel;
    // Moved in by half a unit so that the 1-wide border line falls wholly inside the widget and is
    // not cut at its edges.
    panel.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius, kCornerRadius);
    QColor ground = palette().color(QPalette::Window);
    ground.setAlphaF(0.97f);
    p.fillPath(panel, ground);
    p.setPen(QPen(QColor(255, 255, 255, 38), 1));
    p.drawPath(panel);
}

void SubtitleInlineEditor::hideEvent(QHideEvent* event) {
    // Hiding counts as the end of editing, so an owner that only hides the panel still gets the
    // text written.
    if (project_) project_->commitSubtitleDraft();
    QFrame::hideEvent(event);
}

bool SubtitleInlineEditor::eventFilter(QObject* watched, QEvent* event) {
    if (watched == field_ && project_) {
        if (event->type() == QEvent::KeyPress) {
            if (InlineTextField::submits(*static_cast<QKeyEvent*>(event))) {
                finish();
                // Consuming the key keeps the field from also adding a line break to the text just
                // committed.
                return true;
            }
        } else if (event->type() == QEvent::FocusIn) {
            // Back in the field: a fresh draft from the line as it is now.
            project_->beginSubtitleDraft(cueID_);
            loadText();
        } else if (event->type() == QEvent::FocusOut) {
            // Not every focus loss ends the edit: focusLossEnds() decides from the event, and
            // otherwise the draft keeps running.
            if (InlineTextField::focusLossEnds(*static_cast<QFocusEvent*>(event))) project_->commitSubtitleDraft();
        }
    }
    // Apart from the submitting key, events go on to the field, which still needs its focus events
    // for the caret.
    return QFrame::eventFilter(watched, event);
}

}  // namespace tavlen
