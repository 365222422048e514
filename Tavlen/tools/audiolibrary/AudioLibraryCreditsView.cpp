/*
 * Shows the credits sheet and copies its lines to the clipboard. The constructor filters and sorts
 * the items once into credited_, then lays out the header, the scrolling list and the footer.
 * made_ counts the items that already have a row and is the index of the next one; the two scroll
 * bar handlers and addRows() share it to build the list in batches. The static functions pass on
 * to AudioLibraryCredits, so the sheet keeps no rule of its own. Copying works from credited_, so
 * it includes items whose rows are not made yet.
 */
#include "Tavlen/tools/audiolibrary/AudioLibraryCreditsView.h"

#include "Tavlen/editor/widgets/LinkInk.h"
#include "Tavlen/media/perf/PerfCounters.h"
#include "Tavlen/media/tooltips/InstantHelp.h"
#include "Tavlen/tools/audiolibrary/AudioLibraryCredits.h"
#include "Tavlen/tools/audiolibrary/AudioLibraryURL.h"
#include "model/project/Localized.h"

#include <QApplication>
#include <QClipboard>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QUrl>
#include <QVBoxLayout>

namespace tavlen {
namespace {

QString sheetText(const char* english) { return QString::fromStdString(localized(english)); }

// Starts from the given font to keep its family; leaving out `bold` also clears a bold weight that
// the base had.
QFont sized(const QFont& base, double points, bool bold = false) {
    QFont font = base;
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    // A plain frame is drawn in its foreground colour, so this role is what tints the line.
    line->setForegroundRole(QPalette::Mid);
    line->setFixedHeight(1);
    return line;
}

// A filled circle in the accent colour with a check mark cut out, at the caption's size.
QPixmap checkmark(const QPalette& palette, int size, qreal ratio) {
    // `size` is in logical units and the pixmap in device pixels: 12 at a ratio of 2 gives 24 by
    // 24 pixels. The ratio must be set before the painter starts, so that the coordinates below
    // stay logical.
    QPixmap pixmap(QSize(size, size) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    // A new pixmap's contents are undefined, so the corners around the disc must be cleared.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(palette.color(QPalette::Highlight));
    // The half-unit inset keeps the smoothed edge inside the pixmap.
    p.drawEllipse(QRectF(0.5, 0.5, size - 1, size - 1));
    QPainterPath tick;
    tick.moveTo(size * 0.28, size * 0.52);
    tick.lineTo(size * 0.44, size * 0.68);
    tick.lineTo(size * 0.74, size * 0.34);
    // The tick is painted over the disc in the palette's own partner of the highlight colour, so
    // it stays legible when the theme changes that pair.
    p.setPen(QPen(palette.color(QPalette::HighlightedText), size * 0.13, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(tick);
    return pixmap;
}

constexpr const char* kHeader =
    "Every track below is licensed under Creative Commons Attribution. If you publish a video that uses one, credit it as shown.";

}  // namespace

std::vector<AudioLibraryItem> AudioLibraryCreditsView::creditItems(const std::vector<AudioLibraryItem>& items,
                                                                   const std::set<std::string>& usedIDs) {
    return AudioLibraryCredits::creditItems(items, usedIDs);
}

std::vector<AudioLibraryItem> AudioLibraryCreditsView::usedItems(const std::vector<AudioLibraryItem>& items,
                                                                 const std::set<std::string>& usedIDs) {
    // Takes the full item list, unlike the function it calls, which expects a list already
    // filtered and sorted; hence the inner call.
    return AudioLibraryCredits::usedItems(creditItems(items, usedIDs), usedIDs);
}

std::string AudioLibraryCreditsView::creditText(const std::vector<AudioLibraryItem>& items,
                                                const std::set<std::string>& usedIDs) {
    // copyText() filters and sorts for itself, so a raw list and the already filtered credited_
    // both give the right lines.
    return AudioLibraryCredits::copyText(items, usedIDs);
}

QString AudioLibraryCreditsView::linkLabel(const std::string& src) {
    // A bare file name or an unparsable address has no host and gets the generic word instead.
    const QString host = QUrl(QString::fromStdString(src)).host();
    return host.isEmpty() ? sheetText("source") : host;
}

// usedIDs_ is declared before credited_ and so is filled first. credited_ must read the member,
// because the parameter has been moved from by then; swapping the two declarations would sort
// against an empty set.
AudioLibraryCreditsView::AudioLibraryCreditsView(std::vector<AudioLibraryItem> items, std::set<std::string> usedIDs,
                                                 QWidget* parent)
    : QDialog(parent), usedIDs_(std::move(usedIDs)), credited_(creditItems(items, usedIDs_)) {
    setWindowTitle(sheetText("Music credits"));
    setFixedSize(sheetWidth, sheetHeight);
    setModal(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QWidget(this);
    auto* headerColumn = new QVBoxLayout(header);
    headerColumn->setContentsMargins(12, 12, 12, 12);
    headerColumn->setSpacing(4);
    auto* title = new QLabel(sheetText("Music credits"), header);
    title->setObjectName("creditsTitle");
    title->setFont(sized(font(), 13, true));
    auto* explanation = new QLabel(sheetText(kHeader), header);
    explanation->setObjectName("creditsExplanation");
    explanation->setFont(sized(font(), 10));
    explanation->setForegroundRole(QPalette::PlaceholderText);
    explanation->setWordWrap(true);
    headerColumn->addWidget(title);
    headerColumn->addWidget(explanation);
    column->addWidget(header);
    column->addWidget(divider(this));

    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Always shown, so the rows keep their width and their wrapped text doesn't reflow once the
    // list outgrows the view.
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* content = new QWidget(scroll_);
    rows_ = new QVBoxLayout(content);
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(0);
    // This stretch stays the last entry of the layout: it holds a short list at the top, and
    // addRows() counts on it when it inserts before the last entry.
    rows_->addStretch(1);
    scroll_->setWidget(content);
    column->addWidget(scroll_, 1);
    // Rows are made as the list nears its end, not all at once.
    connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        // Starts 200 units before the end, so that new rows are there before the user reaches it:
        // with a maximum of 1000, from a value of 800.
        if (made_ < static_cast<int>(credited_.size()) && value >= scroll_->verticalScrollBar()->maximum() - 200)
            addRows(rowBatch);
    });
    // A maximum of 0 means that the rows fit without scrolling, so the handler above would never
    // be triggered by the user. This one adds batches until the list overflows or the items run
    // out.
    connect(scroll_->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this](int, int maximum) {
        if (made_ < static_cast<int>(credited_.size()) && maximum == 0) addRows(rowBatch);
    });
    // Called after both handlers are connected, so that they see the range change that this first
    // batch causes.
    addRows(rowBatch);

    column->addWidget(divider(this));
    auto* footer = new QWidget(this);
    auto* footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(12, 12, 12, 12);
    copy_ = new QPushButton(sheetText("Copy credits"), footer);
    // Buttons in a dialog take over the Enter key when focused unless this is off; Enter is meant
    // for Done.
    copy_->setAutoDefault(false);
    instantHelp(copy_, std::string("Copy the credit lines for the tracks used in this project"));
    connect(copy_, &QPushButton::clicked, this, &AudioLibraryCreditsView::copyCredits);
    done_ = new QPushButton(sheetText("Done"), footer);
    done_->setDefault(true);
    connect(done_, &QPushButton::clicked, this, &QDialog::accept);
    footerRow->addWidget(copy_);
    footerRow->addStretch(1);
    footerRow->addWidget(done_);
    column->addWidget(footer);
}

void AudioLibraryCreditsView::addRows(int count) {
    // With 95 items and batches of 40, made_ goes to 40, 80 and 95; further calls then add
    // nothing.
    const int end = std::min(made_ + count, static_cast<int>(credited_.size()));
    for (; made_ < end; ++made_) {
        // Before the closing stretch.
        rows_->insertWidget(rows_->count() - 1, makeRow(credited_[static_cast<std::size_t>(made_)]));
        // The row just inserted has pushed the stretch down by one, so the same expression now
        // means the place right after that row.
        rows_->insertWidget(rows_->count() - 1, divider(rows_->parentWidget()));
    }
}

// Lays out the optional mark, then a column with the credit line above the code and the source. No
// space is reserved for a missing mark, so the text of unused items starts at the left margin. The
// row belongs to the list's content widget and the labels belong to the row.
QWidget* AudioLibraryCreditsView::makeRow(const AudioLibraryItem& item) {
    auto* row = new QWidget(rows_->parentWidget());
    row->setObjectName(QString::fromStdString("credit:" + item.id));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(12, 6, 12, 6);
    line->setSpacing(8);
    line->setAlignment(Qt::AlignTop);
    const QFont caption = sized(font(), 10);
    const QFont small = sized(font(), 9);
    if (AudioLibraryCredits::isUsed(item, usedIDs_)) {
        auto* used = new QLabel(row);
        used->setObjectName("usedMark");
        // The mark takes the height of one caption line, so it sits level with the first line of a
        // wrapped credit.
        const int size = QFontMetrics(caption).height();
        used->setPixmap(checkmark(palette(), size, devicePixelRatioF()));
        used->setFixedSize(size, size);
        instantHelp(used, std::string("Used in this project"));
        line->addWidget(used, 0, Qt::AlignTop);
    }
    auto* details = new QVBoxLayout;
    details->setSpacing(2);
    auto* credit = new QLabel(QString::fromStdString(item.license.text), row);
    credit->setObjectName("creditLine");
    // The text comes from the library's data; without this the label could take angle brackets in
    // it for markup and hide them.
    credit->setTextFormat(Qt::PlainText);
    credit->setFont(caption);
    credit->setWordWrap(true);
    // Lets the user select a single credit by hand, besides the button that copies them together.
    credit->setTextInteractionFlags(Qt::TextSelectableByMouse);
    details->addWidget(credit);
    auto* facts = new QHBoxLayout;
    facts->setSpacing(6);
    auto* code = new QLabel(QString::fromStdString(item.license.code), row);
    code->setObjectName("licenceCode");
    code->setTextFormat(Qt::PlainText);
    code->setFont(small);
    code->setForegroundRole(QPalette::PlaceholderText);
    facts->addWidget(code);
    if (item.license.src) {
        auto* link = new QLabel(row);
        link->setObjectName("sourceLink");
        link->setFont(small);
        // Only a web address becomes a link that opens; anything else is shown, not followed.
        if (AudioLibraryURL::isWeb(*item.license.src)) {
            // Percent-encoded first for the address, then escaped for the rich text that holds it,
            // so that a quote or an ampersand can't end the link early.
            const QString href = QUrl(QString::fromStdString(*item.license.src)).toString(QUrl::FullyEncoded).toHtmlEscaped();
            // In the label's link ink, written again when a theme switch changes it.
            keepLinkInk(link, linkLabel(*item.license.src), href);
            link->setOpenExternalLinks(true);
            // The label shows only the host, so the tooltip gives the full address.
            link->setToolTip(QString::fromStdString(*item.license.src));
        } else {
            link->setTextFormat(Qt::PlainText);
            link->setText(linkLabel(*item.license.src));
        }
        facts->addWidget(link);
    }
    facts->addStretch(1);
    details->addLayout(facts);
    line->addLayout(details, 1);
    return row;
}

void AudioLibraryCreditsView::copyCredits() {
    QClipboard* clipboard = QApplication::clipboard();
    clipboard->clear();
    clipboard->setText(QString::fromStdString(creditText(credited_, usedIDs_)));
}

void AudioLibraryCreditsView::paintEvent(QPaintEvent* event) {
    PerfCounters::countBody("AudioLibraryCreditsView");
    QDialog::paintEvent(event);
}

}  // namespace tavlen
