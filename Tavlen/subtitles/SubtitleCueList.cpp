#include "Tavlen/subtitles/SubtitleCueList.h"

#include "Tavlen/subtitles/VideoEditSubtitleCueRow.h"

#include <QEasingCurve>
#include <QLayout>
#include <QResizeEvent>
#include <QScrollBar>
#include <QVariantAnimation>

#include <algorithm>

namespace tavlen {

namespace {
// Rows this far outside the visible part are built too, so a small scroll shows no gap.
constexpr int kOverscan = 160;
}  // namespace

SubtitleCueList::SubtitleCueList(MakeRow make, UpdateRow update, QWidget* parent)
    : QScrollArea(parent), make_(std::move(make)), update_(std::move(update)) {
    setObjectName("subtitleCueList");
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setWidgetResizable(false);
    content_ = new QWidget;
    content_->setObjectName("subtitleCueListContent");
    setWidget(content_);
    content_->setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { layoutRows(); });
    animation_ = new QVariantAnimation(this);
    animation_->setDuration(250);
    animation_->setEasingCurve(QEasingCurve::InOutQuad);
    connect(animation_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { verticalScrollBar()->setValue(v.toInt()); });
    // At the end of a glide the rows on the way have been measured: settle on the row itself.
    connect(animation_, &QVariantAnimation::finished, this, [this] {
        if (lastTarget_) scrollToCentre(*lastTarget_, false);
    });
}

SubtitleCueList::~SubtitleCueList() { clearRows(); }

void SubtitleCueList::clearRows() {
    // Each row writes its pending text as it goes.
    auto rows = std::move(rows_);
    rows_.clear();
    for (auto& [id, row] : rows) delete row;
}

void SubtitleCueList::setEntries(std::vector<platform::Uuid> ids) {
    ids_ = std::move(ids);
    index_.clear();
    for (std::size_t i = 0; i < ids_.size(); ++i) index_.emplace(ids_[i], i);
    layoutRows();
}

void SubtitleCueList::refreshRows() {
    if (!update_) return;
    // A row whose text now wraps differently lays the list out again, which rebuilds the set of
    // rows: each is looked up afresh.
    std::vector<platform::Uuid> built;
    built.reserve(rows_.size());
    for (const auto& [id, row] : rows_) built.push_back(id);
    for (const platform::Uuid& id : built) {
        const auto row = rows_.find(id);
        const auto at = index_.find(id);
        if (row != rows_.end() && at != index_.end()) update_(*row->second, at->second);
    }
}

int SubtitleCueList::oneLineHeight() const {
    if (oneLine_ > 0) return oneLine_;
    for (const auto& [id, h] : heights_) {
        (void)id;
        return h;
    }
    return 58;
}

int SubtitleCueList::heightOf(const platform::Uuid& id) const {
    if (const auto it = heights_.find(id); it != heights_.end()) return it->second;
    return oneLineHeight();
}

void SubtitleCueList::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    // The rows' text wraps at the new width: measure them again.
    if (event->oldSize().width() != event->size().width()) heights_.clear();
    layoutRows();
}

void SubtitleCueList::layoutRows() {
    if (layingOut_) {
        layoutAgain_ = true;
        return;
    }
    layingOut_ = true;
    do {
        layoutAgain_ = false;
        const int width = std::max(viewport()->width() - 2 * kPadding, 40);
        // Places from the heights known so far.
        tops_.assign(ids_.size(), 0);
        int y = kPadding;
        for (std::size_t i = 0; i < ids_.size(); ++i) {
            tops_[i] = y;
            y += heightOf(ids_[i]) + (i + 1 < ids_.size() ? kSpacing : 0);
        }
        const int total = y + kPadding;
        content_->resize(viewport()->width(), std::max(total, viewport()->height()));
        const int top = verticalScrollBar()->value() - kOverscan;
        const int bottom = verticalScrollBar()->value() + viewport()->height() + kOverscan;

        std::unordered_map<platform::Uuid, VideoEditSubtitleCueRow*> kept;
        bool measuredNew = false;
        for (std::size_t i = 0; i < ids_.size(); ++i) {
            const int rowTop = tops_[i];
            const int rowBottom = rowTop + heightOf(ids_[i]);
            if (rowBottom < top) continue;
            if (rowTop > bottom) break;
            VideoEditSubtitleCueRow* row = nullptr;
            if (auto it = rows_.find(ids_[i]); it != rows_.end()) {
                row = it->second;
                rows_.erase(it);
                if (update_) update_(*row, i);
            } else if (make_) {
                row = make_(i, content_);
                if (!row) continue;
                connect(row, &VideoEditSubtitleCueRow::heightChanged, this, [this] { layoutRows(); });
            }
            kept.emplace(ids_[i], row);
            row->setFixedWidth(width);
            // Shown first: the text wraps at the row's width only once its layout has run.
            row->move(kPadding, rowTop);
            row->show();
            if (row->layout()) row->layout()->activate();
            const int h = row->sizeHint().height();
            if (!heights_.contains(ids_[i]) || heights_[ids_[i]] != h) {
                heights_[ids_[i]] = h;
                measuredNew = true;
            }
            if (oneLine_ == 0 && row->inputs().cue.text.find('\n') == std::string::npos) oneLine_ = h;
            row->setGeometry(kPadding, rowTop, width, h);
        }
        // Rows that scrolled away go, writing their pending text now rather than when deleted.
        auto gone = std::move(rows_);
        rows_ = std::move(kept);
        for (auto& [id, row] : gone) {
            row->commitPendingText();
            row->hide();
            row->deleteLater();
        }
        if (measuredNew) layoutAgain_ = true;
    } while (layoutAgain_);
    layingOut_ = false;
}

VideoEditSubtitleCueRow* SubtitleCueList::row(const platform::Uuid& id) const {
    const auto it = rows_.find(id);
    return it == rows_.end() ? nullptr : it->second;
}

std::vector<VideoEditSubtitleCueRow*> SubtitleCueList::builtRows() const {
    std::vector<VideoEditSubtitleCueRow*> out;
    for (const platform::Uuid& id : ids_)
        if (VideoEditSubtitleCueRow* r = row(id)) out.push_back(r);
    return out;
}

std::optional<QRect> SubtitleCueList::rowRect(const platform::Uuid& id) const {
    const auto it = index_.find(id);
    if (it == index_.end() || it->second >= tops_.size()) return std::nullopt;
    return QRect(kPadding, tops_[it->second], std::max(viewport()->width() - 2 * kPadding, 40), heightOf(id));
}

bool SubtitleCueList::isScrolling() const { return animation_->state() == QAbstractAnimation::Running; }

void SubtitleCueList::scrollToCentre(const platform::Uuid& id, bool animated) {
    const auto r = rowRect(id);
    if (!r) return;
    lastTarget_ = id;
    QScrollBar* bar = verticalScrollBar();
    const int target = std::clamp(r->center().y() - viewport()->height() / 2, bar->minimum(), bar->maximum());
    animation_->stop();
    if (!animated || target == bar->value()) {
        bar->setValue(target);
        // The rows built there may be taller than the estimate the jump was aimed with, and the
        // list longer: aim again until the place holds (a few rounds at most).
        for (int round = 0; round < 4; ++round) {
            const auto again = rowRect(id);
            if (!again) break;
            const int aim = std::clamp(again->center().y() - viewport()->height() / 2, bar->minimum(), bar->maximum());
            if (aim == bar->value()) break;
            bar->setValue(aim);
        }
        return;
    }
    animation_->setStartValue(bar->value());
    animation_->setEndValue(target);
    animation_->start();
}

}  // namespace tavlen
