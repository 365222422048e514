#pragma once
// How the letters of a text overlay are painted: fill (one colour or a gradient), outline,
// shadow and backdrop plate. Switches, the fill picker and colour wells are one edit each;
// the slider rows are live edits of one undo step per drag.
#include "Tavlen/editor/inspector/TextSectionParts.h"

#include <QWidget>

#include <array>

class QCheckBox;
class QToolButton;

namespace tavlen {

class InspectorColorWell;

class TextStyleSection final : public QWidget {
    Q_OBJECT
public:
    TextStyleSection(const TextSectionParts& parts, QWidget* parent);
    void refresh();

    // The fill segments: 0 "Solid", 1 "Gradient".
    QToolButton* fillSegment(int i) const { return fillSegments_[static_cast<std::size_t>(i)]; }
    InspectorColorWell* solidWell() const { return solid_; }
    InspectorColorWell* fromWell() const { return from_; }
    InspectorColorWell* toWell() const { return to_; }
    InspectorSliderRow* angleRow() const { return angle_; }
    QCheckBox* outlineToggle() const { return outline_; }
    InspectorColorWell* outlineWell() const { return outlineWell_; }
    InspectorSliderRow* outlineWidthRow() const { return outlineWidth_; }
    QCheckBox* shadowToggle() const { return shadow_; }
    InspectorColorWell* shadowWell() const { return shadowWell_; }
    // Offset X, Offset Y, Blur.
    InspectorSliderRow* shadowRow(int i) const { return shadowRows_[static_cast<std::size_t>(i)]; }
    QCheckBox* backdropToggle() const { return backdrop_; }
    InspectorColorWell* backdropWell() const { return backdropWell_; }
    // Corner, Pad X, Pad Y.
    InspectorSliderRow* backdropRow(int i) const { return backdropRows_[static_cast<std::size_t>(i)]; }

private:
    QCheckBox* toggle(std::string_view title, std::string_view help);
    InspectorColorWell* well(std::function<SubtitleColor(const TextOverlay&)> get,
                             std::function<void(TextOverlay&, SubtitleColor)> set);

    const TextSectionParts& parts_;
    std::array<QToolButton*, 2> fillSegments_{};
    QWidget* solidBox_ = nullptr;
    QWidget* gradientBox_ = nullptr;
    InspectorColorWell* solid_ = nullptr;
    InspectorColorWell* from_ = nullptr;
    InspectorColorWell* to_ = nullptr;
    InspectorSliderRow* angle_ = nullptr;
    QCheckBox* outline_ = nullptr;
    QWidget* outlineBox_ = nullptr;
    InspectorColorWell* outlineWell_ = nullptr;
    InspectorSliderRow* outlineWidth_ = nullptr;
    QCheckBox* shadow_ = nullptr;
    QWidget* shadowBox_ = nullptr;
    InspectorColorWell* shadowWell_ = nullptr;
    std::array<InspectorSliderRow*, 3> shadowRows_{};
    QCheckBox* backdrop_ = nullptr;
    QWidget* backdropBox_ = nullptr;
    InspectorColorWell* backdropWell_ = nullptr;
    std::array<InspectorSliderRow*, 3> backdropRows_{};
    bool refreshing_ = false;
};

}  // namespace tavlen
