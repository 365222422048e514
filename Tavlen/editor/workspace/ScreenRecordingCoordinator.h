#pragma once
// The application's one screen recorder as the rest of the application sees it. While it is
// busy (a session is being set up, counts down, records, ends, or a result waits for the
// user's decision) projects are not opened, created, switched or closed, the frame rate stays,
// no second set-up starts and the AI brings no window forward. The recorder sets what it is
// doing; the shell makes the one coordinator and hands it to the editor and the AI services.
#include "Tavlen/editor/toolbar/ScreenRecordingStatus.h"

#include <optional>
#include <string>

namespace tavlen {

class ScreenRecordingCoordinator : public ScreenRecordingStatus {
public:
    // A recording cut short or found after a crash, which waits for the user to add it to the
    // timeline, keep only its file or (for a recovered one) discard it.
    struct PendingDecision {
        std::optional<std::string> file;  // the recording's movie, when one was written
        bool discardable = false;
        bool operator==(const PendingDecision&) const = default;
    };

    using ScreenRecordingStatus::ScreenRecordingStatus;

    const std::optional<PendingDecision>& pendingDecision() const { return pendingDecision_; }
    // A recording that waits for a decision keeps the recorder busy until it is settled.
    void setPendingDecision(std::optional<PendingDecision> decision) {
        pendingDecision_ = std::move(decision);
        if (pendingDecision_) setBusy(true);
    }

private:
    std::optional<PendingDecision> pendingDecision_;
};

}  // namespace tavlen
