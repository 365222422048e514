/*
 * Builds the widgets of the subtitle list's header and its empty state once, then copies the
 * panel's and project's current values into them on demand. Clicks go the other way: each slot
 * calls one command of the panel or of its project and leaves the display alone, so new symbols
 * and enabled states appear at the next refresh(). retranslate() sets the texts that depend on the
 * language and ends in refresh(). Both widgets keep a plain reference to the panel, which
 * therefore has to outlive them.
 */
#include "Tavlen/subtitles/SubtitleListHeader.h"

#include "Tavlen/editor/controller/VideoEditProject.h"
#include "model/project/Localized.h"
#include "Tavlen/editor/toolbar/SymbolIcon.h"
#include "Tavlen/media/tooltips/InstantHelp.h"
#include "Tavlen/subtitles/VideoEditSubtitleLookRow.h"
#include "Tavlen/subtitles/VideoEditSubtitlePanel.h"
#include "Tavlen/editor/widgets/SymbolLabel.h"
#include "Tavlen/editor/widgets/ToneInk.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavlen {

namespace {

// The English text itself is the lookup key, so changing a literal here also changes the key its
// translations are found by.
QString text(std::string_view english) { return QString::fromStdString(localized(english)); }

void setAlpha(QLabel* label, double alpha) { keepSecondaryInk(label, alpha); }

// Starts from the widget's own font, so the family stays as it is. The weight is written even when
// the caller names none, which sets it to normal.
void setPixels(QWidget* w, int pixels, QFont::Weight weight = QFont::Normal) {
    QFont f = w->font();
    f.setPixelSize(pixels);
    f.setWeight(weight);
    w->setFont(f);
}

}  // namespace

// Every button and label has to exist before the look row goes in near the end, because
// setLookRow() runs refresh(), and that touches nearly all of them without null checks.
SubtitleListHeader::SubtitleListHeader(VideoEditSubtitlePanel& panel, QWidget* parent) : QWidget(parent), panel_(panel) {
    setObjectName("subtitleListHeader");
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(10, 8, 10, 8);
    stack->setSpacing(6);

    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(6);
    icon_ = new QLabel(this);
    // A faint mark beside the title.
    keepSymbol(icon_, "captions.bubble", 14, 0.5);
    titleRow->addWidget(icon_);
    title_ = new QLabel(this);
    setPixels(title_, 13, QFont::DemiBold);
    titleRow->addWidget(title_);
    titleRow->addStretch(1);
    titleRow->addSpacing(6);
    count_ = new QLabel(this);
    count_->setObjectName("subtitleLineCount");
    setPixels(count_, 11);
    setAlpha(count_, 0.45);
    titleRow->addWidget(count_);
    generator_ = button("waveform.and.mic", "Generate or translate subtitle tracks", "subtitleGenerator");
    close_ = button("xmark", "Close the subtitle list and show the inspector", "subtitleListClose");
    titleRow->addWidget(generator_);
    titleRow->addWidget(close_);
    stack->addLayout(titleRow);

    // The line commands get their own container so that refresh() can hide them with one call.
    // button() creates them as children of the header; adding them to this container's layout
    // moves them under it.
    toolbar_ = new QWidget(this);
    auto* tools = new QHBoxLayout(toolbar_);
    tools->setContentsMargins(0, 0, 0, 0);
    tools->setSpacing(8);
    add_ = button("plus", "Add a line at the playhead, on the selected line’s track", "subtitleAddLine");
    delete_ = button("minus", "Delete the selected lines", "subtitleDeleteLines");
    split_ = button("square.split.2x1", "Break the selected line in two", "subtitleSplitLine");
    merge_ = button("arrow.triangle.merge", "Join the selected lines into one (on the same track)", "subtitleMergeLines");
    originalEye_ = button("eye", "Hide or show the original subtitle track", "subtitleOriginalEye");
    translationEye_ = button("character.bubble", "Hide or show the translated subtitle track", "subtitleTranslationEye");
    reset_ = button("rectangle.stack", "Put the translation back under the original on the video", "subtitleResetPlacement");
    follow_ = button("text.line.last.and.arrowtriangle.forward", "Scroll to the line being spoken during playback",
                     "subtitleFollowPlayback");
    // Qt flips a checkable button before it emits clicked. The slot below ignores that mark and
    // inverts the panel's own value, and refresh() then sets the mark from the panel.
    follow_->setCheckable(true);
    for (QToolButton* b : {add_, delete_, split_, merge_}) tools->addWidget(b);
    tools->addStretch(1);
    tools->addSpacing(4);
    for (QToolButton* b : {originalEye_, translationEye_, reset_, follow_}) tools->addWidget(b);
    stack->addWidget(toolbar_);

    // An empty layout that reserves the place between toolbar and warning. A look row exchanged
    // later lands here again and not at the end of the stack.
    lookPlace_ = new QVBoxLayout;
    lookPlace_->setContentsMargins(0, 0, 0, 0);
    stack->addLayout(lookPlace_);

    warning_ = new QLabel(this);
    warning_->setObjectName("subtitleTracksHiddenWarning");
    warning_->setWordWrap(true);
    setPixels(warning_, 10);
    keepToneInk(warning_, QColor(230, 126, 0));
    stack->addWidget(warning_);

    // The highlight and own-style row re-reads the project by itself.
    setLookRow(new VideoEditSubtitleLookRow(panel_.project(), this));

    connect(generator_, &QToolButton::clicked, this, [this] { panel_.openGenerator(); });
    connect(close_, &QToolButton::clicked, this, [this] { panel_.close(); });
    connect(add_, &QToolButton::clicked, this, [this] { panel_.addLineAtPlayhead(); });
    connect(delete_, &QToolButton::clicked, this, [this] { panel_.deleteSelectedLines(); });
    connect(split_, &QToolButton::clicked, this, [this] { panel_.splitSelectedLine(); });
    connect(merge_, &QToolButton::clicked, this, [this] { panel_.mergeSelectedLines(); });
    connect(originalEye_, &QToolButton::clicked, this, [this] { panel_.project().toggleSubtitleHidden(); });
    connect(translationEye_, &QToolButton::clicked, this, [this] { panel_.project().toggleTranslationHidden(); });
    connect(reset_, &QToolButton::clicked, this, [this] { panel_.project().resetTranslationLayout(); });
    connect(follow_, &QToolButton::clicked, this, [this] { panel_.setFollowsPlayback(!panel_.followsPlayback()); });
    retranslate();
}

// Makes a header button with its help text and first symbol. It takes no keyboard focus, so a
// click on a command leaves the focus where it was, for instance in a text being edited.
QToolButton* SubtitleListHeader::button(std::string_view symbol, const char* help, const char* name) {
    auto* b = new QToolButton(this);
    b->setObjectName(name);
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus);
    b->setIconSize(QSize(14, 14));
    setSymbol(b, symbol);
    instantHelp(b, std::string(help));
    return b;
}

// The name of the shown symbol is kept as a property on the button, so the frequent calls from
// refresh() return early while nothing changed. If no icon is found, the symbol's name stands in
// as text.
void SubtitleListHeader::setSymbol(QToolButton* b, std::string_view symbol) {
    // The length is passed along because a string_view need not end in a zero byte.
    const QString name = QString::fromUtf8(symbol.data(), static_cast<int>(symbol.size()));
    if (b->property("symbol").toString() == name) return;
    b->setProperty("symbol", name);
    const QIcon icon = SymbolIcon::icon(symbol);
    if (icon.isNull()) b->setText(name);
    else b->setIcon(icon);
}

// The old row is deleted through the event loop, so it may still be in the middle of handling an
// event when it is replaced. A null row leaves the place empty. The row already held must not be
// passed again, since it would be scheduled for deletion.
void SubtitleListHeader::setLookRow(QWidget* row) {
    if (lookRow_) lookRow_->deleteLater();
    lookRow_ = row;
    if (row) lookPlace_->addWidget(row);
    refresh();
}

// The count also contains translated words, but refresh() writes it, so it is not repeated here.
void SubtitleListHeader::retranslate() {
    title_->setText(text("Subtitles"));
    warning_->setText(text("Every subtitle track is hidden — turn an eye back on to edit."));
    refresh();
}

void SubtitleListHeader::refresh() {
    const TimelineState& state = panel_.project().state();
    const EditSelection& selection = panel_.project().selection();
    const std::size_t lines = state.allSubtitleCues().size();
    count_->setVisible(lines > 0);
    // The number goes in after the lookup, so a translation may put %d wherever its grammar needs
    // it. With 12 lines the English text reads "12 lines".
    count_->setText(text("%d lines").replace(QStringLiteral("%d"), QString::number(lines)));
    toolbar_->setVisible(lines > 0);
    if (lookRow_) lookRow_->setVisible(lines > 0);
    const bool editable = panel_.anyTrackEditable();
    warning_->setVisible(lines > 0 && !editable);

    // A new line goes to the selected line's track, so that track has to be shown. The comparison
    // yields true for the translation and false for the original.
    add_->setEnabled(state.isSubtitleTrackShown(panel_.selectedTrack() == SubtitleTrack::translation));
    delete_->setEnabled(!selection.subtitleCueIDs.empty() && editable);
    // Splitting needs exactly one selected line, while deleting accepts several. Merging has
    // further conditions, which the panel checks itself.
    split_->setEnabled(panel_.singleSelectedCueID().has_value() && editable);
    merge_->setEnabled(panel_.canMergeSelection());
    setSymbol(originalEye_, state.subtitleHidden ? "eye.slash" : "eye");
    const bool translation = panel_.hasTranslationTrack();
    translationEye_->setVisible(translation);
    // The translation has no slashed symbol here: the filled bubble means hidden, the plain one
    // shown.
    setSymbol(translationEye_, state.translationHidden ? "character.bubble.fill" : "character.bubble");
    reset_->setVisible(translation);
    // Without a stored layout of its own the translation has nothing to put back.
    reset_->setEnabled(state.translationLayout.has_value());
    // setChecked() does not emit clicked, so this update cannot toggle the panel's setting.
    follow_->setChecked(panel_.followsPlayback());
}

// Equal stretches above and below keep the symbol, message and two buttons in the vertical middle
// at any panel height.
SubtitleListEmptyState::SubtitleListEmptyState(VideoEditSubtitlePanel& panel, QWidget* parent)
    : QWidget(parent), panel_(panel) {
    setObjectName("subtitleListEmptyState");
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(14, 0, 14, 0);
    stack->setSpacing(10);
    stack->addStretch(1);
    auto* icon = new QLabel(this);
    keepSymbol(icon, "captions.bubble", 22, 0.5);
    icon->setAlignment(Qt::AlignCenter);
    stack->addWidget(icon);
    message_ = new QLabel(this);
    message_->setWordWrap(true);
    message_->setAlignment(Qt::AlignCenter);
    setPixels(message_, 11);
    setAlpha(message_, 0.6);
    stack->addWidget(message_);
    addFile_ = new QPushButton(this);
    addFile_->setObjectName("subtitleAddFile");
    writeLine_ = new QPushButton(this);
    writeLine_->setObjectName("subtitleWriteOneLine");
    for (QPushButton* b : {addFile_, writeLine_}) {
        setPixels(b, 11);
        // Without this, Return pressed inside a dialog could trigger one of these buttons.
        b->setAutoDefault(false);
        stack->addWidget(b, 0, Qt::AlignHCenter);
    }
    instantHelp(addFile_, std::string("Open an .srt or .vtt file to edit"));
    instantHelp(writeLine_, std::string("Start a subtitle track by hand, at the playhead"));
    stack->addStretch(1);
    connect(addFile_, &QPushButton::clicked, this, [this] { panel_.addSubtitleFile(); });
    connect(writeLine_, &QPushButton::clicked, this, [this] { panel_.addLineAtPlayhead(); });
    retranslate();
}

void SubtitleListEmptyState::retranslate() {
    message_->setText(text("The subtitle lines show up here, in step with playback."));
    addFile_->setText(text("Add Subtitle File…"));
    writeLine_->setText(text("Write One Line"));
    refresh();
}

// The file button stays enabled throughout; writing a first line depends on the panel's answer.
void SubtitleListEmptyState::refresh() { writeLine_->setEnabled(panel_.canWriteFirstLine()); }

}  // namespace tavlen
