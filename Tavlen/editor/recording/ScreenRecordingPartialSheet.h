#pragma once
// The sheet that offers a recording of this run which ended incomplete but is saved where the
// user chose: keep only the file, or add it to the timeline.
#include "Tavlen/editor/recording/ScreenRecordingDecisionSheet.h"
#include "core/recording/ScreenRecordingResult.h"

#include <functional>
#include <string>

namespace tavlen {

// A partial result as the presenter knows it: a result for another file is another sheet.
struct IdentifiedRecording {
    ScreenRecordingResult result;
    const std::string& id() const { return result.mainURL; }
    bool operator==(const IdentifiedRecording&) const = default;
};

class ScreenRecordingPartialSheet : public ScreenRecordingDecisionSheet {
    Q_OBJECT
public:
    static constexpr int kWidth = 420;

    // `onDecide`: true adds the recording to the timeline, false keeps only the file.
    ScreenRecordingPartialSheet(ScreenRecordingResult result, std::function<void(bool addToTimeline)> onDecide,
                                QWidget* parent = nullptr);

    const ScreenRecordingResult& result() const { return result_; }

protected:
    ScreenRecordingSheetContent content() const override;
    void decide(ScreenRecordingSheetChoice choice) override;

private:
    ScreenRecordingResult result_;
    std::function<void(bool)> onDecide_;
};

}  // namespace tavlen
