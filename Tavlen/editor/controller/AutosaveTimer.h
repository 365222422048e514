#pragma once
// The delay between an edit and the autosave of its document. A test hands in a timer it
// fires itself; the application uses a single-shot timer on the main thread.

#include <functional>
#include <memory>

namespace tavlen {

class AutosaveTimer {
public:
    virtual ~AutosaveTimer() = default;
    // (Re)starts the countdown; `fire` runs on the main thread when it ends.
    virtual void start(int milliseconds, std::function<void()> fire) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
};

std::unique_ptr<AutosaveTimer> makeMainThreadAutosaveTimer();

}  // namespace tavlen
