/*
 * Lets the user pick a subtitle font from a button that opens a popup with a searchable list,
 * where each family is drawn in its own face. The catalogue supplies the fonts and its loading
 * state; the browser filters and groups them into rows and rebuilds the list when the catalogue,
 * the query, the language or the palette changes. Choosing a row sets the name in the browser,
 * whose signal carries it to the field, which updates its button and emits its own signal. Field
 * and browser each keep a copy of the name, and both setters return early on an equal name, which
 * stops the two from calling each other endlessly.
 */
#include "Tavlen/editor/widgets/FontPickerField.h"

#include "Tavlen/editor/widgets/SymbolLabel.h"
#include "Tavlen/editor/toolbar/SymbolIcon.h"
#include "Tavlen/editor/workspace/AppTheme.h"
#include "Tavlen/editor/widgets/UIText.h"
#include "Tavlen/media/perf/PerfCounters.h"
#include "Tavlen/editor/widgets/PopupFrame.h"
#include "Tavlen/editor/widgets/PopupPlacement.h"
#include "Tavlen/media/tooltips/InstantHelp.h"

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QIcon>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace tavlen {

namespace {

// Only the family and size are replaced; weight, style and the rest come from the fallback. The
// size must be above zero, as Qt rejects other point sizes.
QFont faceOf(const QString& family, double points, const QFont& fallback) {
    QFont f = fallback;
    f.setFamilies({family});
    f.setPointSizeF(points);
    return f;
}

// A smaller font for captions, as the platform's caption styles are.
QFont caption(const QFont& base, double factor) {
    // The base has to be sized in points: for a font set in pixels pointSizeF() is -1 and there is
    // nothing to scale.
    QFont f = base;
    f.setPointSizeF(base.pointSizeF() * factor);
    return f;
}

QWidget* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

}  // namespace

ChineseBadge::ChineseBadge(QWidget* parent) : QLabel(QStringLiteral("中"), parent) {
    PerfCounters::countBody("ChineseBadge");
    setFont(caption(font(), 0.8));
    setContentsMargins(4, 0, 4, 0);
    setAlignment(Qt::AlignCenter);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Paints the rounded tint first and lets QLabel draw the character over it. The colour is worked
// out on each paint from the label's foreground role, which FontRow::setSelected() switches, so
// the badge needs no selection state of its own.
void ChineseBadge::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // On a selected row the badge is drawn in the selection's ink, which reads there.
    QColor tint = palette().color(foregroundRole() == QPalette::HighlightedText ? QPalette::HighlightedText
                                                                               : QPalette::Highlight);
    tint.setAlphaF(0.18f);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 3, 3);
    painter.fillPath(shape, tint);
    // QLabel opens its own painter on this widget, and two painters must not be active on one
    // device, so this one ends first.
    painter.end();
    QLabel::paintEvent(event);
}

FontRow::FontRow(const SubtitleFont& font, bool isCurrent, QWidget* parent) : QWidget(parent), isCurrent_(isCurrent) {
    PerfCounters::countBody("FontRow");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 1, 6, 1);
    row->setSpacing(6);
    const QString family = QString::fromStdString(font.familyName);
    auto* name = new QLabel(this);
    const QFont face = faceOf(family, 15, this->font());
    name->setFont(face);
    // Eliding in the middle keeps both ends of a long name, where related families often differ;
    // the tooltip holds the full name.
    name->setText(QFontMetrics(face).elidedText(family, Qt::ElideMiddle, 250));
    name->setToolTip(family);
    row->addWidget(name);
    if (font.supportsChinese) row->addWidget(new ChineseBadge(this));
    row->addStretch(1);
    if (isCurrent) {
        check_ = new QLabel(this);
        check_->setObjectName(QStringLiteral("checkmark"));
        row->addWidget(check_);
        drawCheck();
    }
    // The row lies over its list item, so it lets mouse events through to the list, which does the
    // selecting.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

// Recolours the name and the badge by role. The check mark is left out because its ink is baked
// into a pixmap, which drawCheck() makes anew.
void FontRow::setSelected(bool selected) {
    if (selected == selected_) return;
    selected_ = selected;
    for (QLabel* label : findChildren<QLabel*>())
        if (label != check_) label->setForegroundRole(selected ? QPalette::HighlightedText : QPalette::WindowText);
    drawCheck();
}

// Does nothing on a row that is not current, since only the current one creates the label.
void FontRow::drawCheck() {
    if (!check_) return;
    // The symbol in the row's secondary ink, on a selected row in the selection's own ink faded
    // as a secondary mark is: the icon theme's one dark grey vanished on the selection.
    const QPalette pal = palette();
    const QColor ground = selected_ ? pal.color(QPalette::Highlight) : AppThemes::windowGround(pal);
    const QColor ink = selected_ ? AppThemes::secondaryInk(pal.color(QPalette::HighlightedText), 0.75, ground)
                                 : AppThemes::secondaryInk(pal.color(QPalette::WindowText), 0.6, ground);
    const int side = QFontMetrics(caption(font(), 0.9)).height();
    // The pixmap is requested for the screen's pixel ratio so that the mark stays sharp on a
    // scaled display.
    QPixmap pm = SymbolIcon::icon("checkmark").pixmap(QSize(side, side), devicePixelRatioF());
    if (pm.isNull()) {
        check_->setText(QStringLiteral("✓"));
        return;
    }
    QPainter tint(&pm);
    // SourceIn keeps the symbol's transparency and replaces its colour, so filling the whole
    // rectangle recolours just the drawn shape.
    tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
    tint.fillRect(QRect(QPoint(0, 0), pm.size()), ink);
    tint.end();
    check_->setPixmap(pm);
}

void FontRow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The pixmap holds fixed colours and does not follow a palette change by itself.
    if (event->type() == QEvent::PaletteChange) drawCheck();
}

FontBrowser::FontBrowser(FontCatalogStore& catalog, QString fontName, QWidget* parent)
    : QFrame(parent), catalog_(catalog), fontName_(std::move(fontName)) {
    setFixedSize(330, 400);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(10, 8, 10, 8);
    searchRow->setSpacing(6);
    auto* glass = new QLabel(this);
    const QIcon find = QIcon::fromTheme(QStringLiteral("edit-find-symbolic"));
    if (find.isNull()) glass->setText(QStringLiteral("⌕"));
    else glass->setPixmap(find.pixmap(14, 14));
    glass->setForegroundRole(QPalette::PlaceholderText);
    searchRow->addWidget(glass);
    search_ = new QLineEdit(this);
    search_->setFrame(false);
    searchRow->addWidget(search_, 1);
    clear_ = new QToolButton(this);
    clear_->setAutoRaise(true);
    const QIcon cross = QIcon::fromTheme(QStringLiteral("window-close-symbolic"));
    if (cross.isNull()) clear_->setText(QStringLiteral("✕"));
    else clear_->setIcon(cross);
    clear_->setVisible(false);
    instantHelp(clear_, std::string("Clear the search"));
    searchRow->addWidget(clear_);
    column->addLayout(searchRow);
    column->addWidget(divider(this));

    progress_ = new QProgressBar(this);
    // An equal minimum and maximum turn the bar into a busy indicator, as the loading has no known
    // length.
    progress_->setRange(0, 0);
    progress_->setTextVisible(false);
    progress_->setFixedSize(120, 6);
    list_ = new QListWidget(this);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    // Section headers and font rows differ in height, so the list must measure every item.
    list_->setUniformItemSizes(false);
    auto* loading = new QWidget(this);
    auto* centred = new QVBoxLayout(loading);
    centred->addStretch(1);
    centred->addWidget(progress_, 0, Qt::AlignCenter);
    centred->addStretch(1);
    // refresh() finds this widget by its name, without a null check, so the two strings must stay
    // the same.
    loading->setObjectName(QStringLiteral("loading"));
    column->addWidget(loading, 1);
    // The loading page and the list have the same stretch, and refresh() shows one of them at a
    // time, so whichever is visible fills the middle.
    column->addWidget(list_, 1);
    column->addWidget(divider(this));
    hint_ = new QLabel(this);
    hint_->setFont(caption(font(), 0.8));
    hint_->setForegroundRole(QPalette::PlaceholderText);
    hint_->setContentsMargins(10, 6, 10, 6);
    hint_->setWordWrap(true);
    column->addWidget(hint_);

    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
        query_ = text;
        clear_->setVisible(!query_.isEmpty());
        refresh();
    });
    // Clearing the field emits textChanged, and that handler resets the query, hides this button
    // and rebuilds the list.
    connect(clear_, &QToolButton::clicked, this, [this] { search_->clear(); });
    search_->installEventFilter(this);
    // Selecting writes the name at once; clearing the selection changes nothing.
    connect(list_, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
        // Ignores the changes that refresh() causes while it rebuilds. Section headers carry no
        // family, so they fail the validity test below.
        if (refreshing_ || !item) return;
        const QVariant family = item->data(kFontFamilyRole);
        if (family.isValid()) setFontName(family.toString());
    });
    connect(list_, &QListWidget::itemSelectionChanged, this, &FontBrowser::markSelected);
    connect(&catalog_, &FontCatalogStore::fontsChanged, this, &FontBrowser::refresh);
    connect(&catalog_, &FontCatalogStore::isLoadingChanged, this, &FontBrowser::refresh);
    // Comes last because it sets the texts and then calls refresh(), which needs the widgets
    // created above.
    retranslate();
}

bool FontBrowser::eventFilter(QObject* watched, QEvent* event) {
    // The arrow keys walk the list from the search field too.
    if (watched == search_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if ((key == Qt::Key_Down || key == Qt::Key_Up) && list_->isVisible() && list_->count() > 0) {
            list_->setFocus();
            if (!list_->currentItem() || !(list_->currentItem()->flags() & Qt::ItemIsSelectable)) {
                // Nothing chosen in the list yet: the first step lands on its first font.
                for (int i = 0; i < list_->count(); ++i)
                    if (list_->item(i)->flags() & Qt::ItemIsSelectable) {
                        // This also runs the currentItemChanged handler, so the font is applied as
                        // if it had been clicked.
                        list_->setCurrentItem(list_->item(i));
                        break;
                    }
                // The key is used up by landing on the first font; forwarding it as well would
                // skip a row.
                return true;
            }
            // Sends a copy of the key to the list, whose own navigation moves the current item;
            // returning true keeps the original from the search field.
            QKeyEvent forwarded(QEvent::KeyPress, key, Qt::NoModifier);
            QCoreApplication::sendEvent(list_, &forwarded);
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}

void FontBrowser::retranslate() {
    search_->setPlaceholderText(uiText("Search fonts"));
    hint_->setText(uiText("Arrow keys walk the list — the preview follows as you go."));
    refresh();
}

void FontBrowser::changeEvent(QEvent* event) {
    QFrame::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) retranslate();
    if (event->type() == QEvent::PaletteChange) refresh();
}

// The name is stored before the signal goes out, so when the field calls back with the same name
// the call ends at the first line. Only the check mark moves here; the list is not rebuilt, which
// keeps its scroll position while the user walks through it.
void FontBrowser::setFontName(const QString& name) {
    if (name == fontName_) return;
    fontName_ = name;
    markCurrent();
    emit fontNameChanged(name);
}

// Trims spaces and tabs, then keeps the families that contain the rest in any letter case, in
// catalogue order. For "  Sans " a stops at 2 and b at 6, leaving "Sans", which matches "Noto
// Sans". A blank query returns every font.
std::vector<SubtitleFont> FontBrowser::filtered(const std::vector<SubtitleFont>& fonts, const QString& query) {
    qsizetype a = 0, b = query.size();
    auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (a < b && blank(query.at(a))) ++a;
    while (b > a && blank(query.at(b - 1))) --b;
    const QString trimmed = query.mid(a, b - a);
    if (trimmed.isEmpty()) return fonts;
    std::vector<SubtitleFont> out;
    for (const SubtitleFont& f : fonts)
        if (QString::fromStdString(f.familyName).contains(trimmed, Qt::CaseInsensitive)) out.push_back(f);
    return out;
}

void FontBrowser::refresh() {
    // Each rebuild is one evaluation of the browser's content.
    PerfCounters::countBody("FontBrowser");
    const bool loading = catalog_.isLoading();
    findChild<QWidget*>(QStringLiteral("loading"))->setVisible(loading);
    list_->setVisible(!loading);
    // clear() and setCurrentItem() can fire currentItemChanged; the flag keeps a rebuild from
    // being taken for a user's choice.
    refreshing_ = true;
    list_->clear();
    if (!loading) {
        // The sections below hold pointers into this vector, so it must outlive both calls.
        const auto shown = filtered(catalog_.fonts(), query_);
        auto section = [&](const char* title, bool chinese) {
            std::vector<const SubtitleFont*> fonts;
            for (const SubtitleFont& f : shown)
                if (f.supportsChinese == chinese) fonts.push_back(&f);
            // A section without matches gets no header.
            if (fonts.empty()) return;
            auto* header = new QListWidgetItem(uiText(title), list_);
            const QFont small = caption(list_->font(), 0.85);
            header->setFont(small);
            header->setForeground(list_->palette().color(QPalette::PlaceholderText));
            // Without flags the header can't be selected, and eventFilter() relies on this to pass
            // over it when it looks for the first font.
            header->setFlags(Qt::NoItemFlags);
            header->setSizeHint(QSize(300, QFontMetrics(small).height() + 10));
            for (const SubtitleFont* f : fonts) {
                const QString family = QString::fromStdString(f->familyName);
                auto* item = new QListWidgetItem(list_);
                item->setData(kFontFamilyRole, family);
                auto* row = new FontRow(*f, family == fontName_, list_);
                // The item has no text of its own, so its height must come from the row widget
                // laid over it.
                item->setSizeHint(QSize(300, row->sizeHint().height()));
                list_->setItemWidget(item, row);
                // If the query filters out the current font, no item is selected, but fontName_
                // keeps its value.
                if (family == fontName_) list_->setCurrentItem(item);
            }
        };
        section("Supports Chinese", true);
        section("Other fonts", false);
    }
    refreshing_ = false;
    markSelected();
}

void FontBrowser::markCurrent() {
    // Rows are rebuilt so that exactly the current family carries the check mark.
    for (int i = 0; i < list_->count(); ++i) {
        QListWidgetItem* item = list_->item(i);
        const QVariant family = item->data(kFontFamilyRole);
        if (!family.isValid()) continue;
        auto* row = qobject_cast<FontRow*>(list_->itemWidget(item));
        const bool current = family.toString() == fontName_;
        // Rows whose mark is already right are kept. Going from family A to B replaces just the
        // rows of those two.
        if (row && row->isCurrent() == current) continue;
        const auto font = catalog_.font(family.toString().toStdString());
        if (!font) continue;
        // The list takes ownership of the new row and deletes the one it replaces.
        list_->setItemWidget(item, new FontRow(*font, current, list_));
    }
    // A replaced row starts without the selection's ink, so the state is applied again.
    markSelected();
}

void FontBrowser::markSelected() {
    for (int i = 0; i < list_->count(); ++i)
        if (auto* row = qobject_cast<FontRow*>(list_->itemWidget(list_->item(i)))) row->setSelected(list_->item(i)->isSelected());
}

FontPickerField::FontPickerField(FontCatalogStore& catalog, QWidget* parent) : QWidget(parent), catalog_(catalog) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    caption_ = new QLabel(this);
    row->addWidget(caption_);
    row->addStretch(1);
    button_ = new QPushButton(this);
    // The button's face is a layout of labels rather than button text, so that the name can have
    // its own font with the badge beside it. The labels let the mouse through, which leaves the
    // clicks to the button.
    auto* inside = new QHBoxLayout(button_);
    inside->setContentsMargins(8, 2, 8, 2);
    inside->setSpacing(6);
    buttonName_ = new QLabel(button_);
    buttonName_->setAttribute(Qt::WA_TransparentForMouseEvents);
    inside->addWidget(buttonName_);
    buttonBadge_ = new ChineseBadge(button_);
    buttonBadge_->setAttribute(Qt::WA_TransparentForMouseEvents);
    inside->addWidget(buttonBadge_);
    auto* chevron = new QLabel(button_);
    // In the label's own ink, drawn again after a theme switch: the icon theme's grey need not
    // read on the button's face.
    keepSymbol(chevron, "chevron.up.chevron.down", QFontMetrics(tavlen::caption(font(), 0.8)).height());
    if (chevron->pixmap().isNull()) chevron->setText(QStringLiteral("⇅"));
    chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
    inside->addWidget(chevron);
    row->addWidget(button_);
    instantHelp(button_, std::string("Pick the typeface for burned-in subtitles"));
    connect(button_, &QPushButton::clicked, this, [this] { setPresented(true); });

    popup_ = new PopupFrame(this, [this] {
        isPresented_ = false;
        // Deletion waits for the event loop, so browser code that is still running can finish; the
        // pointer is cleared at once so that no later call reaches the old browser.
        if (browser_) browser_->deleteLater();
        browser_ = nullptr;
    });
    auto* frame = new QVBoxLayout(popup_);
    frame->setContentsMargins(0, 0, 0, 0);
    connect(&catalog_, &FontCatalogStore::fontsChanged, this, &FontPickerField::refreshButton);
    retranslate();
}

void FontPickerField::retranslate() {
    caption_->setText(uiText("Typeface"));
    if (browser_) browser_->retranslate();
    refreshButton();
}

void FontPickerField::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) retranslate();
}

// Asks for the explicit hidden state, because isVisible() would also be false whenever the field
// itself is not on screen.
bool FontPickerField::showsBadge() const { return !buttonBadge_->isHidden(); }

// Serves both the host and the open browser. A choice made in the browser comes back to it through
// setFontName() and stops there, as the names already match.
void FontPickerField::setFontName(const QString& name) {
    if (name == fontName_) return;
    fontName_ = name;
    refreshButton();
    if (browser_) browser_->setFontName(name);
    emit fontNameChanged(name);
}

void FontPickerField::setPresented(bool presented) {
    if (presented == isPresented_) return;
    isPresented_ = presented;
    if (!presented) {
        // browser_ is released by the callback given to PopupFrame, not here.
        popup_->hide();
        return;
    }
    // A new browser each time, so the search starts empty.
    browser_ = new FontBrowser(catalog_, fontName_, popup_);
    popup_->layout()->addWidget(browser_);
    connect(browser_, &FontBrowser::fontNameChanged, this, &FontPickerField::setFontName);
    // The popup must have its final size before it is placed, since the placement is computed from
    // popup_->size().
    popup_->adjustSize();
    // Beside the button, on its trailing side (its leading side where that has no room), wholly
    // on the screen.
    const QPoint at = PopupPlacement::place(PopupPlacement::globalRect(button_), popup_->size(),
                                            PopupPlacement::screenArea(button_), PopupPlacement::Side::trailing)
                          .at;
    popup_->move(at);
    popup_->show();
    // Focus goes to the search field so that typing filters at once and the arrow keys reach the
    // list through eventFilter().
    browser_->searchField()->setFocus();
}

void FontPickerField::refreshButton() {
    PerfCounters::countBody("FontPickerField");
    const QFont face = faceOf(fontName_, 13, font());
    buttonName_->setFont(face);
    buttonName_->setText(QFontMetrics(face).elidedText(fontName_, Qt::ElideMiddle, 200));
    const auto entry = catalog_.font(fontName_.toStdString());
    // A name that the catalogue does not know, for instance before the fonts have loaded, shows no
    // badge.
    buttonBadge_->setVisible(entry && entry->supportsChinese);
    // QPushButton sizes itself from its own text and icon and ignores the inner layout, so the
    // minimum size is taken from the layout, after the name and badge are set.
    button_->setMinimumWidth(button_->layout()->sizeHint().width());
    button_->setMinimumHeight(button_->layout()->sizeHint().height());
}

}  // namespace tavlen
