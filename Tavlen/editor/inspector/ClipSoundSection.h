#pragma once
// The sound of one clip: Mute, the level in dB at the playhead (a drag moves the plain volume,
// or the whole volume curve), Back to 0 dB, the audio fades, the note on fades a transition
// makes idle, and the clip's sound scene.
#include "Tavlen/editor/inspector/InspectorContext.h"
#include "model/timeline/EditClip.h"

#include <QWidget>

class QCheckBox;
class QLabel;
class QToolButton;

namespace tavlen {

class InspectorScrubbableNumberField;
class InspectorSlider;
class SoundSceneControls;

class ClipSoundSection final : public QWidget {
    Q_OBJECT
public:
    ClipSoundSection(const InspectorContext& context, EditClip clip, QWidget* parent);
    void refresh();

    QCheckBox* muteToggle() const { return mute_; }
    InspectorSlider* volumeSlider() const { return slider_; }
    QLabel* volumeLabel() const { return value_; }
    QToolButton* resetButton() const { return reset_; }
    QLabel* curveCaption() const { return curve_; }
    InspectorScrubbableNumberField* fadeField(bool fadeOut) const { return fadeOut ? fadeOut_ : fadeIn_; }
    QLabel* transitionNote() const { return note_; }
    SoundSceneControls* sceneControls() const { return scene_; }

private:
    const EditClip& current() const;
    InspectorScrubbableNumberField* fadeRow(bool fadeOut, QWidget*& row);

    InspectorContext context_;
    EditClip clip_;         // as it was when the clip was selected (the fallback)
    double playhead_ = 0;   // the time the level is read at
    double readAt_ = 0;     // the reading time a drag's steps measure from
    QCheckBox* mute_;
    QWidget* volumeRow_;
    InspectorSlider* slider_;
    QLabel* value_;
    QToolButton* reset_;
    QLabel* curve_;
    QWidget* fadeInRow_ = nullptr;
    QWidget* fadeOutRow_ = nullptr;
    InspectorScrubbableNumberField* fadeIn_;
    InspectorScrubbableNumberField* fadeOut_;
    QLabel* note_;
    SoundSceneControls* scene_;
};

}  // namespace tavlen
