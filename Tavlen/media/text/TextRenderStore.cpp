/*
 * Answers a redraw from a map of finished pictures and fills that map by two routes: short texts
 * are drawn inside the call, long ones go to a worker queue. The worker works from its own copy of
 * the request and posts the result to the main thread, where it is stored and the waiting request,
 * if there is one, is started. One drawing runs and one waits at most, so a burst of requests
 * skips the frames in between.
 */
#include "Tavlen/media/text/TextRenderStore.h"

#include "Tavlen/media/read/MediaRead.h"
#include "core/subtitles/SubtitleHashing.h"

#include <cmath>
#include <unordered_set>

namespace tavlen {

// Held by a shared pointer so that posted results can keep a weak one: a result that arrives after
// the store is gone finds nothing to lock and is dropped.
struct TextRenderStore::Background {
    TextRenderStore* owner = nullptr;
    // Set from startDrawing until finished, so it also covers the time a done picture waits to be
    // taken in on the main thread.
    std::optional<Key> drawing;
    // The newest picture asked for while another was being drawn.
    std::optional<Request> wanted;
    // Long texts that draw nothing, so that they are not drawn again and again.
    std::unordered_set<Key, KeyHash> blank;
    std::function<void()> ready;
};

std::size_t TextRenderStore::KeyHash::operator()(const Key& key) const noexcept {
    std::size_t h = std::hash<TextOverlay>()(key.overlay);
    hashCombine(h, key.width);
    hashCombine(h, key.height);
    hashCombine(h, key.frame);
    return h;
}

TextRenderStore::TextRenderStore()
    : background_(std::make_shared<Background>()), worker_(std::make_unique<OperationQueue>("Tavlen.TextDrawing", 1)) {
    background_->owner = this;
}

TextRenderStore::~TextRenderStore() {
    // The drain comes first, as a drawing that ends during it may still post a result; with the
    // owner cleared, that result does nothing.
    worker_->drain();
    background_->owner = nullptr;
}

void TextRenderStore::setReady(std::function<void()> ready) { background_->ready = std::move(ready); }

bool TextRenderStore::isDrawing() const { return background_->drawing.has_value(); }

void TextRenderStore::store(Key key, const RenderedText& picture) {
    // Emptied at once when full (clear keeps the buckets); it refills from the frames shown.
    if (entries_.size() >= kCapacity) entries_.clear();
    entries_.emplace(std::move(key), picture);
}

std::optional<RenderedText> TextRenderStore::render(const TextOverlay& overlay, ProjectFrameRate frameRate,
                                                    double width, double height, double time, bool* standIn) {
    if (standIn) *standIn = false;
    const double fps = frameRate.fps();
    // Snaps to the start of the frame: at 25 fps, 1.03 s gives 25.75, hence frame 25 and 1.0 s.
    // The key rounds because multiplying back may land just below a whole number.
    const double quantised = std::floor(time * fps) / fps;
    Key key{overlay, static_cast<std::int64_t>(width), static_cast<std::int64_t>(height),
            static_cast<std::int64_t>(std::round(fps * quantised))};
    if (auto it = entries_.find(key); it != entries_.end()) return it->second;
    if (overlay.text.size() < kBackgroundBytes) {
        const TextAnimationState state = TextAnimationState::evaluate(overlay, frameRate, quantised, height);
        std::optional<RenderedText> picture = RenderedText::render(overlay, state, width, height);
        if (picture) store(std::move(key), *picture);
        return picture;
    }
    Background& b = *background_;
    if (b.blank.count(key)) return std::nullopt;
    if (standIn) *standIn = true;
    if (!(b.drawing && *b.drawing == key)) {
        Request request{key, frameRate, width, height, quantised};
        // Overwrites an earlier waiting request: with frame 10 being drawn, calls for 11, 12 and
        // 13 leave just 13 waiting.
        if (b.drawing) b.wanted = std::move(request);
        else startDrawing(std::move(request));
    }
    auto last = lastLong_.find(overlay.id);
    if (last == lastLong_.end() || last->second.first.width != key.width || last->second.first.height != key.height)
        return std::nullopt;
    return last->second.second;
}

void TextRenderStore::startDrawing(Request request) {
    background_->drawing = request.key;
    worker_->add([request = std::move(request), weak = std::weak_ptr<Background>(background_)] {
        const TextOverlay& overlay = request.key.overlay;
        const TextAnimationState state = TextAnimationState::evaluate(overlay, request.frameRate, request.time, request.height);
        std::optional<RenderedText> picture = RenderedText::render(overlay, state, request.width, request.height);
        MainThread::post([weak, key = request.key, picture = std::move(picture)]() mutable {
            const auto b = weak.lock();
            if (b && b->owner) b->owner->finished(key, std::move(picture));
        });
    });
}

void TextRenderStore::finished(const Key& key, std::optional<RenderedText> picture) {
    Background& b = *background_;
    b.drawing.reset();
    if (picture) {
        store(key, *picture);
        if (lastLong_.size() >= kCapacity) lastLong_.clear();
        lastLong_.insert_or_assign(key.overlay.id, std::pair{key, *picture});
    } else {
        if (b.blank.size() >= kCapacity) b.blank.clear();
        b.blank.insert(key);
        lastLong_.erase(key.overlay.id);
    }
    if (b.wanted) {
        Request next = std::move(*b.wanted);
        b.wanted.reset();
        if (!entries_.count(next.key) && !b.blank.count(next.key)) startDrawing(std::move(next));
    }
    // Runs last, so a redraw it triggers already finds the new picture stored and the next drawing
    // marked.
    if (b.ready) b.ready();
}

}  // namespace tavlen
