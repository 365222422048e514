/*
 * Edits the entrance, exit and intensity of a fixed list of clips as if they were one. What is
 * shown comes from PresetRules::commonValues() over ids_, with mixedNumber for a number the clips
 * do not share, and each change goes to the whole list. Picked presets and lengths set through a
 * binding go through ProjectClipCommands, while scrubbing a length runs as a live edit. ids_ stays
 * as constructed, so another selection needs a new section; MultiClipSection makes it.
 */
#include "Tavlen/editor/inspector/MultiClipAnimationSection.h"

#include "Tavlen/editor/controller/ProjectClipCommands.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "model/edits/ClipFadeEdits.h"
#include "Tavlen/editor/inspector/ClipPresetRow.h"
#include "Tavlen/editor/inspector/InspectorWidgets.h"
#include "Tavlen/editor/inspector/PresetRules.h"
#include "Tavlen/editor/inspector/fields/InspectorScrubbableNumberField.h"
#include "Tavlen/editor/inspector/fields/InspectorSliderRow.h"
#include "Tavlen/media/perf/PerfCounters.h"

#include <QLabel>
#include <QVBoxLayout>

namespace tavlen {

MultiClipAnimationSection::MultiClipAnimationSection(const InspectorContext& context,
                                                     std::vector<platform::Uuid> clipIDs, QWidget* parent)
    : QWidget(parent), context_(context), ids_(std::move(clipIDs)) {
    setObjectName("MultiClipAnimationSection");
    QVBoxLayout* column = InspectorWidgets::dividedColumn(this, 8);
    column->addWidget(InspectorWidgets::titleLabel("Animation", this));
    caption_ = InspectorWidgets::noteLabel({}, this);
    // The text is looked up with its %d still in place and the number is put in afterwards, so a
    // translation can set the number where it needs it. The count stays right because the list
    // does not change.
    caption_->setText(InspectorWidgets::text("Applies to all %d picture clips selected")
                          .replace(QStringLiteral("%d"), QString::number(ids_.size())));
    column->addWidget(caption_);

    // Serves both rows. fadeOut is captured by value because the binding is used long after this
    // call has returned.
    auto length = [this](bool fadeOut) {
        return NumberBinding{[this, fadeOut] {
                                 const auto common = PresetRules::commonValues(context_.project.state(), ids_);
                                 return (fadeOut ? common.fadeOut : common.fadeIn).value_or(PresetRules::mixedNumber);
                             },
                             [this, fadeOut](double v) {
                                 ProjectClipCommands::setVideoFade(context_.project, PresetRules::safeLength(v),
                                                                   fadeOut, ids_);
                             }};
    };
    in_ = new ClipPresetRow("In", "How these clips come in", length(false), this);
    out_ = new ClipPresetRow("Out", "How these clips go out", length(true), this);
    for (auto [row, exit] : {std::pair{in_, false}, std::pair{out_, true}}) {
        // The same handler serves both rows; exit tells the command which end of the clips the
        // chosen kind belongs to.
        row->onKind = [this, exit](ClipPresetKind kind) {
            ProjectClipCommands::setPresetAnimation(context_.project, kind, exit, ids_);
        };
        wireLength(row, exit);
        column->addWidget(row);
    }

    InspectorSliderRow::Config config{"Intensity", 0, 1, true, 100, 0, "%"};
    NumberBinding intensity{[this] {
                                return PresetRules::commonValues(context_.project.state(), ids_)
                                    .intensity.value_or(PresetRules::mixedNumber);
                            },
                            [this](double v) {
                                VideoEditProject& project = context_.project;
                                // Each write begins the live edit before its step, whereas
                                // wireLength() begins once per scrub. beginLiveEdit() therefore
                                // has to bear being called again while an edit is open.
                                project.beginLiveEdit();
                                project.liveEdit([&](TimelineState& s) { ClipFadeEdits::setPresetIntensity(s, v, ids_); });
                            }};
    intensity_ = new InspectorSliderRow(config, intensity, &context_.project, this);
    column->addWidget(intensity_);
}

// Ties one scrub of the length field to one live edit: begin, any number of steps, then either end
// or cancel. The steps change the state handed to them by liveEdit() and do not use the binding's
// command. The field belongs to a row that is a child of this section, so the captured this
// outlives the callbacks' use.
void MultiClipAnimationSection::wireLength(ClipPresetRow* row, bool fadeOut) {
    InspectorScrubbableNumberField* field = row->lengthField();
    field->onScrubBegin = [this] { context_.project.beginLiveEdit(); };
    field->onScrubChanged = [this, fadeOut](double v) {
        const double seconds = PresetRules::safeLength(v);
        // The callback refers to the local seconds, so it has to run before liveEdit() returns.
        context_.project.liveEdit([&](TimelineState& s) { ClipFadeEdits::setVideoFade(s, seconds, fadeOut, ids_); });
    };
    field->onScrubEnd = [this] { context_.project.endLiveEdit(true); };
    field->onScrubCancel = [this] { context_.project.cancelLiveEdit(); };
}

// One set of common values feeds both rows, so they agree on the upper limit for a length. The
// intensity row reads its own value through its binding and is refreshed even while hidden.
void MultiClipAnimationSection::refresh() {
    PerfCounters::countBody("MultiClipAnimationSection");
    const PresetRules::CommonValues common = PresetRules::commonValues(context_.project.state(), ids_);
    in_->show(common.entrance, common.lengthUpper);
    out_->show(common.exit, common.lengthUpper);
    intensity_->setVisible(common.anyIntensity);
    intensity_->refresh();
}

}  // namespace tavlen
