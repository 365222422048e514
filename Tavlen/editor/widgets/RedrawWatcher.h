#pragma once
// One event filter for every widget of a kind whose look is drawn from its palette: on the
// events it names it has the widget drawn again. It holds no state of a widget's own (what a
// widget shows lies in the widget), so one watcher, made once and never destroyed, serves all.
#include <QEvent>
#include <QObject>

#include <initializer_list>
#include <vector>

class QWidget;

namespace tavlen {

class RedrawWatcher : public QObject {
public:
    using Redraw = void (*)(QWidget*);
    RedrawWatcher(std::initializer_list<QEvent::Type> events, Redraw redraw) : events_(events), redraw_(redraw) {}

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::vector<QEvent::Type> events_;
    Redraw redraw_;
};

}  // namespace tavlen
