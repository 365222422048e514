/*
 * Edits the entrance and exit presets of one clip, together with their lengths and a shared
 * intensity. The constructor only builds and wires the controls; refresh() then brings their
 * values, limits and visibility in line with the project state. The bindings hold no values of
 * their own: they look the clip up by its id through current() on each read, and write back as
 * project commands or live edits. A scrub of a length field runs as one live edit with a begin,
 * its changes and an end or cancel.
 */
#include "Tavlen/editor/inspector/ClipAnimationSection.h"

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

ClipAnimationSection::ClipAnimationSection(const InspectorContext& context, EditClip clip, QWidget* parent)
    : QWidget(parent), context_(context), clip_(std::move(clip)) {
    setObjectName("ClipAnimationSection");
    QVBoxLayout* column = InspectorWidgets::dividedColumn(this, 8);
    column->addWidget(InspectorWidgets::titleLabel("Animation", this));

    // Makes the binding for one of the two lengths. The inner lambdas copy fadeOut because the
    // rows keep calling them long after this constructor has returned.
    auto length = [this](bool fadeOut) {
        return NumberBinding{
            [this, fadeOut] { return fadeOut ? current().videoFadeOutDuration : current().videoFadeInDuration; },
            [this, fadeOut](double v) {
                ProjectClipCommands::setVideoFade(context_.project, PresetRules::safeLength(v), fadeOut, {clip_.id});
            }};
    };
    in_ = new ClipPresetRow("In", "How this clip comes in", length(false), this);
    out_ = new ClipPresetRow("Out", "How this clip goes out", length(true), this);
    for (auto [row, exit] : {std::pair{in_, false}, std::pair{out_, true}}) {
        row->onKind = [this, exit](ClipPresetKind kind) {
            ProjectClipCommands::setPresetAnimation(context_.project, kind, exit, {clip_.id});
        };
        wireLength(row, exit);
        column->addWidget(row);
    }

    InspectorSliderRow::Config config{"Intensity", 0, 1, true, 100, 0, "%"};
    NumberBinding intensity{[this] { return current().presetAnimation.intensity; },
                            [this](double v) {
                                VideoEditProject& project = context_.project;
                                project.beginLiveEdit();
                                project.liveEdit([&](TimelineState& s) {
                                    ClipFadeEdits::setPresetIntensity(s, v, {clip_.id});
                                });
                            }};
    intensity_ = new InspectorSliderRow(config, intensity, &context_.project, this);
    column->addWidget(intensity_);

    notesBox_ = new QWidget(this);
    notesLayout_ = new QVBoxLayout(notesBox_);
    notesLayout_->setContentsMargins(0, 0, 0, 0);
    notesLayout_->setSpacing(8);
    column->addWidget(notesBox_);
}

// The reference points into the project state, or to the copy taken at construction once the state
// no longer holds the clip. Fetch it again after an edit instead of keeping it.
const EditClip& ClipAnimationSection::current() const {
    const EditClip* c = context_.project.state().clip(clip_.id);
    return c ? *c : clip_;
}

// Ties a length field's scrub to the project's live edit. The changes must fall between begin and
// end or cancel, so all four callbacks are set together.
void ClipAnimationSection::wireLength(ClipPresetRow* row, bool fadeOut) {
    InspectorScrubbableNumberField* field = row->lengthField();
    field->onScrubBegin = [this] { context_.project.beginLiveEdit(); };
    field->onScrubChanged = [this, fadeOut](double v) {
        // The length passes through the same safeLength as in the binding's setter, so scrubbed
        // and directly set values obey one rule.
        context_.project.liveEdit(ProjectClipCommands::liveVideoFade(PresetRules::safeLength(v), fadeOut, clip_.id));
    };
    field->onScrubEnd = [this] { context_.project.endLiveEdit(true); };
    field->onScrubCancel = [this] { context_.project.cancelLiveEdit(); };
}

std::vector<QLabel*> ClipAnimationSection::notes() const {
    std::vector<QLabel*> labels;
    for (int i = 0; i < notesLayout_->count(); ++i)
        if (auto* label = qobject_cast<QLabel*>(notesLayout_->itemAt(i)->widget())) labels.push_back(label);
    return labels;
}

void ClipAnimationSection::refresh() {
    PerfCounters::countBody("ClipAnimationSection");
    const TimelineState& state = context_.project.state();
    const EditClip& c = current();
    const double upper = PresetRules::lengthUpper(c);
    in_->show(c.presetAnimation.entrance, upper);
    out_->show(c.presetAnimation.exit, upper);
    // One slider serves both presets, so it stays visible as long as either of them has an
    // intensity.
    intensity_->setVisible(PresetRules::entry(c.presetAnimation.entrance).hasIntensity ||
                           PresetRules::entry(c.presetAnimation.exit).hasIntensity);
    intensity_->refresh();

    // The notes change rarely: their labels are made again only when the list changes.
    std::vector<std::string> notes = PresetRules::presetNotes(state, c, state.location(c.id));
    if (notes != shownNotes_) {
        shownNotes_ = std::move(notes);
        // takeAt hands the item over to the caller, and deleting an item does not delete its
        // widget. Both are deleted here, the widget first because it is reached through the item.
        while (QLayoutItem* item = notesLayout_->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        for (const std::string& note : shownNotes_) notesLayout_->addWidget(InspectorWidgets::noteLabel(note, notesBox_));
    }
    notesBox_->setVisible(!shownNotes_.empty());
}

}  // namespace tavlen
