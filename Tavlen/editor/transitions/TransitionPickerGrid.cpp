#include "Tavlen/editor/transitions/TransitionPickerGrid.h"

#include "Tavlen/editor/project/Localized.h"
#include "Tavlen/media/MainThread.h"
#include "Tavlen/media/MediaRead.h"
#include "Tavlen/media/PerfCounters.h"
#include "Tavlen/media/thumbnails/ClipThumbnailCache.h"
#include "core/media/FileURL.h"

#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tavlen {

namespace {

// The pictures of the grids leave the main thread here, one pair at a time.
OperationQueue& transitionPictureQueue() {
    static auto* queue = new OperationQueue("Tavlen.TransitionPictures", 1);
    return *queue;
}

// Cards in as many columns of 76 to 120 points, 8 apart, as the width holds; rows 8 apart,
// the cells centred in the width.
class TransitionCardColumns final : public QLayout {
public:
    explicit TransitionCardColumns(QWidget* parent) : QLayout(parent) { setContentsMargins(0, 0, 0, 0); }
    ~TransitionCardColumns() override {
        while (QLayoutItem* item = takeAt(0)) delete item;
    }
    void addItem(QLayoutItem* item) override { items_.push_back(item); }
    int count() const override { return static_cast<int>(items_.size()); }
    QLayoutItem* itemAt(int i) const override { return i >= 0 && i < count() ? items_[static_cast<std::size_t>(i)] : nullptr; }
    QLayoutItem* takeAt(int i) override {
        if (i < 0 || i >= count()) return nullptr;
        QLayoutItem* item = items_[static_cast<std::size_t>(i)];
        items_.erase(items_.begin() + i);
        return item;
    }
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return place(QRect(0, 0, width, 0), false); }
    QSize sizeHint() const override { return {3 * TransitionPickerGrid::kMaximumCell, heightForWidth(360)}; }
    // The height follows the width (heightForWidth); a minimum height of one column would make
    // a scroll area scroll content that fits.
    QSize minimumSize() const override { return {TransitionPickerGrid::kMinimumCell, 0}; }
    void setGeometry(const QRect& rect) override {
        QLayout::setGeometry(rect);
        place(rect, true);
    }

private:
    int place(const QRect& rect, bool apply) const {
        const int spacing = TransitionPickerGrid::kSpacing;
        const int w = std::max(rect.width(), TransitionPickerGrid::kMinimumCell);
        const int columns = std::max(1, (w + spacing) / (TransitionPickerGrid::kMinimumCell + spacing));
        const int cell = std::min(TransitionPickerGrid::kMaximumCell, (w - (columns - 1) * spacing) / columns);
        const int used = columns * cell + (columns - 1) * spacing;
        const int left = rect.x() + (rect.width() - used) / 2;
        int y = rect.y();
        int rowHeight = 0;
        for (std::size_t i = 0; i < items_.size(); ++i) {
            const int column = static_cast<int>(i) % columns;
            if (column == 0 && i > 0) {
                y += rowHeight + spacing;
                rowHeight = 0;
            }
            QLayoutItem* item = items_[i];
            const int h = item->hasHeightForWidth() ? item->heightForWidth(cell) : item->sizeHint().height();
            rowHeight = std::max(rowHeight, h);
            if (apply) item->setGeometry(QRect(left + column * (cell + spacing), y, cell, h));
        }
        return y + rowHeight - rect.y();
    }

    std::vector<QLayoutItem*> items_;
};

std::string idText(const std::optional<EditClip>& clip) { return clip ? clip->id.toString() : "-"; }

}  // namespace

const char* TransitionGroups::title(TransitionGroup group) {
    static constexpr const char* kTitles[] = {"Basic", "Push", "Wipe"};
    return kTitles[static_cast<int>(group)];
}

std::vector<ClipTransition> TransitionGroups::kinds(TransitionGroup group) {
    using K = ClipTransition;
    switch (group) {
        case TransitionGroup::basic: return {K::crossFade, K::blackFade, K::whiteFade};
        case TransitionGroup::push: return {K::pushLeft, K::pushRight, K::pushUp, K::pushDown};
        case TransitionGroup::wipe: return {K::wipeLeft, K::wipeRight, K::wipeUp, K::wipeDown};
    }
    return {};
}

TransitionPickerGrid::TransitionPickerGrid(bool scrolls, QWidget* parent, ClipThumbnailCache* pictures)
    : QWidget(parent), pictures_(pictures ? pictures : &ClipThumbnailCache::shared()) {
    PerfCounters::countBody("TransitionPickerGrid");
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(12);
    for (TransitionGroup group : TransitionGroups::all) {
        auto* section = new QVBoxLayout;
        section->setSpacing(6);
        auto* title = new QLabel(QString::fromStdString(localized(TransitionGroups::title(group))));
        QFont f = title->font();
        f.setPointSizeF(std::max(f.pointSizeF() - 1, 7.0));
        f.setWeight(QFont::DemiBold);
        title->setFont(f);
        title->setForegroundRole(QPalette::PlaceholderText);
        title->setProperty("transitionGroup", static_cast<int>(group));
        titles_.push_back(title);
        section->addWidget(title);
        auto* holder = new QWidget;
        auto* cells = new TransitionCardColumns(holder);
        for (ClipTransition kind : TransitionGroups::kinds(group)) {
            auto* card = new TransitionCard(kind, holder);
            cells->addWidget(card);
            connect(card, &QAbstractButton::clicked, this, [this, kind] {
                if (onPick_) onPick_(kind);
            });
            cards_.push_back(card);
        }
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        holder->setSizePolicy(policy);
        section->addWidget(holder);
        column->addLayout(section);
    }
    column->addStretch(1);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    if (scrolls) {
        auto* scroller = new QScrollArea(this);
        scroller->setWidgetResizable(true);
        scroller->setFrameShape(QFrame::NoFrame);
        scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        scroller->setWidget(content);
        outer->addWidget(scroller);
    } else {
        outer->addWidget(content);
    }
    key_ = "-|-";
    refreshEnabled();
    loadPictures();
}

TransitionPickerGrid::~TransitionPickerGrid() {
    if (cancelled_) cancelled_->store(true);
}

void TransitionPickerGrid::setSelection(std::optional<ClipTransition> selection) {
    selection_ = selection;
    for (TransitionCard* card : cards_) card->setSelectedCard(selection && *selection == card->kind());
}

void TransitionPickerGrid::setClips(const std::optional<EditClip>& outgoing, const std::optional<EditClip>& incoming) {
    outgoing_ = outgoing;
    incoming_ = incoming;
    for (TransitionCard* card : cards_) card->setSeamID(outgoing ? std::optional(outgoing->id) : std::nullopt);
    const std::string key = idText(outgoing) + "|" + idText(incoming);
    if (key == key_) return;
    key_ = key;
    loadPictures();
}

void TransitionPickerGrid::setIsEnabled(std::function<bool(ClipTransition)> isEnabled) {
    isEnabled_ = std::move(isEnabled);
    refreshEnabled();
}

void TransitionPickerGrid::refreshEnabled() {
    for (TransitionCard* card : cards_) card->setEnabled(!isEnabled_ || isEnabled_(card->kind()));
}

void TransitionPickerGrid::retranslate() {
    for (QLabel* title : titles_)
        title->setText(QString::fromStdString(
            localized(TransitionGroups::title(static_cast<TransitionGroup>(title->property("transitionGroup").toInt())))));
    for (TransitionCard* card : cards_) card->update();
}

TransitionCard* TransitionPickerGrid::card(ClipTransition kind) const {
    for (TransitionCard* card : cards_)
        if (card->kind() == kind) return card;
    return nullptr;
}

QImage TransitionPickerGrid::edgeImage(const EditClip& clip, bool atEnd, ClipThumbnailCache& cache) {
    if (clip.stillImageURL) {
        const auto path = FileURL::toPath(*clip.stillImageURL);
        return path ? cache.still(*path) : QImage();
    }
    if (clip.isAudioOnly) return {};
    const double span = std::min(clip.sourceDuration, 0.6);
    if (!(span > 0)) return {};
    const auto path = FileURL::toPath(clip.sourceURL);
    if (!path) return {};
    const double start = atEnd ? clip.sourceStart + clip.sourceDuration - span : clip.sourceStart;
    const std::vector<QImage> frames = cache.thumbnails(*path, start, span, 1);
    return frames.empty() ? QImage() : frames.front();
}

void TransitionPickerGrid::loadPictures() {
    // The task of the previous pair stores nothing once a new pair's task has started.
    if (cancelled_) cancelled_->store(true);
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    cancelled_ = cancelled;
    QPointer<TransitionPickerGrid> self(this);
    ClipThumbnailCache* cache = pictures_;
    transitionPictureQueue().add([self, cache, cancelled, outgoing = outgoing_, incoming = incoming_] {
        if (cancelled->load()) return;
        QImage tail = outgoing ? edgeImage(*outgoing, true, *cache) : QImage();
        QImage head = incoming ? edgeImage(*incoming, false, *cache) : QImage();
        MainThread::post([self, cancelled, tail, head] {
            if (!self || cancelled->load()) return;
            self->tail_ = tail.isNull() ? nullptr : std::make_shared<const QImage>(tail);
            self->head_ = head.isNull() ? nullptr : std::make_shared<const QImage>(head);
            for (TransitionCard* card : self->cards_) card->setPictures(self->tail_, self->head_);
            emit self->picturesLoaded();
        });
    });
}

}  // namespace tavlen
