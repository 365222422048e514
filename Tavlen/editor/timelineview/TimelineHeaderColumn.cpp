#include "Tavlen/editor/timelineview/TimelineHeaderColumn.h"

namespace tavlen {

TimelineHeaderColumn::TimelineHeaderColumn(VideoEditProject& project, TimelineInteraction& state, QWidget* parent)
    : QWidget(parent), project_(project), state_(state) {
    setFixedWidth(kWidth);
}

TimelineHeaderColumn::~TimelineHeaderColumn() = default;

double TimelineHeaderColumn::rowOffset(const std::string&) const { return 0; }
std::optional<std::string> TimelineHeaderColumn::reorderingRowID() const { return std::nullopt; }
void TimelineHeaderColumn::setGapRowID(std::optional<std::string> rowID) { gapRowID_ = std::move(rowID); }
void TimelineHeaderColumn::resetTransientState() {}

}  // namespace tavlen
