/*
 * Turns an overlay id and a pair of get and set functions into edits and bound fields. Reads go
 * through current(), which searches the project state on each call, so a field follows edits made
 * elsewhere. Writes end in commit() as one finished edit, or in live() after a live edit has been
 * begun. The fields built here capture this object, so it has to stay at its address for as long
 * as they can call back.
 */
#include "Tavlen/editor/inspector/TextSectionParts.h"

#include "Tavlen/editor/controller/VideoEditProject.h"
#include "model/edits/TextOverlayEdits.h"
#include "Tavlen/editor/inspector/InspectorWidgets.h"
#include "Tavlen/editor/inspector/fields/InspectorScrubbableNumberField.h"

#include <QLabel>

namespace tavlen {

// The result refers into the project's list or into this object, so read it at once and don't hold
// it across an edit.
const TextOverlay& TextSectionParts::current() const {
    for (const TextOverlay& t : context_.project.state().textOverlays)
        if (t.id == overlay_.id) return t;
    return overlay_;
}

void TextSectionParts::commit(const std::function<void(TextOverlay&)>& change) const {
    context_.project.mutate(TextOverlayEdits::modifyTextChange(overlay_.id, change), false);
}

void TextSectionParts::live(const std::function<void(TextOverlay&)>& change) const {
    context_.project.liveUpdateTextOverlay(overlay_.id, change);
}

InspectorSliderRow* TextSectionParts::sliderRow(InspectorSliderRow::Config config,
                                                std::function<double(const TextOverlay&)> get,
                                                std::function<void(TextOverlay&, double)> set, QWidget* parent) const {
    config.rebuildsPreview = false;
    NumberBinding binding{[this, get] { return get(current()); },
                          [this, set](double v) {
                              // Runs for each value of a drag, not just the first, so it has to
                              // tolerate a live edit that is already open.
                              context_.project.beginLiveEdit();
                              live([&](TextOverlay& t) { set(t, v); });
                          }};
    return new InspectorSliderRow(std::move(config), binding, &context_.project, parent);
}

InspectorScrubbableNumberField* TextSectionParts::numberField(std::function<double(const TextOverlay&)> get,
                                                              std::function<void(TextOverlay&, double)> set,
                                                              double lower, double upper, int digits, int width,
                                                              QWidget* parent) const {
    NumberBinding binding{[this, get] { return get(current()); },
                          [this, set](double v) { commit([&](TextOverlay& t) { set(t, v); }); }};
    auto* field = new InspectorScrubbableNumberField(binding, lower, upper, digits, width, parent);
    VideoEditProject* project = &context_.project;
    field->onScrubBegin = [project] { project->beginLiveEdit(); };
    // Ending keeps what these steps did and cancelling drops it; a typed value skips them and
    // commits through the binding.
    field->onScrubChanged = [this, set](double v) {
        context_.project.beginLiveEdit();
        live([&](TextOverlay& t) { set(t, v); });
    };
    field->onScrubEnd = [project] { project->endLiveEdit(false); };
    field->onScrubCancel = [project] { project->cancelLiveEdit(); };
    return field;
}

QLabel* TextSectionParts::rowLabel(std::string_view english, int width, QWidget* parent) {
    QLabel* l = InspectorWidgets::captionLabel(english, parent);
    l->setFixedWidth(width);
    return l;
}

QLabel* TextSectionParts::unitLabel(QWidget* parent) {
    QLabel* l = InspectorWidgets::noteLabel({}, parent);
    l->setWordWrap(false);
    l->setText("s");
    return l;
}

}  // namespace tavlen
