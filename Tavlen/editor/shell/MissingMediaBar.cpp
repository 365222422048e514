/*
 * Lists a project's missing media in one bar: a message that tells how much is gone and a menu
 * that offers each file for relinking. The list stays with the project, and the bar reads it again
 * at each missingMediaChanged, when refresh brings visibility, message, tooltip and menu into line
 * together. The visible text is cut to fit as a separate step, because the label's width can
 * change while the list does not.
 */
#include "Tavlen/editor/shell/MissingMediaBar.h"

#include "Tavlen/editor/controller/VideoEditProject.h"
#include "model/project/Localized.h"
#include "Tavlen/editor/toolbar/SymbolIcon.h"
#include "Tavlen/editor/toolbar/MenuTitle.h"
#include "core/media/FileURL.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QToolButton>

namespace tavlen {

namespace {
const QColor kOrange(255, 149, 0);

// Leaves the text as it is when the token is absent, so a translation without "%d" still shows,
// without its number.
void replaceFirst(std::string& text, std::string_view token, const std::string& with) {
    if (const std::size_t at = text.find(token); at != std::string::npos) text.replace(at, token.size(), with);
}
}  // namespace

// An empty list takes the plural branch and gives the text for 0 files; refresh hides the bar in
// that case.
std::string MissingMediaBar::message(const std::vector<std::string>& missing) {
    if (missing.size() == 1) return localizedFormat("“%@” could not be found.", FileURL::lastComponent(missing.front()));
    std::string text = localized("%d media files could not be found.");
    replaceFirst(text, "%d", std::to_string(missing.size()));
    return text;
}

MissingMediaBar::MissingMediaBar(VideoEditProject& project, QWidget* parent) : QWidget(parent), project_(project) {
    setObjectName("missingMediaBar");
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 6, 12, 6);
    layout->setSpacing(8);
    icon_ = new QLabel(this);
    const QIcon warning = SymbolIcon::icon("exclamationmark.triangle.fill");
    if (!warning.isNull()) {
        QPixmap pm = warning.pixmap(QSize(14, 14), devicePixelRatioF());
        QPainter tint(&pm);
        // SourceIn keeps the symbol's transparency and replaces its colour, so the fill turns the
        // shape orange and leaves the pixels around it clear.
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(pm.rect(), kOrange);
        icon_->setPixmap(pm);
    }
    layout->addWidget(icon_);
    label_ = new QLabel(this);
    QFont small = label_->font();
    small.setPointSizeF(small.pointSizeF() * 0.9);
    label_->setFont(small);
    // With its width hint ignored, a long message cannot force the bar wider; the label takes the
    // room that is left and the text is cut to it.
    label_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    label_->installEventFilter(this);
    layout->addWidget(label_, 1);
    layout->addSpacing(4);
    relink_ = new QToolButton(this);
    relink_->setObjectName("relinkMenu");
    relink_->setAutoRaise(true);
    relink_->setPopupMode(QToolButton::InstantPopup);
    // The button does not take ownership of a menu set on it, so the menu is made its child and
    // goes with it.
    relink_->setMenu(new QMenu(relink_));
    layout->addWidget(relink_);
    connect(&project_, &VideoEditProject::missingMediaChanged, this, &MissingMediaBar::refresh);
    // The signal reports later changes; this call shows the state the project already has.
    refresh();
}

QString MissingMediaBar::messageText() const { return QString::fromStdString(message(project_.missingMedia())); }

void MissingMediaBar::refresh() {
    const std::vector<std::string>& missing = project_.missingMedia();
    setVisible(!missing.empty());
    elideMessage();
    label_->setToolTip(messageText());
    relink_->setText(QString::fromStdString(localized("Relink…")));
    QMenu* menu = relink_->menu();
    menu->clear();
    // Each action holds its own copy of the path, as it may be chosen long after this loop has
    // ended.
    for (const std::string& url : missing)
        connect(menu->addAction(menuTitle(FileURL::lastComponent(url))), &QAction::triggered, this,
                [this, url] { project_.presentRelinkPanel(url); });
}

// Starts from the full message each time, not from the text already cut, so widening the bar
// brings letters back. A label narrower than 40 pixels, as before its first layout, is treated as
// 40.
void MissingMediaBar::elideMessage() {
    // One line, cut in the middle when it does not fit the room it has now.
    label_->setText(label_->fontMetrics().elidedText(messageText(), Qt::ElideMiddle, std::max(label_->width(), 40)));
}

bool MissingMediaBar::eventFilter(QObject* watched, QEvent* event) {
    // The bar narrows and widens with the preview column; the cut follows the label's width.
    if (watched == label_ && event->type() == QEvent::Resize) elideMessage();
    return QWidget::eventFilter(watched, event);
}

void MissingMediaBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QColor fill = kOrange;
    fill.setAlphaF(0.12);
    p.fillRect(rect(), fill);
}

}  // namespace tavlen
