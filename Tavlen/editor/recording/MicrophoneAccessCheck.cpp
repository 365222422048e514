/*
 * Puts a permission question that may block on a serial background runner and posts the yes or no
 * back to the main thread. The runner is made on the first request and then kept, so questions are
 * asked one after another.
 */
#include "Tavlen/editor/recording/MicrophoneAccessCheck.h"

#include "Tavlen/editor/controller/TaskRunner.h"
#include "Tavlen/editor/workspace/recording/ScreenRecordingOptions.h"
#include "Tavlen/media/read/MainThread.h"

namespace tavlen {

MicrophoneAccessCheck::MicrophoneAccessCheck(std::function<bool(const std::string&)> check)
    : check_(check ? std::move(check)
                   : [](const std::string& id) { return ScreenRecordingOptions::requestMicrophoneAccess(id); }),
      context_(std::make_unique<QObject>()) {}

MicrophoneAccessCheck::~MicrophoneAccessCheck() { runner_.reset(); }

void MicrophoneAccessCheck::request(const std::string& deviceID, std::function<void(bool)> answer) {
    if (!runner_) runner_ = makeSerialTaskRunner("Tavlen.MicrophoneAccess");
    // The task gets its own copy of check_ and the bare context pointer, so it never reads this
    // object's members from the runner's thread.
    runner_->run([check = check_, deviceID, answer = std::move(answer), context = context_.get()]() mutable {
        const bool granted = check(deviceID);
        MainThread::post(context, [answer = std::move(answer), granted] { answer(granted); });
    });
}

}  // namespace tavlen
