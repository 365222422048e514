#pragma once
// The sound scene of a list of clips: a picker of "None", the nine scenes in three groups and,
// while the clips differ, "Mixed"; and, when they share one scene, sliders for its intensity
// and its two values with a Reset. A slider drag is one undo step and updates the running
// audio engine at most every 0.05 s on the way.
#include "Tavlen/editor/inspector/InspectorContext.h"
#include "Tavlen/editor/inspector/SoundRules.h"

#include <QWidget>

#include <array>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;

namespace tavlen {

class InspectorSlider;

class SoundSceneControls final : public QWidget {
    Q_OBJECT
public:
    SoundSceneControls(const InspectorContext& context, std::vector<platform::Uuid> ids, QString caption,
                       QWidget* parent);
    void refresh();

    QComboBox* picker() const { return picker_; }
    // Intensity, first and second value.
    InspectorSlider* slider(int row) const { return rows_[row].slider; }
    QLabel* rowLabel(int row) const { return rows_[row].label; }
    QLabel* percentLabel(int row) const { return rows_[row].percent; }
    QPushButton* resetButton() const { return reset_; }
    // How many times a drag handed the audio engine a new mix.
    int liveAudioUpdates() const { return liveAudioUpdates_; }

private:
    struct Row {
        QWidget* widget = nullptr;
        QLabel* label = nullptr;
        InspectorSlider* slider = nullptr;
        QLabel* percent = nullptr;
    };
    void choose(int index);
    void liveValue(int row, double value);

    InspectorContext context_;
    std::vector<platform::Uuid> ids_;
    QComboBox* picker_;
    QLabel* caption_;
    std::array<Row, 3> rows_;
    QWidget* resetRow_;
    QPushButton* reset_;
    SoundRules::SceneChoice shown_;
    bool refreshing_ = false;
    int liveAudioUpdates_ = 0;
};

}  // namespace tavlen
