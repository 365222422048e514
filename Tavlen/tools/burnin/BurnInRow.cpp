#include "Tavlen/tools/burnin/BurnInRow.h"

#include "Tavlen/editor/toolbar/SymbolIcon.h"
#include "Tavlen/editor/widgets/ElidedLabel.h"
#include "Tavlen/editor/workspace/FileReveal.h"
#include "Tavlen/media/MediaFormatters.h"
#include "Tavlen/media/PerfCounters.h"
#include "Tavlen/media/UIText.h"
#include "Tavlen/media/tooltips/InstantHelp.h"
#include "Tavlen/tools/EncodeQueue.h"
#include "Tavlen/tools/queueviews/QueueStatusSymbol.h"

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

const char* const kRowNoValue = "\xE2\x80\x94";  // —
const char* const kRowJoiner = " \xC2\xB7 ";      // " · "
const QColor kRowOrange(0xf0, 0x8a, 0x00);

QToolButton* burnInRowAction(const char* symbol, const char* objectName, std::string help, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setObjectName(objectName);
    b->setAutoRaise(true);
    b->setIcon(SymbolIcon::icon(symbol));
    b->setIconSize(QSize(14, 14));
    instantHelp(b, std::move(help));
    return b;
}

void rowCaption(QLabel* label, int pixels, QPalette::ColorRole role) {
    QFont f = label->font();
    f.setPixelSize(pixels);
    label->setFont(f);
    label->setForegroundRole(role);
}

void rowTint(QLabel* label, const QColor& color) {
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, color);
    label->setPalette(p);
}

std::string rowBytesText(std::int64_t bytes) {
    return bytes >= 1 ? sharedByteCountFormatter().string(bytes) : std::string(kRowNoValue);
}

}  // namespace

BurnInRow::BurnInRow(EncodeQueue& queue, const EncodeItem& item, bool isPreviewSource,
                     std::function<void()> onPickSubtitle, QWidget* parent)
    : QWidget(parent), queue_(queue), item_(item), isPreviewSource_(isPreviewSource),
      onPickSubtitle_(std::move(onPickSubtitle)) {
    setObjectName("burnInRow");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 3, 8, 3);
    column->setSpacing(4);

    auto* title = new QHBoxLayout;
    title->setSpacing(8);
    symbol_ = new QueueStatusSymbol(this);
    symbol_->setFixedWidth(16);
    title->addWidget(symbol_);
    name_ = new ElidedLabel(this);
    name_->setObjectName("videoName");
    QFont nf = name_->font();
    nf.setWeight(QFont::Medium);
    name_->setFont(nf);
    title->addWidget(name_, 1);
    badge_ = new QLabel(this);
    badge_->setObjectName("previewBadge");
    badge_->setStyleSheet("QLabel { font-size: 10px; padding: 1px 5px; border-radius: 7px;"
                          " background: rgba(10, 132, 255, 46); }");
    title->addWidget(badge_);
    title->addSpacing(8);
    auto* actions = new QHBoxLayout;
    actions->setSpacing(6);
    reveal_ = burnInRowAction("folder", "revealButton", "Show in Finder", this);
    cancel_ = burnInRowAction("stop.circle", "cancelButton", "Cancel", this);
    remove_ = burnInRowAction("xmark", "removeButton", "Remove from list", this);
    actions->addWidget(reveal_);
    actions->addWidget(cancel_);
    actions->addWidget(remove_);
    title->addLayout(actions);
    column->addLayout(title);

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

    progress_ = new QProgressBar(this);
    progress_->setRange(0, 1000);
    progress_->setTextVisible(false);
    progress_->setFixedHeight(6);
    column->addWidget(progress_);
    output_ = new QLabel(this);
    output_->setObjectName("outputLine");
    rowCaption(output_, 11, QPalette::PlaceholderText);
    column->addWidget(output_);
    error_ = new QLabel(this);
    error_->setObjectName("errorLine");
    error_->setWordWrap(true);
    error_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    rowCaption(error_, 11, QPalette::WindowText);
    rowTint(error_, QColor(0xd7, 0x26, 0x1e));
    column->addWidget(error_);

    connect(reveal_, &QToolButton::clicked, this, &BurnInRow::showInFinder);
    connect(cancel_, &QToolButton::clicked, this, [this] { queue_.cancel(item_.id); });
    connect(remove_, &QToolButton::clicked, this, [this] { queue_.remove(item_.id); });
    connect(choose_, &QPushButton::clicked, this, [this] {
        if (onPickSubtitle_) onPickSubtitle_();
    });
    refresh();
}

QLabel* BurnInRow::subtitleName() const { return subtitle_; }

void BurnInRow::setItem(const EncodeItem& item, bool isPreviewSource) {
    item_ = item;
    isPreviewSource_ = isPreviewSource;
    refresh();
}

void BurnInRow::showInFinder() const { FileReveal::showInFolder(item_.outputURL); }

std::string BurnInRow::lineCountText(std::size_t lines) {
    std::string text = localized("· %lld lines");
    if (const std::size_t at = text.find("%lld"); at != std::string::npos) text.replace(at, 4, std::to_string(lines));
    return text;
}

std::string BurnInRow::mediaText(const EncodeItem& item) {
    if (!item.info) return {};
    return item.info->sizeLabel() + kRowJoiner + rowBytesText(item.info->fileBytes);
}

std::string BurnInRow::outputText(const EncodeItem& item) {
    if (item.status != EncodeItem::Status::finished || !item.outputBytes) return {};
    return "\xE2\x86\x92 " + item.outputURL.filename().string() + kRowJoiner + rowBytesText(*item.outputBytes);
}

void BurnInRow::refresh() {
    PerfCounters::countBody("BurnInRow");
    using Status = EncodeItem::Status;
    const Status s = item_.status;
    symbol_->showStatus(s);
    name_->setFullText(QString::fromStdString(item_.inputURL.filename().string()));
    badge_->setText(uiText("Preview"));
    badge_->setVisible(isPreviewSource_);
    reveal_->setVisible(s == Status::finished);
    cancel_->setVisible(EncodeItem::isActive(s));
    remove_->setVisible(s == Status::waiting || EncodeItem::isEnded(s));

    const bool hasLines = item_.burnIn && item_.burnIn->subtitleURL && item_.burnIn->document &&
                          !item_.burnIn->document->cues.empty();
    subtitle_->setVisible(hasLines);
    lines_->setVisible(hasLines);
    missing_->setVisible(!hasLines);
    choose_->setVisible(!hasLines);
    if (hasLines) {
        subtitleIcon_->setPixmap(SymbolIcon::icon("captions.bubble").pixmap(12, 12));
        subtitle_->setFullText(QString::fromStdString(item_.burnIn->subtitleURL->filename().string()));
        lines_->setText(QString::fromStdString(lineCountText(item_.burnIn->document->cues.size())));
    } else {
        QPixmap mark = SymbolIcon::icon("exclamationmark.triangle").pixmap(12, 12);
        subtitleIcon_->setPixmap(mark);
        missing_->setText(uiText("No subtitle file yet"));
        choose_->setText(uiText("Choose…"));
    }
    const std::string media = mediaText(item_);
    media_->setVisible(!media.empty());
    media_->setText(QString::fromStdString(media));
    progress_->setVisible(s == Status::running);
    progress_->setValue(static_cast<int>(std::lround(std::clamp(item_.progress, 0.0, 1.0) * 1000)));
    const std::string output = outputText(item_);
    output_->setVisible(!output.empty());
    output_->setText(QString::fromStdString(output));
    error_->setVisible(item_.errorMessage.has_value());
    if (item_.errorMessage) {
        // At most three lines, the whole text still selectable.
        const QFontMetrics fm(error_->font());
        error_->setMaximumHeight(fm.lineSpacing() * 3 + 2);
        error_->setText(QString::fromStdString(*item_.errorMessage));
    }
}

void BurnInRow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) refresh();
}

}  // namespace tavlen
