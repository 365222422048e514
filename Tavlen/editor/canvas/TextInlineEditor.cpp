/*
 * Builds the floating panel and carries what is typed in it into the project. The constructor only
 * wires up the field and the button; appear loads the words, begins the live edit and lets later
 * changes through. From then on a change of the field writes the whole draft to the overlay and
 * fits the panel's height again. All ways out meet in finish, which compares the project's request
 * with this text before it ends the live edit.
 */
#include "Tavlen/editor/canvas/TextInlineEditor.h"
#include "Tavlen/editor/widgets/TextBoxLimit.h"
#include "Tavlen/editor/widgets/UIText.h"

#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/canvas/InlineTextField.h"
#include "model/project/Localized.h"
#include "Tavlen/media/perf/PerfCounters.h"
#include "Tavlen/media/tooltips/InstantHelp.h"

#include <QFocusEvent>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>
#include <cmath>

namespace tavlen {

namespace {

constexpr int kMaxLines = 4;

// In the interface language, looked up like every other text of the editor.

}  // namespace

TextInlineEditor::TextInlineEditor(VideoEditProject& project, platform::Uuid overlayID, QWidget* parent)
    : QFrame(parent), project_(&project), overlayID_(overlayID) {
    PerfCounters::countBody("TextInlineEditor");
    setObjectName("TextInlineEditor");
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#TextInlineEditor { background: rgba(246, 246, 246, 235); border-radius: 8px; }"));
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setColor(QColor(0, 0, 0, 84));
    shadow->setBlurRadius(16);
    shadow->setOffset(0, 2);
    setGraphicsEffect(shadow);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(8);
    field_ = new QPlainTextEdit(this);
    field_->setPlaceholderText(uiText("Text"));
    field_->setTabChangesFocus(true);
    field_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    field_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    field_->installEventFilter(this);
    row->addWidget(field_, 1, Qt::AlignVCenter);
    done_ = new QPushButton(uiText("Done"), this);
    // The badge names the key; the field's own handling answers Return.
    instantHelp(done_, [] { return uiText("Finish editing this text"); }, HelpShortcut::captionOnly("Return"));
    done_->setAttribute(Qt::WA_MacSmallSize);
    // The button takes no focus, so pressing it does not end the editing through the field's focus
    // loss first.
    done_->setFocusPolicy(Qt::NoFocus);
    row->addWidget(done_, 0, Qt::AlignVCenter);

    TextBoxLimit::hold(*field_, [this](const std::string& sentence) {
        if (project_) project_->setNotice(sentence);
    });
    connect(field_, &QPlainTextEdit::textChanged, this, &TextInlineEditor::draftChanged);
    connect(done_, &QPushButton::clicked, this, &TextInlineEditor::finish);
    fitHeight();
}

TextInlineEditor::~TextInlineEditor() {
    // The panel going away finishes the editing too.
    finish();
}

QString TextInlineEditor::draft() const { return field_->toPlainText(); }

void TextInlineEditor::appear() {
    if (!project_) return;
    QString text;
    for (const TextOverlay& o : project_->state().textOverlays)
        if (o.id == overlayID_) {
            text = QString::fromStdString(o.text);
            break;
        }
    {
        // Filling the field is no typing: with its signals blocked, draftChanged does not run for
        // it.
        const QSignalBlocker quiet(field_);
        field_->setPlainText(text);
    }
    field_->moveCursor(QTextCursor::End);
    // Set before the draftChanged below, which would otherwise stop after fitting the height.
    loaded_ = true;
    project_->beginLiveEdit();
    draftChanged();
    show();
    raise();
    field_->setFocus(Qt::OtherFocusReason);
}

void TextInlineEditor::draftChanged() {
    fitHeight();
    if (!loaded_ || !project_) return;
    project_->liveUpdateTextOverlay(overlayID_, [text = draft().toStdString()](TextOverlay& o) { o.text = text; });
}

void TextInlineEditor::finish() {
    // Several ways out can follow one another, such as Return and then the destructor. Once the
    // request is cleared, later calls stop here, so the live edit is ended once.
    if (!project_ || project_->textEditingRequest() != std::optional(overlayID_)) return;
    project_->setTextEditingRequest(std::nullopt);
    project_->endLiveEdit(false);
}

void TextInlineEditor::place(QPointF center, double width) {
    center_ = center;
    width_ = width;
    fitHeight();
}

void TextInlineEditor::fitHeight() {
    const int fieldHeight = InlineTextField::fitHeight(*field_, kMaxLines);
    // The 16 are the row's margins of 8 above and below: a field of 20 beside a button of 24 gives
    // 40.
    const int height = std::max(fieldHeight, done_->sizeHint().height()) + 16;
    const int w = static_cast<int>(std::round(width_));
    // The centre stays put while the panel grows: around y 100 a height of 40 starts at 80, one of
    // 56 at 72.
    setGeometry(static_cast<int>(std::round(center_.x() - w / 2.0)),
                static_cast<int>(std::round(center_.y() - height / 2.0)), w, height);
}

bool TextInlineEditor::eventFilter(QObject* watched, QEvent* event) {
    if (watched == field_) {
        if (event->type() == QEvent::KeyPress) {
            if (InlineTextField::submits(*static_cast<QKeyEvent*>(event))) {
                finish();
                // Taken here, so the field adds no line break for this key.
                return true;
            }
        } else if (event->type() == QEvent::FocusOut && InlineTextField::focusLossEnds(*static_cast<QFocusEvent*>(event))) {
            // Falls through, so the field still handles its own loss of focus.
            finish();
        }
    }
    return QFrame::eventFilter(watched, event);
}

}  // namespace tavlen
