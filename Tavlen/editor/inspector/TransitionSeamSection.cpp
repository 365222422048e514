/*
 * Builds the controls for the transition at one seam and keeps them in step with the project.
 * TransitionControls stores only the id of the clip before the seam and looks the pair up again at
 * each refresh(), so its limits follow trims, moves and deletions. Edits go the other way: the
 * picker, the slider and the buttons write to the project, never to the widgets.
 * TransitionSeamSection wraps the same controls with a caption and a remove button, and its
 * refresh() passes on to theirs. Neither constructor fills in the current values, so refresh() has
 * to follow construction.
 */
#include "Tavlen/editor/inspector/TransitionSeamSection.h"

#include "Tavlen/editor/controller/ProjectClipCommands.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/inspector/SoundRules.h"
#include "Tavlen/editor/transitions/TransitionPickerButton.h"
#include "model/project/Localized.h"
#include "model/rules/ResolvedTransitions.h"
#include "Tavlen/media/perf/PerfCounters.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tavlen {

// The picker starts with two blank clips and a rule that refuses every kind, and the slider with
// the narrow range 0.1 to 0.2; refresh() replaces both once the real seam is read. durationRow_
// has to be declared before slider_ and value_, which take it as their parent while the members
// are being initialised.
TransitionControls::TransitionControls(const InspectorContext& context, const platform::Uuid& outgoing,
                                       QWidget* parent, std::optional<TransitionSeam> seam)
    : QWidget(parent), context_(context), outgoing_(outgoing), captured_(std::move(seam)),
      picker_(new TransitionPickerButton(
          {[this] {
               // Written with `this->` because the constructor's own parameter `seam` hides the
               // method here, and that parameter has already been moved into captured_.
               const std::optional<TransitionSeam> pair = this->seam();
               return pair ? pair->outgoing.transitionAfter : ClipTransition::none;
           },
           [this](ClipTransition kind) {
               const platform::Uuid id = outgoing_;
               // The kind changes; the stored length stays, whatever the new kind allows.
               context_.project.mutate([&](TimelineState& s) { TransitionEdits::setTransition(s, kind, 0, id, true); });
           }},
          EditClip{}, EditClip{}, [](ClipTransition) { return false; }, this)),
      apart_(InspectorWidgets::noteLabel("No continuous footage here — a transition needs two clips that touch.", this)),
      tooShort_(InspectorWidgets::noteLabel("These clips are too short to blend, so only Black fade works here.", this)),
      durationRow_(new QWidget(this)), slider_(new InspectorSlider(0.1, 0.2, durationRow_)),
      value_(InspectorWidgets::digits(durationRow_, 34)), lengthNote_(InspectorWidgets::noteLabel({}, this)),
      applyAll_(InspectorWidgets::button("Apply to All", "", this)),
      clearAll_(InspectorWidgets::button("Clear All", "", this)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(InspectorWidgets::titleLabel("Transition to next clip", this));
    column->addWidget(apart_);
    column->addWidget(picker_, 0, Qt::AlignLeft);
    column->addWidget(tooShort_);
    auto* durationLine = new QHBoxLayout(durationRow_);
    durationLine->setContentsMargins(0, 0, 0, 0);
    durationLine->addWidget(slider_, 1);
    durationLine->addWidget(value_);
    column->addWidget(durationRow_);
    column->addWidget(lengthNote_);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(applyAll_);
    buttons->addStretch(1);
    buttons->addWidget(clearAll_);
    column->addLayout(buttons);
    InspectorWidgets::help(applyAll_, "Put this transition on every seam of the main track");
    InspectorWidgets::help(clearAll_, "Remove every transition on the main track");

    slider_->setNotchStep(0.1);  // seconds, the value's last shown digit
    slider_->onChange = [this](double v) { liveDuration(v); };
    // A drag is a run of live edits closed by this one call; without it the edit would stay open
    // after the release.
    slider_->onRelease = [this] { context_.project.endLiveEdit(true); };
    connect(applyAll_, &QPushButton::clicked, this,
            [this] { ProjectClipCommands::applyTransitionToAllSeams(context_.project, outgoing_); });
    connect(clearAll_, &QPushButton::clicked, this,
            [this] { ProjectClipCommands::removeAllTransitions(context_.project); });
}

// Walks neighbouring pairs of the main track and returns copies, so the result stays valid when
// the state changes later. The bound `i + 1 < size` copes with an empty track, where `size - 1`
// would wrap around, and means that the last clip is never found as an outgoing one.
std::optional<TransitionSeam> TransitionControls::seam() const {
    const TimelineState& s = context_.project.state();
    for (std::size_t i = 0; i + 1 < s.mainClips.size(); ++i)
        if (s.mainClips[i].id == outgoing_) return TransitionSeam{s.mainClips[i], s.mainClips[i + 1]};
    // Reached when the clip is last or gone from the main track. A block built without a seam then
    // returns nothing, which refresh() shows as no continuous footage.
    return captured_;
}

// Holds the slider's value to the general limits of a transition length; the limit of this
// particular seam comes from the slider's bounds, set in refresh(). When the clip is no longer in
// the state, nothing is written.
void TransitionControls::liveDuration(double seconds) {
    const double d = TransitionEdits::clampedDuration(seconds);
    const platform::Uuid id = outgoing_;
    context_.project.liveEdit([&](TimelineState& s) {
        if (EditClip* c = s.editableClip(id)) c->transitionDuration = d;
    });
}

// Sets the visibility and the enabled state of every control anew, since a seam can gain or lose
// its transition, its footage or its contact between two calls.
void TransitionControls::refresh() {
    const std::optional<TransitionSeam> pair = seam();
    const bool anyTransition = ProjectClipCommands::hasMainTrackTransitions(context_.project);
    // Done before the early return below, because Clear All concerns the whole track and stays
    // usable when this clip has no seam.
    clearAll_->setEnabled(anyTransition);
    if (!pair) {
        for (QWidget* w : {static_cast<QWidget*>(picker_), static_cast<QWidget*>(tooShort_), durationRow_,
                           static_cast<QWidget*>(lengthNote_)})
            w->hide();
        picker_->setShowsPicker(false);
        apart_->show();
        applyAll_->setEnabled(false);
        return;
    }
    const EditClip& out = pair->outgoing;
    const EditClip& in = pair->incoming;
    // Apply to All spreads the outgoing clip's kind, so with none set there is nothing to spread.
    applyAll_->setEnabled(out.transitionAfter != ClipTransition::none);
    // The seam's limits as the preview and the export read them.
    const TransitionFit blend = ResolvedTransitions::maximumDuration(out, in, ClipTransition::crossFade);
    const bool touching = blend.kind != TransitionFit::Kind::notAdjacent;
    apart_->setVisible(!touching);
    picker_->setVisible(touching);
    if (!touching) picker_->setShowsPicker(false);
    tooShort_->setVisible(blend.kind == TransitionFit::Kind::tooShort);
    // The rule captures copies of both clips: `out` and `in` refer into the local `pair`, which is
    // gone when the picker asks about a kind after this call.
    picker_->setSeam(out, in, [out, in](ClipTransition kind) {
        return ResolvedTransitions::maximumDuration(out, in, kind).length().has_value();
    });
    // The limit is asked for the kind the clip has, while the too-short note above is judged by a
    // cross fade. With a Black fade on very short clips, the note and the slider can therefore
    // show together.
    const std::optional<double> own = ResolvedTransitions::maximumDuration(out, in, out.transitionAfter).length();
    const bool showsLength = touching && out.transitionAfter != ClipTransition::none && own;
    durationRow_->setVisible(showsLength);
    lengthNote_->setVisible(showsLength);
    if (showsLength) {
        // The upper end never drops below 0.2, so a limit of 0.12 gives a slider from 0.1 to 0.2,
        // one notch wide, instead of a range that is almost empty or reversed.
        slider_->setBounds(0.1, std::max(*own, 0.2));
        slider_->showValue(out.transitionDuration);
        // The label gives the stored length, not the limit: 1.5 stored on a seam that allows 0.8
        // still reads "1.5s".
        value_->setText(QString::fromStdString(SoundRules::fixed(out.transitionDuration, 1) + "s"));
        // With the first clip ending at 4.00, a second one starting at 4.01 counts as abutting,
        // while one starting at 3.50 overlaps by half a second and gets the other sentence.
        const bool abutting = std::fabs(in.timelineStart - out.timelineEnd()) < 0.02;
        lengthNote_->setText(InspectorWidgets::text(
            abutting ? "The transition leaves the clips where they are — the total length does not change."
                     : "Transitions overlap the two clips, so the total length gets shorter by the transition time."));
    }
}

// The controls are built from the member seam_, as the parameter has been moved from by then; this
// depends on seam_ being declared before controls_.
TransitionSeamSection::TransitionSeamSection(const InspectorContext& context, TransitionSeam seam, QWidget* parent)
    : InspectorSection(parent), context_(context), seam_(std::move(seam)),
      between_(InspectorWidgets::captionLabel({}, this)),
      controls_(new TransitionControls(context_, seam_.outgoing.id, this, seam_)),
      remove_(InspectorWidgets::button("Remove Transition", "trash", this, true)) {
    setObjectName("TransitionSeamSection");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    column->addWidget(between_);
    column->addWidget(controls_);
    column->addWidget(InspectorWidgets::divider(this));
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(remove_);
    column->addLayout(row);
    InspectorWidgets::help(remove_, "Remove this transition", HelpShortcut::captionOnly("\u232B"));
    // Acts on the selection rather than on seam_, which fits because the inspector shows this
    // section only while a seam is the selected item.
    connect(remove_, &QPushButton::clicked, this, [this] { context_.project.deleteSelection(); });
}

void TransitionSeamSection::refresh() {
    PerfCounters::countBody("TransitionSeamSection");
    std::string text = localized("Between %@ and %@");
    // The clips as they are now (a replaced file renames them), else as the section was built.
    const std::optional<TransitionSeam> now = controls_->seam();
    const TransitionSeam& shown = now ? *now : seam_;
    // Each pass fills the first placeholder still left, so the outgoing name must come first. A
    // translation with fewer placeholders simply drops a name.
    for (const std::string& name : {shown.outgoing.mediaName(), shown.incoming.mediaName()})
        if (auto at = text.find("%@"); at != std::string::npos) text.replace(at, 2, name);
    // Before the first layout the width is not known yet: the column's ideal width stands in.
    const int available = width() > 100 ? width() : 262;
    // Cutting in the middle keeps the start of the first name and the end of the second readable.
    between_->setText(between_->fontMetrics().elidedText(QString::fromStdString(text), Qt::ElideMiddle, available));
    controls_->refresh();
}

}  // namespace tavlen
