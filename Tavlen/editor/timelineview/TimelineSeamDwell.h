#pragma once
// Opens a gap between lanes only after the pointer has rested on the same seam for a
// moment: hovering starts the wait, another seam restarts it, no seam cancels it.

#include "model/rules/TimelineSeams.h"

#include <QObject>
#include <QPointF>
#include <QTimer>

#include <functional>
#include <optional>

namespace tavlen {

class TimelineSeamDwell : public QObject {
    Q_OBJECT
public:
    static constexpr int kDwellMilliseconds = 200;
    // A seam's gap opens and closes with an ease-out of this length.
    static constexpr int kGapAnimationMilliseconds = 160;

    explicit TimelineSeamDwell(QObject* parent = nullptr);

    // `perform` runs once with the seam after the wait; hovering the same seam again keeps
    // the running wait.
    void hover(const std::optional<TimelineSeam>& seam, std::function<void(TimelineSeam)> perform);
    void cancel();
    const std::optional<TimelineSeam>& pending() const { return seam_; }

    // The last pointer position of the drag over the timeline (content points), written by
    // the drops that open a seam after the wait.
    std::optional<QPointF> lastLocation;

private:
    QTimer timer_;
    std::optional<TimelineSeam> seam_;
    std::function<void(TimelineSeam)> perform_;
};

}  // namespace tavlen
