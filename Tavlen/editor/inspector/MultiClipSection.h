#pragma once
// Two or more clips selected: how many, the sound scene of those with sound, and a row that
// exports just the selection or deletes it, with the animation presets of the picture clips
// above the scene controls.
#include "Tavlen/editor/inspector/InspectorContext.h"
#include "Tavlen/editor/inspector/InspectorWidgets.h"

#include <vector>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace tavlen {

class MultiClipAnimationSection;
class SoundSceneControls;

class MultiClipSection final : public InspectorSection {
    Q_OBJECT
public:
    MultiClipSection(const InspectorContext& context, QWidget* parent);
    void refresh() override;

    QLabel* headline() const { return headline_; }
    SoundSceneControls* sceneControls() const { return scene_; }
    MultiClipAnimationSection* animation() const { return animation_; }
    QPushButton* exportButton() const { return export_; }
    QPushButton* deleteButton() const { return delete_; }

private:
    InspectorContext context_;
    QLabel* headline_;
    QVBoxLayout* animationLayout_;
    MultiClipAnimationSection* animation_ = nullptr;
    QWidget* animationDivider_;
    std::vector<platform::Uuid> pictureIDs_;
    QWidget* sceneRow_;
    QVBoxLayout* sceneLayout_;
    SoundSceneControls* scene_ = nullptr;
    std::vector<platform::Uuid> soundIDs_;
    QPushButton* export_;
    QPushButton* delete_;
};

}  // namespace tavlen
