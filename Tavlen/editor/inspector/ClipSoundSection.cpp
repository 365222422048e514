/*
 * Builds the volume, mute, fade and sound scene controls for one clip and writes what the user
 * does with them back into the project. The section keeps the clip's id and looks the clip up
 * again for its readings, so an edit made elsewhere shows after the next refresh(). Clicks and
 * typed fades go through ProjectClipCommands, while a slider drag or a fade scrub runs as a live
 * edit that ends on release. The constructor does not set the mute box, level or notes, so a
 * refresh() has to follow it.
 */
#include "Tavlen/editor/inspector/ClipSoundSection.h"

#include "Tavlen/editor/controller/ProjectClipCommands.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "model/edits/ClipFadeEdits.h"
#include "Tavlen/editor/inspector/InspectorSelection.h"
#include "Tavlen/editor/inspector/InspectorWidgets.h"
#include "Tavlen/editor/inspector/SoundRules.h"
#include "Tavlen/editor/inspector/SoundSceneControls.h"
#include "Tavlen/editor/inspector/fields/InspectorScrubbableNumberField.h"
#include "model/timeline/VolumeCurveSampling.h"
#include "Tavlen/media/perf/PerfCounters.h"
#include "Tavlen/media/playback/PlayerClock.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavlen {

// The body reads clip_, since the parameter has been moved from. volumeRow_ has to stay declared
// ahead of slider_, value_ and reset_ in the class: members are initialised in declaration order,
// and these three take it as their parent.
ClipSoundSection::ClipSoundSection(const InspectorContext& context, EditClip clip, QWidget* parent)
    : QWidget(parent), context_(context), clip_(std::move(clip)), mute_(new QCheckBox(this)),
      volumeRow_(new QWidget(this)),
      slider_(new InspectorSlider(VolumeCurveSampling::floorDB, VolumeCurveSampling::ceilingDB, volumeRow_)),
      value_(InspectorWidgets::digits(volumeRow_, 58)), reset_(InspectorWidgets::symbolButton("arrow.uturn.backward", volumeRow_)),
      curve_(InspectorWidgets::noteLabel({}, this)), note_(InspectorWidgets::noteLabel(
          "A transition already cross-fades the sound at that seam, so the fade on that side is skipped.", this)) {
    setObjectName("ClipSoundSection");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    auto* block = new QVBoxLayout;
    block->setSpacing(6);
    auto* header = new QHBoxLayout;
    header->addWidget(InspectorWidgets::titleLabel("Volume", this));
    header->addStretch(1);
    mute_->setText(InspectorWidgets::text("Mute"));
    QFont small = mute_->font();
    small.setPixelSize(11);
    mute_->setFont(small);
    header->addWidget(mute_);
    block->addLayout(header);
    // Slider, value and reset button share one widget so that refresh() can disable them together
    // while the clip is muted.
    auto* volume = new QHBoxLayout(volumeRow_);
    volume->setContentsMargins(0, 0, 0, 0);
    volume->setSpacing(6);
    volume->addWidget(slider_, 1);
    volume->addWidget(value_);
    volume->addWidget(reset_);
    block->addWidget(volumeRow_);
    block->addWidget(curve_);
    // fadeRow() hands the row back through its second argument and returns the field, so the row
    // can be added only after the call.
    fadeIn_ = fadeRow(false, fadeInRow_);
    block->addWidget(fadeInRow_);
    fadeOut_ = fadeRow(true, fadeOutRow_);
    block->addWidget(fadeOutRow_);
    block->addWidget(note_);
    column->addLayout(block);
    column->addWidget(InspectorWidgets::divider(this));
    scene_ = new SoundSceneControls(context_, {clip_.id}, QString(), this);
    column->addWidget(scene_);

    // clicked comes from the user and not from setChecked(), so refresh() can set the box without
    // sending a mute command.
    connect(mute_, &QCheckBox::clicked, this,
            [this](bool on) { ProjectClipCommands::setMuted(context_.project, on, clip_.id); });
    connect(reset_, &QToolButton::clicked, this,
            [this] { ProjectClipCommands::resetClipGain(context_.project, clip_.id); });
    slider_->setNotchStep(1);  // decibels
    // With a volume curve a level belongs to a moment, so the drag passes on the time it is read
    // at along with the decibels. The clip is looked up by id in the state being edited; if it is
    // gone, the step changes nothing.
    slider_->onChange = [this](double d) {
        const platform::Uuid id = clip_.id;
        const double readAt = readAt_;
        context_.project.liveEdit([&](TimelineState& s) {
            if (EditClip* c = s.editableClip(id)) SoundRules::applyVolumeDrag(*c, d, readAt);
        });
    };
    slider_->onRelease = [this] { context_.project.endLiveEdit(true); };
    // The reading time of the drag's steps is fixed when the section is built.
    playhead_ = InspectorSelection::soundPlayhead(clip_, context_.clock.time());
    // A first value that lasts until refresh(), which takes a new one whenever no live edit is
    // running.
    readAt_ = SoundRules::readingTime(clip_, playhead_);
}

// Typed values and scrub steps both pass through SoundRules::storedFade(), so the same number
// gives the same fade either way. The upper limit set here comes from the clip as it was selected;
// refresh() replaces it.
InspectorScrubbableNumberField* ClipSoundSection::fadeRow(bool fadeOut, QWidget*& row) {
    row = new QWidget(this);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    line->addWidget(InspectorWidgets::captionLabel(fadeOut ? "Fade out" : "Fade in", row));
    line->addStretch(1);
    const platform::Uuid id = clip_.id;
    NumberBinding binding{
        [this, fadeOut] { return fadeOut ? current().fadeOutDuration : current().fadeInDuration; },
        [this, fadeOut, id](double v) {
            ProjectClipCommands::setAudioFade(context_.project, SoundRules::storedFade(v), fadeOut, id);
        }};
    auto* field = new InspectorScrubbableNumberField(binding, 0, SoundRules::fadeUpper(clip_), 1, 54, row);
    field->onScrubBegin = [this] { context_.project.beginLiveEdit(); };
    field->onScrubChanged = [this, fadeOut, id](double v) {
        const double seconds = SoundRules::storedFade(v);
        context_.project.liveEdit([&](TimelineState& s) { ClipFadeEdits::setAudioFade(s, seconds, fadeOut, id); });
    };
    field->onScrubEnd = [this] { context_.project.endLiveEdit(true); };
    field->onScrubCancel = [this] { context_.project.cancelLiveEdit(); };
    line->addWidget(field);
    QLabel* unit = InspectorWidgets::noteLabel({}, row);
    unit->setText("s");
    unit->setWordWrap(false);
    line->addWidget(unit);
    InspectorWidgets::help(row, fadeOut ? "Seconds to ramp the sound down to silence"
                                        : "Seconds to ramp the sound up from silence");
    return field;
}

// The reference may point into the project's state, so fetch it again after an edit instead of
// keeping it. Once the clip has left the state, the copy taken at selection stands in.
const EditClip& ClipSoundSection::current() const {
    const EditClip* c = context_.project.state().clip(clip_.id);
    return c ? *c : clip_;
}

void ClipSoundSection::refresh() {
    PerfCounters::countBody("ClipSoundSection");
    const EditClip& c = current();
    // This comes first because the reading time, the slider and the level label are worked out
    // from it.
    playhead_ = InspectorSelection::soundPlayhead(c, context_.clock.time());
    // A drag reads the curve where the slider does when it starts: the time follows the
    // playhead between gestures and holds while one runs.
    if (!context_.project.isInLiveEdit()) readAt_ = SoundRules::readingTime(c, playhead_);
    mute_->setChecked(c.isMuted);
    // Muting disables the level and fade rows but not the mute box, which must stay usable to turn
    // the sound on again.
    volumeRow_->setEnabled(!c.isMuted);
    fadeInRow_->setEnabled(!c.isMuted);
    fadeOutRow_->setEnabled(!c.isMuted);
    slider_->showValue(SoundRules::sliderDecibels(c, playhead_));
    value_->setText(QString::fromStdString(SoundRules::volumeLabel(c, playhead_)));
    InspectorWidgets::setSecondary(value_, c.isMuted ? 0.45 : 0.6);  // tertiary while muted, as the notes
    reset_->setEnabled(SoundRules::canResetVolume(c));
    InspectorWidgets::help(reset_, c.volumeCurve.empty() ? "Back to 0 dB (original level)"
                                                         : "Remove the volume curve and go back to 0 dB");
    curve_->setVisible(!c.volumeCurve.empty());
    // The count is put in after text() has returned the sentence, so any wording must keep its %d.
    // With 3 keys it starts "Volume curve with 3 points."
    if (!c.volumeCurve.empty())
        curve_->setText(InspectorWidgets::text("Volume curve with %d points. The slider raises or lowers the whole curve.")
                            .replace(QStringLiteral("%d"), QString::number(c.volumeCurve.keys.size())));
    // The range and the note follow the clip as it is now: a speed change shortens it, a typed
    // fade may meet a transition.
    const double upper = SoundRules::fadeUpper(c);
    fadeIn_->setRange(0, upper);
    fadeOut_->setRange(0, upper);
    const TimelineState& state = context_.project.state();
    // Whether a transition takes over a fade depends on the clip's place, so the rule gets the
    // state and the location too.
    note_->setVisible(SoundRules::transitionSkipsFade(state, c, state.location(clip_.id)));
    scene_->refresh();
}

}  // namespace tavlen
