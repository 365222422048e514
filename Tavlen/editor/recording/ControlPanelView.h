#pragma once
// The control panel's one row: the countdown, the finishing spinner or the red dot with the
// elapsed time, then Stop; the warning line under it. Redrawn from the model on each change.
#include <QWidget>

class QLabel;
class QPushButton;

namespace tavlen {

class ScreenRecordingControlPanelModel;

class ControlPanelView : public QWidget {
    Q_OBJECT

public:
    explicit ControlPanelView(ScreenRecordingControlPanelModel& model, QWidget* parent = nullptr);

    // Shows the model's state (also the texts, in the current interface language).
    void refresh();
    void retranslate() { refresh(); }

    // The parts, for tests and the panel window.
    QLabel* countdownNumber() const { return countdownNumber_; }
    QLabel* startingText() const { return startingText_; }
    QWidget* spinner() const { return spinner_; }
    QLabel* finalizingText() const { return finalizingText_; }
    QWidget* recordingDot() const { return dot_; }
    QLabel* elapsedText() const { return elapsedText_; }
    QPushButton* stopButton() const { return stopButton_; }
    QLabel* warningText() const { return warningText_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void placeWarning();
    void styleStopButton();

    ScreenRecordingControlPanelModel& model_;
    QLabel* countdownNumber_ = nullptr;
    QLabel* startingText_ = nullptr;
    QWidget* spinner_ = nullptr;
    QLabel* finalizingText_ = nullptr;
    QWidget* dot_ = nullptr;
    QLabel* elapsedText_ = nullptr;
    QPushButton* stopButton_ = nullptr;
    QLabel* warningText_ = nullptr;
};

}  // namespace tavlen
