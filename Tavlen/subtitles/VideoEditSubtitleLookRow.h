#pragma once
// The row in the subtitle list's header that sets the looks of a project's subtitles that are
// not part of the burn-in style: the highlight of the word being spoken (on or off, and its
// colour) and, while the project has a subtitle style of its own, the way back to the style
// of the Burn In page. It changes the project only through its undoable operations and
// re-reads it whenever its state changes.
#include "core/subtitles/SubtitleWordHighlight.h"

#include <QWidget>

#include <optional>

class QCheckBox;
class QLabel;
class QPushButton;

namespace tavlen {

class InspectorColorWell;
class VideoEditProject;

class VideoEditSubtitleLookRow : public QWidget {
    Q_OBJECT
public:
    explicit VideoEditSubtitleLookRow(VideoEditProject& project, QWidget* parent = nullptr);

    // Reads the project again (its state changes call it).
    void refresh();

    // What the switch and the colour well do, also for the keyboard and for tests.
    void setHighlightOn(bool on);
    void pickColor(const SubtitleColor& color);

    QCheckBox* highlightToggle() const { return toggle_; }
    InspectorColorWell* colorWell() const { return well_; }
    QLabel* ownStyleNote() const { return ownStyleNote_; }
    QPushButton* useBurnInStyleButton() const { return useBurnIn_; }
    QWidget* ownStyleLine() const { return ownStyleLine_; }

    // The highlight set when the switch is turned on.
    static SubtitleWordHighlight defaultHighlight();
    // A kept scale brought into 1.0 ... 1.3.
    static double clampedScale(double scale);

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();

    VideoEditProject& project_;
    // The highlight read at the last refresh; the controls show it until the next.
    std::optional<SubtitleWordHighlight> captured_;
    QCheckBox* toggle_ = nullptr;
    InspectorColorWell* well_ = nullptr;
    QWidget* ownStyleLine_ = nullptr;
    QLabel* ownStyleNote_ = nullptr;
    QPushButton* useBurnIn_ = nullptr;
};

}  // namespace tavlen
