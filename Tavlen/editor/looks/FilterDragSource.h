#pragma once
// The drag side of a look card: the dragged data and the run of the drag. The look travels in
// the process-wide slot the timeline's look drop reads. Only a drop performed on the timeline
// empties it; a drag that ends anywhere else leaves its look there until the next card drag.
#include "model/timeline/FilterClip.h"

class QMimeData;
class QWidget;

namespace tavlen::FilterDragSource {

// The look's raw value as text under the look type (nothing reads it back: the slot tells the
// look).
QMimeData* mimeData(FilterPreset preset);
// Sets the slot and runs the drag from `source` (its picture is the drag image). The drop
// action, Qt::IgnoreAction when nothing took it.
int drag(QWidget* source, FilterPreset preset);

}  // namespace tavlen::FilterDragSource
