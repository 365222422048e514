#pragma once
// The recorder's floating control panel: a small window above every other, on every desktop,
// that never takes the focus from the program being recorded and is kept out of the recording.
// It shows its model; the coordinator shows it, writes the model and orders it out.
#include "Tavlen/editor/recording/ScreenRecordingControlPanelModel.h"
#include "Tavlen/editor/workspace/recording/ScreenRecordingSession.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>

class QWidget;

namespace tavlen {

class ControlPanelView;

class ScreenRecordingControlPanel : public QObject {
    Q_OBJECT

public:
    using Model = ScreenRecordingControlPanelModel;
    static constexpr int panelWidth = 232;
    static constexpr int panelHeight = 44;

    // Builds the window and places it; does not show it.
    ScreenRecordingControlPanel(ScreenRecordingPanelPlacement placement, std::function<void()> onStop,
                                QObject* parent = nullptr);
    // Letting the panel go closes its window (the owner orders it out first).
    ~ScreenRecordingControlPanel() override;

    QWidget* panel() const;
    Model& model() { return *model_; }
    ControlPanelView& view() const { return *view_; }

    // Moves the panel to `placement` on the current screens, keeping its size; without a
    // screen for it the panel stays where it is.
    void place(ScreenRecordingPanelPlacement placement);
    // Shows the panel in front without taking the focus; answers its X window (0 off X11).
    std::uint32_t orderFront();
    void orderOut();

private:
    std::unique_ptr<Model> model_;
    std::unique_ptr<QWidget> window_;
    ControlPanelView* view_ = nullptr;
};

}  // namespace tavlen
