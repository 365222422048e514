#pragma once
// The images of the timeline's painted items: an item that tells its look is painted once
// into an image at the device's pixel ratio and, while it comes back with the same look,
// frame, zoom, theme and font, drawn from that image, so a steady frame mostly copies
// pixels. Items wider than a few screens are kept in pieces aligned to the content, so the
// part in view is all that is ever painted. The least recently drawn images go first once
// the images pass the byte limit.

#include "Tavlen/editor/timelineview/TimelineCanvasItem.h"

#include <QFont>
#include <QImage>
#include <QRectF>

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <typeinfo>
#include <unordered_map>

namespace tavlen {

class TimelineItemImageCache {
public:
    static constexpr std::size_t defaultByteLimit = std::size_t{64} << 20;

    explicit TimelineItemImageCache(std::size_t byteLimit = defaultByteLimit);
    ~TimelineItemImageCache();
    TimelineItemImageCache(const TimelineItemImageCache&) = delete;
    TimelineItemImageCache& operator=(const TimelineItemImageCache&) = delete;

    // Paints `item` as item.paint() would: from its image when the item has a look and the
    // painter maps the content to whole device pixels, else directly.
    void paint(const TimelineCanvasItem& item, QPainter& painter, const TimelinePaintContext& context);

    // Off, every item is painted directly (and the images are dropped).
    void setEnabled(bool on);
    bool isEnabled() const { return enabled_; }
    void clear();

    std::size_t byteCount() const { return bytes_; }
    std::size_t byteLimit() const { return limit_; }
    std::size_t imageCount() const { return entries_.size(); }
    // Images drawn again and images painted, since the cache was made.
    std::uint64_t reuses() const { return reuses_; }
    std::uint64_t paints() const { return paints_; }

private:
    struct Key {
        const std::type_info* type = nullptr;  // of the item
        const std::type_info* look = nullptr;  // of its look: a dimmed block and its dimmed line differ
        platform::Uuid id;
        int part = 0;
        long long piece = 0;  // which piece of a wide item; -1 for a whole one
        // By the type's address: one program has one of each (two would only cost a miss).
        friend bool operator==(const Key& a, const Key& b) {
            return a.type == b.type && a.look == b.look && a.id == b.id && a.part == b.part && a.piece == b.piece;
        }
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const noexcept;
    };
    struct Entry {
        Key key;
        std::unique_ptr<TimelineItemLook> look;
        QRectF frame;
        double pps = 0;
        AppTheme theme{};
        double ratio = 1;
        QFont font;
        int hints = 0;
        QImage image;
        std::size_t bytes = 0;
    };
    using List = std::list<Entry>;

    bool matches(const Entry& e, const TimelineItemLook& look, const QRectF& frame, const TimelinePaintContext& context,
                 const QPainter& painter) const;
    void drop(List::iterator it);

    std::size_t limit_;
    std::size_t bytes_ = 0;
    bool enabled_ = true;
    std::uint64_t reuses_ = 0;
    std::uint64_t paints_ = 0;
    List entries_;  // most recently drawn first
    std::unordered_map<Key, List::iterator, KeyHash> index_;
};

}  // namespace tavlen
