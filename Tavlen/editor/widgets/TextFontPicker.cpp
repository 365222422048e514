#include "Tavlen/editor/widgets/TextFontPicker.h"

#include "Tavlen/editor/widgets/UIText.h"
#include "Tavlen/media/perf/PerfCounters.h"
#include "Tavlen/editor/widgets/PopupFrame.h"
#include "Tavlen/editor/widgets/PopupPlacement.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace tavlen {

TextFontPicker::TextFontPicker(TextFontCatalogStore& catalog, QWidget* parent) : QWidget(parent), catalog_(catalog) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    caption_ = new QLabel(this);
    QFont captionFont = caption_->font();
    captionFont.setPointSizeF(captionFont.pointSizeF() * 0.85);
    caption_->setFont(captionFont);
    caption_->setForegroundRole(QPalette::PlaceholderText);
    row->addWidget(caption_);
    row->addSpacing(4);
    row->addStretch(1);
    button_ = new QPushButton(this);
    button_->setFlat(true);
    row->addWidget(button_);
    connect(button_, &QPushButton::clicked, this, [this] { setPresented(true); });

    popup_ = new PopupFrame(this, [this] {
        if (isPresented_) {
            isPresented_ = false;
        }
    });
    auto* column = new QVBoxLayout(popup_);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(6);
    search_ = new QLineEdit(popup_);
    search_->setFixedWidth(240);
    column->addWidget(search_);
    progress_ = new QProgressBar(popup_);
    progress_->setRange(0, 0);
    progress_->setTextVisible(false);
    progress_->setFixedWidth(240);
    progress_->setMaximumHeight(6);
    column->addWidget(progress_);
    list_ = new QListWidget(popup_);
    list_->setFixedSize(240, 300);
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    list_->setUniformItemSizes(false);
    list_->setFrameShape(QFrame::NoFrame);
    column->addWidget(list_);

    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
        query_ = text;
        refreshList();
    });
    connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        const QVariant family = item->data(kFontFamilyRole);
        if (family.isValid()) choose(family.toString());
    });
    connect(&catalog_, &TextFontCatalogStore::familiesChanged, this, &TextFontPicker::refreshList);
    connect(&catalog_, &TextFontCatalogStore::isLoadingChanged, this, &TextFontPicker::refreshList);
    retranslate();
}

void TextFontPicker::retranslate() {
    caption_->setText(uiText("Typeface"));
    button_->setToolTip(uiText("Pick the typeface for this text"));
    search_->setPlaceholderText(uiText("Search"));
    refreshButton();
    refreshList();
}

void TextFontPicker::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) retranslate();
    // The section headers take their colour from the palette when the list is built.
    if (event->type() == QEvent::PaletteChange) refreshList();
}

void TextFontPicker::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (catalog_.isLoading() && catalog_.families().empty()) catalog_.load();
}

void TextFontPicker::setFontName(const QString& name) {
    if (name == fontName_) return;
    fontName_ = name;
    refreshButton();
    refreshList();
    emit fontNameChanged(name);
}

void TextFontPicker::setPresented(bool presented) {
    if (presented == isPresented_) return;
    isPresented_ = presented;
    if (presented) {
        if (listStale_) refreshList();
        popup_->adjustSize();
        // Under the button, its leading edge on the button's, and wholly on the button's screen.
        popup_->move(PopupPlacement::place(PopupPlacement::globalRect(button_), popup_->size(),
                                           PopupPlacement::screenArea(button_), PopupPlacement::Side::below)
                         .at);
        popup_->show();
        search_->setFocus();
    } else {
        popup_->hide();
    }
}

void TextFontPicker::choose(const QString& name) {
    setFontName(name);
    setPresented(false);
}

void TextFontPicker::refreshButton() {
    // The style's own name, drawn in that family where it is installed: a name from another
    // machine stays as it was chosen.
    QFont face(fontName_);
    face.setPointSizeF(12);
    button_->setFont(face);
    const QFontMetrics metrics(face);
    const QString arrow = QStringLiteral("  ⇅");
    // The name is cut in its middle to what the picker's row leaves the button beside the
    // caption, so that a narrow column shows it elided, never clipped, and a wide one whole.
    button_->setText(fontName_ + arrow);
    const int margins = button_->sizeHint().width() - metrics.horizontalAdvance(fontName_ + arrow);
    const int room = width() - caption_->sizeHint().width() - 4 - 2 * layout()->spacing() - margins -
                     metrics.horizontalAdvance(arrow);
    const QString elided = metrics.elidedText(fontName_, Qt::ElideMiddle, std::max(room, 24));
    button_->setText(elided + arrow);
}

void TextFontPicker::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    refreshButton();
}

void TextFontPicker::refreshList() {
    // Each rebuild of the list is one evaluation of the picker's content.
    PerfCounters::countBody("TextFontPicker");
    progress_->setVisible(catalog_.isLoading());
    // Every row is drawn in its own face, and loading each installed face takes the main thread
    // a good while: the rows are made when the popup shows them.
    if (!isPresented_) {
        listStale_ = true;
        return;
    }
    listStale_ = false;
    list_->clear();
    auto section = [&](const char* title, const std::vector<TextFontFamily>& families) {
        const auto shown = TextFontCatalogStore::filtered(families, query_);
        if (shown.empty()) return;
        auto* header = new QListWidgetItem(uiText(title), list_);
        QFont small = list_->font();
        small.setPointSizeF(small.pointSizeF() * 0.8);
        header->setFont(small);
        header->setForeground(list_->palette().color(QPalette::PlaceholderText));
        header->setFlags(Qt::NoItemFlags);
        header->setSizeHint(QSize(220, QFontMetrics(small).height() + 6));
        for (const TextFontFamily& f : shown) {
            auto* item = new QListWidgetItem(f.name + (f.name == fontName_ ? QStringLiteral("  ✓") : QString()), list_);
            QFont face(f.name);
            face.setPointSizeF(13);
            item->setFont(face);
            item->setData(kFontFamilyRole, f.name);
            item->setSizeHint(QSize(220, QFontMetrics(face).height() + 4));
        }
    };
    section("Chinese", catalog_.chineseFamilies());
    section("Other", catalog_.otherFamilies());
}

}  // namespace tavlen
