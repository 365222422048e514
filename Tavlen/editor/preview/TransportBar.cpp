#include "Tavlen/editor/preview/TransportBar.h"

#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/preview/TransportControls.h"
#include "model/project/Localized.h"
#include "Tavlen/editor/controller/PreviewScheduler.h"
#include "Tavlen/editor/toolbar/SymbolIcon.h"
#include "Tavlen/media/tooltips/InstantHelp.h"
#include "Tavlen/editor/widgets/ToneInk.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QStyle>
#include <QToolButton>

namespace tavlen {

namespace {

constexpr int kNoticeWidth = 420;

QString text(std::string_view english) { return QString::fromStdString(localized(english)); }

QFont caption(const QFont& base) {
    QFont f = base;
    f.setPointSizeF(std::max(7.0, base.pointSizeF() - 1.5));
    return f;
}

}  // namespace

TransportBar::TransportBar(VideoEditProject& project, QWidget* parent) : QWidget(parent), project_(project) {
    setObjectName("TransportBar");
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    row_ = new QHBoxLayout(this);
    row_->setContentsMargins(12, 7, 12, 7);
    row_->setSpacing(10);

    play_ = new TransportPlayButton(project.clock(), this);
    time_ = new TransportTimeLabel(project.clock(), project.state().duration(), this);

    ratio_ = new QToolButton(this);
    ratio_->setObjectName("CanvasRatioMenu");
    ratio_->setAutoRaise(true);
    ratio_->setPopupMode(QToolButton::InstantPopup);
    ratio_->setIcon(SymbolIcon::icon("aspectratio"));
    ratio_->setToolButtonStyle(ratio_->icon().isNull() ? Qt::ToolButtonTextOnly : Qt::ToolButtonTextBesideIcon);
    ratio_->setFont(caption(font()));
    ratioMenu_ = new QMenu(ratio_);
    ratio_->setMenu(ratioMenu_);
    // The checkmark follows the ratio at the moment the menu opens.
    connect(ratioMenu_, &QMenu::aboutToShow, this, &TransportBar::rebuildRatioMenu);
    rebuildRatioMenu();

    spinner_ = new PreviewRebuildSpinner(project.preview(), this);

    importing_ = new QWidget(this);
    auto* importRow = new QHBoxLayout(importing_);
    importRow->setContentsMargins(0, 0, 0, 0);
    importRow->setSpacing(4);
    importRow->addWidget(new BusyMark(importing_));
    importText_ = new QLabel(importing_);
    importText_->setObjectName("ImportText");
    importText_->setFont(caption(font()));
    importText_->setForegroundRole(QPalette::PlaceholderText);
    importRow->addWidget(importText_);

    notice_ = new QLabel(this);
    notice_->setObjectName("TransportNotice");
    notice_->setFont(caption(font()));
    notice_->setWordWrap(true);
    notice_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    notice_->setMaximumWidth(kNoticeWidth);
    notice_->setMaximumHeight(QFontMetrics(notice_->font()).lineSpacing() * 2 + 2);  // two lines at most
    keepToneInk(notice_, QColor(255, 149, 0));  // orange, as far as it reads on the theme's ground
    notice_->installEventFilter(this);  // re-fits the text to the width the row leaves it

    dismiss_ = new QToolButton(this);
    dismiss_->setObjectName("DismissNotice");
    dismiss_->setAutoRaise(true);
    dismiss_->setIcon(SymbolIcon::icon("xmark.circle.fill"));
    if (dismiss_->icon().isNull()) dismiss_->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    dismiss_->setIconSize(QSize(12, 12));
    connect(dismiss_, &QToolButton::clicked, this, [this] { project_.setNotice(std::nullopt); });

    stop_ = new QToolButton(this);
    stop_->setObjectName("StopExport");
    stop_->setAutoRaise(true);
    stop_->setIcon(SymbolIcon::icon("stop.circle"));
    if (stop_->icon().isNull()) stop_->setIcon(style()->standardIcon(QStyle::SP_MediaStop));
    connect(stop_, &QToolButton::clicked, this, [this] {
        if (export_.cancel) export_.cancel();
    });

    row_->addWidget(play_);
    row_->addWidget(time_);
    row_->addWidget(ratio_);
    row_->addWidget(spinner_);
    row_->addWidget(importing_);
    row_->addStretch(1);
    // The notice shares the room the spacer leaves, so it takes one line when that fits.
    row_->addWidget(notice_, 2);
    row_->addWidget(dismiss_);
    row_->addWidget(stop_);

    connect(&project, &VideoEditProject::stateChanged, this, &TransportBar::followState);
    connect(&project, &VideoEditProject::renderSizeChanged, this, &TransportBar::followState);
    connect(&project, &VideoEditProject::importingCountChanged, this, &TransportBar::followImports);
    // A freeze frame counts as an import while it runs and says so.
    connect(&project, &VideoEditProject::isFreezingChanged, this, &TransportBar::followImports);
    connect(&project, &VideoEditProject::noticeChanged, this, &TransportBar::followNotice);
    connect(&project, &VideoEditProject::documentURLChanged, this, &TransportBar::refreshExport);
    retranslate();
    refreshExport();
}

void TransportBar::retranslate() {
    instantHelp(ratio_, "Canvas aspect ratio");
    instantHelp(dismiss_, "Dismiss this message");
    instantHelp(stop_, "Stop");
    followState();
    followImports();
    followNotice();
}

QString TransportBar::ratioLabel() const {
    const CanvasRatio ratio = project_.state().canvasRatio;
    if (ratio != CanvasRatio::automatic) return QString::fromUtf8(label(ratio).data(), static_cast<int>(label(ratio).size()));
    const PixelSize size = project_.renderSize();
    return QString::number(size.width) + QStringLiteral("×") + QString::number(size.height);
}

void TransportBar::rebuildRatioMenu() {
    ratioMenu_->clear();
    const CanvasRatio current = project_.state().canvasRatio;
    for (CanvasRatio ratio : kAllCanvasRatios) {
        const std::string_view title = label(ratio);
        const QString name = QString::fromUtf8(title.data(), static_cast<int>(title.size()));
        // Only the current ratio carries a mark: a checkable item would draw an empty box beside
        // every other title.
        QAction* item = ratio == current ? ratioMenu_->addAction(SymbolIcon::icon("checkmark"), name)
                                         : ratioMenu_->addAction(name);
        item->setCheckable(ratio == current);
        item->setChecked(ratio == current);
        item->setData(QString::fromUtf8(rawValue(ratio).data(), static_cast<int>(rawValue(ratio).size())));
        connect(item, &QAction::triggered, this, [this, ratio] { project_.setCanvasRatio(ratio); });
    }
}

void TransportBar::followState() {
    const TimelineState& state = project_.state();
    play_->setTimelineEmpty(state.isEmpty());
    time_->setDuration(state.duration());
    ratio_->setText(ratioLabel());
}

void TransportBar::followImports() {
    importText_->setText(text(project_.isFreezing() ? "Freezing…" : "Adding…"));
    importing_->setVisible(project_.importingCount() > 0);
}

void TransportBar::followNotice() {
    const auto& notice = project_.notice();
    // The label shows what its two lines hold (fitNotice); the help holds the whole notice.
    const QString shown = notice ? QString::fromStdString(*notice) : QString();
    noticeText_ = shown;
    notice_->setText(shown);
    fitNotice();
    // A short notice is as wide as its text and sits by its dismiss button; a long one wraps at 420.
    notice_->setMaximumWidth(std::min(kNoticeWidth, notice_->fontMetrics().horizontalAdvance(shown) + 4));
    // The whole notice, for one that the two lines cut short.
    instantHelp(notice_, [shown] { return shown; });
    notice_->setVisible(notice.has_value());
    dismiss_->setVisible(notice.has_value());
}

// A narrow row would cut a wrapped notice off above and below its two lines: the label shows
// the longest start of it that fits them, with an ellipsis (the help holds the whole).
void TransportBar::fitNotice() {
    const int width = notice_->width();
    if (width <= 0 || noticeText_.isEmpty()) return;
    const QFontMetrics metrics(notice_->font());
    const int room = metrics.lineSpacing() * 2 + 2;
    const auto fits = [&](const QString& candidate) {
        return metrics.boundingRect(QRect(0, 0, width, 1 << 20), Qt::TextWordWrap, candidate).height() <= room;
    };
    if (fits(noticeText_)) {
        if (notice_->text() != noticeText_) notice_->setText(noticeText_);
        return;
    }
    qsizetype low = 0, high = noticeText_.size();
    while (low < high) {
        const qsizetype middle = (low + high + 1) / 2;
        if (fits(noticeText_.left(middle).trimmed() + QChar(0x2026)))
            low = middle;
        else
            high = middle - 1;
    }
    const QString shown = noticeText_.left(low).trimmed() + QChar(0x2026);
    if (notice_->text() != shown) notice_->setText(shown);
}

bool TransportBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == notice_ && event->type() == QEvent::Resize) fitNotice();
    return QWidget::eventFilter(watched, event);
}

void TransportBar::setFrameRateMenu(QWidget* menu) {
    if (frameRateMenu_) frameRateMenu_->deleteLater();
    frameRateMenu_ = menu;
    if (menu) row_->insertWidget(row_->indexOf(ratio_) + 1, menu);
}

void TransportBar::setMediaMenu(QWidget* menu) {
    if (mediaMenu_) mediaMenu_->deleteLater();
    mediaMenu_ = menu;
    if (menu) row_->insertWidget(row_->indexOf(frameRateMenu_ ? frameRateMenu_ : ratio_) + 1, menu);
}

void TransportBar::setExportControl(ExportControl control) {
    export_ = std::move(control);
    refreshExport();
}

void TransportBar::refreshExport() {
    // Only an export of this very document: another project's, or an earlier document's of
    // this one, shows no Stop here.
    stop_->setVisible(export_.isExporting && export_.isExporting(project_.documentGeneration()));
}

}  // namespace tavlen
