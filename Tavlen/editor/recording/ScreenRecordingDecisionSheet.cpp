/*
 * Lays out the shared rows once and fills them from whatever content() of the subclass answers.
 * refresh() is the single path for that: it sets the texts, shows or hides the optional rows and
 * has placeButtons() rebuild the button row. The three buttons live as long as the sheet and are
 * only hidden, retitled and placed again. A click, or Return through the default button, ends in
 * the subclass's decide() with the choice bound to that button.
 */
#include "Tavlen/editor/recording/ScreenRecordingDecisionSheet.h"

#include "Tavlen/editor/toolbar/SymbolIcon.h"
#include "Tavlen/editor/widgets/ElidedLabel.h"
#include "Tavlen/media/perf/PerfCounters.h"
#include "Tavlen/media/tooltips/InstantHelp.h"
#include "model/project/Localized.h"
#include "Tavlen/editor/widgets/ToneInk.h"

#include <QBoxLayout>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

namespace tavlen {

namespace {

QString qtText(const std::string& s) { return QString::fromStdString(s); }

// A font sized in pixels reports a point size of -1 and keeps its size; only the weight changes. A
// 10 point font with factor 0.85 becomes 8.5 points.
QFont decisionSheetFont(QFont font, double factor, bool bold) {
    if (font.pointSizeF() > 0) font.setPointSizeF(font.pointSizeF() * factor);
    font.setBold(bold);
    return font;
}

// Linear blend in which t = 0 gives a and t = 1 gives b. Alpha is not carried over, so the result
// is opaque.
QColor decisionSheetMix(const QColor& a, const QColor& b, double t) {
    return QColor::fromRgbF(static_cast<float>(a.redF() * (1 - t) + b.redF() * t),
                            static_cast<float>(a.greenF() * (1 - t) + b.greenF() * t),
                            static_cast<float>(a.blueF() * (1 - t) + b.blueF() * t));
}

// The desktop has no destructive button role: a red label says what the button does.
const QColor kDestructiveInk(0xc0, 0x1c, 0x28);

constexpr int kSymbolSize = 18;

}  // namespace

// Does not call refresh(): content() is pure virtual and the subclass is not built yet, so each
// subclass calls it at the end of its own constructor. typeName is kept as a pointer, not copied,
// and has to outlive the sheet; the subclasses pass string literals.
ScreenRecordingDecisionSheet::ScreenRecordingDecisionSheet(int width, const char* typeName, QWidget* parent)
    : QWidget(parent), typeName_(typeName) {
    setFixedWidth(width);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    column->setSpacing(kRowSpacing);
    column->setAlignment(Qt::AlignTop | Qt::AlignLeft);

    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    symbol_ = new QLabel(this);
    symbol_->setFixedSize(kSymbolSize, kSymbolSize);
    title_ = new QLabel(this);
    title_->setTextFormat(Qt::PlainText);
    title_->setFont(decisionSheetFont(title_->font(), 1.0, true));
    titleRow->addWidget(symbol_);
    titleRow->addWidget(title_, 1);
    column->addLayout(titleRow);

    reason_ = new QLabel(this);
    reason_->setTextFormat(Qt::PlainText);
    reason_->setWordWrap(true);
    reason_->setFont(decisionSheetFont(reason_->font(), 0.95, false));
    column->addWidget(reason_);

    lengthRow_ = new QWidget(this);
    auto* lengthLine = new QHBoxLayout(lengthRow_);
    lengthLine->setContentsMargins(0, 0, 0, 0);
    lengthCaption_ = new QLabel(lengthRow_);
    lengthValue_ = new QLabel(lengthRow_);
    lengthValue_->setTextFormat(Qt::PlainText);
    lengthLine->addWidget(lengthCaption_);
    lengthLine->addStretch(1);
    lengthLine->addWidget(lengthValue_);
    column->addWidget(lengthRow_);

    auto* fileRow = new QWidget(this);
    auto* fileLine = new QHBoxLayout(fileRow);
    fileLine->setContentsMargins(0, 0, 0, 0);
    fileCaption_ = new QLabel(fileRow);
    fileValue_ = new ElidedLabel(fileRow, Qt::ElideMiddle);
    fileValue_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    fileValue_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    fileLine->addWidget(fileCaption_);
    fileLine->addWidget(fileValue_, 1);
    column->addWidget(fileRow);

    note_ = new QLabel(this);
    note_->setTextFormat(Qt::PlainText);
    note_->setWordWrap(true);
    note_->setFont(decisionSheetFont(note_->font(), 0.85, false));
    column->addWidget(note_);

    buttons_ = new QHBoxLayout;
    buttons_->setSpacing(8);
    column->addLayout(buttons_);
    discard_ = makeButton(ScreenRecordingSheetChoice::discard);
    keep_ = makeButton(ScreenRecordingSheetChoice::keepFile);
    add_ = makeButton(ScreenRecordingSheetChoice::addToTimeline);
    keepToneInk(discard_, kDestructiveInk, QPalette::ButtonText);
    applyNoteColour();
}

// The choice is captured by value, so the connection stays right however often the button is
// retitled or moved. The button starts hidden and in no layout until placeButtons() finds its
// choice in the content.
QPushButton* ScreenRecordingDecisionSheet::makeButton(ScreenRecordingSheetChoice choice) {
    auto* b = new QPushButton(this);
    // Return belongs to the default button alone, whichever button has the focus.
    b->setAutoDefault(false);
    b->hide();
    connect(b, &QPushButton::clicked, this, [this, choice] { decide(choice); });
    return b;
}

QPushButton* ScreenRecordingDecisionSheet::button(ScreenRecordingSheetChoice choice) const {
    QPushButton* b = choice == ScreenRecordingSheetChoice::discard    ? discard_
                     : choice == ScreenRecordingSheetChoice::keepFile ? keep_
                                                                      : add_;
    // isVisibleTo() asks whether the button would show if the sheet did, so the answer is also
    // right before the sheet is on screen; isVisible() would be false for all three then.
    return b->isVisibleTo(this) ? b : nullptr;
}

QPushButton* ScreenRecordingDecisionSheet::defaultButton() const {
    for (QPushButton* b : {discard_, keep_, add_})
        if (b->isDefault() && b->isVisibleTo(this)) return b;
    return nullptr;
}

void ScreenRecordingDecisionSheet::refresh() {
    PerfCounters::countBody(typeName_);
    const ScreenRecordingSheetContent c = content();

    // The icon is looked up again only when its name changes, so a refresh for new texts alone
    // leaves the pixmap as it is.
    if (c.symbol != symbolShown_) {
        symbolShown_ = c.symbol;
        QIcon icon = SymbolIcon::icon(c.symbol);
        // Without an icon of that name the style supplies one. rfind() from position 0 is a prefix
        // test: a name that starts with "exclamationmark" gets the warning icon, any other the
        // reload icon.
        if (icon.isNull())
            icon = style()->standardIcon(c.symbol.rfind("exclamationmark", 0) == 0 ? QStyle::SP_MessageBoxWarning
                                                                                    : QStyle::SP_BrowserReload);
        symbol_->setPixmap(icon.pixmap(kSymbolSize, kSymbolSize));
    }
    title_->setText(qtText(c.title));
    reason_->setVisible(c.reason.has_value());
    // The text is cleared as well as hidden, so reasonLabel() does not hand out a reason from
    // earlier content. The length below is treated the same way.
    reason_->setText(c.reason ? qtText(*c.reason) : QString());
    lengthRow_->setVisible(c.length.has_value());
    lengthCaption_->setText(qtText(localized("Length")));
    lengthValue_->setText(c.length ? qtText(*c.length) : QString());
    fileCaption_->setText(qtText(localized("File")));
    fileValue_->setFullText(qtText(c.fileName));
    note_->setText(qtText(c.note));
    placeButtons(c);
}

void ScreenRecordingDecisionSheet::placeButtons(const ScreenRecordingSheetContent& c) {
    while (QLayoutItem* item = buttons_->takeAt(0)) delete item;  // the buttons stay, only their places go
    // All three are reset first because the content names only the buttons it wants: one it leaves
    // out stays hidden, and button() then answers null for it.
    for (QPushButton* b : {discard_, keep_, add_}) {
        b->hide();
        b->setDefault(false);
    }
    const auto place = [this](const ScreenRecordingSheetContent::Button& spec) {
        QPushButton* b = spec.choice == ScreenRecordingSheetChoice::discard    ? discard_
                         : spec.choice == ScreenRecordingSheetChoice::keepFile ? keep_
                                                                               : add_;
        b->setText(qtText(spec.title));
        b->setDefault(spec.role == ScreenRecordingSheetContent::Button::Role::defaultAction);
        instantHelp(b, spec.helpKey,
                    spec.showsReturnMark ? std::optional<HelpShortcut>(HelpShortcut::returnKey()) : std::nullopt);
        buttons_->addWidget(b, 0, Qt::AlignVCenter);
        b->show();
    };
    for (const auto& spec : c.leading) place(spec);
    // The stretch pushes the two groups to opposite ends. It is a layout item too, so the loop
    // above has to remove it on each pass, or the stretches would pile up.
    buttons_->addStretch(1);
    for (const auto& spec : c.trailing) place(spec);
}

void ScreenRecordingDecisionSheet::applyNoteColour() {
    // Six tenths of the text colour and four tenths of the window colour: black on white gives a
    // grey at 0.4 of full brightness. The note stays readable on a dark palette because both ends
    // come from the palette.
    keepToneInk(note_, decisionSheetMix(palette().color(QPalette::WindowText), palette().color(QPalette::Window), 0.4));
}

void ScreenRecordingDecisionSheet::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
        // click() takes the same route as the mouse and ends in decide(). With no default button,
        // or a disabled one, the key goes on to QWidget, which leaves it for the parent.
        if (QPushButton* b = defaultButton(); b && b->isEnabled()) {
            b->click();
            event->accept();
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

void ScreenRecordingDecisionSheet::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The note's colour is computed from the palette, so it has to be mixed again when the palette
    // changes.
    if (event->type() == QEvent::PaletteChange) applyNoteColour();
}

}  // namespace tavlen
