/*
 * Draws an encode queue as a column of rows and passes clicks on the row buttons back to the
 * queue. When the set of items changes, sync() matches rows to the queue's items by id, then
 * drops, reuses, creates and orders rows to fit; when one item changes, updateRow() refreshes just
 * its row and falls back to sync() if it finds none. Each row draws from its own copy of the item,
 * so it shows a change only after setItem(). Rows and list hold the queue by reference, so it must
 * outlive them.
 */
#include "Tavlen/tools/queueviews/EncodeQueueListView.h"
#include "platform/text/LinuxWords.h"
#include "Tavlen/editor/widgets/SymbolLabel.h"

#include "Tavlen/editor/workspace/FileReveal.h"
#include "Tavlen/media/formatting/MediaFormatters.h"
#include "Tavlen/media/perf/PerfCounters.h"
#include "Tavlen/editor/widgets/UIText.h"
#include "Tavlen/media/tooltips/InstantHelp.h"
#include "Tavlen/tools/EncodeQueue.h"
#include "Tavlen/tools/queueviews/QueueRowParts.h"
#include "Tavlen/tools/queueviews/QueueStatusSymbol.h"
#include "Tavlen/editor/widgets/ToneInk.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <charconv>

namespace tavlen {
namespace {

const char* const kJoiner = kQueueRowJoiner;
const char* const kTimes = "\xC3\x97";             // ×

// to_chars ignores the locale, so the decimal mark is a point in every language: 1.26 with one
// digit gives "1.3". A number too long for the buffer gives "0".
std::string fixedText(double v, int digits) {
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, digits);
    return ec == std::errc() ? std::string(buf, end) : std::string("0");
}

}  // namespace

// MARK: - Row

std::string EncodeQueueRow::detailsLine(const EncodeItem& item) {
    using Status = EncodeItem::Status;
    // Facts are gathered first and joined at the end, so a missing one leaves no stray joiner
    // behind.
    std::vector<std::string> parts;
    if (item.info) {
        parts.push_back(item.info->sizeLabel());
        parts.push_back(formatDuration(item.info->duration));
        parts.push_back(queueRowBytesText(item.info->fileBytes));
    }
    switch (item.status) {
    case Status::waiting: parts.push_back(localized("Waiting")); break;
    case Status::running: {
        // Progress is a fraction, so 0.42 reads "42%". The number is rounded, so 0.996 already
        // reads "100%" while the job is still running.
        std::string running = fixedText(item.progress * 100, 0) + "%";
        // Speed and remaining time are optional; each brings its own joiner, so the running part
        // reads well with either, both or neither.
        if (item.speed) running += kJoiner + fixedText(*item.speed, 1) + kTimes;
        if (item.etaSeconds) running += kJoiner + formatTimeRemaining(*item.etaSeconds);
        parts.push_back(running);
        break;
    }
    case Status::finished:
        if (item.outputBytes) {
            parts.push_back("\xE2\x86\x92 " + queueRowBytesText(*item.outputBytes));  // "→ "
            // The input size is the divisor below, so an unknown or zero size leaves the change
            // out and shows the output size alone.
            if (item.info && item.info->fileBytes > 0) {
                // The value is the share saved: 100 bytes in and 40 out give 1 - 0.4 = 0.6. An
                // output larger than its input gives a negative value, such as -0.5 for 150 out.
                parts.push_back(formatSizeChange(1.0 - static_cast<double>(*item.outputBytes) /
                                                           static_cast<double>(item.info->fileBytes)));
            }
        }
        break;
    case Status::cancelled: parts.push_back(localized("Cancelled")); break;
    // These two add no status words. A failure's message has its own label, so a failed item
    // without media info gives an empty line here.
    case Status::probing:
    case Status::failed: break;
    }
    std::string line;
    for (const std::string& p : parts) {
        if (!line.empty()) line += kJoiner;
        line += p;
    }
    return line;
}

EncodeQueueRow::EncodeQueueRow(EncodeQueue& queue, const EncodeItem& item, QWidget* parent)
    : QFrame(parent), queue_(queue), item_(item) {
    setObjectName("encodeQueueRow");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 8, 10, 8);
    column->setSpacing(6);

    title_ = QueueRowTitle::make(this, "itemName", platform::text::finderWords("Show in Finder"));
    // The title made these widgets; the row keeps the pointers for its accessors and for the
    // connections below.
    symbol_ = title_.symbol;
    name_ = title_.name;
    reveal_ = title_.reveal;
    cancel_ = title_.cancel;
    remove_ = title_.remove;
    column->addLayout(title_.line);

    details_ = new QLabel(this);
    details_->setObjectName("itemDetails");
    details_->setTextFormat(Qt::PlainText);
    QFont df = details_->font();
    df.setPixelSize(11);
    details_->setFont(df);
    keepSecondaryInk(details_, 0.6);
    column->addWidget(details_);

    progress_ = queueRowProgress(this, "itemProgress");
    column->addWidget(progress_);
    error_ = queueRowError(this, "itemError");
    column->addWidget(error_);

    // The three handlers read item_ at the moment of the click, so after setItem() they act on the
    // item the row shows now.
    connect(reveal_, &QToolButton::clicked, this, [this] { FileReveal::showInFolder(item_.outputURL); });
    connect(cancel_, &QToolButton::clicked, this, [this] { queue_.cancel(item_.id); });
    connect(remove_, &QToolButton::clicked, this, [this] { queue_.remove(item_.id); });
    refresh();
}

void EncodeQueueRow::setItem(const EncodeItem& item) {
    item_ = item;
    refresh();
}

void EncodeQueueRow::refresh() {
    PerfCounters::countBody("EncodeQueueRow");
    title_.show(item_);
    const std::string details = detailsLine(item_);
    details_->setText(QString::fromStdString(details));
    // An empty line takes no room, so a failure's message sits right under the name.
    details_->setVisible(!details.empty());
    showQueueRowProgress(progress_, item_);
    // The message alone decides whether the label shows; the status is not consulted.
    error_->setVisible(item_.errorMessage.has_value());
    error_->setText(item_.errorMessage ? QString::fromStdString(*item_.errorMessage) : QString());
}

void EncodeQueueRow::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    // sync() sets this property on the rows. Where it is unset it reads as false, and the row
    // draws its line.
    if (property("first").toBool()) return;
    QPainter p(this);
    QColor line = palette().color(QPalette::WindowText);
    line.setAlphaF(0.12f);
    p.setPen(line);
    p.drawLine(10, 0, width() - 10, 0);
}

void EncodeQueueRow::changeEvent(QEvent* event) {
    QFrame::changeEvent(event);
    // The details line holds translated words such as "Waiting", so the whole row is built again.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LocaleChange) refresh();
}

// MARK: - List

EncodeQueueListView::EncodeQueueListView(EncodeQueue& queue, std::string emptyPrompt, std::function<void()> onAddFiles,
                                         QWidget* parent)
    : QWidget(parent), queue_(queue), emptyPrompt_(std::move(emptyPrompt)), onAddFiles_(std::move(onAddFiles)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // Two pages share the space, the empty state and the rows; sync() picks the one to show.
    stack_ = new QStackedWidget(this);
    column->addWidget(stack_);

    empty_ = new QWidget(stack_);
    empty_->setObjectName("emptyQueue");
    auto* e = new QVBoxLayout(empty_);
    e->setContentsMargins(30, 30, 30, 30);
    e->setSpacing(14);
    e->addStretch(1);
    auto* symbol = new QLabel(empty_);
    symbol->setObjectName("emptySymbol");
    // A faint mark, drawn again in each theme's ink.
    keepSymbol(symbol, "film.stack", 42, 0.5);
    symbol->setAlignment(Qt::AlignCenter);
    e->addWidget(symbol);
    prompt_ = new QLabel(empty_);
    prompt_->setObjectName("emptyPrompt");
    prompt_->setAlignment(Qt::AlignCenter);
    prompt_->setWordWrap(true);
    prompt_->setForegroundRole(QPalette::PlaceholderText);
    e->addWidget(prompt_);
    addFiles_ = new QPushButton(empty_);
    addFiles_->setObjectName("emptyAddFiles");
    instantHelp(addFiles_, std::string("Add more files to the queue"));
    e->addWidget(addFiles_, 0, Qt::AlignHCenter);
    e->addStretch(1);
    stack_->addWidget(empty_);

    scroll_ = new QScrollArea(stack_);
    scroll_->setObjectName("queueRows");
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* page = new QWidget(scroll_);
    auto* pageColumn = new QVBoxLayout(page);
    pageColumn->setContentsMargins(10, 10, 10, 10);
    // The rows sit together on one inset panel, each parted from the next by a hairline.
    auto* panel = new QFrame(page);
    panel->setObjectName("queueRowsPanel");
    panel->setFrameShape(QFrame::StyledPanel);
    // This layout holds rows and nothing else, so a position in it equals an index in the queue.
    // sync() relies on that when it places rows.
    rowsColumn_ = new QVBoxLayout(panel);
    rowsColumn_->setContentsMargins(0, 4, 0, 4);
    rowsColumn_->setSpacing(0);
    pageColumn->addWidget(panel);
    // The stretch takes the spare height, so a short list stays at the top.
    pageColumn->addStretch(1);
    scroll_->setWidget(page);
    stack_->addWidget(scroll_);

    // The callback may be empty, and calling an empty std::function would throw.
    connect(addFiles_, &QPushButton::clicked, this, [this] {
        if (onAddFiles_) onAddFiles_();
    });
    connect(&queue_, &EncodeQueue::itemsChanged, this, &EncodeQueueListView::sync);
    connect(&queue_, &EncodeQueue::itemUpdated, this, &EncodeQueueListView::updateRow);
    retranslate();
    // The signals report only later changes, so items already in the queue need this first pass.
    sync();
}

std::vector<EncodeQueueRow*> EncodeQueueListView::rows() const {
    std::vector<EncodeQueueRow*> out;
    // The layout is the only record of the rows, so the result comes in display order and no
    // second list has to be kept in step.
    for (int i = 0; i < rowsColumn_->count(); ++i)
        if (auto* r = qobject_cast<EncodeQueueRow*>(rowsColumn_->itemAt(i)->widget())) out.push_back(r);
    return out;
}

void EncodeQueueListView::sync() {
    PerfCounters::countBody("EncodeQueueListView");
    const std::vector<EncodeItem>& items = queue_.items();
    // This is a copy, so taking rows out of the layout inside the loop does not disturb the loop.
    std::vector<EncodeQueueRow*> existing = rows();
    // Rows of items that are gone go at once; the others are reused in queue order.
    for (EncodeQueueRow* r : existing) {
        const bool kept = std::any_of(items.begin(), items.end(), [&](const EncodeItem& i) { return i.id == r->item().id; });
        if (!kept) {
            rowsColumn_->removeWidget(r);
            delete r;
        }
    }
    // Read again because the earlier copy still holds pointers to the rows just deleted.
    existing = rows();
    for (std::size_t i = 0; i < items.size(); ++i) {
        auto found = std::find_if(existing.begin(), existing.end(), [&](EncodeQueueRow* r) { return r->item().id == items[i].id; });
        EncodeQueueRow* row = nullptr;
        if (found != existing.end()) {
            row = *found;
            row->setItem(items[i]);
            // Places before i are already settled, so each pass only has to fix place i. With rows
            // A B C and items C A B, C moves from 2 to 0, which leaves C A B, and A and B then
            // stay put.
            if (rowsColumn_->indexOf(row) != static_cast<int>(i)) {
                rowsColumn_->removeWidget(row);
                rowsColumn_->insertWidget(static_cast<int>(i), row);
            }
        } else {
            // The parent is the panel that carries the layout, not this view.
            row = new EncodeQueueRow(queue_, items[i], rowsColumn_->parentWidget());
            rowsColumn_->insertWidget(static_cast<int>(i), row);
        }
    }
    const std::vector<EncodeQueueRow*> shown = rows();
    for (std::size_t i = 0; i < shown.size(); ++i) shown[i]->setProperty("first", i == 0);
    // Setting the property does not repaint by itself, and a row that gained or lost first place
    // has to drop or draw its hairline.
    for (EncodeQueueRow* r : shown) r->update();
    stack_->setCurrentWidget(items.empty() ? empty_ : static_cast<QWidget*>(scroll_));
}

void EncodeQueueListView::updateRow(int row) {
    const std::vector<EncodeItem>& items = queue_.items();
    // The number is an index into the queue's items. One out of range cannot be looked up, so the
    // whole list is matched again.
    if (row < 0 || row >= static_cast<int>(items.size())) return sync();
    // The row is found by id, not by position, so an update cannot land on another item's row when
    // the layout and the queue differ.
    for (EncodeQueueRow* r : rows()) {
        if (r->item().id == items[static_cast<std::size_t>(row)].id) {
            r->setItem(items[static_cast<std::size_t>(row)]);
            return;
        }
    }
    // The item has no row yet; a full pass makes one.
    sync();
}

void EncodeQueueListView::retranslate() {
    prompt_->setText(uiText(emptyPrompt_));
    addFiles_->setText(uiText("Add Files…"));
}

void EncodeQueueListView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Rows answer the same event themselves, so only the empty state's texts are renewed here.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LocaleChange) retranslate();
}

}  // namespace tavlen
