#pragma once
// What the four text sections share: the overlay as it now stands (found by id, else the
// section's copy), one committed edit of it, one live step of it, and a live slider row.
#include "Tavlen/editor/inspector/InspectorContext.h"
#include "Tavlen/editor/inspector/fields/InspectorSliderRow.h"
#include "model/timeline/TextOverlay.h"

#include <functional>
#include <string_view>

class QHBoxLayout;
class QLabel;

namespace tavlen {

class InspectorScrubbableNumberField;

class TextSectionParts {
public:
    TextSectionParts(const InspectorContext& context, TextOverlay overlay)
        : context_(context), overlay_(std::move(overlay)) {}

    // The overlay with the section's id in the state, or the copy the section was built from.
    const TextOverlay& current() const;
    const TextOverlay& built() const { return overlay_; }
    VideoEditProject& project() const { return context_.project; }
    // One undo step when the overlay really changed; no preview rebuild.
    void commit(const std::function<void(TextOverlay&)>& change) const;
    void live(const std::function<void(TextOverlay&)>& change) const;

    InspectorSliderRow* sliderRow(InspectorSliderRow::Config config, std::function<double(const TextOverlay&)> get,
                                  std::function<void(TextOverlay&, double)> set, QWidget* parent) const;
    // A number field whose typed value commits and whose scrub is one live edit.
    InspectorScrubbableNumberField* numberField(std::function<double(const TextOverlay&)> get,
                                                std::function<void(TextOverlay&, double)> set, double lower,
                                                double upper, int digits, int width, QWidget* parent) const;
    // A row label in the caption font, `width` points wide.
    static QLabel* rowLabel(std::string_view english, int width, QWidget* parent);
    static QLabel* unitLabel(QWidget* parent);

private:
    InspectorContext context_;
    TextOverlay overlay_;
};

}  // namespace tavlen
