#pragma once
// How one screen-recording session runs and how it ended: who drives it, its countdown, whether
// it lands on the timeline and how, and who follows it.
#include "core/recording/ScreenRecordingResult.h"
#include "platform/system/Uuid.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tavlen {

// Where the floating control panel sits while a session records.
enum class ScreenRecordingPanelPlacement { topCenter, bottomLeft };

// How a finished recording is put on the timeline.
struct ScreenRecordingLanding {
    // Given the insertion, runs it once on the main thread before returning (the AI wraps it in
    // one undo group).
    using Commit = std::function<void(const std::function<void()>& insertion)>;

    Commit commit = runAtOnce();
    bool reveals = true;  // select the added main-track clip and move the playhead to it

    static Commit runAtOnce() {
        return [](const std::function<void()>& insertion) {
            if (insertion) insertion();
        };
    }
    // The default landing: runs the insertion at once and reveals it.
    static ScreenRecordingLanding standard() { return {}; }
};

// How a session ended, as its observer is told.
struct ScreenRecordingOutcome {
    struct Added {
        ScreenRecordingResult result;
        std::vector<platform::Uuid> clipIDs;  // the movie's clip, then the microphone's when it has one
        friend bool operator==(const Added&, const Added&) = default;
    };
    struct SavedOnly {
        ScreenRecordingResult result;
        friend bool operator==(const SavedOnly&, const SavedOnly&) = default;
    };
    struct AwaitingDecision {
        ScreenRecordingResult result;
        friend bool operator==(const AwaitingDecision&, const AwaitingDecision&) = default;
    };
    struct Failed {
        std::string message;  // as the user was shown it
        friend bool operator==(const Failed&, const Failed&) = default;
    };
    struct NothingRecorded {
        friend bool operator==(const NothingRecorded&, const NothingRecorded&) = default;
    };
    using Case = std::variant<Added, SavedOnly, AwaitingDecision, Failed, NothingRecorded>;

    Case value;

    static ScreenRecordingOutcome added(ScreenRecordingResult result, std::vector<platform::Uuid> clipIDs) {
        return {Added{std::move(result), std::move(clipIDs)}};
    }
    static ScreenRecordingOutcome savedOnly(ScreenRecordingResult result) { return {SavedOnly{std::move(result)}}; }
    static ScreenRecordingOutcome awaitingDecision(ScreenRecordingResult result) {
        return {AwaitingDecision{std::move(result)}};
    }
    static ScreenRecordingOutcome failed(std::string message) { return {Failed{std::move(message)}}; }
    static ScreenRecordingOutcome nothingRecorded() { return {NothingRecorded{}}; }

    friend bool operator==(const ScreenRecordingOutcome&, const ScreenRecordingOutcome&) = default;
};

// Follows one session: told once when capture starts and once how the session ended.
class ScreenRecordingObserver {
public:
    virtual ~ScreenRecordingObserver() = default;
    // `writtenSeconds` (never negative): what the writer had already seen when recording began.
    virtual void recorderDidStart(const platform::Uuid& sessionID, double writtenSeconds) = 0;
    virtual void recorderDidChange(const ScreenRecordingOutcome& outcome) = 0;
};

struct ScreenRecordingSession {
    enum class Driver { user, ai };

    Driver driver = Driver::user;
    int countdownSeconds = 3;  // below 0 counts as 0
    bool addsToTimeline = true;
    // Whether the commit may replace the file the user agreed to replace at the output path.
    bool replacesExistingOutput = true;
    ScreenRecordingPanelPlacement panelPlacement = ScreenRecordingPanelPlacement::topCenter;
    ScreenRecordingLanding landing;
    // Never keeps its observer alive.
    std::weak_ptr<ScreenRecordingObserver> observer;

    // Between recordings and for the user's recordings.
    static ScreenRecordingSession standard() { return {}; }
    // The countdown as it runs: never negative.
    int effectiveCountdownSeconds() const { return countdownSeconds < 0 ? 0 : countdownSeconds; }
};

}  // namespace tavlen
