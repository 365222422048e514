#include "Tavlen/tools/audiolibrary/AudioLibraryWaitClock.h"

#include <QObject>
#include <QTimer>

namespace tavlen {
namespace {

class MainThreadWaitClock final : public AudioLibraryWaitClock {
public:
    std::chrono::steady_clock::time_point now() const override { return std::chrono::steady_clock::now(); }
    void after(std::chrono::milliseconds delay, std::function<void()> fire) override {
        // The context ends with the clock, and with it every timer it still holds.
        QTimer::singleShot(delay, &context_, std::move(fire));
    }

private:
    QObject context_;
};

}  // namespace

std::shared_ptr<AudioLibraryWaitClock> makeMainThreadWaitClock() { return std::make_shared<MainThreadWaitClock>(); }

}  // namespace tavlen
