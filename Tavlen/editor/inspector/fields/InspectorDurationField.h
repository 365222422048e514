#pragma once
// A duration in seconds (0.2 … 600, one fraction digit) with its unit "s". A scrub drives the
// project's live edit through onLiveChange, never below 0.2 s, and ends it without a preview
// rebuild; a typed or stepped value goes through the binding, the owner decides how.
#include "Tavlen/editor/inspector/fields/NumberBinding.h"

#include <QWidget>

#include <functional>

class QLabel;

namespace tavlen {

class InspectorScrubbableNumberField;
class VideoEditProject;

class InspectorDurationField : public QWidget {
    Q_OBJECT

public:
    static constexpr double minimum = 0.2;
    static constexpr double maximum = 600;

    InspectorDurationField(NumberBinding value, std::function<void(double)> onLiveChange, VideoEditProject* project,
                           QWidget* parent = nullptr);

    void refresh();
    InspectorScrubbableNumberField* numberField() const { return field_; }
    QLabel* unitLabel() const { return unit_; }

private:
    std::function<void(double)> onLiveChange_;
    VideoEditProject* project_;
    InspectorScrubbableNumberField* field_;
    QLabel* unit_;
};

}  // namespace tavlen
