/*
 * Builds the inspector for one overlay, which is either a text or a number, and keeps it in step
 * with the project. The constructor picks the variant once and connects the controls to commits or
 * live edits through parts_, which the child sections share. refresh() carries the overlay's
 * values back into the controls, with refreshing_ set so that they don't commit them again. Long
 * texts take a special path: the field's height and scroll bar are settled first, and the words
 * may wait until the field is shown. The event filter completes that path and refits the height
 * when the width changes.
 */
#include "Tavlen/editor/inspector/TextOverlaySection.h"
#include "Tavlen/editor/widgets/SymbolLabel.h"
#include "Tavlen/editor/widgets/TextBoxLimit.h"

#include "Tavlen/editor/controller/VideoEditProject.h"
#include "model/edits/TextOverlayEdits.h"
#include "Tavlen/editor/inspector/NumberRollSection.h"
#include "Tavlen/editor/inspector/TextAnimationSection.h"
#include "Tavlen/editor/inspector/TextStyleSection.h"
#include "Tavlen/editor/inspector/fields/InspectorDurationField.h"
#include "Tavlen/editor/toolbar/SymbolIcon.h"
#include "Tavlen/media/perf/PerfCounters.h"
#include "Tavlen/editor/widgets/TextFontPicker.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace tavlen {

namespace {
// A text this long overflows the field's six lines at any width the inspector has.
constexpr std::size_t kLongTextBytes = 500;
// The field is never lower than two lines, so a short or empty text still leaves room to type, and
// never higher than six; beyond that it scrolls.
constexpr int kFewestTextLines = 2;
constexpr int kMostTextLines = 6;
// The position is also the button's id and the index into kAllTextBlockAlignments, so the order
// here has to match that list.
constexpr std::pair<const char*, const char*> kTextAlignments[3] = {
    {"text.alignleft", "Left"}, {"text.aligncenter", "Center"}, {"text.alignright", "Right"}};

// The lines the words take in the field at its width, wrapped lines included, counted up to
// `most` only: a page-long text costs no more than six lines.
int wrappedLines(const QString& words, const QPlainTextEdit& field, int most) {
    const QTextDocument& document = *field.document();
    // The document keeps its margin on both sides, so the words get that much less than the
    // viewport's width.
    const qreal width = field.viewport()->width() - 2 * document.documentMargin();
    int lines = 0;
    qsizetype start = 0;
    // Each pass lays out one paragraph. An empty paragraph still counts as one line, so "a", a
    // blank line and "b" make three.
    while (lines < most) {
        const qsizetype end = words.indexOf(QChar('\n'), start);
        // A length of -1 takes everything to the end, which is what the last paragraph needs when
        // no newline follows.
        QTextLayout layout(words.mid(start, end < 0 ? -1 : end - start), field.font());
        layout.setTextOption(document.defaultTextOption());
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid() && lines < most; line = layout.createLine()) {
            // The width decides how much text the line takes, so it must be set before the next
            // line is created. It is kept at 1 or more because a field not yet laid out can be
            // narrower than its margins.
            line.setLineWidth(std::max<qreal>(width, 1));
            ++lines;
        }
        layout.endLayout();
        if (end < 0) break;
        start = end + 1;
    }
    return lines;
}

QCheckBox* textCaptionToggle(std::string_view title, QWidget* parent) {
    auto* box = new QCheckBox(InspectorWidgets::text(title), parent);
    QFont f = box->font();
    f.setPixelSize(11);
    box->setFont(f);
    return box;
}
}  // namespace

// The kind of overlay is read here once and decides which widgets exist: a number gets roll_, a
// text gets edit_ and text_. The other methods therefore test these pointers before using them.
// The id is copied, so the callbacks that need only the id don't have to read the overlay again.
TextOverlaySection::TextOverlaySection(const InspectorContext& context, TextOverlay overlay, QWidget* parent)
    : InspectorSection(parent), parts_(context, std::move(overlay)) {
    setObjectName("TextOverlaySection");
    const bool isNumber = parts_.built().number.has_value();
    const platform::Uuid id = parts_.built().id;
    VideoEditProject& project = parts_.project();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    auto* header = new QHBoxLayout;
    header->setSpacing(6);
    auto* symbol = new QLabel(this);
    keepSymbol(symbol, isNumber ? "number" : "textformat", 14, 0.6);  // in the secondary ink
    header->addWidget(symbol);
    title_ = new QLabel(InspectorWidgets::text(isNumber ? "Number" : "Text"), this);
    QFont bold = title_->font();
    bold.setWeight(QFont::DemiBold);
    title_->setFont(bold);
    header->addWidget(title_);
    header->addStretch(1);
    if (!isNumber) {
        edit_ = InspectorWidgets::symbolButton("pencil", this);
        // The icon theme may have no pencil: a pencil sign instead of its name.
        if (edit_->icon().isNull()) edit_->setText(QString::fromUtf8("✎"));
        InspectorWidgets::help(edit_, "Edit this text on the preview");
        connect(edit_, &QToolButton::clicked, this, [&project, id] { project.setTextEditingRequest(id); });
        header->addWidget(edit_);
    }
    column->addLayout(header);

    if (isNumber) {
        roll_ = new NumberRollSection(parts_, this);
        column->addWidget(roll_);
    } else {
        text_ = new QPlainTextEdit(this);
        text_->setPlaceholderText(InspectorWidgets::text("Text"));
        text_->setAccessibleName(InspectorWidgets::text("Text"));
        text_->setTabChangesFocus(true);
        // Both objects are watched because the events arrive at different ones: the show at the
        // field, the change of wrapping width at its viewport.
        text_->installEventFilter(this);
        text_->viewport()->installEventFilter(this);
        TextBoxLimit::hold(*text_, [&project](const std::string& sentence) { project.setNotice(sentence); });
        // Setting the words from code emits textChanged as well. Without the test, filling the
        // field would commit the same text as if the user had typed it.
        connect(text_, &QPlainTextEdit::textChanged, this, [this] {
            if (refreshing_) return;
            const std::string words = text_->toPlainText().toStdString();
            parts_.commit([&](TextOverlay& t) { t.text = words; });
        });
        column->addWidget(text_);
    }
    column->addWidget(InspectorWidgets::divider(this));

    auto* layout = new QVBoxLayout;
    layout->setSpacing(8);
    font_ = new TextFontPicker(TextFontCatalogStore::shared(), this);
    // refresh() sets the font name too, so the handler ignores changes that arrive during it.
    connect(font_, &TextFontPicker::fontNameChanged, this, [this](const QString& name) {
        if (refreshing_) return;
        const std::string family = name.toStdString();
        parts_.commit([&](TextOverlay& t) { t.style.fontName = family; });
    });
    layout->addWidget(font_);
    auto* flags = new QHBoxLayout;
    flags->setSpacing(8);
    bold_ = textCaptionToggle("Bold", this);
    italic_ = textCaptionToggle("Italic", this);
    // toggled is also emitted when refresh() calls setChecked, unlike a click signal, so the test
    // is what keeps a refresh from becoming an edit.
    connect(bold_, &QCheckBox::toggled, this, [this](bool on) {
        if (!refreshing_) parts_.commit([&](TextOverlay& t) { t.style.bold = on; });
    });
    connect(italic_, &QCheckBox::toggled, this, [this](bool on) {
        if (!refreshing_) parts_.commit([&](TextOverlay& t) { t.style.italic = on; });
    });
    flags->addWidget(bold_);
    flags->addWidget(italic_);
    flags->addStretch(1);
    layout->addLayout(flags);

    // The size stands above the alignment buttons and the other four rows below them, so rows_[0]
    // is added on its own.
    rows_[0] = parts_.sliderRow({"Size", 12, 1000, false, 1, 0, ""}, [](const TextOverlay& t) { return t.style.fontSize; },
                                [](TextOverlay& t, double v) { t.style.fontSize = v; }, this);
    layout->addWidget(rows_[0]);

    // The alignment segments: three symbol buttons of which one is down.
    auto* segments = new QWidget(this);
    auto* segmentRow = new QHBoxLayout(segments);
    segmentRow->setContentsMargins(0, 0, 0, 0);
    segmentRow->setSpacing(0);
    auto* group = new QButtonGroup(segments);
    group->setExclusive(true);
    for (int i = 0; i < 3; ++i) {
        auto* b = new QToolButton(segments);
        b->setCheckable(true);
        b->setIcon(SymbolIcon::icon(kTextAlignments[i].first));
        b->setIconSize(QSize(14, 14));
        b->setAccessibleName(InspectorWidgets::text(kTextAlignments[i].second));
        b->setToolButtonStyle(Qt::ToolButtonIconOnly);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // With no icon the button falls back to its text, even though it is set to show icons
        // only.
        if (b->icon().isNull()) b->setText(InspectorWidgets::text(kTextAlignments[i].second));
        group->addButton(b, i);
        segmentRow->addWidget(b);
        align_[static_cast<std::size_t>(i)] = b;
    }
    InspectorWidgets::help(segments, "How lines line up inside the text box");
    // idClicked follows a click by the user; checking a button from refresh() doesn't send it. The
    // id is the index given to addButton above.
    connect(group, &QButtonGroup::idClicked, this, [this](int i) {
        if (refreshing_) return;
        parts_.commit([&](TextOverlay& t) { t.style.alignment = kAllTextBlockAlignments[static_cast<std::size_t>(i)]; });
    });
    layout->addWidget(segments);

    // The width is stored as a fraction and shown times 100, so the range 0.05 to 1 reads as 5% to
    // 100%.
    rows_[1] = parts_.sliderRow({"Box width", 0.05, 1, false, 100, 0, "%"}, [](const TextOverlay& t) { return t.boxWidth; },
                                [](TextOverlay& t, double v) { t.boxWidth = v; }, this);
    rows_[2] = parts_.sliderRow({"Line height", 0.6, 3, false, 1, 2, "×"},
                                [](const TextOverlay& t) { return t.style.lineSpacing; },
                                [](TextOverlay& t, double v) { t.style.lineSpacing = v; }, this);
    rows_[3] = parts_.sliderRow({"Tracking", -20, 80, false, 1, 0, ""},
                                [](const TextOverlay& t) { return t.style.letterSpacing; },
                                [](TextOverlay& t, double v) { t.style.letterSpacing = v; }, this);
    rows_[4] = parts_.sliderRow({"Angle", -180, 180, false, 1, 0, "°"},
                                [](const TextOverlay& t) { return t.rotationDegrees; },
                                [](TextOverlay& t, double v) { t.rotationDegrees = v; }, this);
    for (int i = 1; i < 5; ++i) layout->addWidget(rows_[static_cast<std::size_t>(i)]);
    column->addLayout(layout);

    column->addWidget(InspectorWidgets::divider(this));
    style_ = new TextStyleSection(parts_, this);
    column->addWidget(style_);
    column->addWidget(InspectorWidgets::divider(this));
    animation_ = new TextAnimationSection(parts_, this);
    column->addWidget(animation_);
    column->addWidget(InspectorWidgets::divider(this));

    auto* timing = new QVBoxLayout;
    timing->setSpacing(6);
    auto* showsFor = new QHBoxLayout;
    showsFor->addWidget(InspectorWidgets::captionLabel("Shows for", this));
    showsFor->addStretch(1);
    // The duration has two ways into the project: the binding's setter commits a value, while the
    // second callback passes it on as a live edit.
    NumberBinding duration{[this] { return parts_.current().duration; },
                           [this](double v) { parts_.commit([&](TextOverlay& t) { t.duration = v; }); }};
    showsFor_ = new InspectorDurationField(
        duration, [this](double v) { parts_.live([&](TextOverlay& t) { t.duration = v; }); }, &project, this);
    showsFor->addWidget(showsFor_);
    timing->addLayout(showsFor);
    note_ = InspectorWidgets::noteLabel(
        isNumber ? "Drag the number on the preview to place it, or its block on the timeline to retime it."
                 : "Drag the text on the preview to place it, or its block on the timeline to retime it. Double-click the text to edit the words.",
        this);
    timing->addWidget(note_);
    column->addLayout(timing);

    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    delete_ = InspectorWidgets::button("Delete", "trash", this, true);
    actions->addWidget(delete_);
    column->addLayout(actions);
    // Works from the copied id alone. The overlay is removed first and its selection dropped
    // after, so the selection doesn't keep naming an overlay that is gone.
    connect(delete_, &QPushButton::clicked, this, [&project, id] {
        project.mutate([&](TimelineState& s) { TextOverlayEdits::removeTextOverlay(s, id); }, false);
        project.deselectTextOverlay(id);
    });
}

// Puts the overlay's words into the field and ends any pending fill, so a timer still waiting
// finds nothing to do. For a number it returns early, as there is no field.
void TextOverlaySection::fillTextField() {
    textPending_ = false;
    const TextOverlay& t = parts_.current();
    // While the user types, the field already holds the committed words. Leaving it alone then
    // matters, because setPlainText would reset the caret and clear the field's undo history.
    if (!text_ || text_->toPlainText().toStdString() == t.text) return;
    // refresh() calls this with the flag already set, the timer with it clear. Restoring the
    // earlier value, not plain false, keeps the guard up for the rest of refresh().
    const bool wasRefreshing = std::exchange(refreshing_, true);
    // Keep the caret where it was when the change came from elsewhere.
    const int caret = text_->textCursor().position();
    text_->setPlainText(QString::fromStdString(t.text));
    QTextCursor c = text_->textCursor();
    // The new text may be shorter than the old caret position: a caret at 10 in a text that now
    // has 4 characters goes to 4.
    const int at = std::min(caret, static_cast<int>(text_->toPlainText().size()));
    // Moving the caret measures its line again, which for a page-long paragraph is costly.
    if (at != c.position()) {
        c.setPosition(at);
        text_->setTextCursor(c);
    }
    refreshing_ = wasRefreshing;
}

// Sets the field's height from the overlay's words, not from what the field holds, so it is right
// even while the words are still waiting to go in. Callers must make sure that text_ exists.
void TextOverlaySection::fitTextField() {
    const TextOverlay& t = parts_.current();
    const int width = text_->viewport()->width();
    if (width == fittedWidth_ && t.text == fittedText_) return;
    // Stored before the height changes: setFixedHeight can resize the viewport and lead back here
    // through the event filter, and the call then returns at once unless the width is new.
    fittedWidth_ = width;
    fittedText_ = t.text;
    // One wrapped line is raised to two. With a line spacing of 16, two lines give 2 * 16 + 12 =
    // 44 pixels and the limit of six gives 108.
    const int lines = std::max(kFewestTextLines, wrappedLines(QString::fromStdString(t.text), *text_, kMostTextLines));
    text_->setFixedHeight(lines * text_->fontMetrics().lineSpacing() + 12);
}

// Only reacts to events and passes them on, so the field still handles them itself. textPending_
// is tested again inside the timer because a refresh may have filled the field in the meantime.
bool TextOverlaySection::eventFilter(QObject* watched, QEvent* event) {
    // The words wrap anew at a new width: the height follows.
    if (text_ && watched == text_->viewport() && event->type() == QEvent::Resize) fitTextField();
    // After the show the pending layout requests settle the field's width; the words go in
    // after them, so the paragraph is laid out once.
    if (watched == text_ && event->type() == QEvent::Show && textPending_)
        QTimer::singleShot(0, this, [this] { if (textPending_) fillTextField(); });
    return InspectorSection::eventFilter(watched, event);
}

// The order matters: the height and scroll bar come before the words, and the guarded controls
// before the child sections. It can run at any time, since each value is read from the current
// overlay.
void TextOverlaySection::refresh() {
    PerfCounters::countBody("TextOverlaySection");
    const TextOverlay& t = parts_.current();
    refreshing_ = true;
    if (text_) {
        // The field's size and scroll bar are settled before the words go in: each change of
        // its width lays the whole paragraph out again on the main thread, which a page-long
        // title makes long. A text this long needs the scroll bar in six lines anyway.
        fitTextField();
        // size() counts bytes, not characters, so a text in a script with several bytes per letter
        // reaches the limit of 500 with fewer letters.
        text_->setVerticalScrollBarPolicy(t.text.size() >= kLongTextBytes ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
    }
    if (text_ && t.text.size() >= kLongTextBytes && !text_->isVisible()) {
        // Filled once shown: a section is built before the inspector gives it its width.
        textPending_ = true;
    } else {
        // Short texts go in at once, and so do long ones when the field is already visible, since
        // its width is settled by then.
        fillTextField();
    }
    font_->setFontName(QString::fromStdString(t.style.fontName));
    bold_->setChecked(t.style.bold);
    italic_->setChecked(t.style.italic);
    const auto at = std::find(kAllTextBlockAlignments.begin(), kAllTextBlockAlignments.end(), t.style.alignment);
    // An alignment missing from the list gives the list's length; the remainder keeps the index
    // within the three buttons, so 3 becomes 0 and checks the first one.
    align_[static_cast<std::size_t>(at - kAllTextBlockAlignments.begin()) % 3]->setChecked(true);
    // The guard covers only the controls of this class. TextAnimationSection, for one, sets its
    // own flag during its refresh.
    refreshing_ = false;
    // Present for a number only; the rows and sections below exist for both kinds.
    if (roll_) roll_->refresh();
    for (InspectorSliderRow* r : rows_) r->refresh();
    style_->refresh();
    animation_->refresh();
    showsFor_->refresh();
}

}  // namespace tavlen
