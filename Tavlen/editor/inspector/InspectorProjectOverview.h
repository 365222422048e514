#pragma once
// What the inspector shows with nothing selected: the project's length, how many items each
// kind of track holds and the output size; the linked subtitle file with a button that
// unlinks it; and a hint on how to reach the other sections.
#include "Tavlen/editor/inspector/InspectorWidgets.h"
#include "model/timeline/TimelineState.h"

#include "core/media/PixelSize.h"

#include <string>
#include <utility>
#include <vector>

class QLabel;
class QToolButton;
class QVBoxLayout;

namespace tavlen {

class VideoEditProject;

class InspectorProjectOverview final : public InspectorSection {
    Q_OBJECT
public:
    explicit InspectorProjectOverview(VideoEditProject& project, QWidget* parent = nullptr);
    void refresh() override;

    // The statistics rows, label (an interface text in English) and value, in order.
    static std::vector<std::pair<std::string, std::string>> rows(const TimelineState& state, PixelSize renderSize);

    QWidget* statistics() const { return stats_; }
    QLabel* subtitleHint() const { return addHint_; }
    QWidget* subtitleRow() const { return fileRow_; }
    QLabel* subtitleName() const { return fileName_; }
    QToolButton* unlinkButton() const { return unlink_; }
    // The note on how the export burns the subtitles: with the Burn In page's style, or with
    // the project's own.
    QLabel* burnNote() const { return burnNote_; }
    QLabel* ownStyleNote() const { return ownStyleNote_; }

private:
    VideoEditProject& project_;
    QWidget* stats_;
    QVBoxLayout* statsLayout_;
    std::vector<std::pair<std::string, std::string>> shownRows_;
    QLabel* addHint_;
    QWidget* fileRow_;
    QLabel* fileName_;
    QToolButton* unlink_;
    QLabel* burnNote_;
    QLabel* ownStyleNote_;
};

}  // namespace tavlen
