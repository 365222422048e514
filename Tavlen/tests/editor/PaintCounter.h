#pragma once
// Counts the paint events one widget receives, so a test can tell "asked for a repaint" from
// "drew nothing new" without looking at the clock: settle() delivers what was asked so far.

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QWidget>

namespace tavlen::testing {

class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget& widget) : widget_(widget) { widget.installEventFilter(this); }
    ~PaintCounter() override { widget_.removeEventFilter(this); }

    // The paints so far, after every posted update has been painted.
    int settle() {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
        return paints_;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &widget_ && event->type() == QEvent::Paint) ++paints_;
        return false;
    }

private:
    QWidget& widget_;
    int paints_ = 0;
};

}  // namespace tavlen::testing
