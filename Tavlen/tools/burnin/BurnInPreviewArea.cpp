/*
 * Shows one job's video either playing with its current cue drawn on top or as a still frame from
 * the renderer, with a line picker above and playback controls below. The pane holds the item,
 * style and mode, while the chosen line lives in the renderer and the time in the clock; their
 * signals bring changes back to the texts, the slider and the picture box. The box asks the pane
 * for all of this when it lays out or paints. Since panes share one clock, showing a pane checks
 * which file is loaded before loading, and hiding one pauses playback.
 */
#include "Tavlen/tools/burnin/BurnInPreviewArea.h"

#include "Tavlen/editor/toolbar/SymbolIcon.h"
#include "platform/text/LinuxWords.h"
#include "Tavlen/editor/widgets/ElidedLabel.h"

#include "model/project/Localized.h"
#include "Tavlen/editor/workspace/MarginGuideFlash.h"
#include "Tavlen/media/perf/PerfCounters.h"
#include "Tavlen/media/playback/PlayerClock.h"
#include "Tavlen/media/playback/PlayerView.h"
#include "Tavlen/media/subtitles/BurnInSubtitleOverlay.h"
#include "Tavlen/media/tooltips/InstantHelp.h"
#include "Tavlen/tools/burnin/BurnInPreviewRenderer.h"
#include "Tavlen/tools/burnin/MarginGuideOverlay.h"
#include "core/subtitles/SubtitleSerializer.h"

#include <QButtonGroup>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QSlider>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tavlen {

namespace {

QString text(std::string_view english) { return QString::fromStdString(localized(english)); }

constexpr int kSliderSteps = 1000;  // slider units per second
// The file the tool's player shows, noted on the player: both panes (normal and expanded)
// drive the one clock, and a pane that appears again must not reload what is already there.
constexpr const char* kLoadedVideo = "burnInLoadedVideo";

}  // namespace

// The cue drawn over the playing picture, as the burn-in will draw it.
class BurnInPreviewSubtitleLayer : public QWidget {
public:
    explicit BurnInPreviewSubtitleLayer(QWidget* parent) : QWidget(parent) {
        // Clicks go through to what lies beneath, although this layer covers the whole picture.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
    }
    void setOverlay(std::optional<BurnInSubtitleOverlay> overlay) {
        // The box hands over an overlay on each clock tick; an equal one asks for no repaint of
        // this layer.
        if (overlay == overlay_) return;
        overlay_ = std::move(overlay);
        update();
    }
    const std::optional<BurnInSubtitleOverlay>& overlay() const { return overlay_; }

protected:
    void paintEvent(QPaintEvent*) override {
        if (!overlay_) return;
        QPainter p(this);
        overlay_->paint(p);
    }

private:
    std::optional<BurnInSubtitleOverlay> overlay_;
};

// The picture: black, the frame or the player, the live subtitle and the margin guides, in a
// box of the video's aspect ratio centred in the room the pane gives it.
class BurnInPreviewBox : public QWidget {
public:
    BurnInPreviewBox(BurnInPreviewArea& area, PlayerClock& clock, BurnInPreviewRenderer& renderer)
        : QWidget(&area), area_(area), renderer_(renderer) {
        setMinimumHeight(240);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        player_ = PlayerViewRepresentable::makeView(&clock.player(), this);
        // An empty filter stack: the picture plays here without any filters.
        FilterStackAttachment none;
        PlayerViewRepresentable::updateView(*player_, &clock.player(), FilterStack{}, none);
        subtitle_ = new BurnInPreviewSubtitleLayer(this);
        guides_ = new MarginGuideOverlay(this);
        fade_ = new QGraphicsOpacityEffect(guides_);
        // Fully transparent and hidden agrees with shown_ being false, so the first
        // showGuides(true) fades in from nothing.
        fade_->setOpacity(0);
        guides_->setGraphicsEffect(fade_);
        guides_->hide();
        animation_ = new QPropertyAnimation(fade_, "opacity", this);
        animation_->setDuration(200);
        animation_->setEasingCurve(QEasingCurve::InOutQuad);
        connect(animation_, &QPropertyAnimation::finished, this, [this] {
            // The signal comes at the end of a fade in either direction; only a fade out ends at
            // 0, and only then may the guides be hidden.
            if (fade_->opacity() <= 0) guides_->hide();
        });
    }

    QRectF fitted() const { return BurnInPreviewArea::fittedBox(QSizeF(size()), area_.aspectRatio()); }
    PlayerLayerView* player() const { return player_; }
    BurnInPreviewSubtitleLayer* subtitle() const { return subtitle_; }
    MarginGuideOverlay* guides() const { return guides_; }

    void showGuides(bool visible) {
        // shown_ is the state being faded towards, not the present opacity, so repeating a request
        // does not restart the fade.
        if (visible == shown_) return;
        shown_ = visible;
        animation_->stop();
        if (visible) guides_->show();
        // Starts from wherever the last fade had got to. Turning round at an opacity of 0.4 runs
        // from 0.4 to 0 without a jump.
        animation_->setStartValue(fade_->opacity());
        animation_->setEndValue(visible ? 1.0 : 0.0);
        animation_->start();
    }

    // Brings the child widgets in line with the pane's item, mode, style and time. Runs on
    // resizing, on clock ticks and whenever the pane's state changes, so it must stay cheap and
    // free of side effects on the clock or renderer.
    void relayout() {
        // Rounded outwards to whole pixels, so the children cover the fitted box to its edges.
        const QRect box = fitted().toAlignedRect();
        const bool playback = area_.item() && area_.mode() == BurnInPreviewMode::playback;
        player_->setGeometry(box);
        // The player would hide the still frame, which the box paints on itself, beneath its
        // children.
        player_->setVisible(playback);
        subtitle_->setGeometry(box);
        guides_->setBox(box);
        // Style sizes are meant for a picture 1080 high. In a box 540 high the scale is 0.5, so
        // text and margins keep their proportion to the picture.
        const double scale = fitted().height() / 1080.0;
        guides_->setGuides(area_.style(), scale);
        // Stays empty outside playback and between cues; handing over the empty value is what
        // clears the last cue from the layer.
        std::optional<BurnInSubtitleOverlay> overlay;
        if (playback)
            if (const auto cue = area_.currentCue()) {
                BurnInSubtitleOverlay o;
                o.text = SubtitleSerializer::plainText(cue->text);
                o.style = area_.style();
                o.scale = scale;
                o.boxSize = fitted().size();
                overlay = std::move(o);
            }
        subtitle_->setOverlay(std::move(overlay));
        // Stacks the subtitle over the player and the guides over both.
        subtitle_->raise();
        guides_->raise();
        update();
    }

protected:
    void resizeEvent(QResizeEvent*) override { relayout(); }

    void paintEvent(QPaintEvent*) override {
        PerfCounters::countBody("BurnInPreviewArea");
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setRenderHint(QPainter::SmoothPixmapTransform, true);
        const QRectF box = fitted();
        QPainterPath clip;
        clip.addRoundedRect(box, 8, 8);
        // Rounds the corners of all that is painted below, but not of the child widgets, which
        // paint themselves.
        p.setClipPath(clip);
        p.fillRect(box, Qt::black);
        const QColor secondary = palette().color(QPalette::Disabled, QPalette::WindowText).lighter(160);
        if (!area_.item()) {
            p.setPen(secondary);
            p.drawText(box, Qt::AlignCenter | Qt::TextWordWrap, text("Add a video with subtitles to see a preview."));
            return;
        }
        // In playback the player and the subtitle layer draw over the black, so nothing more is
        // painted here.
        if (area_.mode() != BurnInPreviewMode::exactFrame) return;
        // A picture at hand wins over an error message, and the rendering note shows only when
        // there is neither.
        if (!renderer_.image().isNull()) {
            const QImage& image = renderer_.image();
            // Fits the whole frame inside the box and leaves black where the shapes differ. A 640
            // by 480 frame in a box of 800 by 450 becomes 600 by 450, with 100 of black on either
            // side.
            QSizeF shown = QSizeF(image.size()).scaled(box.size(), Qt::KeepAspectRatio);
            const QRectF target(box.center() - QPointF(shown.width() / 2, shown.height() / 2), shown);
            p.drawImage(target, image);
        } else if (const auto& message = renderer_.errorMessage()) {
            QFont symbolFont = font();
            symbolFont.setPointSizeF(font().pointSizeF() * 1.6);
            const QFontMetricsF sm(symbolFont);
            QFont caption = font();
            caption.setPointSizeF(std::max(font().pointSizeF() * 0.85, 7.0));
            const QRectF textArea = box.adjusted(16, 0, -16, 0);
            const QFontMetricsF cm(caption);
            const QString body = QString::fromStdString(*message);
            const QRectF bodyRect =
                cm.boundingRect(textArea, Qt::AlignHCenter | Qt::TextWordWrap, body);
            // The wrapped text is measured first so that symbol and message can be centred as one
            // block. With a symbol 24 high and a text 30 high the total is 60: the symbol starts
            // 30 above the centre and the text exactly at it.
            const double total = sm.height() + 6 + bodyRect.height();
            double y = box.center().y() - total / 2;
            p.setFont(symbolFont);
            p.setPen(QColor(255, 149, 0));
            p.drawText(QRectF(box.left(), y, box.width(), sm.height()), Qt::AlignCenter, QStringLiteral("⚠"));
            y += sm.height() + 6;
            p.setFont(caption);
            p.setPen(secondary);
            p.drawText(QRectF(textArea.left(), y, textArea.width(), bodyRect.height()),
                       Qt::AlignHCenter | Qt::TextWordWrap, body);
        } else {
            p.setPen(secondary);
            p.drawText(box, Qt::AlignCenter, text("Rendering preview…"));
        }
    }

private:
    BurnInPreviewArea& area_;
    BurnInPreviewRenderer& renderer_;
    PlayerLayerView* player_ = nullptr;
    BurnInPreviewSubtitleLayer* subtitle_ = nullptr;
    MarginGuideOverlay* guides_ = nullptr;
    QGraphicsOpacityEffect* fade_ = nullptr;
    QPropertyAnimation* animation_ = nullptr;
    bool shown_ = false;
};

BurnInPreviewArea::BurnInPreviewArea(BurnInPreviewRenderer& renderer, MarginGuideFlash& guides, PlayerClock& clock,
                                     bool isExpanded, QWidget* parent)
    : QWidget(parent), renderer_(renderer), guides_(guides), clock_(clock), isExpanded_(isExpanded) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);

    auto* header = new QHBoxLayout();
    header->setSpacing(10);
    auto* modes = new QButtonGroup(this);
    auto* segments = new QHBoxLayout();
    segments->setSpacing(0);
    for (BurnInPreviewMode m : kAllBurnInPreviewModes) {
        auto* b = new QToolButton(this);
        b->setCheckable(true);
        b->setAutoRaise(false);
        modes->addButton(b);
        segments->addWidget(b);
        (m == BurnInPreviewMode::playback ? play_mode_ : exact_mode_) = b;
        // Listens to clicked, which setChecked does not emit, so a mode set from code is not
        // reported back through modeChanged. A click on the mode already chosen does nothing.
        connect(b, &QToolButton::clicked, this, [this, m] {
            if (m == mode_) return;
            setMode(m);
            emit modeChanged(m);
        });
    }
    play_mode_->setChecked(true);
    header->addLayout(segments);
    spinner_ = new QProgressBar(this);
    // A range from 0 to 0 makes the bar a busy indicator with no measure of progress.
    spinner_->setRange(0, 0);
    spinner_->setTextVisible(false);
    spinner_->setFixedSize(28, 10);
    spinner_->hide();
    header->addWidget(spinner_);
    expand_ = new QToolButton(this);
    expand_->setAutoRaise(true);
    connect(expand_, &QToolButton::clicked, this, [this] {
        if (onToggleExpand) onToggleExpand();
    });
    expandHelp_ = instantHelp(expand_, [this] {
        return text(isExpanded_ ? "Shrink the preview (Esc)" : "Fill the window with the preview");
    });
    header->addWidget(expand_);
    header->addStretch(1);
    lineLabel_ = new QLabel(this);
    stepper_ = new QSpinBox(this);
    stepper_->setAlignment(Qt::AlignRight);
    // The spin box counts from 1 and the renderer from 0. The choice goes through the renderer,
    // whose cueIndexChanged then updates the texts and moves the player.
    connect(stepper_, &QSpinBox::valueChanged, this, [this](int n) { renderer_.setCueIndex(n - 1); });
    // Shortened at its end to the width the row leaves it, at most 220 points.
    lineText_ = new ElidedLabel(this, Qt::ElideRight);
    lineText_->setObjectName("previewLineText");
    lineText_->setShowsFullTextAsToolTip(false);
    lineText_->setMinimumTextWidth(0);
    lineText_->setMaximumWidth(220);
    header->addWidget(lineLabel_);
    header->addWidget(stepper_);
    header->addWidget(lineText_);
    column->addLayout(header);

    box_ = new BurnInPreviewBox(*this, clock_, renderer_);
    column->addWidget(box_, 1);

    transport_ = new QWidget(this);
    auto* row = new QHBoxLayout(transport_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    play_ = new QToolButton(transport_);
    play_->setAutoRaise(true);
    connect(play_, &QToolButton::clicked, this, [this] { clock_.togglePlayback(); });
    playHelp_ = instantHelp(play_, [this] { return text(clock_.isPlaying() ? "Pause" : "Play"); },
                            HelpShortcut::captionOnly("Space"));
    timeLabel_ = new QLabel(transport_);
    slider_ = new QSlider(Qt::Horizontal, transport_);
    connect(slider_, &QSlider::sliderPressed, this, &BurnInPreviewArea::beginScrub);
    connect(slider_, &QSlider::sliderReleased, this, &BurnInPreviewArea::endScrub);
    // A drag or a click on the track; the pane's own updates of the slider are not the user's.
    connect(slider_, &QSlider::valueChanged, this, [this](int v) { scrub(double(v) / kSliderSteps); });
    durationLabel_ = new QLabel(transport_);
    row->addWidget(play_);
    row->addWidget(timeLabel_);
    row->addWidget(slider_, 1);
    row->addWidget(durationLabel_);
    column->addWidget(transport_);

    auto* footer = new QHBoxLayout();
    note_ = new QLabel(this);
    note_->setWordWrap(true);
    expandedHint_ = new QLabel(this);
    expandedHint_->setObjectName("previewExpandedHint");
    footer->addWidget(note_, 1);
    footer->addStretch(0);
    footer->addWidget(expandedHint_);
    column->addLayout(footer);

    for (QLabel* l : {timeLabel_, durationLabel_}) {
        QFont f = l->font();
        f.setPointSizeF(std::max(f.pointSizeF() * 0.85, 7.0));
        f.setStyleHint(QFont::Monospace);
        l->setFont(f);
    }
    for (QLabel* l : {note_, expandedHint_, static_cast<QLabel*>(lineText_)}) {
        QFont f = l->font();
        f.setPointSizeF(std::max(f.pointSizeF() * 0.8, 7.0));
        l->setFont(f);
        l->setForegroundRole(QPalette::PlaceholderText);
    }
    lineLabel_->setForegroundRole(QPalette::PlaceholderText);

    // A new image or message changes only what the box paints, not where things lie, so a repaint
    // is enough.
    connect(&renderer_, &BurnInPreviewRenderer::imageChanged, box_, qOverload<>(&QWidget::update));
    connect(&renderer_, &BurnInPreviewRenderer::errorMessageChanged, box_, qOverload<>(&QWidget::update));
    connect(&renderer_, &BurnInPreviewRenderer::isRenderingChanged, this,
            [this] { spinner_->setVisible(renderer_.isRendering()); });
    connect(&renderer_, &BurnInPreviewRenderer::cueIndexChanged, this, [this](int index) {
        refreshTexts();
        // In exact-frame mode the player stays where it is; only the texts follow the line.
        if (mode_ == BurnInPreviewMode::playback) seekToCue(index);
    });
    connect(&guides_, &MarginGuideFlash::isVisibleChanged, this, [this] { box_->showGuides(guides_.isVisible()); });
    connect(&clock_, &PlayerClock::timeChanged, this, [this] {
        refreshTransport();
        // A new time can mean another cue, and the overlay is chosen during relayout.
        box_->relayout();
    });
    connect(&clock_, &PlayerClock::isPlayingChanged, this, [this] { refreshTransport(); });
    // Signals tell only of changes, so the state that already holds is fetched once here and in
    // the two calls that follow.
    box_->showGuides(guides_.isVisible());
    spinner_->setVisible(renderer_.isRendering());
    refresh();
}

BurnInPreviewArea::~BurnInPreviewArea() = default;

QAbstractButton* BurnInPreviewArea::modeButton(BurnInPreviewMode mode) const {
    return mode == BurnInPreviewMode::exactFrame ? exact_mode_ : play_mode_;
}

QWidget* BurnInPreviewArea::previewBox() const { return box_; }

void BurnInPreviewArea::setItem(std::optional<EncodeItem> item) {
    // Both paths are taken before the item is replaced. The texts and the box are refreshed each
    // time, as the cues or the media information may differ, but the player reloads only for
    // another file and so keeps its position otherwise.
    const std::optional<std::filesystem::path> before = item_ ? std::optional(item_->inputURL) : std::nullopt;
    const std::optional<std::filesystem::path> after = item ? std::optional(item->inputURL) : std::nullopt;
    item_ = std::move(item);
    refresh();
    // Must follow the assignment, since syncPlayer reads item_.
    if (before != after) syncPlayer(true);
}

void BurnInPreviewArea::setStyle(const BurnInStyle& style) {
    if (style == style_) return;
    style_ = style;
    box_->relayout();
}

void BurnInPreviewArea::setMode(BurnInPreviewMode mode) {
    mode_ = mode;
    modeButton(mode)->setChecked(true);
    refresh();
}

const std::vector<SubtitleCue>& BurnInPreviewArea::cues() const {
    // Gives callers something to refer to when there is no document. Otherwise the reference
    // points into the item's document, so it must not be kept across setItem.
    static const std::vector<SubtitleCue> none;
    if (!item_ || !item_->burnIn || !item_->burnIn->document) return none;
    return item_->burnIn->document->cues;
}

double BurnInPreviewArea::aspectRatio(const std::optional<EncodeItem>& item) {
    double a = 16.0 / 9.0;
    if (item && item->info && item->info->displaySize.height > 0)
        a = item->info->displaySize.width / item->info->displaySize.height;
    // Catches sizes that make no usable box: a width of 0 gives a ratio of 0 and falls back to
    // 16:9, as does a picture 200 wide and 4000 high.
    return std::isfinite(a) && a > 0.1 ? a : 16.0 / 9.0;
}

double BurnInPreviewArea::aspectRatio() const { return aspectRatio(item_); }

std::optional<SubtitleCue> BurnInPreviewArea::currentCue(const std::vector<SubtitleCue>& cues, double time) {
    // Searches from the back, so of overlapping cues the later in the list wins: at 3.5, cues of 1
    // to 4 and 3 to 5 give the second. The end is exclusive, so a cue ending at 4 is gone at 4.
    for (auto it = cues.rbegin(); it != cues.rend(); ++it)
        if (it->start <= time && time < it->end) return *it;
    return std::nullopt;
}

std::optional<SubtitleCue> BurnInPreviewArea::currentCue() const { return currentCue(cues(), clock_.time()); }

// During a drag the label shows the dragged position rather than waiting for the clock to arrive
// there.
double BurnInPreviewArea::displayTime() const { return isScrubbing_ ? scrubTime_ : clock_.time(); }

double BurnInPreviewArea::duration() const { return item_ && item_->info ? item_->info->duration : 0; }

QRectF BurnInPreviewArea::fittedBox(QSizeF offered, double a) {
    const double W = offered.width(), H = offered.height();
    QSizeF box(1, 1);
    // Takes the full width unless the height is too small for it. At 16:9, 800 by 600 gives 800 by
    // 450 placed 75 down; 1000 by 450 would need 562.5 of height, so it gives 800 by 450 placed
    // 100 in. Room of 1 or less in either direction yields a 1 by 1 box instead of an empty or
    // negative one.
    if (W > 1 && H > 1) box = H < W / a ? QSizeF(a * H, H) : QSizeF(W, W / a);
    return QRectF(QPointF((W - box.width()) / 2, (H - box.height()) / 2), box);
}

// The fitted rectangle is in the box's own coordinates; moving it by the box's position puts it in
// the pane's.
QRectF BurnInPreviewArea::pictureBox() const { return box_->fitted().translated(box_->pos()); }

std::string BurnInPreviewArea::formatTime(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0) return "0:00";
    // The cap keeps the value within the integer's range, outside which the conversion would be
    // undefined. Fractions are cut off and hours are not split out: 75.9 gives "1:15" and 3725
    // gives "62:05".
    const auto s = static_cast<long long>(std::min(seconds, 9.0e15));
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%lld:%02lld", s / 60, s % 60);
    return buffer;
}

std::string BurnInPreviewArea::previewLineText(const std::vector<SubtitleCue>& cues, int cueIndex) {
    if (cues.empty()) return {};
    // The index may come from a longer list than this one: 12 with five cues means the last cue.
    const int i = std::clamp(cueIndex, 0, static_cast<int>(cues.size()) - 1);
    std::string plain = SubtitleSerializer::plainText(cues[static_cast<std::size_t>(i)].text);
    // A cue of several lines is put on one, as the label has room for a single line.
    std::replace(plain.begin(), plain.end(), '\n', ' ');
    return plain;
}

std::string BurnInPreviewArea::lineCounterText() const {
    const auto count = static_cast<long long>(cues().size());
    if (count == 0) return {};
    // Limited to the last line in case the renderer's index is beyond this document: index 7 with
    // five cues reads "5 / 5".
    const long long n = std::min<long long>(renderer_.cueIndex(), count - 1) + 1;
    std::string format = localized("%lld / %lld");
    // Each value replaces the first placeholder still left, so the order of the list is the order
    // in the text. A format with fewer placeholders leaves the surplus values out.
    for (long long value : {n, count}) {
        const auto at = format.find("%lld");
        if (at != std::string::npos) format.replace(at, 4, std::to_string(value));
    }
    return format;
}

std::string BurnInPreviewArea::lineText() const { return previewLineText(cues(), renderer_.cueIndex()); }

void BurnInPreviewArea::refresh() {
    play_mode_->setText(text(title(BurnInPreviewMode::playback)));
    exact_mode_->setText(text(title(BurnInPreviewMode::exactFrame)));
    // A symbol in the theme's ink: the icon theme's own grey falls short of text contrast.
    const QIcon expandIcon =
        SymbolIcon::icon(isExpanded_ ? "arrow.down.right.and.arrow.up.left" : "arrow.up.left.and.arrow.down.right");
    expand_->setIcon(expandIcon);
    // A plain character stands in where the icon could not be made, so the button is not blank.
    if (expandIcon.isNull()) expand_->setText(isExpanded_ ? QStringLiteral("⤡") : QStringLiteral("⤢"));
    note_->setText(text(mode_ == BurnInPreviewMode::exactFrame
                            ? "The exact frame is rendered by ffmpeg with the export settings, so it matches the "
                              "result exactly."
                            : "Playback draws the subtitles itself: the timing is exact, the look is close but not "
                              "final. Switch to Exact frame to judge the look."));
    expandedHint_->setText(text(platform::text::keyGlyphs("Esc to shrink \u00B7 \u2303\u2318F for full screen")));
    expandedHint_->setVisible(isExpanded_);
    // The controls need both playback mode and a video; the exact frame has no running time to
    // control.
    transport_->setVisible(mode_ == BurnInPreviewMode::playback && item_.has_value());
    refreshTexts();
    refreshTransport();
    box_->relayout();
}

void BurnInPreviewArea::refreshTexts() {
    const auto count = static_cast<int>(cues().size());
    const bool lines = count > 0;
    lineLabel_->setVisible(lines);
    stepper_->setVisible(lines);
    lineText_->setVisible(lines);
    if (!lines) return;
    lineLabel_->setText(text("Preview line"));
    {
        // Without the blocker, narrowing the range from nine lines to five while 9 is shown would
        // emit valueChanged and write the forced value into the renderer as if the user had chosen
        // it.
        const QSignalBlocker quiet(stepper_);
        stepper_->setRange(1, count);
        stepper_->setValue(std::clamp(renderer_.cueIndex(), 0, count - 1) + 1);
        const std::string counter = lineCounterText();
        // The spin box shows the number itself, so only the rest of the counter becomes its
        // suffix: "3 / 12" leaves " / 12".
        const auto slash = counter.find(' ');
        stepper_->setSuffix(QString::fromStdString(slash == std::string::npos ? "" : counter.substr(slash)));
    }
    const QString line = QString::fromStdString(lineText());
    lineText_->setFullText(line);
}

void BurnInPreviewArea::refreshTransport() {
    const bool playing = clock_.isPlaying();
    const QIcon icon = SymbolIcon::icon(playing ? "pause.fill" : "play.fill");
    play_->setIcon(icon);
    if (icon.isNull()) play_->setText(playing ? QStringLiteral("❚❚") : QStringLiteral("▶"));
    play_->setMinimumWidth(12);
    timeLabel_->setText(QString::fromStdString(formatTime(displayTime())));
    const double d = duration();
    durationLabel_->setText(QString::fromStdString(formatTime(d)));
    // Keeps the slider's range from being empty: an unknown or infinite duration counts as 0.1
    // seconds, which is 100 steps.
    const double top = std::isfinite(d) ? std::max(d, 0.1) : 0.1;
    // The slider's valueChanged leads to scrub, so without this each clock tick would seek the
    // player to where it already is.
    const QSignalBlocker quiet(slider_);
    slider_->setRange(0, static_cast<int>(std::lround(top * kSliderSteps)));
    // While the user holds the handle it is left alone. Otherwise 12.5 seconds of a 90-second
    // video puts it at 12500 of 90000.
    if (!slider_->isSliderDown())
        slider_->setValue(static_cast<int>(std::lround(std::clamp(displayTime(), 0.0, top) * kSliderSteps)));
}

void BurnInPreviewArea::beginScrub() {
    // Taken from the clock first, so a press and release without any movement seeks back to the
    // present time and not to the end of an earlier drag.
    scrubTime_ = clock_.time();
    isScrubbing_ = true;
}

// Also runs for slider changes that come without a press, such as arrow keys; isScrubbing_ is then
// false and the label shows the clock's time.
void BurnInPreviewArea::scrub(double seconds) {
    scrubTime_ = seconds;
    clock_.seek(seconds, false);
    refreshTransport();
}

void BurnInPreviewArea::endScrub() {
    // Cleared before the refresh below, so the label and slider go back to reading the clock.
    isScrubbing_ = false;
    clock_.seek(scrubTime_, true);
    refreshTransport();
}

// Makes the shared player hold this pane's video. setItem forces a load because the file has
// changed; showing the pane does not, so a video already loaded through the other pane keeps its
// position.
void BurnInPreviewArea::syncPlayer(bool force) {
    if (!item_) {
        if (clock_.hasVideo()) clock_.unload();
        // Forgets the noted file along with the video, so that the same file is loaded again when
        // it comes back.
        clock_.player().setProperty(kLoadedVideo, QVariant());
        return;
    }
    const QString video = QString::fromStdString(item_->inputURL.string());
    if (!force && clock_.hasVideo() && clock_.player().property(kLoadedVideo).toString() == video) return;
    clock_.load(item_->inputURL, false);
    clock_.player().setProperty(kLoadedVideo, video);
    // A fresh load starts at the chosen line, so the picture has a subtitle to show at once.
    if (!cues().empty()) seekToCue(renderer_.cueIndex());
}

void BurnInPreviewArea::seekToCue(int index) {
    const std::vector<SubtitleCue>& all = cues();
    if (all.empty()) return;
    const int i = std::clamp(index, 0, static_cast<int>(all.size()) - 1);
    // Aims slightly inside the cue, at 10.05 for one that starts at 10. Landing a touch early
    // would otherwise fall before the start, where currentCue does not find it.
    clock_.seek(all[static_cast<std::size_t>(i)].start + 0.05, true);
}

void BurnInPreviewArea::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    syncPlayer(false);
}

void BurnInPreviewArea::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // The audio source may be absent, while the player is always paused. As the clock is shared,
    // this stops playback for the other pane too.
    if (auto* engine = clock_.audioSource()) engine->pause();
    clock_.player().pause();
}

void BurnInPreviewArea::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) refresh();
}

}  // namespace tavlen
