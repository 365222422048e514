#pragma once
// The inspector column beside the preview. It keeps no editing state: on every change of the
// selection, the state, the paced playhead or the colour theme it chooses one section for what
// is selected and lets that section re-read the project. A section stays the same widget while
// the same item stays selected, so a drag or a scrub in it survives the state changes it makes.
#include "Tavlen/editor/inspector/InspectorContext.h"
#include "Tavlen/editor/inspector/InspectorSelection.h"
#include "Tavlen/editor/inspector/InspectorWidgets.h"

#include <QWidget>

#include <functional>
#include <string>

class QScrollArea;
class QVBoxLayout;

namespace tavlen {

class InspectorSection;
class PacedPlayhead;

class VideoEditInspectorView : public QWidget {
    Q_OBJECT
public:
    VideoEditInspectorView(VideoEditProject& project, PlayerClock& clock, PacedPlayhead* playhead,
                           std::function<void()> onExport, QWidget* parent = nullptr);

    // Chooses the section again and lets it show the project as it is now.
    void evaluate();
    // A tick of the clock: evaluates only when the section would show the time differently.
    void followTime(double time);

    InspectorSelection::Section section() const { return section_; }
    InspectorSection* currentSection() const { return current_; }
    QScrollArea* scrollArea() const { return scroll_; }

    static constexpr int minimumWidth = 252;
    static constexpr int idealWidth = 290;
    static constexpr int maximumWidth = 360;

protected:
    void changeEvent(QEvent* event) override;

private:
    std::string sectionKey(InspectorSelection::Section section) const;
    InspectorSection* build(InspectorSelection::Section section);
    void applyBackground();

    InspectorContext context_;
    QScrollArea* scroll_;
    QWidget* content_;
    QVBoxLayout* stack_;
    InspectorSection* current_ = nullptr;
    InspectorSelection::Section section_ = InspectorSelection::Section::projectOverview;
    std::string key_;
    InspectorSection::TimeView shownTime_;
};

}  // namespace tavlen
