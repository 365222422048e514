/*
 * Builds, paints and handles the mouse for one header in the column beside the timeline. setRow
 * must come first: it stores the row spec, makes or removes the fader, eye and help to suit it,
 * then places them and calls refresh, which copies volumes and hidden state from the project and
 * spec. The strip and icon are painted straight from the stored spec, with icons going through a
 * shared pixmap cache. Fader and eye input goes out as project commands, and the visible state
 * comes back through setRow or refresh. A left press on the header itself ends either as a row
 * selection or as a drag reported to the column.
 */
#include "Tavlen/editor/timelineview/TimelineHeaderRow.h"

#include "Tavlen/editor/controller/ProjectItemCommands.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "model/rules/TrackHeaderRules.h"
#include "model/timeline/VolumeCurveSampling.h"
#include "Tavlen/editor/timelineview/TimelineHeaderColumn.h"
#include "Tavlen/editor/toolbar/SymbolIcon.h"
#include "Tavlen/editor/workspace/AppTheme.h"
#include "Tavlen/media/perf/PerfCounters.h"
#include "Tavlen/media/audio/TrackFaderView.h"
#include "Tavlen/media/playback/PlayerClock.h"
#include "Tavlen/media/tooltips/InstantHelp.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPixmapCache>
#include <QPainterPath>

#include <cmath>

namespace tavlen {

namespace {

namespace H = TrackHeaderRules;

// A symbolic icon drawn in one colour (the theme's icons come dark, the timeline may be dark).
void drawHeaderSymbol(QPainter& p, std::string_view symbol, const QRectF& box, const QColor& color) {
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    // The side is in device pixels, so the picture stays sharp on scaled screens: a box of 16 by
    // 12 points at ratio 1.5 gives 18.
    const int side = static_cast<int>(std::lround(std::min(box.width(), box.height()) * dpr));
    if (side <= 0) return;
    // Every row paints its symbols again whenever it repaints (while playing, with each meter
    // step): the tinted picture is made once per symbol, size and colour.
    const QString key = QStringLiteral("orvik-header-symbol:") + QString::fromUtf8(symbol.data(), static_cast<int>(symbol.size())) +
                        QLatin1Char(':') + QString::number(side) + QLatin1Char(':') + QString::number(color.rgba(), 16);
    QPixmap pm;
    // The pixmap cache is shared by the whole application, hence the prefix in the key. The key
    // needs no pixel ratio of its own, because the side already includes it.
    if (!QPixmapCache::find(key, &pm)) {
        QIcon icon = SymbolIcon::icon(symbol);
        if (icon.isNull()) return;
        pm = icon.pixmap(QSize(side, side));
        if (pm.isNull()) return;
        // An icon may hand back a pixmap smaller than asked for, so it is brought up to the wanted
        // side. The aspect ratio is kept, so one dimension can still fall short of it.
        pm = pm.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        QPainter tint(&pm);
        // SourceIn replaces the colour but keeps the symbol's shape, since the fill is multiplied
        // by the alpha already in the pixmap.
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(pm.rect(), color);
        tint.end();
        QPixmapCache::insert(key, pm);
    }
    // Needed for a found picture as for a new one, since the ratio is set only after the insert.
    // 18 pixels at ratio 1.5 then cover 12 points, and the position below centres that size in the
    // box.
    pm.setDevicePixelRatio(dpr);
    const QSizeF shown(pm.width() / dpr, pm.height() / dpr);
    p.drawPixmap(QPointF(box.center().x() - shown.width() / 2, box.center().y() - shown.height() / 2), pm);
}

constexpr double kSecondary = 0.62;
constexpr double kTertiary = 0.32;

// The header's symbols are secondary ink on the column's ground, kept readable there. A hidden
// row's symbol is fainter: a mark, not text, it is kept only at a line's contrast, since raising it
// to a caption's contrast would make it the secondary ink again.
QColor headerInk(AppTheme theme, double opacity) {
    const QColor ink = AppThemes::foregroundColor(theme), ground = AppThemes::windowBackground(theme);
    // kSecondary is thus also the border between the two treatments: this opacity or more counts
    // as text, anything below as a mark.
    if (opacity >= kSecondary) return AppThemes::secondaryInk(ink, opacity, ground);
    QColor faint = ink;
    faint.setAlphaF(static_cast<float>(opacity * ink.alphaF()));
    // Contrast can only be measured between opaque colours, so a translucent ground is first laid
    // over white and the faint ink over the result.
    const QColor opaqueGround = AppThemes::composite(ground, QColor(Qt::white));
    return AppThemes::readableInk(AppThemes::composite(faint, opaqueGround), opaqueGround, AppThemes::kLineContrast);
}

// The left edge of the header's items, centred in the column.
constexpr double itemsLeft() {
    // Four items with three gaps between them. The x positions below add up the same widths in the
    // same order, so an item added here needs its place there too.
    const double items =
        H::stripWidth + H::iconWidth + H::faderWidth + H::eyeWidth + 3 * H::itemSpacing;
    return (H::columnWidth - items) / 2;
}
constexpr double kIconX = itemsLeft() + H::stripWidth + H::itemSpacing;
constexpr double kFaderX = kIconX + H::iconWidth + H::itemSpacing;
constexpr double kEyeX = kFaderX + H::faderWidth + H::itemSpacing;

AppTheme currentTheme() { return AppThemeStore::shared().theme(); }

}  // namespace

TimelineHeaderEyeButton::TimelineHeaderEyeButton(QWidget* parent) : QAbstractButton(parent) {
    // Without a cursor of its own the button would show the open or closed hand of the row it sits
    // in.
    setCursor(Qt::ArrowCursor);
    setFocusPolicy(Qt::NoFocus);
}

void TimelineHeaderEyeButton::setRowHidden(bool hidden) {
    // Each refresh of the row comes through here, so an unchanged state must not cost a repaint.
    if (hidden == hidden_) return;
    hidden_ = hidden;
    update();
}

void TimelineHeaderEyeButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // 9-point glyph: orange while the row is hidden, the secondary ink otherwise.
    const QRectF box(0, (height() - 11) / 2.0, width(), 11);
    drawHeaderSymbol(p, hidden_ ? "eye.slash" : "eye", box,
                     hidden_ ? QColor(255, 149, 0) : headerInk(currentTheme(), kSecondary));
}

TimelineHeaderRow::TimelineHeaderRow(TimelineHeaderColumn& column, VideoEditProject& project, QWidget* parent)
    : QWidget(parent), column_(column), project_(project) {
    setMouseTracking(false);
}

void TimelineHeaderRow::setRow(const TimelineRowSpec& row, std::optional<LaneReorderContext> lane) {
    // An empty id marks a header that has not been filled yet. The old parts have to be worked out
    // before row_ is overwritten, or no change of fader kind would be noticed.
    const bool first = row_.id.empty();
    const H::Parts before = first ? H::Parts{} : H::parts(row_);
    row_ = row;
    lane_ = std::move(lane);
    const H::Parts parts = H::parts(row_);

    // A row id keeps its slot kind and height key, so its fader and meter stay made.
    if (first || parts.trackFader != before.trackFader || parts.masterFader != before.masterFader) {
        delete fader_;
        fader_ = nullptr;
        if (parts.trackFader || parts.masterFader) {
            fader_ = new TrackFaderView(this);
            fader_->setMaster(parts.masterFader);
            // The meter follows the clock: it reads levels only while playing.
            std::optional<TrackMeterSource> meter;
            FramePacedRepaints* pacing = &project_.clock().player().pacedRepaints();
            // A row with neither a master fader nor a height key leaves the source empty, so its
            // fader gets no meter source.
            if (parts.masterFader) meter = TrackMeterSource{&project_.meters(), MeterKey::master(), pacing};
            else if (row_.heightKey) meter = TrackMeterSource{&project_.meters(), MeterKey::track(*row_.heightKey), pacing};
            fader_->setMeter(meter);
            if (TrackMeterBars* bars = fader_->meterBars()) {
                connect(&project_.clock(), &PlayerClock::isPlayingChanged, bars, &TrackMeterBars::setPlaying);
                // The signal reports only changes, so a header made during playback has to be told
                // the current state once.
                bars->setPlaying(project_.clock().isPlaying());
            }
            // Both callbacks read row_ when they run, not when they are made, so a fader kept
            // through a later setRow acts on the newest slot. Dragging only previews through the
            // column's shared audio target; the commit is what writes the volume to the project.
            fader_->onLive = [this](double gain) {
                if (H::parts(row_).masterFader) ProjectItemCommands::previewMasterVolume(project_, column_.liveAudio(), gain);
                else if (row_.slot) ProjectItemCommands::previewTrackVolume(project_, column_.liveAudio(), gain, *row_.slot);
            };
            fader_->onCommit = [this](double gain) {
                if (H::parts(row_).masterFader) project_.setMasterVolume(gain);
                else if (row_.slot) project_.setTrackVolume(gain, *row_.slot);
            };
            // A child added to a parent that is already visible stays hidden until it is shown.
            fader_->show();
        }
    }
    if (parts.eye != H::Eye::none && !eye_) {
        eye_ = new TimelineHeaderEyeButton(this);
        connect(eye_, &QAbstractButton::clicked, this, &TimelineHeaderRow::eyeClicked);
        eye_->show();
    } else if (parts.eye == H::Eye::none && eye_) {
        delete eye_;
        eye_ = nullptr;
    }
    // Set on each call because the kind of eye can change while the button itself is kept.
    if (eye_) instantHelp(eye_, H::eyeHelp(parts.eye));

    // The pointer doubles as the record that the help is attached, so repeated calls with a lane
    // do not add a second one.
    if (lane_ && !laneHelp_) {
        laneHelp_ = instantHelp(this, std::string("Drag up or down to move this track"));
    } else if (!lane_ && laneHelp_) {
        delete laneHelp_;
        laneHelp_ = nullptr;
    }
    // New children have no geometry yet, and no resize event arrives when the header keeps its
    // size, so they are placed here as well.
    placeItems();
    refresh();
}

void TimelineHeaderRow::refresh() {
    const TimelineState& state = project_.state();
    if (fader_) {
        // A fader with neither a master part nor a slot shows full volume, 1.0.
        fader_->setValue(H::parts(row_).masterFader ? state.masterVolume
                                                    : (row_.slot ? VolumeCurveSampling::trackVolume(state, *row_.slot) : 1.0));
        fader_->setDimmed(!row_.isRuler && row_.isHidden);
    }
    if (eye_) eye_->setRowHidden(row_.isHidden);
    updateCursor();
    update();
}

bool TimelineHeaderRow::isDragged() const {
    // Asks the column instead of reading dragging_, which is also set for a row that has no lane
    // and so cannot be reordered.
    const std::optional<std::string> dragged = column_.reorderingRowID();
    return dragged && *dragged == row_.id;
}

void TimelineHeaderRow::updateCursor() {
    if (!lane_) unsetCursor();
    else setCursor(isDragged() ? Qt::ClosedHandCursor : Qt::OpenHandCursor);
}

void TimelineHeaderRow::placeItems() {
    // The eye takes the fader's height so that both stay level. Half of the spare height is
    // rounded: 21 spare points put them at y 11. In a row lower than the fader the y turns
    // negative and they overhang evenly.
    const double h = height();
    if (fader_)
        fader_->setGeometry(static_cast<int>(kFaderX), static_cast<int>(std::lround((h - H::faderHeight) / 2)),
                            static_cast<int>(H::faderWidth), static_cast<int>(H::faderHeight));
    if (eye_)
        eye_->setGeometry(static_cast<int>(kEyeX), static_cast<int>(std::lround((h - H::faderHeight) / 2)),
                          static_cast<int>(H::eyeWidth), static_cast<int>(H::faderHeight));
}

void TimelineHeaderRow::resizeEvent(QResizeEvent*) { placeItems(); }

void TimelineHeaderRow::paintEvent(QPaintEvent* event) {
    PerfCounters::countBody("TimelineHeaderRow");
    const AppTheme theme = currentTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF frame(0, 0, width(), height());
    if (isDragged()) {
        QColor fill = AppThemes::accentColor(theme);
        fill.setAlphaF(0.18f);
        QPainterPath back;
        back.addRoundedRect(frame, 4, 4);
        // Opaque under the tint: the header it passes over must not show through it.
        p.fillPath(back, AppThemes::windowBackground(theme));
        p.fillPath(back, fill);
    }
    const H::Parts parts = H::parts(row_);
    const double mid = frame.height() / 2;
    // While playing, the meter's steps repaint a thin band of the fader only: what lies outside
    // the band (with a pixel for smoothed edges) is left as it is on screen.
    const QRect exposed = event->rect();
    // The box is first widened to whole pixels, then by one more: a strip from x 4.5 to 7.5 is
    // tested as 3 to 9.
    const auto reaches = [&exposed](const QRectF& r) { return exposed.intersects(r.toAlignedRect().adjusted(-1, -1, 1, 1)); };
    // The strip's length comes from the height in the row spec, while its centre comes from the
    // widget's present height.
    const double sh = H::colorStripHeight(row_.height);
    const QRectF stripBox(itemsLeft(), mid - sh / 2, H::stripWidth, sh);
    if (parts.colorStrip && row_.slot && reaches(stripBox)) {
        const bool audio = row_.slot->kind == TrackSlot::Kind::audio;
        const int index = LaneColors::colorIndex(project_.state(), *row_.slot);
        const HSBColor b = H::laneBaseColor(index, audio);
        QColor strip = AppThemes::laneStripe(theme, index, audio,
                                             QColor::fromHsvF(static_cast<float>(b.hue), static_cast<float>(b.saturation),
                                                              static_cast<float>(b.brightness)));
        if (row_.isHidden) strip.setAlphaF(0.3f);
        QPainterPath capsule;
        capsule.addRoundedRect(stripBox, H::stripWidth / 2, H::stripWidth / 2);
        p.fillPath(capsule, strip);
    }
    const QRectF iconBox = iconRect();
    if (reaches(iconBox))
        drawHeaderSymbol(p, parts.icon, iconBox, headerInk(theme, !row_.isRuler && row_.isHidden ? kTertiary : kSecondary));
}

// Caption-sized icon (12 points) in a 16-point item.
QRectF TimelineHeaderRow::iconRect() const { return QRectF(kIconX, height() / 2.0 - 6, H::iconWidth, 12); }

void TimelineHeaderRow::eyeClicked() {
    if (row_.slot) {
        // Only the project is changed here. The eye's picture follows once a new spec with the
        // other hidden state arrives through setRow.
        project_.toggleTrackHidden(*row_.slot);
    } else if (row_.subtitleKind) {
        if (*row_.subtitleKind == SubtitleTrack::original) project_.toggleSubtitleHidden();
        else project_.toggleTranslationHidden();
    }
}

void TimelineHeaderRow::selectRow(bool extending) {
    if (row_.isRuler) return;
    const std::optional<TimelineRowContent> content = TimelineRowContent::of(row_);
    // Rows that stand for no selectable content leave the current selection as it is.
    if (!content) return;
    const TimelineRowItems items = TimelineRows::itemIDs(project_.state(), *content);
    SelectionKind kind = SelectionKind::clip;
    switch (items.kind) {
    case TimelineRowItems::Kind::clip: kind = SelectionKind::clip; break;
    case TimelineRowItems::Kind::shape: kind = SelectionKind::shape; break;
    case TimelineRowItems::Kind::text: kind = SelectionKind::text; break;
    case TimelineRowItems::Kind::subtitleCue: kind = SelectionKind::subtitleCue; break;
    case TimelineRowItems::Kind::filter: kind = SelectionKind::filter; break;
    }
    ProjectItemCommands::selectRowItems(project_, kind, items.ids, extending);
}

void TimelineHeaderRow::mousePressEvent(QMouseEvent* event) {
    // Other buttons are passed on to the parent widget and start no gesture.
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    pressGlobal_ = event->globalPosition();
    // Taken at the press and in the column's coordinates, which stay put while the header moves
    // under the pointer.
    pressColumnY_ = column_.mapFromGlobal(event->globalPosition()).y();
    dragging_ = false;
}

void TimelineHeaderRow::mouseMoveEvent(QMouseEvent* event) {
    if (!pressGlobal_ || !(event->buttons() & Qt::LeftButton)) return;
    // On the screen: the header itself moves while it is dragged.
    const QPointF moved = event->globalPosition() - *pressGlobal_;
    // The distance counts in any direction: 3 points across and 4 down make 5. It is checked only
    // until the drag begins, so moving back near the start does not turn the gesture into a click
    // again.
    if (!dragging_ && std::hypot(moved.x(), moved.y()) < H::dragDistance) return;
    dragging_ = true;
    // Comes after dragging_ is set, so dragging a header without a lane moves nothing but also
    // does not select the row on release.
    if (!lane_) return;
    // The translation is the whole way since the press, not the last step: pressed at column y 100
    // with the pointer now at 130, the column gets 100, 30 and 130.
    column_.laneDragChanged(row_.id, pressColumnY_, moved.y(), column_.mapFromGlobal(event->globalPosition()).y());
}

void TimelineHeaderRow::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !pressGlobal_) return;
    // The gesture's state is cleared before the column or the project is called, so whatever they
    // set off finds no press still running here.
    pressGlobal_.reset();
    if (dragging_) {
        dragging_ = false;
        column_.laneDragEnded(row_.id);
        return;
    }
    // Shift, or Ctrl in place of Command, extends the selection.
    selectRow(event->modifiers().testAnyFlags(Qt::ShiftModifier | Qt::ControlModifier));
}

}  // namespace tavlen
