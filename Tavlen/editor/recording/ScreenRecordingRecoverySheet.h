#pragma once
// The sheet that offers a recording an earlier run left behind: discard it, keep only the
// file, or add it to the timeline.
#include "Tavlen/editor/recording/ScreenRecordingDecisionSheet.h"
#include "Tavlen/editor/workspace/recording/ScreenRecordingRecovery.h"

#include <functional>

namespace tavlen {

class ScreenRecordingRecoverySheet : public ScreenRecordingDecisionSheet {
    Q_OBJECT
public:
    static constexpr int kWidth = 440;

    ScreenRecordingRecoverySheet(PendingRecovery recovery, std::function<void(RecoveryDecision)> onDecide,
                                 QWidget* parent = nullptr);

    const PendingRecovery& recovery() const { return recovery_; }

protected:
    ScreenRecordingSheetContent content() const override;
    void decide(ScreenRecordingSheetChoice choice) override;

private:
    PendingRecovery recovery_;
    std::function<void(RecoveryDecision)> onDecide_;
};

}  // namespace tavlen
