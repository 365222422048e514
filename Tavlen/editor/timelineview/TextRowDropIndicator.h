#pragma once
// While a text overlay is dragged: the outline of the text row the drop aims at, or a line
// over the first text row when the drop would make a new one. Takes no input.

#include "model/rules/TimelineRowSpec.h"

#include <QRectF>

#include <optional>
#include <vector>

class QPainter;

namespace tavlen {

enum class AppTheme;

namespace TextRowDropIndicator {

enum class Mark { none, outline, line };

// What is drawn for `row` among the laid-out rows, and where (content coordinates).
std::pair<Mark, QRectF> mark(std::optional<int> row, const std::vector<TimelineRowLayout>& layouts, double width);
void paint(QPainter& painter, AppTheme theme, std::optional<int> row, const std::vector<TimelineRowLayout>& layouts,
           double width);

}  // namespace TextRowDropIndicator
}  // namespace tavlen
