/*
 * Builds a card for each transition kind, group by group, and keeps all cards in step with one
 * seam. Selection, clips and the enabled test arrive through separate setters, and each passes its
 * part on to every card. Pictures take a longer path: a new pair of clip ids starts a task on a
 * background queue, which reads both edge images and posts them back to the main thread, where the
 * cards receive them. Each load has its own cancel flag, so a result overtaken by a newer pair, or
 * by the grid's destruction, is dropped.
 */
#include "Tavlen/editor/transitions/TransitionPickerGrid.h"

#include "Tavlen/editor/inspector/LibraryCardColumns.h"
#include "model/project/Localized.h"
#include "Tavlen/media/read/MainThread.h"
#include "Tavlen/media/read/MediaRead.h"
#include "Tavlen/media/perf/PerfCounters.h"
#include "Tavlen/media/thumbnails/ClipThumbnailCache.h"
#include "core/media/FileURL.h"

#include <QLabel>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace tavlen {

namespace {

// The pictures of the grids leave the main thread here, one pair at a time.
OperationQueue& transitionPictureQueue() {
    // Created on first use and never deleted, so no destructor runs for it at program exit while a
    // task may still be using it.
    static auto* queue = new OperationQueue("Tavlen.TransitionPictures", 1);
    return *queue;
}

std::string idText(const std::optional<EditClip>& clip) { return clip ? clip->id.toString() : "-"; }

}  // namespace

const char* TransitionGroups::title(TransitionGroup group) {
    // Indexed by the enumerator's number, so the order must match the enum: wipe is 2 and gives
    // "Wipe".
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
    : PickerGrid(12, parent), pictures_(pictures ? pictures : &ClipThumbnailCache::shared()) {
    PerfCounters::countBody("TransitionPickerGrid");
    for (TransitionGroup group : TransitionGroups::all) {
        auto* title = new QLabel(QString::fromStdString(localized(TransitionGroups::title(group))));
        QFont f = title->font();
        f.setPointSizeF(std::max(f.pointSizeF() - 1, 7.0));
        f.setWeight(QFont::DemiBold);
        title->setFont(f);
        title->setForegroundRole(QPalette::PlaceholderText);
        // The group's number stays on the label so that retranslate can look up the title again.
        title->setProperty("transitionGroup", static_cast<int>(group));
        titles_.push_back(title);
        const Group cards = newGroup();
        for (ClipTransition kind : TransitionGroups::kinds(group)) {
            auto* card = new TransitionCard(kind, cards.holder);
            cards.cells->addWidget(card);
            connect(card, &QAbstractButton::clicked, this, [this, card, kind] {
                // A card that may not be picked can still send a click, so the state is checked
                // here. The callback is read at the click, which lets the host set it after
                // construction.
                if (onPick_ && card->isPickable()) onPick_(kind);
            });
            cards_.push_back(card);
        }
        addGroup(cards, title);
    }
    finish(scrolls);
    // The key setClips makes for two missing clips, so a first call without clips does not load
    // again.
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
    // Just the ids count: an edit that keeps both ids replaces the stored clips but not the
    // pictures.
    if (key == key_) return;
    key_ = key;
    loadPictures();
}

void TransitionPickerGrid::setIsEnabled(std::function<bool(ClipTransition)> isEnabled) {
    isEnabled_ = std::move(isEnabled);
    refreshEnabled();
}

void TransitionPickerGrid::refreshEnabled() {
    // Without a test every card can be picked.
    for (TransitionCard* card : cards_) card->setPickable(!isEnabled_ || isEnabled_(card->kind()));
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

// Static and handed all it needs, because it runs on the queue's thread, where the grid's members
// must not be touched.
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
    // With source start 2 and duration 5, the end picture is sought from 6.4 over 0.6 and the
    // start picture from 2. A clip of 0.3 uses its whole length for both.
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
    // The clips are captured as copies, so later calls of setClips cannot change them under the
    // task.
    transitionPictureQueue().add([self, cache, cancelled, outgoing = outgoing_, incoming = incoming_] {
        // A pair already replaced while it waited in the queue costs no reading.
        if (cancelled->load()) return;
        QImage tail = outgoing ? edgeImage(*outgoing, true, *cache) : QImage();
        QImage head = incoming ? edgeImage(*incoming, false, *cache) : QImage();
        MainThread::post([self, cancelled, tail, head] {
            // Checked again on the main thread, since the grid may have gone or taken new clips
            // while the images were read.
            if (!self || cancelled->load()) return;
            self->tail_ = tail.isNull() ? nullptr : std::make_shared<const QImage>(tail);
            self->head_ = head.isNull() ? nullptr : std::make_shared<const QImage>(head);
            for (TransitionCard* card : self->cards_) card->setPictures(self->tail_, self->head_);
            emit self->picturesLoaded();
        });
    });
}

}  // namespace tavlen
