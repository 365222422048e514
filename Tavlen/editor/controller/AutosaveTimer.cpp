#include "Tavlen/editor/controller/AutosaveTimer.h"

#include <QObject>
#include <QTimer>

namespace tavlen {

namespace {

class MainThreadAutosaveTimer final : public AutosaveTimer {
public:
    MainThreadAutosaveTimer() {
        timer_.setSingleShot(true);
        // A coarse timer wakes up to a twentieth of its wait early, rounded to the clock's half
        // seconds; the save waits its whole delay after the last edit.
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] {
            if (fire_) fire_();
        });
    }
    void start(int milliseconds, std::function<void()> fire) override {
        fire_ = std::move(fire);
        timer_.start(milliseconds);
    }
    void stop() override { timer_.stop(); }
    bool isActive() const override { return timer_.isActive(); }

private:
    QTimer timer_;
    std::function<void()> fire_;
};

}  // namespace

std::unique_ptr<AutosaveTimer> makeMainThreadAutosaveTimer() { return std::make_unique<MainThreadAutosaveTimer>(); }

}  // namespace tavlen
