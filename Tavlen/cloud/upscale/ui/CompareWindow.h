#pragma once
// The compare window: a window-modal sheet over a project window in which the user judges an
// upscale. It plays the original and the upscaled file in step, shows them as a wipe or side by
// side with zoom, says where the result was saved and what it cost, and carries out the
// decision on the project: for a finished job Replace Clip, Keep Original or Try Another
// Model…; for a clip on an upscaled file Revert to Original or Close. Main thread only.
#include "Tavlen/cloud/upscale/ui/ComparePlayback.h"
#include "Tavlen/cloud/upscale/ui/CompareSource.h"
#include "Tavlen/cloud/upscale/ui/CompareStageGeometry.h"
#include "Tavlen/editor/workspace/UpscaleActivity.h"

#include <QDialog>

#include <memory>

class QAbstractButton;
class QButtonGroup;
class QLabel;
class QPushButton;
class QSlider;
class QToolButton;

namespace tavlen {

class UpscaleCompareStageView;
class UpscaleCostLine;
class UpscaleJob;
class UpscaleJobList;
class VideoEditProject;

class UpscaleCompareView : public QDialog {
    Q_OBJECT
public:
    using Source = UpscaleCompareSource;

    // `jobs` is the application's job list (a job target's job is found there by id); it may be
    // none for a clip target. Both `project` and `jobs` outlive the window.
    UpscaleCompareView(VideoEditProject& project, UpscaleCompareTarget target, UpscaleJobList* jobs,
                       QWidget* parent = nullptr, UpscaleComparePlayback::Options playbackOptions = {});
    ~UpscaleCompareView() override;

    const UpscaleCompareTarget& target() const { return target_; }
    const Source& source() const { return source_; }
    UpscaleComparePlayback& playback() { return *playback_; }
    UpscaleCompareStageView& stage() { return *stage_; }
    UpscaleCompareMode mode() const { return mode_; }
    UpscaleCompareZoom zoom() const { return zoom_; }
    double wipe() const { return wipe_; }
    void setMode(UpscaleCompareMode mode);
    void setZoom(UpscaleCompareZoom zoom);
    void setWipe(double share);

    // The decisions.
    void replaceClip(UpscaleJob& job);
    void keepOriginal(UpscaleJob& job);
    void tryAnotherModel(UpscaleJob& job);
    void revertToOriginal(const platform::Uuid& clipID);
    // Closes the window (the Part's close(), renamed beside QWidget::close).
    void closeCompare();

    // Escape and the window manager's close button close it the same way.
    void reject() override;

private:
    void build();
    void refresh();
    void followPlayback();
    void applyTheme();
    // The window goes: the activity's compare target of it is cleared, then it closes.
    void dismiss();
    // The job list's targets; the application's without a list.
    UpscaleActivity& activity() const;

    VideoEditProject& project_;
    UpscaleCompareTarget target_;
    UpscaleJobList* jobs_;
    std::shared_ptr<UpscaleJob> job_;
    Source source_;
    UpscaleCompareMode mode_ = UpscaleCompareMode::wipe;
    UpscaleCompareZoom zoom_ = UpscaleCompareZoom::x1;
    double wipe_ = 0.5;
    bool dismissed_ = false;
    bool syncingSeek_ = false;

    std::unique_ptr<UpscaleComparePlayback> playback_;
    UpscaleCompareStageView* stage_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* header_ = nullptr;
    QButtonGroup* modes_ = nullptr;
    QButtonGroup* zooms_ = nullptr;
    QToolButton* play_ = nullptr;
    QToolButton* loop_ = nullptr;
    QLabel* timeText_ = nullptr;
    QSlider* seek_ = nullptr;
    QLabel* wipeCaption_ = nullptr;
    QSlider* wipeSlider_ = nullptr;
    QLabel* savedAs_ = nullptr;
    QLabel* clipNote_ = nullptr;
    UpscaleCostLine* costLine_ = nullptr;
    QPushButton* revert_ = nullptr;
    QPushButton* close_ = nullptr;
    QPushButton* tryAnother_ = nullptr;
    QPushButton* keep_ = nullptr;
    QPushButton* replace_ = nullptr;
};

}  // namespace tavlen
