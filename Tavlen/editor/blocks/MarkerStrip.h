#pragma once
// The marker pins of one owner (a clip, look, shape, text or the ruler) laid over the owner's
// area: resting on a pin shows its note, a click selects the marker, a double click opens its
// editor, the context menu deletes, recolours or opens the editor. Only the pins' hit squares
// take the pointer; everything between them reaches the block or ruler below. Pins are never
// dragged and the strip never adds a marker. What must outlive a repaint (the hovered and the
// edited marker) lives in the host's block state of the owner.

#include "model/rules/MarkerPins.h"
#include "model/timeline/MarkerRef.h"
#include "Tavlen/editor/timelineview/TimelineCanvasItem.h"

#include <QColor>
#include <QString>

#include <optional>
#include <vector>

class QMenu;

namespace tavlen {

class TimelineViewHost;
class VideoEditProject;

// The standard colour of each marker colour, and its title ("Red" … "Purple", looked up).
QColor markerQColor(MarkerColor color);
QString markerColorTitle(MarkerColor color);

class MarkerStrip final : public TimelineCanvasItem {
public:
    enum class Look { cap, flag };
    static constexpr double defaultCapSize = 9;
    static constexpr double defaultHitWidth = 14;

    // `area` is the host's area on the content (its top is the strip's top); a pin's x counts
    // from `originX`, the content x of the owner's time 0 (its left edge; 0 for the ruler).
    MarkerStrip(TimelineViewHost& host, MarkerOwner owner, std::vector<MarkerPin> pins, QRectF area, double originX,
                double height, Look look, int stackOrder, bool takesPointer = true,
                double capSize = defaultCapSize, double hitWidth = defaultHitWidth);

    QRectF frame() const override { return frame_; }
    int stackOrder() const override { return stackOrder_; }
    void paint(QPainter& painter, const TimelinePaintContext& context) const override;
    bool contains(QPointF content) const override;
    Qt::CursorShape cursor(const TimelinePointer&) const override { return Qt::PointingHandCursor; }

    bool press(const TimelinePointer& pointer) override;
    void release(const TimelinePointer& pointer) override;
    bool doubleClick(const TimelinePointer& pointer) override;
    void hover(const TimelinePointer& pointer) override;
    void hoverLeave() override;
    bool contextMenu(const TimelinePointer& pointer) override;

    const MarkerOwner& owner() const { return owner_; }
    const std::vector<MarkerPin>& pins() const { return pins_; }
    Look look() const { return look_; }
    // A pin's hit square and head on the content.
    QRectF hitSquare(const MarkerPin& pin) const;
    QRectF head(const MarkerPin& pin) const;
    // The note bubble of a pin, sized for its note, below the head and centred on the pin.
    QRectF bubble(const MarkerPin& pin) const;
    // The topmost pin whose hit square holds the content point.
    const MarkerPin* pinAt(QPointF content) const;
    // Fills the pin's context menu: "Delete Marker", the "Colour" submenu, "Edit Note…".
    void fillContextMenu(QMenu& menu, const MarkerPin& pin);
    // Selects the pin's marker and opens its editor at the pin.
    void openEditor(const MarkerPin& pin);

private:
    MarkerRef ref(const MarkerPin& pin) const { return {owner_, pin.marker.id}; }
    // Pins in drawing order: stored order, the hovered or edited one last (on top).
    std::vector<const MarkerPin*> stacked() const;
    std::optional<platform::Uuid> hovered() const;
    std::optional<platform::Uuid> editing() const;

    TimelineViewHost& host_;
    MarkerOwner owner_;
    std::vector<MarkerPin> pins_;
    QRectF area_;
    QRectF frame_;
    double originX_;
    double height_;
    Look look_;
    int stackOrder_;
    bool takesPointer_;
    double capSize_;
    double hitWidth_;
    std::optional<platform::Uuid> pressed_;
};

// Marker edits that name a marker (or owner) that is gone change nothing at all.
bool markerExists(const VideoEditProject& project, const MarkerRef& ref);
void setMarkerColorIfPresent(VideoEditProject& project, const MarkerRef& ref, MarkerColor color);
void setMarkerTextIfPresent(VideoEditProject& project, const MarkerRef& ref, const std::string& text);
void deleteMarkerIfPresent(VideoEditProject& project, const MarkerRef& ref);

}  // namespace tavlen
