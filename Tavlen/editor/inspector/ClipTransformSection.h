#pragma once
// Where a picture clip sits on the canvas: position, scale, rotation and opacity at the
// playhead, with keyframe buttons and Reset per row, the easing of the segment under the
// playhead, and the flip and crop rows. Typed and stepped values are one edit each; a scrub is
// one live edit; with keys on a property and the playhead on the clip the edits write keys. In a
// column too narrow for the Position row on one line, its Y field moves to a line of its own
// under the X field.
#include "Tavlen/editor/inspector/InspectorContext.h"
#include "model/timeline/EditClip.h"

#include <QWidget>

#include <array>

class QComboBox;
class QHBoxLayout;
class QToolButton;

namespace tavlen {

class ClipFlipCropRows;
class InspectorScrubbableNumberField;
class KeyframeControls;

class ClipTransformSection final : public QWidget {
    Q_OBJECT
public:
    enum Field { x, y, scale, rotation, opacity };

    ClipTransformSection(const InspectorContext& context, EditClip clip, QWidget* parent);
    void refresh();

    InspectorScrubbableNumberField* field(Field f) const { return fields_[f]; }
    // Position, scale, rotation, opacity, easing.
    QToolButton* resetButton(int row) const { return resets_[static_cast<std::size_t>(row)]; }
    QToolButton* resetAllButton() const { return resetAll_; }
    KeyframeControls* keyframes(std::optional<KeyframeProperty> property) const;
    QWidget* easingRow() const { return easingRow_; }
    QComboBox* easingPicker() const { return easing_; }
    ClipFlipCropRows* flipCrop() const { return flipCrop_; }
    bool positionWraps() const { return wrapped_; }

    // The least width is that of the rows with Position on two lines.
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void wrapPosition(bool wrap);
    const EditClip& current() const;
    // The edit a value of one field makes, built on `s` (the current state, or the state kept
    // when a scrub began).
    void applyField(Field f, double value, TimelineState& s) const;
    InspectorScrubbableNumberField* makeField(Field f, double lower, double upper, int digits, int width);
    QToolButton* makeReset(int row);
    void reset(int row);

    InspectorContext context_;
    EditClip clip_;
    std::array<InspectorScrubbableNumberField*, 5> fields_{};
    std::array<QToolButton*, 5> resets_{};
    QToolButton* resetAll_ = nullptr;
    std::array<KeyframeControls*, 5> keyframes_{};  // the four properties, then all
    QWidget* easingRow_ = nullptr;
    QComboBox* easing_ = nullptr;
    ClipFlipCropRows* flipCrop_ = nullptr;
    bool refreshing_ = false;
    // The Y label and field, on the Position line or on the line below it.
    QWidget* yBox_ = nullptr;
    QHBoxLayout* positionLine_ = nullptr;
    QHBoxLayout* yLine_ = nullptr;
    QLayout* rows_ = nullptr;
    bool wrapped_ = false;
    int oneLineWidth_ = 0, wrappedWidth_ = 0;
};

}  // namespace tavlen
