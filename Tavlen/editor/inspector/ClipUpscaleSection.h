#pragma once
// "Upscale" of one video clip: what upscaling would bring (a clip not upscaled), or the summary
// of its upscale with Compare and Revert to Original (an upscaled clip), and the status of an
// upscale job of its original while one is listed. The panel and the job status come from the
// cloud area through the host it installs (UpscaleInspectorHost); without one the Upscale
// button says cloud upscaling is not available. Going back to the original file always works.
#include "Tavlen/editor/inspector/InspectorContext.h"
#include "model/timeline/EditClip.h"

#include <QWidget>

#include <string>

class QLabel;
class QPushButton;

namespace tavlen {

class ClipUpscaleSection final : public QWidget {
    Q_OBJECT
public:
    ClipUpscaleSection(const InspectorContext& context, EditClip clip, QWidget* parent);
    void refresh();

    enum class Shown { notUpscaled, upscaled };
    Shown shown() const { return shown_; }
    QLabel* hint() const { return hint_; }
    QLabel* summaryLine() const { return summary_; }
    QLabel* originalLine() const { return original_; }
    QPushButton* upscaleButton() const { return upscale_; }
    QPushButton* compareButton() const { return compare_; }
    QPushButton* revertButton() const { return revert_; }
    // The status view of the job of this clip's original, none while no job is listed.
    QWidget* jobStatus() const { return status_; }

private:
    const EditClip& current() const;
    void revert();
    void showJob();

    InspectorContext context_;
    EditClip clip_;
    Shown shown_ = Shown::notUpscaled;
    QWidget* notUpscaledBox_;
    QLabel* hint_;
    QPushButton* upscale_;
    QWidget* upscaledBox_;
    QLabel* summary_;
    QLabel* original_;
    QPushButton* compare_;
    QPushButton* revert_;
    QWidget* unavailable_;
    QWidget* status_ = nullptr;
    std::string statusOriginal_;
};

}  // namespace tavlen
