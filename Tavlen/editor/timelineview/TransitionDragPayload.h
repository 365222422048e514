#pragma once
// A transition kind dragged from a transition card. The drop side reads the kind from
// `current`, never from the dragged text, so a drop always carries one of the kinds; the
// record lives only while a drag does: it is cleared whenever a drag ends, dropped or not.

#include "model/timeline/ClipTransition.h"

#include <optional>

class QMimeData;
class QWidget;

namespace tavlen {

struct TransitionDragPayload {
    static constexpr const char* kMimeType = "com.tavlen.transition";

    // The transition being dragged, or none. Touched on the main thread only.
    static std::optional<ClipTransition> current;

    // The dragged data: the kind's raw value as text under the transition type.
    static QMimeData* mimeData(ClipTransition kind);
    static bool holdsTransition(const QMimeData& data);

    // Runs a drag of `kind` from `source` (its picture is the drag image) and clears
    // `current` when the drag ends. The drop action, Qt::IgnoreAction when nothing took it.
    static int drag(QWidget* source, ClipTransition kind);
};

}  // namespace tavlen
