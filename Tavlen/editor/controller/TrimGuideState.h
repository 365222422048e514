#pragma once
// The times at which the timeline draws trim guide lines while an edge is trimmed with
// snapping on; empty outside a trim. The project owns one; it announces only real changes, so
// an unchanged list causes no redraw.

#include <QObject>

#include <vector>

namespace tavlen {

class TrimGuideState : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    const std::vector<double>& times() const { return times_; }
    void setTimes(std::vector<double> times);

signals:
    void timesChanged();

private:
    std::vector<double> times_;
};

}  // namespace tavlen
