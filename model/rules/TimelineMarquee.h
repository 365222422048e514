#pragma once
// Rubber-band selection on the timeline: which items a band in content coordinates
// touches, across every row at once.

#include "model/timeline/TimelineRect.h"
#include "platform/system/Uuid.h"

#include <optional>
#include <set>
#include <vector>

namespace tavlen {

struct TimelineState;
struct TimelineRowLayout;
struct EditSelection;

namespace TimelineMarquee {

enum class Kind { clip, shape, text, subtitleCue, filter };

struct Item {
    platform::Uuid id;
    double start = 0;
    double end = 0;
    Kind kind = Kind::clip;
    double minimumWidth = 0;  // points on screen, however short the item is
    friend bool operator==(const Item&, const Item&) = default;
};

struct Row {
    double minY = 0;
    double maxY = 0;
    bool isHidden = false;
    std::vector<Item> items;
    friend bool operator==(const Row&, const Row&) = default;
};

struct Hit {
    std::set<platform::Uuid> clips, shapes, texts, cues, filters;
    Hit merging(const Hit& other) const;
    bool isEmpty() const;
    // The selectable items of a selection; its marker, seam and ruler are not items.
    static Hit of(const EditSelection& selection);
    // A selection of exactly these items: no marker, no seam, no ruler.
    EditSelection selection() const;
    friend bool operator==(const Hit&, const Hit&) = default;
};

struct Point {
    double x = 0;
    double y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Session {
    Point anchor;   // content coordinates
    Point current;  // content coordinates
    bool additive = false;
    Hit base;
    Hit hit;
    friend bool operator==(const Session&, const Session&) = default;

    // A band starting at a content point; the base is the current items when additive.
    static Session begin(Point at, bool additive, const EditSelection& selection);
    // Moves the band's free corner to p and recomputes what it touches.
    void update(Point p, const std::vector<Row>& rows, double pixelsPerSecond);
};

// Touching counts, both vertically and horizontally. A rectangle of negative size is
// normalised first; times scale by at least 1 point per second.
Hit hit(const std::vector<Row>& rows, const TimelineRect& rect, double pixelsPerSecond);

// The rows as the marquee sees them: the block bands of each laid-out row with its items.
std::vector<Row> rows(const TimelineState& state, const std::vector<TimelineRowLayout>& layouts);

}  // namespace TimelineMarquee
}  // namespace tavlen
