#pragma once
// The sections of one selected clip, top to bottom: the header, the upscale section (a video
// clip), the speed block, the sound section (a clip with sound), the transition to the next
// main-track clip, the transform and animation (a picture clip), and the Split and Delete row. Rows that do not apply are hidden.
#include "Tavlen/editor/inspector/InspectorContext.h"
#include "Tavlen/editor/inspector/InspectorWidgets.h"
#include "model/timeline/EditClip.h"

class QLabel;
class QPushButton;
class QToolButton;

namespace tavlen {

class ClipAnimationSection;
class ClipSoundSection;
class ClipUpscaleSection;
class ClipTransformSection;
class InspectorSlider;
class PlayheadDisabledModifier;
class TransitionControls;

// "Speed": slider (a live edit), "%.2fx", a stepper of 0.05 (one step per click) and the
// clip's length on the timeline.
class ClipSpeedBlock final : public QWidget {
    Q_OBJECT
public:
    ClipSpeedBlock(const InspectorContext& context, EditClip clip, QWidget* parent);
    void refresh();

    InspectorSlider* slider() const { return slider_; }
    QToolButton* stepUp() const { return up_; }
    QToolButton* stepDown() const { return down_; }
    QLabel* valueLabel() const { return value_; }
    QLabel* durationLabel() const { return duration_; }

private:
    const EditClip& current() const;
    void liveSpeed(double x);

    InspectorContext context_;
    EditClip clip_;
    InspectorSlider* slider_;
    QLabel* value_;
    QToolButton* up_;
    QToolButton* down_;
    QLabel* duration_;
};

class ClipSections final : public InspectorSection {
    Q_OBJECT
public:
    ClipSections(const InspectorContext& context, EditClip clip, QWidget* parent);
    void refresh() override;
    // Keyframes or a volume curve make every moment count; otherwise only whether the playhead
    // lies on the clip and inside it far enough to split. Read from the clip as last refreshed:
    // every change of the state refreshes the section, and a tick need not look the clip up.
    TimeView timeView(double playhead) const override;

    QLabel* nameLabel() const { return name_; }
    // The header's symbol; its property "symbol" names the one shown.
    QLabel* symbolLabel() const { return symbol_; }
    QLabel* captionLabel() const { return caption_; }
    ClipSpeedBlock* speed() const { return speed_; }
    ClipSoundSection* sound() const { return sound_; }
    TransitionControls* transition() const { return transition_; }
    ClipTransformSection* transform() const { return transform_; }
    ClipAnimationSection* animation() const { return animation_; }
    ClipUpscaleSection* upscale() const { return upscale_; }
    QPushButton* splitButton() const { return split_; }
    QPushButton* deleteButton() const { return delete_; }

    // Split is offered while the playhead lies inside the clip by more than 1 ms.
    static bool canSplit(const EditClip& clip, double playhead);

private:
    InspectorContext context_;
    EditClip clip_;
    EditClip refreshed_;  // the clip as the last refresh found it
    QLabel* symbol_;
    const char* shownSymbol_ = nullptr;
    QLabel* name_;
    QLabel* caption_;
    ClipSpeedBlock* speed_;
    QWidget* soundRow_;
    ClipSoundSection* sound_ = nullptr;
    QWidget* transitionRow_;
    TransitionControls* transition_ = nullptr;
    ClipTransformSection* transform_ = nullptr;
    ClipAnimationSection* animation_ = nullptr;
    QWidget* upscaleRow_;
    ClipUpscaleSection* upscale_ = nullptr;
    QPushButton* split_;
    PlayheadDisabledModifier* splitGate_ = nullptr;
    QPushButton* delete_;
};

}  // namespace tavlen
