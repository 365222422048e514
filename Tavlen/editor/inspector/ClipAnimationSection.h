#pragma once
// "Animation" of one picture clip: the entrance and exit presets with their lengths, the
// intensity while a rise, pop or zoom is set, and notes on how the presets will look on the
// clip's track. It opens with its own divider.
#include "Tavlen/editor/inspector/InspectorContext.h"
#include "model/timeline/EditClip.h"

#include <QWidget>

#include <vector>

class QLabel;
class QVBoxLayout;

namespace tavlen {

class ClipPresetRow;
class InspectorSliderRow;

class ClipAnimationSection final : public QWidget {
    Q_OBJECT
public:
    ClipAnimationSection(const InspectorContext& context, EditClip clip, QWidget* parent);
    void refresh();

    ClipPresetRow* entranceRow() const { return in_; }
    ClipPresetRow* exitRow() const { return out_; }
    InspectorSliderRow* intensityRow() const { return intensity_; }
    std::vector<QLabel*> notes() const;

private:
    const EditClip& current() const;
    void wireLength(ClipPresetRow* row, bool fadeOut);

    InspectorContext context_;
    EditClip clip_;
    ClipPresetRow* in_;
    ClipPresetRow* out_;
    InspectorSliderRow* intensity_;
    QWidget* notesBox_;
    QVBoxLayout* notesLayout_;
    std::vector<std::string> shownNotes_;
};

}  // namespace tavlen
