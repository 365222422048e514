#pragma once
// What the editor's controls need of the application's screen recorder, which lives above the
// editor: whether a recording session is busy (the frame rate is locked and no second set-up
// may start) and how to start setting one up for a project. The shell hands one in.
#include <QObject>

#include <functional>

namespace tavlen {

class VideoEditProject;

class ScreenRecordingStatus : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    bool isBusy() const { return busy_; }
    void setBusy(bool busy) {
        if (busy == busy_) return;
        busy_ = busy;
        emit busyChanged();
    }
    void setStartSetup(std::function<void(VideoEditProject&)> start) {
        start_ = std::move(start);
        emit setupAvailabilityChanged();
    }
    bool canStartSetup() const { return static_cast<bool>(start_); }
    void startSetup(VideoEditProject& project) {
        if (start_) start_(project);
    }

signals:
    void busyChanged();
    void setupAvailabilityChanged();

private:
    bool busy_ = false;
    std::function<void(VideoEditProject&)> start_;
};

}  // namespace tavlen
