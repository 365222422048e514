/*
 * Builds the widgets of a queue row and fills them from an EncodeItem. The creating functions run
 * once per row and make each widget a child of that row; the two show functions can then be called
 * again at each change of the item, since they set every visibility and value anew from its
 * current state.
 */
#include "Tavlen/tools/queueviews/QueueRowParts.h"

#include "Tavlen/editor/toolbar/SymbolIcon.h"
#include "Tavlen/editor/widgets/ElidedLabel.h"
#include "Tavlen/media/formatting/MediaFormatters.h"
#include "Tavlen/media/tooltips/InstantHelp.h"
#include "Tavlen/tools/EncodeQueue.h"
#include "Tavlen/tools/queueviews/QueueStatusSymbol.h"
#include "Tavlen/editor/widgets/ToneInk.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace tavlen {
namespace {

// The button gets an icon but no text, so the help string is the only wording that tells what it
// does.
QToolButton* rowAction(const char* symbol, const char* objectName, std::string help, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setObjectName(objectName);
    b->setAutoRaise(true);
    b->setIcon(SymbolIcon::icon(symbol));
    b->setIconSize(QSize(14, 14));
    instantHelp(b, std::move(help));
    return b;
}

}  // namespace

QueueRowTitle QueueRowTitle::make(QWidget* row, const char* nameObjectName, std::string revealHelp) {
    QueueRowTitle t;
    // Created without a parent: the caller has to add the line to the row's own layout, or nothing
    // places these widgets.
    t.line = new QHBoxLayout;
    t.line->setSpacing(8);
    t.symbol = new QueueStatusSymbol(row);
    t.symbol->setFixedWidth(16);
    t.line->addWidget(t.symbol, 0, Qt::AlignVCenter);
    t.name = new ElidedLabel(row);
    t.name->setObjectName(nameObjectName);
    QFont nf = t.name->font();
    nf.setWeight(QFont::Medium);
    t.name->setFont(nf);
    // The stretch of 1 gives the name all spare width, which pushes the actions to the far end of
    // the row.
    t.line->addWidget(t.name, 1);
    t.line->addSpacing(8);
    auto* actions = new QHBoxLayout;
    actions->setSpacing(6);
    t.reveal = rowAction("folder", "revealButton", std::move(revealHelp), row);
    t.cancel = rowAction("stop.circle", "cancelButton", "Cancel", row);
    t.remove = rowAction("xmark", "removeButton", "Remove from list", row);
    actions->addWidget(t.reveal);
    actions->addWidget(t.cancel);
    actions->addWidget(t.remove);
    t.line->addLayout(actions);
    return t;
}

void QueueRowTitle::show(const EncodeItem& item) const {
    using Status = EncodeItem::Status;
    const Status s = item.status;
    symbol->showStatus(s);
    name->setFullText(QString::fromStdString(item.inputURL.filename().string()));
    // Hidden buttons take no room in the layout, so the name widens when fewer actions are
    // offered.
    reveal->setVisible(s == Status::finished);
    cancel->setVisible(EncodeItem::isActive(s));
    remove->setVisible(s == Status::waiting || EncodeItem::isEnded(s));
}

QProgressBar* queueRowProgress(QWidget* row, const char* objectName) {
    auto* bar = new QProgressBar(row);
    bar->setObjectName(objectName);
    bar->setRange(0, 1000);
    bar->setTextVisible(false);
    bar->setFixedHeight(6);
    return bar;
}

void showQueueRowProgress(QProgressBar* bar, const EncodeItem& item) {
    bar->setVisible(item.status == EncodeItem::Status::running);
    // Clamped first, so progress outside 0 to 1 stays within the bar's range: 0.4567 becomes 457
    // and 1.2 becomes 1000.
    bar->setValue(static_cast<int>(std::lround(std::clamp(item.progress, 0.0, 1.0) * 1000)));
}

QLabel* queueRowError(QWidget* row, const char* objectName) {
    auto* error = new QLabel(row);
    error->setObjectName(objectName);
    error->setTextFormat(Qt::PlainText);
    error->setWordWrap(true);
    error->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QFont ef = error->font();
    ef.setPixelSize(11);
    error->setFont(ef);
    keepToneInk(error, QColor(0xd7, 0x30, 0x27));
    // Measured with the 11-pixel font set above, so a change of that size moves the limit too.
    // With a line spacing of 14 the label is at most 44 high.
    error->setMaximumHeight(QFontMetrics(ef).lineSpacing() * 3 + 2);
    return error;
}

std::string queueRowBytesText(std::int64_t bytes) {
    // Zero and negative counts both mean that no size is known.
    return bytes >= 1 ? sharedByteCountFormatter().string(bytes) : std::string(kQueueRowNoValue);
}

}  // namespace tavlen
