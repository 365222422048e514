/*
 * Shows one burn-in job as a row of labels and buttons that are built once and afterwards only
 * refilled. The row keeps its own copy of the item; setItem replaces that copy, and refresh works
 * out texts, colours and visibility from it. Cancel and remove go to the queue by the item's id,
 * and a wish to pick a subtitle goes out through the callback given at construction. mediaText and
 * outputText return an empty string when there is nothing to tell, and refresh then hides their
 * label.
 */
#include "Tavlen/tools/burnin/BurnInRow.h"
#include "platform/text/LinuxWords.h"
#include "Tavlen/editor/widgets/SymbolLabel.h"

#include "Tavlen/editor/toolbar/SymbolIcon.h"
#include "Tavlen/editor/widgets/ElidedLabel.h"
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
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tavlen {
namespace {

const char* const kRowJoiner = kQueueRowJoiner;
const QColor kRowOrange(0xf0, 0x8a, 0x00);

// Sets the size on a copy of the label's font, so the family stays, and takes the colour from a
// palette role, so the text follows a change of palette.
void rowCaption(QLabel* label, int pixels, QPalette::ColorRole role) {
    QFont f = label->font();
    f.setPixelSize(pixels);
    label->setFont(f);
    label->setForegroundRole(role);
}

void rowTint(QLabel* label, const QColor& color) {
    keepToneInk(label, color);
}

}  // namespace

// Builds the widgets, wires the buttons and ends with refresh, which needs all of them to exist.
// The item is copied, but the queue is kept by reference and has to outlive the row.
BurnInRow::BurnInRow(EncodeQueue& queue, const EncodeItem& item, bool isPreviewSource,
                     std::function<void()> onPickSubtitle, QWidget* parent)
    : QWidget(parent), queue_(queue), item_(item), isPreviewSource_(isPreviewSource),
      onPickSubtitle_(std::move(onPickSubtitle)) {
    setObjectName("burnInRow");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 3, 8, 3);
    column->setSpacing(4);

    // QueueRowTitle makes the first line; the members set below are shortcuts to its parts, so
    // they and title_ name the same widgets.
    title_ = QueueRowTitle::make(this, "videoName", platform::text::finderWords("Show in Finder"));
    symbol_ = title_.symbol;
    name_ = title_.name;
    reveal_ = title_.reveal;
    cancel_ = title_.cancel;
    remove_ = title_.remove;
    badge_ = new QLabel(this);
    badge_->setObjectName("previewBadge");
    badge_->setStyleSheet("QLabel { font-size: 10px; padding: 1px 5px; border-radius: 7px;"
                          " background: rgba(10, 132, 255, 46); }");
    // Index 2 counts the entries the title line already holds, so another order in QueueRowTitle
    // would move the badge.
    title_.line->insertWidget(2, badge_);
    column->addLayout(title_.line);

    auto* subtitleLine = new QHBoxLayout;
    subtitleLine->setSpacing(6);
    subtitleIcon_ = new QLabel(this);
    subtitleLine->addWidget(subtitleIcon_);
    subtitle_ = new ElidedLabel(this);
    subtitle_->setObjectName("subtitleName");
    rowCaption(subtitle_, 11, QPalette::PlaceholderText);
    subtitleLine->addWidget(subtitle_);
    lines_ = new QLabel(this);
    lines_->setObjectName("lineCount");
    rowCaption(lines_, 11, QPalette::PlaceholderText);
    subtitleLine->addWidget(lines_);
    missing_ = new QLabel(this);
    missing_->setObjectName("missingSubtitle");
    rowCaption(missing_, 11, QPalette::WindowText);
    rowTint(missing_, kRowOrange);
    subtitleLine->addWidget(missing_);
    choose_ = new QPushButton(this);
    choose_->setObjectName("chooseSubtitle");
    choose_->setFlat(true);
    choose_->setCursor(Qt::PointingHandCursor);
    choose_->setStyleSheet("QPushButton { color: palette(link); border: none; padding: 0 2px; }");
    instantHelp(choose_, std::string("Pick the subtitle file to burn in"));
    subtitleLine->addWidget(choose_);
    subtitleLine->addStretch(1);
    media_ = new QLabel(this);
    media_->setObjectName("mediaFacts");
    rowCaption(media_, 11, QPalette::PlaceholderText);
    subtitleLine->addWidget(media_);
    column->addLayout(subtitleLine);

    progress_ = queueRowProgress(this, "itemProgress");
    column->addWidget(progress_);
    output_ = new QLabel(this);
    output_->setObjectName("outputLine");
    rowCaption(output_, 11, QPalette::PlaceholderText);
    column->addWidget(output_);
    error_ = queueRowError(this, "errorLine");
    column->addWidget(error_);

    connect(reveal_, &QToolButton::clicked, this, &BurnInRow::showInFinder);
    // The id is read at the click, not when connecting, so the button acts on the item last given
    // to setItem.
    connect(cancel_, &QToolButton::clicked, this, [this] { queue_.cancel(item_.id); });
    connect(remove_, &QToolButton::clicked, this, [this] { queue_.remove(item_.id); });
    connect(choose_, &QPushButton::clicked, this, [this] {
        if (onPickSubtitle_) onPickSubtitle_();
    });
    refresh();
}

// Defined here because the header only forward declares ElidedLabel; turning its pointer into a
// QLabel pointer needs the full class.
QLabel* BurnInRow::subtitleName() const { return subtitle_; }

// Redraws without comparing, so a caller may pass the same item again whenever the queue reports a
// change.
void BurnInRow::setItem(const EncodeItem& item, bool isPreviewSource) {
    item_ = item;
    isPreviewSource_ = isPreviewSource;
    refresh();
}

void BurnInRow::showInFinder() const { FileReveal::showInFolder(item_.outputURL); }

// Translates first and puts the number in afterwards, so a translation may place %lld where its
// grammar wants it. A translation without the mark is shown as it stands.
std::string BurnInRow::lineCountText(std::size_t lines) {
    std::string text = localized("· %lld lines");
    if (const std::size_t at = text.find("%lld"); at != std::string::npos) text.replace(at, 4, std::to_string(lines));
    return text;
}

// Empty until the video has been probed, as the picture size and the file size both come from
// info.
std::string BurnInRow::mediaText(const EncodeItem& item) {
    if (!item.info) return {};
    return item.info->sizeLabel() + kRowJoiner + queueRowBytesText(item.info->fileBytes);
}

// Needs a finished job and a known output size, since the line gives the file's name together with
// its size. The folder is left out.
std::string BurnInRow::outputText(const EncodeItem& item) {
    if (item.status != EncodeItem::Status::finished || !item.outputBytes) return {};
    return "\xE2\x86\x92 " + item.outputURL.filename().string() + kRowJoiner + queueRowBytesText(*item.outputBytes);
}

void BurnInRow::refresh() {
    PerfCounters::countBody("BurnInRow");
    title_.show(item_);
    badge_->setText(uiText("Preview"));
    badge_->setVisible(isPreviewSource_);

    // The tests run from the outside in, so each optional is checked before something is read
    // through it. A file that was read but holds no cues counts as missing, and the row still
    // offers to choose another.
    const bool hasLines = item_.burnIn && item_.burnIn->subtitleURL && item_.burnIn->document &&
                          !item_.burnIn->document->cues.empty();
    subtitle_->setVisible(hasLines);
    lines_->setVisible(hasLines);
    missing_->setVisible(!hasLines);
    choose_->setVisible(!hasLines);
    if (hasLines) {
        // One icon label serves both states, so each branch sets colour and symbol anew; otherwise
        // the orange of a missing file would stay after one was picked.
        keepSecondaryInk(subtitleIcon_, 0.6);
        keepSymbol(subtitleIcon_, "captions.bubble", 12);
        subtitle_->setFullText(QString::fromStdString(item_.burnIn->subtitleURL->filename().string()));
        lines_->setText(QString::fromStdString(lineCountText(item_.burnIn->document->cues.size())));
    } else {
        rowTint(subtitleIcon_, kRowOrange);
        keepSymbol(subtitleIcon_, "exclamationmark.circle", 12);
        missing_->setText(uiText("No subtitle file yet"));
        choose_->setText(uiText("Choose…"));
    }
    const std::string media = mediaText(item_);
    media_->setVisible(!media.empty());
    media_->setText(QString::fromStdString(media));
    showQueueRowProgress(progress_, item_);
    const std::string output = outputText(item_);
    output_->setVisible(!output.empty());
    output_->setText(QString::fromStdString(output));
    // Without an error the text is emptied as well as hidden, so no old message stays in the
    // label.
    error_->setVisible(item_.errorMessage.has_value());
    error_->setText(item_.errorMessage ? QString::fromStdString(*item_.errorMessage) : QString());
}

// Qt sends LanguageChange when a translator is installed or removed. The texts were fetched in the
// former language and have to be fetched again.
void BurnInRow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) refresh();
}

}  // namespace tavlen
