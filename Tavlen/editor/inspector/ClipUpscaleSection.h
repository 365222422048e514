#pragma once
// "Upscale" of one video clip: what upscaling would bring (a clip not upscaled), or the summary
// of its upscale with Compare and Revert to Original (an upscaled clip). The cloud jobs are not
// part of this build, so the buttons that would start or compare one say they are not
// available yet; going back to the original file works.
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
    // Shown when the original is not at its place and a file that shares its name was found.
    QWidget* confirmBox() const { return confirm_; }
    QLabel* foundPath() const { return foundPath_; }
    QPushButton* useFoundButton() const { return useFound_; }
    QPushButton* cancelFoundButton() const { return cancelFound_; }

private:
    const EditClip& current() const;
    void revert();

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
    QWidget* confirm_;
    QLabel* foundPath_;
    QPushButton* useFound_;
    QPushButton* cancelFound_;
    std::string foundURL_;
};

}  // namespace tavlen
