#include "Tavlen/ai/recording/AIRecordingTimer.h"

#include <QTimer>

#include <utility>

namespace tavlen {

namespace {

class QtRecordingTimer final : public AIRecordingTimer {
public:
    QtRecordingTimer() {
        timer_.setSingleShot(true);
        // A coarse timer may fire 5 % early: a recording asked for 5 s would stop at 4.75 s.
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            // The callback may start the timer again or end the timer's owner: take it out first.
            auto fire = std::move(fire_);
            fire_ = nullptr;
            if (fire) fire();
        });
    }
    void start(std::chrono::milliseconds delay, std::function<void()> fire) override {
        fire_ = std::move(fire);
        timer_.start(delay.count() < 0 ? std::chrono::milliseconds(0) : delay);
    }
    void stop() override {
        timer_.stop();
        fire_ = nullptr;
    }
    bool isActive() const override { return timer_.isActive(); }

private:
    QTimer timer_;
    std::function<void()> fire_;
};

}  // namespace

std::unique_ptr<AIRecordingTimer> AIRecordingTimer::onMainThread() { return std::make_unique<QtRecordingTimer>(); }

}  // namespace tavlen
