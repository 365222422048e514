/*
 * Builds one row of the subtitle list and keeps it in step with the project. What the list hands
 * over is stored in inputs_, and refresh() turns it into number, times, marks and either an
 * editable field or a plain label. Typed text goes through the project's text binding, and focus
 * decides when that draft begins and is committed. Focus travels in a circle: the field's focus
 * events write the list's focus value, and focusedCueChanged() then selects the line, opens the
 * draft and moves the keys. The project is held weakly, so methods that use it check for null
 * first.
 */
#include "Tavlen/subtitles/VideoEditSubtitleCueRow.h"
#include "Tavlen/editor/widgets/TextBoxLimit.h"

#include "Tavlen/editor/canvas/InlineTextField.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "model/project/Localized.h"
#include "Tavlen/editor/toolbar/SymbolIcon.h"
#include "Tavlen/editor/workspace/AppTheme.h"
#include "Tavlen/media/tooltips/InstantHelp.h"
#include "Tavlen/editor/widgets/TimecodeField.h"
#include "Tavlen/editor/widgets/ToneInk.h"
#include "core/subtitles/SubtitleSerializer.h"

#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace tavlen {

namespace {

// Shared by both ways of showing text: the editable field grows up to this many lines, and the
// plain label is cut to it.
constexpr int kMaxLines = 3;
constexpr int kCaption2Pixels = 10;
constexpr int kCaptionPixels = 11;
constexpr int kCalloutPixels = 12;

// Digits of the desktop's faces are of equal width already, so times and numbers line up.
QFont pixelFont(const QFont& base, int pixels) {
    QFont f = base;
    f.setPixelSize(pixels);
    return f;
}

// The symbol in one colour, so the marks keep their colours on any icon theme.
QPixmap tinted(std::string_view symbol, const QColor& colour, int side, double ratio) {
    // SourceIn keeps the symbol's alpha and swaps its colour, so soft edges survive the fill. A
    // null pixmap goes back before a painter is opened on it, since Qt can't paint on one. The
    // pixmap is measured in device pixels, so a side of 14 at ratio 2 gives up to 28 by 28.
    const QIcon icon = SymbolIcon::icon(symbol);
    QPixmap pm = icon.pixmap(QSize(side, side), ratio);
    if (pm.isNull()) return pm;
    QPainter p(&pm);
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(QRect(QPoint(0, 0), pm.size()), colour);
    p.end();
    return pm;
}

// The bar at the row's leading edge that names the track by its colour.
class TrackBar : public QWidget {
public:
    explicit TrackBar(QWidget* parent) : QWidget(parent) { setFixedWidth(3); }
    void setTranslation(bool on) {
        // Until known_ is set, a value equal to the default still counts as a change; after that,
        // repeated values cost no repaint.
        if (on == translation_ && known_) return;
        translation_ = on;
        known_ = true;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(AppThemes::cueTint(AppThemeStore::shared().theme(), translation_));
        p.drawRoundedRect(QRectF(rect()), 1.5, 1.5);
    }

private:
    bool translation_ = false;
    bool known_ = false;
};

}  // namespace

// The marks don't exclude one another, and their order here is their order on screen. Missing
// metadata or a missing confidence gives no mark, and the confidence limit is strict: 0.49 is
// marked, 0.5 is not. Symbol and help point at string literals, so a Mark can be copied and kept
// freely.
std::vector<VideoEditSubtitleCueRow::Mark> VideoEditSubtitleCueRow::marksFor(const Inputs& in) {
    std::vector<Mark> out;
    if (in.isHidden) out.push_back({"eye.slash", QColor(128, 128, 128), "Hidden line — not shown, burned in or exported"});
    if (in.isStale)
        out.push_back({"arrow.triangle.2.circlepath", QColor(255, 149, 0), "Translation is out of date — retranslate this cue."});
    if (in.meta && in.meta->readingSpeedWarning)
        out.push_back({"exclamationmark.triangle", QColor(230, 186, 0), "Too fast to read at this clip speed."});
    if (in.meta && in.meta->recognitionConfidence && *in.meta->recognitionConfidence < 0.5)
        out.push_back({"questionmark.circle", QColor(255, 59, 48), "Low recognition confidence — double-check this cue."});
    return out;
}

VideoEditSubtitleCueRow::VideoEditSubtitleCueRow(VideoEditProject& project, Inputs inputs, std::function<void()> onSelect,
                                                 FocusBinding focusedCueID, QWidget* parent)
    : QWidget(parent),
      project_(&project),
      inputs_(std::move(inputs)),
      onSelect_(std::move(onSelect)),
      focusedCueID_(std::move(focusedCueID)) {
    setObjectName("subtitleCueRow");
    setAttribute(Qt::WA_Hover);
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(8, 5, 8, 5);
    outer->setSpacing(6);
    bar_ = new TrackBar(this);
    // Given as a function that reads inputs_, so the text can follow a row that is later handed a
    // cue of the other track.
    instantHelp(bar_, [this] {
        return QString::fromStdString(
            localized(inputs_.track == SubtitleTrack::translation ? "Translated track" : "Original track"));
    });
    outer->addWidget(bar_);

    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    column->setContentsMargins(0, 0, 0, 0);
    outer->addLayout(column, 1);

    auto* header = new QHBoxLayout;
    header->setSpacing(6);
    header->setContentsMargins(0, 0, 0, 0);
    number_ = new QLabel(this);
    number_->setObjectName("cueNumber");
    number_->setFont(pixelFont(font(), kCaption2Pixels));
    number_->setFixedWidth(24);
    number_->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    header->addWidget(number_);

    // Builds the start or the end field. The flag is captured by value because the functions
    // outlive this call, and reading goes through liveTime() so the field shows the project's time
    // rather than a copy made here.
    auto timeField = [this](bool start) {
        auto* f = new TimecodeField({[this, start] { return liveTime(start); },
                                     [this, start](double v) { retime(start, v); }},
                                    this);
        f->setObjectName(start ? "cueStart" : "cueEnd");
        f->setFont(pixelFont(font(), kCaption2Pixels));
        f->setMinimumWidth(58);
        f->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // Clicking into a time picks the line too.
        f->installEventFilter(this);
        return f;
    };
    startField_ = timeField(true);
    header->addWidget(startField_, 1);
    auto* arrow = new QLabel(QStringLiteral("→"), this);
    arrow->setFont(pixelFont(font(), kCaption2Pixels));
    keepSecondaryInk(arrow, 0.35);
    header->addWidget(arrow);
    endField_ = timeField(false);
    header->addWidget(endField_, 1);
    marks_ = new QWidget(this);
    marksLayout_ = new QHBoxLayout(marks_);
    marksLayout_->setContentsMargins(0, 0, 0, 0);
    marksLayout_->setSpacing(4);
    header->addWidget(marks_);
    column->addLayout(header);

    // Both the field and the label below are always built; refresh() shows one of them according
    // to canEdit, so a row can switch without being rebuilt.
    field_ = new QPlainTextEdit(this);
    field_->setObjectName("cueText");
    field_->setTabChangesFocus(true);
    field_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    field_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    field_->setFont(pixelFont(font(), 13));
    field_->installEventFilter(this);
    column->addWidget(field_);
    plain_ = new QLabel(this);
    plain_->setObjectName("cuePlainText");
    plain_->setWordWrap(true);
    plain_->setFont(pixelFont(font(), kCalloutPixels));
    plain_->setTextFormat(Qt::PlainText);
    keepSecondaryInk(plain_, 0.4);
    column->addWidget(plain_);

    TextBoxLimit::hold(*field_, [this](const std::string& sentence) {
        if (project_) project_->setNotice(sentence);
    });
    // The height is fitted for loaded text too, but only typing reaches the project: loading_
    // stops text that just came from there from being written back as an edit.
    connect(field_, &QPlainTextEdit::textChanged, this, [this] {
        fitText();
        if (loading_ || !project_) return;
        project_->subtitleTextBinding(cueID()).set(field_->toPlainText().toStdString());
    });
    // The current line's number takes the accent of the theme in force.
    connect(&AppThemeStore::shared(), &AppThemeStore::themeChanged, this, [this] { refresh(); });
    // Has to come last, as it uses the widgets created above without checking them.
    refresh();
}

VideoEditSubtitleCueRow::~VideoEditSubtitleCueRow() { commitIfMine(); }

// The project has one draft at a time, and it may belong to another row. If row B has already
// begun its draft when row A commits, A finds B's id and leaves that draft alone.
void VideoEditSubtitleCueRow::commitIfMine() {
    if (project_ && project_->subtitleDraft() && project_->subtitleDraft()->cueID == cueID()) project_->commitSubtitleDraft();
}

void VideoEditSubtitleCueRow::setInputs(Inputs inputs) {
    if (inputs == inputs_) return;
    inputs_ = std::move(inputs);
    refresh();
}

// Prefers the project's current cue, since inputs_ may lag behind an edit; the copy serves when
// the project is gone or no longer has the cue.
double VideoEditSubtitleCueRow::liveTime(bool start) const {
    if (project_)
        if (const SubtitleCue* live = project_->state().subtitleCue(cueID())) return start ? live->start : live->end;
    return start ? inputs_.cue.start : inputs_.cue.end;
}

void VideoEditSubtitleCueRow::retime(bool start, double value) {
    if (!project_) return;
    const SubtitleCue* live = project_->state().subtitleCue(cueID());
    if (!live) return;
    const double liveStart = live->start, liveEnd = live->end;
    if (start) {
        if (value < liveEnd) project_->setSubtitleCueTime(cueID(), value, liveEnd);
    } else if (value > liveStart) {
        project_->setSubtitleCueTime(cueID(), liveStart, value);
    }
}

void VideoEditSubtitleCueRow::refresh() {
    const bool translation = inputs_.track == SubtitleTrack::translation;
    // The cast holds because the constructor stores nothing but a TrackBar in bar_; the header
    // can't name that type, which is local to this source file.
    static_cast<TrackBar*>(bar_)->setTranslation(translation);
    // The number is put in after translation, so a language may place it where it likes; index 7
    // gives "#7" with the English text.
    number_->setText(QString::fromStdString(localized("#%d")).replace(QStringLiteral("%d"), QString::number(inputs_.cue.index)));
    const AppTheme theme = AppThemeStore::shared().theme();
    // Inks that follow the palette: a theme switch redraws them in the new theme's.
    if (inputs_.isCurrent) keepToneInk(number_, AppThemes::accentColor(theme));
    else keepSecondaryInk(number_, 0.6);
    startField_->setEnabled(inputs_.canEdit);
    endField_->setEnabled(inputs_.canEdit);
    startField_->refresh();
    endField_->refresh();
    refreshMarks();

    field_->setVisible(inputs_.canEdit);
    plain_->setVisible(!inputs_.canEdit);
    if (inputs_.canEdit) {
        field_->setPlaceholderText(QString::fromStdString(localized(translation ? "Translated text" : "Original text")));
        if (translation) keepSecondaryInk(field_, 0.6, QPalette::Text);
        else keepToneInk(field_, QColor(), QPalette::Text);
        loadText();
    } else {
        // At most three lines of the plain text, without its override blocks.
        const QString text = QString::fromStdString(SubtitleSerializer::plainText(inputs_.cue.text));
        // Counts written line breaks only: five lines become the first three, the third ending in
        // "…".
        QStringList lines = text.split('\n');
        if (lines.size() > kMaxLines) {
            lines = lines.mid(0, kMaxLines);
            lines.back() += QStringLiteral("…");
        }
        plain_->setText(lines.join('\n'));
        // Also limits lines that wrap, which the count above misses: one long line wrapping into
        // five is cut by height, without an ellipsis. At a line spacing of 15 the limit is 47
        // pixels.
        plain_->setMaximumHeight(QFontMetrics(plain_->font()).lineSpacing() * kMaxLines + 2);
    }
    update();
}

void VideoEditSubtitleCueRow::refreshMarks() {
    std::vector<std::string> names;
    const std::vector<Mark> marks = marksFor(inputs_);
    for (const Mark& m : marks) names.push_back(m.symbol);
    // Comparing symbol names is enough to tell whether the set changed; when it didn't, the
    // existing images and their tooltips stay.
    if (names == shownMarks_) return;
    shownMarks_ = names;
    // takeAt() only detaches the item from the layout, so the label and the item must each be
    // deleted.
    while (QLayoutItem* item = marksLayout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const int side = QFontMetrics(pixelFont(font(), kCaptionPixels)).height();
    for (const Mark& m : marks) {
        auto* image = new QLabel(marks_);
        image->setObjectName(QString::fromLatin1(m.symbol));
        image->setPixmap(tinted(m.symbol, m.colour, side, devicePixelRatioF()));
        instantHelp(image, std::string(m.help));
        marksLayout_->addWidget(image);
    }
    marks_->setVisible(!marks.empty());
}

std::vector<std::string> VideoEditSubtitleCueRow::marks() const { return shownMarks_; }

void VideoEditSubtitleCueRow::loadText() {
    if (!project_) return;
    const QString text = QString::fromStdString(project_->subtitleTextBinding(cueID()).get());
    // Setting equal text would still reset the cursor and the undo history, so a refresh in the
    // middle of typing stops here.
    if (text == field_->toPlainText()) return;
    // setPlainText() emits textChanged before it returns, so the flag needs to cover just this
    // call.
    loading_ = true;
    field_->setPlainText(text);
    loading_ = false;
    if (field_->hasFocus()) field_->moveCursor(QTextCursor::End);
    fitText();
}

// The signal goes out only on a real change. Fitting can itself resize the field, which queues
// another fit; that one finds the same height and the chain ends.
void VideoEditSubtitleCueRow::fitText() {
    const int before = field_->height();
    InlineTextField::fitHeight(*field_, kMaxLines);
    if (field_->height() != before) emit heightChanged();
}

void VideoEditSubtitleCueRow::takeFocus() {
    if (field_->isVisible() && !field_->hasFocus()) field_->setFocus(Qt::OtherFocusReason);
}

void VideoEditSubtitleCueRow::focusedCueChanged(const std::optional<platform::Uuid>& old,
                                                const std::optional<platform::Uuid>& now) {
    // The draft is opened before loadText(), so the field shows what the binding returns for it.
    // When takeFocus() then raises FocusIn, the filter sees the list's focus already naming this
    // row and doesn't set it again.
    if (now == cueID()) {
        if (onSelect_) onSelect_();
        if (project_) project_->beginSubtitleDraft(cueID());
        loadText();
        takeFocus();
        // Again once the list has settled: a row just built may not be shown yet.
        QPointer<VideoEditSubtitleCueRow> self(this);
        // Focus may have moved on before the timer fires, so the list's value is asked again;
        // otherwise this row would pull the keys back from the newer one.
        QTimer::singleShot(0, this, [self] {
            if (self && self->focusedCueID_.get && self->focusedCueID_.get() == self->cueID()) self->takeFocus();
        });
    } else if (old == cueID()) {
        // Commits first, then lets go of the keys. The FocusOut this causes clears the list's
        // focus only if it still names this row, so a newly focused row keeps it.
        commitIfMine();
        if (field_->hasFocus()) field_->clearFocus();
    }
}

bool VideoEditSubtitleCueRow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == field_) {
        // After the field has handled its new size, so its text wraps at the new width.
        if (event->type() == QEvent::Resize)
            QMetaObject::invokeMethod(this, [this] { fitText(); }, Qt::QueuedConnection);
        // The submitting key is swallowed so it adds no line break. The field is then reloaded to
        // show the text the project holds after the commit, and it keeps the focus.
        if (event->type() == QEvent::KeyPress && InlineTextField::submits(*static_cast<QKeyEvent*>(event))) {
            if (project_) project_->commitSubtitleDraft();
            loadText();
            return true;
        }
        // Covers focus the user moved by click or Tab. On a click from row A to row B, Qt sends
        // A's FocusOut first, so the list's focus goes from A to none and then to B.
        if (event->type() == QEvent::FocusIn && focusedCueID_.set) {
            if (!focusedCueID_.get || focusedCueID_.get() != cueID()) focusedCueID_.set(cueID());
        } else if (event->type() == QEvent::FocusOut && InlineTextField::focusLossEnds(*static_cast<QFocusEvent*>(event))) {
            if (focusedCueID_.get && focusedCueID_.get() == cueID() && focusedCueID_.set) focusedCueID_.set(std::nullopt);
        }
    } else if ((watched == startField_ || watched == endField_) && event->type() == QEvent::MouseButtonPress) {
        // The press isn't consumed: control falls through to the base filter, which returns false,
        // so the time field still gets its click.
        if (onSelect_) onSelect_();
    }
    return QWidget::eventFilter(watched, event);
}

void VideoEditSubtitleCueRow::mousePressEvent(QMouseEvent* event) {
    // The base handler marks the press as ignored, so it also travels on to the parent widget.
    QWidget::mousePressEvent(event);
    if (onSelect_) onSelect_();
}

void VideoEditSubtitleCueRow::paintEvent(QPaintEvent*) {
    // Only selection fills the background; being the current line shows in the number's colour
    // alone. The accent is read at each paint, so a repaint after a theme switch uses the new one.
    if (!inputs_.isSelected) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = AppThemes::accentColor(AppThemeStore::shared().theme());
    fill.setAlphaF(0.18f);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect()), 6, 6);
}

}  // namespace tavlen
