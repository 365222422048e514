#pragma once
// The box that shows where a dragged item will land on the timeline: a light fill of the
// drop tint under a dashed outline, in content coordinates. Takes no pointer events.

#include "Tavlen/editor/workspace/AppTheme.h"
#include "model/rules/TimelineSpan.h"

#include <QColor>

class QPainter;

namespace tavlen {

struct TimelineDropPlaceholder {
    TimelineSpan span;
    double pps = 0;
    double y = 0;
    double height = 0;

    // Teal in the classic theme, the theme's accent otherwise.
    static QColor dropTint(AppTheme theme);
    void paint(QPainter& painter, AppTheme theme) const;
};

}  // namespace tavlen
