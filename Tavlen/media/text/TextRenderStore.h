#pragma once
// The preview's text pictures, kept by everything that decides a picture: the whole
// overlay, the canvas size in whole pixels and the frame number at the project's rate, so
// every redraw inside one frame interval is a lookup. A long text is laid out and drawn on the
// store's own worker, so that it never holds the main thread: until its picture is ready the
// text's last picture at that size stands, and the ready callback asks for a redraw. Main
// thread only.

#include "core/media/ProjectFrameRate.h"
#include "model/timeline/TextOverlay.h"
#include "Tavlen/media/text/RenderedText.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>

namespace tavlen {

class OperationQueue;

class TextRenderStore {
public:
    struct Key {
        TextOverlay overlay;
        std::int64_t width = 0;
        std::int64_t height = 0;
        std::int64_t frame = 0;
        friend bool operator==(const Key&, const Key&) = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& key) const noexcept;
    };

    static constexpr std::size_t kCapacity = 64;
    // Texts of at least this many bytes are drawn on the worker: a page of text takes a busy
    // core tens of milliseconds to lay out, a title of a few lines well under one.
    static constexpr std::size_t kBackgroundBytes = 500;

    TextRenderStore();
    // Drops the drawing not begun and waits for the one under way.
    ~TextRenderStore();
    TextRenderStore(const TextRenderStore&) = delete;
    TextRenderStore& operator=(const TextRenderStore&) = delete;

    // Width and height must be finite and fit a 64-bit integer. `standIn`, when given, says
    // whether the picture (or none) only stands in while the text is drawn on the worker.
    std::optional<RenderedText> render(const TextOverlay& overlay, ProjectFrameRate frameRate, double width,
                                       double height, double time, bool* standIn = nullptr);
    // Called on the main thread when a picture drawn on the worker has come in.
    void setReady(std::function<void()> ready);
    // True while a long text's picture is being drawn on the worker.
    bool isDrawing() const;

    std::size_t count() const { return entries_.size(); }

private:
    struct Request {
        Key key;
        ProjectFrameRate frameRate;
        double width = 0;
        double height = 0;
        double time = 0;
    };
    // What the worker hands back, and the wish that waits for it; main thread only.
    struct Background;

    void store(Key key, const RenderedText& picture);
    void startDrawing(Request request);
    void finished(const Key& key, std::optional<RenderedText> picture);

    std::unordered_map<Key, RenderedText, KeyHash> entries_;
    // The last picture of each text drawn on the worker, with its canvas size.
    std::map<platform::Uuid, std::pair<Key, RenderedText>> lastLong_;
    std::shared_ptr<Background> background_;
    std::unique_ptr<OperationQueue> worker_;
};

}  // namespace tavlen
