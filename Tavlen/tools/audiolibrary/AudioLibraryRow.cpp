/*
 * Builds and paints one line of the library list and keeps it in step with the cache and the
 * audition. Signals from those two lead to refresh(), which works out a new Status and passes it
 * to showStatus(); widgets are touched only if it differs from the stored one. The play button
 * reads that same stored Status by reference, so it needs follow() after a change. Hovering is
 * kept outside Status and meets it in showTrailing(), which chooses between the add button and the
 * spinner. Clicks leave through the two callbacks, and a left drag through the mouse handlers.
 */
#include "Tavlen/tools/audiolibrary/AudioLibraryRow.h"
#include "Tavlen/editor/widgets/SymbolLabel.h"

#include "Tavlen/editor/preview/TransportControls.h"
#include "Tavlen/editor/toolbar/SymbolIcon.h"
#include "Tavlen/editor/widgets/ElidedLabel.h"
#include "Tavlen/editor/workspace/AppTheme.h"
#include "Tavlen/media/formatting/MediaFormatters.h"
#include "Tavlen/media/tooltips/InstantHelp.h"
#include "Tavlen/tools/audiolibrary/AudioLibraryAudition.h"
#include "Tavlen/tools/audiolibrary/AudioLibraryCache.h"
#include "Tavlen/tools/audiolibrary/AudioLibraryDrag.h"
#include "Tavlen/tools/audiolibrary/AudioLibraryLook.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace tavlen {

namespace {

// Also the least content height in heightFor(), so no row is lower than 28 + 2 * 6 = 40 pixels.
constexpr int kPlaySide = 28;
// The texts start at 8 + 28 + 8 (the layout's spacing) = 44 pixels, which is
// AudioLibraryRowList::dividerIndent; change them together.
constexpr int kHorizontalPadding = 8;
constexpr int kVerticalPadding = 6;

// The round play button: a filled circle with the play or stop symbol, the audition's
// progress as a ring filling clockwise from the top, or a spinner while the audition waits.
class AuditionButton final : public QAbstractButton {
public:
    // `status` is kept by reference: it has to stay in place while the button is in use, and
    // follow() has to be called after it changes.
    AuditionButton(const AudioLibraryRow::Status& status, QWidget* parent)
        : QAbstractButton(parent), status_(status), spinner_(new BusyMark(this)) {
        setFixedSize(kPlaySide, kPlaySide);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
        spinner_->setFixedSize(12, 12);
        spinner_->move((kPlaySide - 12) / 2, (kPlaySide - 12) / 2);
        spinner_->hide();
    }
    // Brings the spinner and the accessible name up to date; the symbol and the ring are read from
    // the status in paintEvent, hence the update().
    void follow() {
        spinner_->setVisible(status_.playing && status_.buffering);
        setAccessibleName(status_.playing ? "stop.fill" : "play.fill");
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box(0, 0, kPlaySide, kPlaySide);
        QColor fill = palette().color(QPalette::WindowText);
        // A share of the text colour, doubled while pressed, so the circle follows the palette.
        fill.setAlphaF(isDown() ? 0.18f : 0.09f);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawEllipse(box.adjusted(0.5, 0.5, -0.5, -0.5));
        // While the audition waits, neither the symbol nor the ring is drawn: the child spinner
        // has the circle to itself.
        if (!(status_.playing && status_.buffering)) {
            const QIcon icon = SymbolIcon::icon(status_.playing ? "stop.fill" : "play.fill");
            const int side = 11;
            icon.paint(&p, QRect((kPlaySide - side) / 2, (kPlaySide - side) / 2, side, side));
        }
        if (status_.playing && !status_.buffering) {
            const double fraction = std::clamp(status_.progress, 0.0, 1.0);
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(AudioLibraryLook::tint(), 2, Qt::SolidLine, Qt::FlatCap));
            // Qt counts angles counter-clockwise from three o'clock: start at twelve, go clockwise.
            const int span = -static_cast<int>(fraction * 360.0 * 16.0);
            // Angles are in sixteenths of a degree: a progress of 0.25 gives a span of -1440, a
            // quarter turn. The inset of 1 keeps the pen of width 2 inside the box.
            if (span != 0) p.drawArc(box.adjusted(1, 1, -1, -1), 90 * 16, span);
        }
    }

private:
    const AudioLibraryRow::Status& status_;
    BusyMark* spinner_;
};

}  // namespace

// Falls back to the plain title when the Chinese one is absent or empty.
std::string AudioLibraryRow::title(const AudioLibraryItem& item, bool isChinese) {
    if (isChinese && item.titleZh && !item.titleZh->empty()) return *item.titleZh;
    return item.title;
}

std::string AudioLibraryRow::tagLine(const AudioLibraryItem& item, bool isChinese) {
    std::string line;
    const std::size_t shown = std::min<std::size_t>(item.tags.size(), 3);
    for (std::size_t i = 0; i < shown; ++i) {
        if (i > 0) line += " \u00B7 ";
        line += isChinese ? item.tags[i].zh : item.tags[i].en;
    }
    return line;
}

// Buffering and progress are cleared for an item that is not playing. Progress ticks of another
// item therefore give an equal Status, and showStatus() drops them without a repaint.
AudioLibraryRow::Status AudioLibraryRow::status(const AudioLibraryItem& item, const std::optional<std::string>& playingID,
                                                bool isBuffering, double progress,
                                                const std::set<std::string>& cachedIDs, bool downloading) {
    Status s;
    s.playing = playingID && *playingID == item.key();
    s.buffering = s.playing && isBuffering;
    s.progress = s.playing ? progress : 0;
    s.downloading = downloading;
    s.cached = cachedIDs.count(item.key()) > 0;
    return s;
}

// Repeats the constructor's layout in numbers, without a widget: its fonts, the spacing of 2 and
// the vertical margins must change in both places. With font heights of 15 for the title and 13
// for the others, a row without tags is 12 + (15 + 2 + 13) = 42 high, and one with tags 12 + 45 =
// 57.
int AudioLibraryRow::heightFor(const AudioLibraryItem& item) {
    const int title = QFontMetrics(AudioLibraryLook::font(AudioLibraryLook::captionPixels)).height();
    // The duration and the artist share this line in two fonts, so the taller one counts.
    const int detail = std::max(QFontMetrics(AudioLibraryLook::font(AudioLibraryLook::smallestCaptionPixels)).height(),
                                QFontMetrics(AudioLibraryLook::digits(AudioLibraryLook::smallestCaptionPixels)).height());
    int text = title + 2 + detail;
    if (!item.tags.empty()) text += 2 + QFontMetrics(AudioLibraryLook::font(AudioLibraryLook::smallestCaptionPixels)).height();
    return 2 * kVerticalPadding + std::max(kPlaySide, text);
}

AudioLibraryRow::AudioLibraryRow(AudioLibraryItem item, bool isChinese, std::function<void()> onAudition,
                                 std::function<void()> onAdd, AudioLibraryCache* cache, AudioLibraryAudition* audition,
                                 QWidget* parent)
    : QWidget(parent), item_(std::move(item)), onAudition_(std::move(onAudition)), onAdd_(std::move(onAdd)),
      cache_(cache), audition_(audition) {
    setObjectName("AudioLibraryRow");
    setAttribute(Qt::WA_Hover);
    // `item` has been moved from by now; the body must read item_.
    setFixedHeight(heightFor(item_));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(kHorizontalPadding, kVerticalPadding, kHorizontalPadding, kVerticalPadding);
    row->setSpacing(8);

    auto* play = new AuditionButton(status_, this);
    play_ = play;
    connect(play_, &QAbstractButton::clicked, this, [this] {
        if (onAudition_) onAudition_();
    });
    row->addWidget(play_, 0, Qt::AlignTop);

    auto* text = new QVBoxLayout;
    text->setContentsMargins(0, 0, 0, 0);
    text->setSpacing(2);
    title_ = new ElidedLabel(this, Qt::ElideRight);
    // The labels keep their own tooltips off; the row as a whole shows the licence text on hover.
    title_->setShowsFullTextAsToolTip(false);
    title_->setFont(AudioLibraryLook::font(AudioLibraryLook::captionPixels));
    title_->setFullText(QString::fromStdString(title(item_, isChinese)));
    text->addWidget(title_);

    auto* detail = new QHBoxLayout;
    detail->setContentsMargins(0, 0, 0, 0);
    detail->setSpacing(4);
    duration_ = new QLabel(QString::fromStdString(formatDuration(item_.duration)), this);
    duration_->setFont(AudioLibraryLook::digits(AudioLibraryLook::smallestCaptionPixels));
    AudioLibraryLook::fade(duration_, 0.6);
    detail->addWidget(duration_, 0, Qt::AlignVCenter);
    cachedMark_ = new QLabel(this);
    keepSymbol(cachedMark_, "arrow.down.circle.fill", 10);
    cachedMark_->setAccessibleName("arrow.down.circle.fill");
    AudioLibraryLook::fade(cachedMark_, 0.6);
    cachedMark_->hide();
    detail->addWidget(cachedMark_, 0, Qt::AlignVCenter);
    // Without an artist, artist_ stays null, so users of artistLabel() must check it. The stretch
    // then takes its place and keeps the duration and the mark at the leading edge.
    if (!item_.artist.empty()) {
        artist_ = new ElidedLabel(this, Qt::ElideRight);
        artist_->setShowsFullTextAsToolTip(false);
        artist_->setFont(AudioLibraryLook::font(AudioLibraryLook::smallestCaptionPixels));
        artist_->setFullText(QString::fromStdString(item_.artist));
        AudioLibraryLook::fade(artist_, 0.6);
        detail->addWidget(artist_, 1, Qt::AlignVCenter);
    } else {
        detail->addStretch(1);
    }
    text->addLayout(detail);

    // tags_ likewise stays null when there is no tag text.
    if (const std::string tags = tagLine(item_, isChinese); !tags.empty()) {
        tags_ = new ElidedLabel(this, Qt::ElideRight);
        tags_->setShowsFullTextAsToolTip(false);
        tags_->setFont(AudioLibraryLook::font(AudioLibraryLook::smallestCaptionPixels));
        tags_->setFullText(QString::fromStdString(tags));
        AudioLibraryLook::fade(tags_, 0.45);
        text->addWidget(tags_);
    }
    // Takes up spare height, as when the play button is taller than the texts, so the lines stay
    // at the top.
    text->addStretch(1);
    row->addLayout(text, 1);

    add_ = new QToolButton(this);
    add_->setAutoRaise(true);
    add_->setFocusPolicy(Qt::NoFocus);
    add_->setIconSize(QSize(16, 16));
    add_->setIcon(SymbolIcon::icon("plus.circle.fill"));
    // Without an icon for the symbol, a plain plus sign keeps the button recognisable.
    if (add_->icon().isNull()) add_->setText("+");
    add_->setAccessibleName("plus.circle.fill");
    add_->hide();
    connect(add_, &QToolButton::clicked, this, [this] {
        if (onAdd_) onAdd_();
    });
    // The add button and the spinner are neighbours in the layout, but hidden widgets take no room
    // and showTrailing() never shows both, so they appear in the same spot.
    row->addWidget(add_, 0, Qt::AlignVCenter);
    auto* spinner = new BusyMark(this);
    spinner->setFixedSize(12, 12);
    spinner->hide();
    downloadSpinner_ = spinner;
    row->addWidget(downloadSpinner_, 0, Qt::AlignVCenter);

    // The licence's credit line shows at once while the pointer is over the row.
    instantHelp(this, [this] { return QString::fromStdString(item_.license.text); });

    // With the row as receiver, Qt drops these connections when the row is deleted, which the list
    // does whenever it scrolls far enough away.
    if (cache_) {
        connect(cache_, &AudioLibraryCache::cachedIDsChanged, this, &AudioLibraryRow::refresh);
        connect(cache_, &AudioLibraryCache::progressChanged, this, &AudioLibraryRow::refresh);
    }
    if (audition_) {
        connect(audition_, &AudioLibraryAudition::playingIDChanged, this, &AudioLibraryRow::refresh);
        connect(audition_, &AudioLibraryAudition::progressChanged, this, &AudioLibraryRow::refresh);
        connect(audition_, &AudioLibraryAudition::isBufferingChanged, this, &AudioLibraryRow::refresh);
    }
    refresh();
    // showStatus() returns early when the first status equals the default one, so the button would
    // be left without its accessible name; this call sets it in any case.
    play->follow();
}

// A missing audition counts as nothing playing, and a missing cache as nothing cached or
// downloading.
void AudioLibraryRow::refresh() {
    static const std::set<std::string> none;
    const std::optional<std::string> nobody;
    showStatus(status(item_, audition_ ? audition_->playingID() : nobody, audition_ && audition_->isBuffering(),
                      audition_ ? audition_->progress() : 0.0, cache_ ? cache_->cachedIDs() : none,
                      cache_ && cache_->isDownloading(item_.key())));
}

void AudioLibraryRow::showStatus(const Status& status) {
    if (status == status_) return;
    // Compared before status_ is overwritten. Only `playing` decides the row's background, so a
    // progress tick repaints the button and not the whole row.
    const bool tintChanged = status.playing != status_.playing;
    // Stored before the calls below, since follow() and showTrailing() read status_ and not the
    // parameter.
    status_ = status;
    cachedMark_->setVisible(status_.cached);
    static_cast<AuditionButton*>(play_)->follow();
    showTrailing();
    if (tintChanged) update();
}

// A download wins over hovering: the spinner shows with or without the pointer, the add button
// only under the pointer and when nothing downloads.
void AudioLibraryRow::showTrailing() {
    downloadSpinner_->setVisible(status_.downloading);
    add_->setVisible(hovering_ && !status_.downloading);
}

void AudioLibraryRow::setHovering(bool hovering) {
    if (hovering == hovering_) return;
    hovering_ = hovering;
    showTrailing();
}

void AudioLibraryRow::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    setHovering(true);
}

void AudioLibraryRow::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    setHovering(false);
}

// Notes where a possible drag began. A release does not clear the point, so mouseMoveEvent also
// checks that the left button is held.
void AudioLibraryRow::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) pressAt_ = event->position().toPoint();
    QWidget::mousePressEvent(event);
}

void AudioLibraryRow::mouseMoveEvent(QMouseEvent* event) {
    // The distance is the sum of both axes: with a start distance of 10, a move of 6 across and 5
    // down (11) begins the drag.
    if (pressAt_ && (event->buttons() & Qt::LeftButton) &&
        (event->position().toPoint() - *pressAt_).manhattanLength() >= QApplication::startDragDistance()) {
        // Cleared first, so later moves of the same press cannot start a second drag.
        pressAt_.reset();
        AudioLibraryDrag::startDrag(this, item_);
        return;
    }
    QWidget::mouseMoveEvent(event);
}

// Tints the row of the playing item; the child widgets are painted on top of it.
void AudioLibraryRow::paintEvent(QPaintEvent*) {
    if (!status_.playing) return;
    QPainter p(this);
    QColor tint = AudioLibraryLook::tint();
    tint.setAlphaF(0.12f);
    p.fillRect(rect(), tint);
}

}  // namespace tavlen
