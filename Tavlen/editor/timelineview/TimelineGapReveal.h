#pragma once
// The gap of an open seam as the timeline draws it: it slides open when a drag comes to rest on
// the seam and slides shut when the drag leaves it, while the open seam itself (what drops and
// aims read) changes at once.

#include "model/rules/TimelineSeams.h"

#include <QObject>

#include <optional>

class QVariantAnimation;

namespace tavlen {

class TimelineGapReveal : public QObject {
    Q_OBJECT
public:
    explicit TimelineGapReveal(QObject* parent = nullptr);

    // Follows the open seam: `animated` eases the gap to its new size, otherwise it takes it at
    // once. The seam it is already heading for changes nothing, so a later plain follow of the
    // same seam leaves a running animation alone.
    void follow(const std::optional<TimelineSeam>& seam, bool animated);

    // The seam whose gap is drawn (still the closing one until it has shut) and how many of
    // its 23 points are open, for the timeline's open seam `open`: a seam set or cleared
    // without being followed shows as it is.
    std::optional<TimelineSeam> seam(const std::optional<TimelineSeam>& open) const {
        return open == target_ ? shown_ : open;
    }
    double gap(const std::optional<TimelineSeam>& open) const {
        if (open != target_) return open ? TimelineSeams::pendingGap : 0;
        return shown_ ? gap_ : 0;
    }
    bool isAnimating() const;

signals:
    void changed();

private:
    void animateTo(double gap);

    std::optional<TimelineSeam> target_;
    std::optional<TimelineSeam> shown_;
    double gap_ = 0;
    double from_ = 0, to_ = 0;
    QVariantAnimation* animation_;
};

}  // namespace tavlen
