/*
 * Keeps one header widget per timeline row, and a height handle for each row that can be resized,
 * in step with the project's rows and the scroll offset. A project change goes through rebuild,
 * which matches widgets to rows by id, and then relayout, which places them; scrolling needs only
 * relayout. A lane drag lives in a reorder session that shifts headers on screen without touching
 * the project. Pointer moves and autoscroll steps both pass through applyReorder, and only the end
 * of the drag edits the project, in a single mutation.
 */
#include "Tavlen/editor/timelineview/TimelineHeaderColumn.h"

#include "Tavlen/editor/controller/EditCommandServices.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "model/edits/LaneOrderEdits.h"
#include "model/rules/TrackHeaderRules.h"
#include "Tavlen/editor/timelineview/TimelineHeaderRow.h"
#include "Tavlen/editor/timelineview/TimelineRowHeightHandle.h"
#include "Tavlen/editor/workspace/AppTheme.h"
#include "Tavlen/media/perf/PerfCounters.h"

#include <QElapsedTimer>
#include <QPainter>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <set>

namespace tavlen {

namespace {

namespace H = TrackHeaderRules;

// The pinned ruler's backdrop reaches from the column's top to where the next row begins.
constexpr double kRulerBackdrop = H::rowSpacing + H::topPadding + TimelineRowSpec::fixedRowHeight;

// The project's running preview audio, for the faders' live volumes.
class ProjectLiveAudio final : public LiveAudioTarget {
public:
    // Time counts from this object's construction, so only differences between two readings mean
    // anything.
    explicit ProjectLiveAudio(VideoEditProject& project) : project_(project) { clock_.start(); }
    double now() const override { return static_cast<double>(clock_.nsecsElapsed()) / 1e9; }
    bool isRebuilding() const override { return project_.isRebuilding(); }
    bool hasEngine() const override { return project_.previewAudio().hasEngine(); }
    void apply(const TimelineState& state) override { project_.previewAudio().apply(state); }

private:
    VideoEditProject& project_;
    QElapsedTimer clock_;
};

int rounded(double v) { return static_cast<int>(std::lround(v)); }

}  // namespace

TimelineHeaderColumn::TimelineHeaderColumn(VideoEditProject& project, TimelineInteraction& state, QWidget* parent)
    : QWidget(parent),
      project_(project),
      state_(state),
      shiftAnimation_(new QVariantAnimation(this)),
      rowsLayer_(new QWidget(this)),
      liveAudio_(std::make_unique<ProjectLiveAudio>(project)) {
    setFixedWidth(kWidth);
    shiftAnimation_->setDuration(static_cast<int>(LaneReorderSession::animationSeconds * 1000));
    shiftAnimation_->setEasingCurve(QEasingCurve::OutCubic);
    shiftAnimation_->setStartValue(0.0);
    shiftAnimation_->setEndValue(1.0);
    // Each row moves from its old shift to its new one by the eased fraction: from 10 to 34 at 0.5
    // shows 22. The dragged row ignores these values, as rowOffset takes its offset from the
    // session.
    connect(shiftAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        const double t = v.toDouble();
        shiftShown_.resize(shiftTo_.size(), 0.0);
        for (std::size_t i = 0; i < shiftTo_.size(); ++i) {
            const double from = i < shiftFrom_.size() ? shiftFrom_[i] : 0.0;
            shiftShown_[i] = from + (shiftTo_[i] - from) * t;
        }
        relayout();
        emit reorderChanged();
    });

    connect(&project_, &VideoEditProject::stateChanged, this, [this] { rebuild(); });
    connect(&project_, &VideoEditProject::rowHeightsChanged, this, [this] { rebuild(); });
    connect(&state_.scrollGeometry, &TimelineScrollGeometry::offsetChanged, this, [this] { relayout(); });
    connect(&AppThemeStore::shared(), &AppThemeStore::themeChanged, this, [this] {
        update();
        for (auto& [id, h] : headers_)
            if (h) h->refresh();
    });
    rebuild();
}

TimelineHeaderColumn::~TimelineHeaderColumn() {
    // The autoscroller outlives the column: it must not call back into a reorder of ours.
    if (reorder_) state_.autoScroller.stop();
}

// Shifts are stored by position in the session's row ids, not in rows_. A row outside the dragged
// lane's group, or one without a stored shift, stays in place.
double TimelineHeaderColumn::shownShift(const std::string& rowID) const {
    if (!reorder_) return 0;
    const std::vector<std::string>& ids = reorder_->context.rowIDs;
    const auto it = std::find(ids.begin(), ids.end(), rowID);
    if (it == ids.end()) return 0;
    const auto i = static_cast<std::size_t>(it - ids.begin());
    return i < shiftShown_.size() ? shiftShown_[i] : 0.0;
}

double TimelineHeaderColumn::rowOffset(const std::string& rowID) const {
    if (!reorder_) return 0;
    // The dragged row follows the pointer directly; the others glide to their places.
    if (rowID == reorder_->rowID) return reorder_->offset(rowID);
    return shownShift(rowID);
}

std::optional<std::string> TimelineHeaderColumn::reorderingRowID() const {
    if (!reorder_) return std::nullopt;
    return reorder_->rowID;
}

void TimelineHeaderColumn::setGapRowID(std::optional<std::string> rowID) { setGap(std::move(rowID), H::gapHeight); }

// A null row id removes the gap. Repeating the current row and height returns early and so costs
// no relayout.
void TimelineHeaderColumn::setGap(std::optional<std::string> rowID, double gap) {
    if (rowID == gapRowID_ && gap == gapHeight_) return;
    gapRowID_ = std::move(rowID);
    gapHeight_ = gap;
    relayout();
}

// Drops the session without an edit or a glide: once reorder_ is empty, rowOffset gives 0 and
// relayout puts every row back at its stacked place. The animation is stopped as well, so no late
// step fills the cleared shifts again.
void TimelineHeaderColumn::resetTransientState() {
    if (!reorder_) return;
    reorder_.reset();
    shiftAnimation_->stop();
    shiftFrom_.clear();
    shiftTo_.clear();
    shiftShown_.clear();
    relayout();
    emit reorderChanged();
}

TimelineHeaderRow* TimelineHeaderColumn::header(const std::string& rowID) const {
    const auto it = headers_.find(rowID);
    return it == headers_.end() ? nullptr : it->second.data();
}

TimelineRowHeightHandle* TimelineHeaderColumn::resizeHandle(const std::string& rowID) const {
    const auto it = handles_.find(rowID);
    return it == handles_.end() ? nullptr : it->second.data();
}

// The top in the column's coordinates. A row stacked at 100, with the view scrolled by 30 and a
// reorder offset of 12, is at 82; the ruler ignores scrolling. An unknown id gives 0, which a
// caller can't tell from a real top of 0.
double TimelineHeaderColumn::headerTop(const std::string& rowID) const {
    const std::vector<double> tops = H::stackTops(rows_, H::rowSpacing, gapRowID_, gapHeight_);
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (rows_[i].id != rowID) continue;
        if (rows_[i].isRuler) return tops[i];
        return tops[i] - state_.scrollGeometry.offset().y() + rowOffset(rowID);
    }
    return 0;
}

void TimelineHeaderColumn::rebuild() {
    rows_ = project_.timelineRows();
    contexts_ = LaneReorderContext::contexts(rows_);

    std::set<std::string> present;
    for (const TimelineRowSpec& row : rows_) {
        present.insert(row.id);
        // Looking up by id keeps a row's widget when the order changes, so a header is created
        // only for a new id or when its widget has been destroyed.
        QPointer<TimelineHeaderRow>& h = headers_[row.id];
        // The ruler's header stays on the column, above the scrolling layer.
        if (!h) {
            h = new TimelineHeaderRow(*this, project_, row.isRuler ? static_cast<QWidget*>(this) : rowsLayer_);
            h->show();
        }
        const auto lane = contexts_.find(row.id);
        h->setRow(row, lane == contexts_.end() ? std::nullopt : std::optional<LaneReorderContext>(lane->second));

        const H::Parts parts = H::parts(row);
        QPointer<TimelineRowHeightHandle>& strip = handles_[row.id];
        if (parts.resizeKind && row.heightKey) {
            if (!strip) {
                strip = new TimelineRowHeightHandle(*this, project_, rowsLayer_);
                strip->show();
            }
            strip->setRow(*parts.resizeKind, *row.heightKey);
        } else if (strip) {
            // Deleting the widget clears the QPointer, and the sweep below then removes the entry,
            // as it does the null entries that the lookup above adds for rows that have no handle.
            delete strip.data();
        }
    }
    for (auto it = headers_.begin(); it != headers_.end();) {
        // An entry survives only if its row still exists and its widget is alive. Deleting a null
        // pointer is harmless, so both cases share the removal below.
        if (present.contains(it->first) && it->second) {
            ++it;
            continue;
        }
        delete it->second.data();
        it = headers_.erase(it);
    }
    for (auto it = handles_.begin(); it != handles_.end();) {
        if (present.contains(it->first) && it->second) {
            ++it;
            continue;
        }
        delete it->second.data();
        it = handles_.erase(it);
    }
    relayout();
}

void TimelineHeaderColumn::relayout() {
    const double scrollY = state_.scrollGeometry.offset().y();
    const double layerTop = kRulerBackdrop;
    // Child widgets are clipped to their parent, so rows scrolled upwards disappear at the layer's
    // top edge instead of running over the ruler.
    rowsLayer_->setGeometry(0, rounded(layerTop), width(), std::max(0, height() - rounded(layerTop)));
    const std::vector<double> tops = H::stackTops(rows_, H::rowSpacing, gapRowID_, gapHeight_);
    TimelineHeaderRow* dragged = nullptr;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const TimelineRowSpec& row = rows_[i];
        TimelineHeaderRow* h = header(row.id);
        if (!h) continue;
        if (row.isRuler) {
            h->setGeometry(0, rounded(tops[i]), kWidth, rounded(row.height));
            h->raise();
            continue;
        }
        // Layer coordinates, hence the subtraction of layerTop: if the layer began at 40, a row
        // stacked at 100 and scrolled by 30 would be placed at 30.
        const double top = tops[i] - scrollY + rowOffset(row.id) - layerTop;
        h->setGeometry(0, rounded(top), kWidth, rounded(row.height));
        h->refresh();
        if (reorder_ && reorder_->rowID == row.id) dragged = h;
        if (TimelineRowHeightHandle* strip = resizeHandle(row.id))
            strip->setGeometry(0, rounded(top + row.height - H::resizeStripAbove), kWidth,
                               TimelineRowHeightHandle::kHeight);
    }
    // The dragged header over its neighbours, every resize strip over the headers.
    if (dragged) dragged->raise();
    for (auto& [id, strip] : handles_)
        if (strip) strip->raise();
    update();
}

void TimelineHeaderColumn::resizeEvent(QResizeEvent*) { relayout(); }

void TimelineHeaderColumn::paintEvent(QPaintEvent*) {
    PerfCounters::countBody("TimelineHeaderColumn");
    if (rows_.empty() || !rows_.front().isRuler) return;
    QPainter p(this);
    p.fillRect(QRectF(0, 0, width(), kRulerBackdrop), AppThemes::windowBackground(AppThemeStore::shared().theme()));
}

// Called for each pointer move of a lane drag. The row and startY together identify the drag, so
// the caller must pass the same startY throughout: another value starts a new session with a fresh
// scroll origin. A continuing session keeps the context it began with, even if rebuild has
// replaced contexts_ since. Rows without a lane context are ignored.
void TimelineHeaderColumn::laneDragChanged(const std::string& rowID, double startY, double translation,
                                           double pointerY) {
    const auto ctx = contexts_.find(rowID);
    if (ctx == contexts_.end()) return;
    LaneReorderSession next;
    if (reorder_ && reorder_->rowID == rowID && reorder_->startY == startY) {
        next = *reorder_;
    } else {
        next.context = ctx->second;
        next.rowID = rowID;
        next.startY = startY;
        next.originScrollY = state_.scrollGeometry.offset().y();
    }
    next.translation = translation;
    applyReorder(std::move(next));
    // Only the top and bottom zones scroll: the width is 0.
    QPointer<TimelineHeaderColumn> self(this);
    // The callback is held by the shared autoscroller, so it checks through the QPointer that the
    // column still exists.
    state_.autoScroller.update(QPointF(0, pointerY), QSizeF(0, state_.viewportHeight), [self, rowID] {
        if (self) self->reorderScrolled(rowID);
    });
}

void TimelineHeaderColumn::reorderScrolled(const std::string& rowID) {
    if (!reorder_ || reorder_->rowID != rowID) return;
    LaneReorderSession next = *reorder_;
    // Measured from the drag's starting offset rather than added up step by step: a start at 120
    // and a view now at 150 give 30.
    next.scrolled = state_.scrollGeometry.offset().y() - next.originScrollY;
    applyReorder(std::move(next));
}

void TimelineHeaderColumn::applyReorder(LaneReorderSession next) {
    // The old target has to be read before the session is replaced. The glide restarts only for
    // the first session or a changed target; restarting it on every pointer move would keep the
    // neighbours from ever settling.
    const std::optional<int> before = reorder_ ? std::optional<int>(reorder_->targetIndex()) : std::nullopt;
    reorder_ = std::move(next);
    const LaneReorderContext::Layout layout = reorder_->layout();
    if (!before || *before != layout.target) animateShifts(layout.shifts);
    relayout();
    emit reorderChanged();
}

// Starts from the shifts now on screen, so a change of target in mid-glide causes no jump: a row
// at 20 that is sent back to 0 glides from 20. All three vectors end up the same length, with 0
// for rows that had no shift.
void TimelineHeaderColumn::animateShifts(const std::vector<double>& to) {
    shiftFrom_ = shiftShown_;
    shiftFrom_.resize(to.size(), 0.0);
    shiftTo_ = to;
    shiftShown_ = shiftFrom_;
    shiftAnimation_->stop();
    shiftAnimation_->start();
}

// Autoscrolling stops first, even when the row has no session, so that no further step can move
// the view. The session is copied because the reset destroys it, and the reset comes before the
// edit so that no temporary shift is added to the new order. A lane dropped where it started makes
// no edit.
void TimelineHeaderColumn::laneDragEnded(const std::string& rowID) {
    state_.autoScroller.stop();
    if (!reorder_ || reorder_->rowID != rowID) return;
    const LaneReorderSession ended = *reorder_;
    resetTransientState();
    const int from = ended.fromLane(), to = ended.toLane();
    if (from == to) return;
    project_.mutate([&](TimelineState& s) { LaneOrderEdits::moveLane(s, ended.context.group, from, to); });
}

}  // namespace tavlen
