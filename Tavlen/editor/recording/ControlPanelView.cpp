/*
 * Builds the panel's row of widgets once and then shows or hides them to match the model. The
 * constructor creates the parts for the countdown, finishing and running states side by side, and
 * refresh() picks among them when the model signals a change. Clicks on Stop go to the model and
 * don't alter the view directly. The warning line stays outside the layout and is placed by hand
 * after a refresh or a resize. Language and palette changes arrive as Qt events and renew the
 * texts or the button's style.
 */
#include "Tavlen/editor/recording/ControlPanelView.h"

#include "Tavlen/editor/preview/TransportControls.h"
#include "Tavlen/editor/recording/ScreenRecordingControlPanelModel.h"
#include "Tavlen/editor/widgets/UIText.h"
#include "Tavlen/media/formatting/MediaFormatters.h"
#include "Tavlen/media/perf/PerfCounters.h"
#include "Tavlen/media/tooltips/InstantHelp.h"
#include "Tavlen/editor/widgets/ToneInk.h"
#include "Tavlen/editor/workspace/AppTheme.h"

#include <QEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>

namespace tavlen {

namespace {

const QColor kPanelRed(255, 59, 48);
const QColor kPanelOrange(255, 149, 0);
constexpr int kPanelHeight = 44;

// The 9-point red mark of a running recording.
class RecordingDotMark : public QWidget {
public:
    explicit RecordingDotMark(QWidget* parent) : QWidget(parent) { setFixedSize(9, 9); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        QColor fill = kPanelRed;
        fill.setAlphaF(0.9f);
        p.setBrush(fill);
        p.drawEllipse(QRectF(rect()));
    }
};

// Sizes are in pixels, not points, so the text doesn't grow with the font resolution setting in a
// row of fixed height.
QFont panelFont(int pixelSize, bool monospaced, QFont::Weight weight = QFont::Normal) {
    QFont font = monospaced ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : QFont();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

// A filled square, the stop symbol, in the button's text colour.
QIcon stopSymbol(const QColor& colour, qreal scale) {
    const int side = 10;
    // The pixmap has scale times the pixels but is drawn in 10-unit coordinates: at scale 2 it is
    // 20 by 20 pixels. The ratio must be set before the painter opens, since the painter takes its
    // scaling from it.
    QPixmap pixmap(QSize(side, side) * scale);
    pixmap.setDevicePixelRatio(scale);
    // A new pixmap has undefined content, so it is cleared first.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawRoundedRect(QRectF(1, 1, side - 2, side - 2), 1.5, 1.5);
    return QIcon(pixmap);
}

}  // namespace

// The view holds a reference, so the model must outlive it.
ControlPanelView::ControlPanelView(ScreenRecordingControlPanelModel& model, QWidget* parent)
    : QWidget(parent), model_(model) {
    setFixedHeight(kPanelHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 0, 12, 0);
    row->setSpacing(10);

    // The state parts share one holder with its own spacing; hidden ones take no room, so the
    // visible ones sit at the left.
    auto* lead = new QWidget(this);
    auto* leadRow = new QHBoxLayout(lead);
    leadRow->setContentsMargins(0, 0, 0, 0);
    leadRow->setSpacing(6);
    countdownNumber_ = new QLabel(lead);
    countdownNumber_->setObjectName("countdownNumber");
    countdownNumber_->setFont(panelFont(17, true, QFont::Bold));
    keepToneInk(countdownNumber_, kPanelRed);
    startingText_ = new QLabel(lead);
    startingText_->setObjectName("startingText");
    startingText_->setFont(panelFont(11, false));
    spinner_ = new BusyMark(lead);
    spinner_->setObjectName("spinner");
    spinner_->setFixedSize(14, 14);
    finalizingText_ = new QLabel(lead);
    finalizingText_->setObjectName("finalizingText");
    finalizingText_->setFont(panelFont(11, false));
    dot_ = new RecordingDotMark(lead);
    dot_->setObjectName("recordingDot");
    elapsedText_ = new QLabel(lead);
    elapsedText_->setObjectName("elapsedText");
    // Digits of equal width keep the time from shifting as it counts.
    elapsedText_->setFont(panelFont(12, true));
    for (QWidget* w : {static_cast<QWidget*>(countdownNumber_), static_cast<QWidget*>(startingText_), spinner_,
                       static_cast<QWidget*>(finalizingText_), dot_, static_cast<QWidget*>(elapsedText_)})
        leadRow->addWidget(w, 0, Qt::AlignVCenter);
    row->addWidget(lead, 0, Qt::AlignVCenter);
    // Takes the spare width, at least 4, and so pushes Stop to the right.
    row->addSpacerItem(new QSpacerItem(4, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));

    stopButton_ = new QPushButton(this);
    stopButton_->setObjectName("stopButton");
    stopButton_->setFocusPolicy(Qt::NoFocus);  // the panel never takes the keyboard
    stopButton_->setFont(panelFont(11, false, QFont::DemiBold));
    stopButton_->setIconSize(QSize(10, 10));
    stopButton_->setCursor(Qt::ArrowCursor);
    styleStopButton();
    row->addWidget(stopButton_, 0, Qt::AlignVCenter);
    connect(stopButton_, &QPushButton::clicked, this, [this] { model_.stop(); });
    instantHelp(stopButton_, std::string("Stop recording and finish writing the file"));

    warningText_ = new QLabel(this);
    warningText_->setObjectName("warningText");
    warningText_->setFont(panelFont(10, false));
    keepToneInk(warningText_, kPanelOrange);
    warningText_->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
    // The line lies over the row, so clicks on it must pass through to what is beneath, Stop
    // included.
    warningText_->setAttribute(Qt::WA_TransparentForMouseEvents);

    connect(&model_, &ScreenRecordingControlPanelModel::changed, this, &ControlPanelView::refresh);
    // Comes last because refresh() uses the widgets made above without checking for null.
    refresh();
}

void ControlPanelView::refresh() {
    PerfCounters::countBody("ControlPanelView");
    const auto& countdown = model_.countdown();
    const bool counting = countdown.has_value();
    // The three states exclude one another: a countdown wins over finishing, and recording is
    // simply what remains when neither holds.
    const bool finalizing = !counting && model_.isFinalizing();
    const bool recording = !counting && !finalizing;

    // At 3 the number stands beside the starting text; at 0 the number goes and the text stays.
    countdownNumber_->setVisible(counting && *countdown >= 1);
    if (counting) countdownNumber_->setText(QString::number(*countdown));
    startingText_->setVisible(counting);
    startingText_->setText(uiText("Starting…"));
    spinner_->setVisible(finalizing);
    finalizingText_->setVisible(finalizing);
    finalizingText_->setText(uiText("Finalizing…"));
    dot_->setVisible(recording);
    elapsedText_->setVisible(recording);
    elapsedText_->setText(QString::fromStdString(formatDuration(model_.elapsed())));

    stopButton_->setText(uiText("Stop"));
    stopButton_->setIcon(stopSymbol(stopButton_->palette().color(QPalette::HighlightedText), devicePixelRatioF()));
    // Asks the model itself, not the local flag, so Stop is disabled while finishing even if a
    // countdown is still set.
    stopButton_->setEnabled(!model_.isFinalizing());

    const auto& warning = model_.warning();
    warningText_->setVisible(warning.has_value());
    warningText_->setText(warning ? QString::fromStdString(*warning) : QString());
    placeWarning();
    update();
}

void ControlPanelView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeWarning();
}

void ControlPanelView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) retranslate();
    // The disabled colours are written into the style sheet as fixed values, so a new palette
    // needs a new sheet.
    if (event->type() == QEvent::PaletteChange) styleStopButton();
}

void ControlPanelView::styleStopButton() {
    // A filled, prominent button in the accent colour, as small as the row allows. Disabled (while
    // the file is finished) its word stays readable on the muted fill: the window's colour on the
    // mid tone read at about 2:1.
    const QPalette colours = palette();
    const QColor fill = colours.color(QPalette::Mid);
    const QColor ink = AppThemes::disabledInk(AppThemes::inkOn(fill), fill);
    stopButton_->setStyleSheet(
        QString("QPushButton { background: palette(highlight); color: palette(highlighted-text); border: none;"
                " border-radius: 5px; padding: 3px 9px; }"
                "QPushButton:pressed { background: palette(dark); }"
                "QPushButton:disabled { background: %1; color: %2; }")
            .arg(fill.name(), ink.name()));
}

void ControlPanelView::placeWarning() {
    // Over the row, against its bottom, 2 points above the edge.
    const int height = warningText_->sizeHint().height();
    // With a view 44 high and a line of 13, y is 44 - 13 - 2 = 29.
    warningText_->setGeometry(0, this->height() - height - 2, width(), height);
    warningText_->raise();
}

}  // namespace tavlen
