/*
 * Builds the inspector's column for one selected clip: a header, the speed block, the sections
 * that suit the clip, and the Split and Delete buttons. The sections are all created once and then
 * shown or hidden by refresh(), which asks InspectorSelection which rows apply. refresh() also
 * stores a copy of the clip, and both timeView() and the Split button's gate judge the playhead
 * against that copy between refreshes. The speed block reads the project state itself and changes
 * speed through live edits from its slider or commands from its arrows.
 */
#include "Tavlen/editor/inspector/ClipSections.h"
#include "Tavlen/editor/widgets/SymbolLabel.h"

#include "Tavlen/editor/controller/ProjectClipCommands.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "model/edits/ClipFadeEdits.h"
#include "model/edits/EditTiming.h"
#include "Tavlen/editor/inspector/ClipAnimationSection.h"
#include "Tavlen/editor/inspector/ClipSoundSection.h"
#include "Tavlen/editor/inspector/ClipTransformSection.h"
#include "Tavlen/editor/inspector/ClipUpscaleSection.h"
#include "Tavlen/editor/inspector/InspectorSelection.h"
#include "Tavlen/editor/inspector/KeyframeControls.h"
#include "Tavlen/editor/inspector/SoundRules.h"
#include "Tavlen/editor/inspector/TransitionSeamSection.h"
#include "Tavlen/media/perf/PerfCounters.h"
#include "Tavlen/media/playback/PlayerClock.h"
#include "Tavlen/editor/preview/TransportControls.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace tavlen {

namespace {
QString formatted(double v, int digits, const char* unit) {
    return QString::fromStdString(SoundRules::fixed(v, digits) + unit);
}

// Groups a section with the divider above it, so hiding the one widget hides both and leaves no
// stray line. The layout is always a QVBoxLayout, which the header's cast relies on.
QWidget* rowOf(QWidget* parent, int spacing) {
    auto* w = new QWidget(parent);
    auto* column = new QVBoxLayout(w);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    return w;
}
}  // namespace

// MARK: - Speed

ClipSpeedBlock::ClipSpeedBlock(const InspectorContext& context, EditClip clip, QWidget* parent)
    : QWidget(parent), context_(context), clip_(std::move(clip)),
      slider_(new InspectorSlider(ClipFadeEdits::minimumSpeed, ClipFadeEdits::maximumSpeed, this)),
      value_(InspectorWidgets::digits(this, 52)), up_(new QToolButton(this)), down_(new QToolButton(this)),
      duration_(InspectorWidgets::digits(this, 60)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(InspectorWidgets::titleLabel("Speed", this));
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(slider_, 1);
    QFont callout = value_->font();
    callout.setPixelSize(13);
    value_->setFont(callout);
    row->addWidget(value_);
    auto* stepper = new QVBoxLayout;
    stepper->setSpacing(0);
    for (auto [b, arrow] : {std::pair{up_, Qt::UpArrow}, std::pair{down_, Qt::DownArrow}}) {
        b->setArrowType(arrow);
        b->setAutoRaise(true);
        b->setFixedSize(14, 10);
        // Clicking an arrow leaves the keyboard focus where it was.
        b->setFocusPolicy(Qt::NoFocus);
        stepper->addWidget(b);
    }
    row->addLayout(stepper);
    column->addLayout(row);
    auto* durationRow = new QHBoxLayout;
    durationRow->addWidget(InspectorWidgets::captionLabel("Duration", this));
    durationRow->addStretch(1);
    InspectorWidgets::setSecondary(duration_, 0.6);
    durationRow->addWidget(duration_);
    column->addLayout(durationRow);

    // A notch is a step of the arrows beside it.
    slider_->setNotchStep(0.05);
    slider_->onChange = [this](double x) { liveSpeed(x); };
    slider_->onRelease = [this] { context_.project.endLiveEdit(true); };
    // Reads the speed at the time of the click, so repeated clicks add up: 1.00 becomes 1.05, then
    // 1.10. The clamp makes the last step shorter where needed: from 0.03 below the maximum, a
    // step of 0.05 lands on the maximum itself.
    auto stepBy = [this](double by) {
        const double next = std::clamp(current().speed + by, ClipFadeEdits::minimumSpeed, ClipFadeEdits::maximumSpeed);
        ProjectClipCommands::setSpeed(context_.project, next, clip_.id);
    };
    connect(up_, &QToolButton::clicked, this, [stepBy] { stepBy(0.05); });
    connect(down_, &QToolButton::clicked, this, [stepBy] { stepBy(-0.05); });
}

// The reference is into the project state, or to the copy from construction when the state has
// lost the clip. An edit may invalidate it, so it is asked for anew each time.
const EditClip& ClipSpeedBlock::current() const {
    const EditClip* c = context_.project.state().clip(clip_.id);
    return c ? *c : clip_;
}

// Applies one slider position as a live edit, which onRelease then ends. The targets depend on
// whether linkage is on, and they are worked out from the project state before the edit starts.
void ClipSpeedBlock::liveSpeed(double x) {
    VideoEditProject& project = context_.project;
    const auto targets = ClipFadeEdits::speedTargets(project.state(), clip_.id, project.linkageEnabled());
    const double speed = ClipFadeEdits::clampedSpeed(x);
    project.liveEdit([&](TimelineState& s) { ClipFadeEdits::setSpeed(s, speed, targets); });
}

void ClipSpeedBlock::refresh() {
    const EditClip& c = current();
    slider_->showValue(c.speed);
    value_->setText(formatted(c.speed, 2, "x"));
    duration_->setText(formatted(c.timelineDuration(), 1, "s"));
    // These are the limits stepBy clamps to, so an arrow goes dead when it has nothing left to
    // change.
    up_->setEnabled(c.speed < ClipFadeEdits::maximumSpeed);
    down_->setEnabled(c.speed > ClipFadeEdits::minimumSpeed);
}

// MARK: - The clip's sections

bool ClipSections::canSplit(const EditClip& clip, double t) {
    // The playhead must be more than a millisecond inside both ends, so neither half comes out
    // empty. A clip from 2 s to 5 s can be split at 2.5 but not at 2.0005, and one of 2 ms or less
    // cannot be split at all.
    return clip.timelineStart + 0.001 < t && t < clip.timelineEnd() - 0.001;
}

// refreshed_ starts as a copy of the clip, so the Split gate and timeView() have a clip to judge
// before the first refresh(). It is copied from the member because the parameter has been moved
// from.
ClipSections::ClipSections(const InspectorContext& context, EditClip clip, QWidget* parent)
    : InspectorSection(parent), context_(context), clip_(std::move(clip)), refreshed_(clip_) {
    setObjectName("ClipSections");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    QWidget* header = rowOf(this, 4);
    auto* nameRow = new QHBoxLayout;
    nameRow->setSpacing(6);
    symbol_ = new QLabel(header);
    nameRow->addWidget(symbol_);
    name_ = new QLabel(header);
    QFont semibold = name_->font();
    semibold.setWeight(QFont::DemiBold);
    name_->setFont(semibold);
    nameRow->addWidget(name_, 1);
    // layout() returns a plain QLayout, which has no addLayout, hence the cast to the type rowOf
    // installs.
    static_cast<QVBoxLayout*>(header->layout())->addLayout(nameRow);
    caption_ = InspectorWidgets::captionLabel({}, header);
    InspectorWidgets::setSecondary(caption_, 0.45);
    header->layout()->addWidget(caption_);
    column->addWidget(header);

    upscaleRow_ = rowOf(this, 16);
    upscaleRow_->layout()->addWidget(InspectorWidgets::divider(upscaleRow_));
    upscale_ = new ClipUpscaleSection(context_, clip_, upscaleRow_);
    upscaleRow_->layout()->addWidget(upscale_);
    column->addWidget(upscaleRow_);

    // Speed needs no wrapper of its own: refresh() never hides it, so its divider can stand
    // directly in the column.
    column->addWidget(InspectorWidgets::divider(this));
    speed_ = new ClipSpeedBlock(context_, clip_, this);
    column->addWidget(speed_);

    soundRow_ = rowOf(this, 16);
    soundRow_->layout()->addWidget(InspectorWidgets::divider(soundRow_));
    sound_ = new ClipSoundSection(context_, clip_, soundRow_);
    soundRow_->layout()->addWidget(sound_);
    column->addWidget(soundRow_);

    transitionRow_ = rowOf(this, 16);
    transitionRow_->layout()->addWidget(InspectorWidgets::divider(transitionRow_));
    transition_ = new TransitionControls(context_, clip_.id, transitionRow_);
    transitionRow_->layout()->addWidget(transition_);
    column->addWidget(transitionRow_);

    transform_ = new ClipTransformSection(context_, clip_, this);
    column->addWidget(transform_);
    animation_ = new ClipAnimationSection(context_, clip_, this);
    column->addWidget(animation_);

    column->addWidget(InspectorWidgets::divider(this));
    auto* actions = new QHBoxLayout;
    split_ = InspectorWidgets::button("Split", "scissors", this);
    InspectorWidgets::help(split_, "Cut this clip in two at the playhead", HelpShortcut::withKey('b', Qt::ControlModifier).badge());
    delete_ = InspectorWidgets::button("Delete", "trash", this, true);
    InspectorWidgets::help(delete_, "Remove this clip from the timeline", HelpShortcut::captionOnly("\u232B"));
    actions->addWidget(split_);
    actions->addStretch(1);
    actions->addWidget(delete_);
    column->addLayout(actions);

    // The order matters: splitAtPlayhead takes no arguments, so the clip must be selected and the
    // playhead set before it is called. The time comes from the same clock the button's gate
    // reads, so the cut falls where the button was judged.
    connect(split_, &QPushButton::clicked, this, [this] {
        VideoEditProject& project = context_.project;
        project.selectClips({clip_.id});
        project.setPlayheadTime(context_.clock.time());
        project.splitAtPlayhead();
    });
    connect(delete_, &QPushButton::clicked, this, [this] { context_.project.deleteSelection(); });
    // Split follows the clock itself: only while the playhead lies inside the clip.
    splitGate_ = PlayheadDisabledModifier::attach(
        *split_, context_.clock, [this] { return !canSplit(refreshed_, context_.clock.time()); });
}

// Tells how much of the playhead's movement matters to these sections. With an animation or a
// volume curve the time itself is part of the result, so it differs at each new position.
// Otherwise the time stays 0 and two bits remain: 1 while the clip can be split, 2 while the
// playhead is on it. For a plain clip from 2 s to 5 s, moving from 3 to 3.5 leaves the split bit
// set, while reaching 5 clears it.
InspectorSection::TimeView ClipSections::timeView(double playhead) const {
    const EditClip& c = refreshed_;
    if (c.animation || !c.volumeCurve.empty()) return {playhead, 0};
    return {0, (canSplit(c, playhead) ? 1 : 0) | (EditTiming::isPlayheadOnClip(c, playhead) ? 2 : 0)};
}

// Brings the whole column in line with the project state. A clip the state no longer holds is
// shown from the copy taken at construction.
void ClipSections::refresh() {
    PerfCounters::countBody("ClipSections");
    const TimelineState& state = context_.project.state();
    const EditClip* found = state.clip(clip_.id);
    const EditClip& c = found ? *found : clip_;
    // Kept as a copy and not a reference, because the Split gate and timeView() use it between
    // refreshes, when the state may have changed.
    refreshed_ = c;
    const char* symbol = "film";
    switch (InspectorSelection::clipSymbol(c)) {
        case InspectorSelection::ClipSymbol::audio: symbol = "music.note"; break;
        case InspectorSelection::ClipSymbol::photo: symbol = "photo"; break;
        case InspectorSelection::ClipSymbol::film: break;
    }
    // A new pixmap lays the header out again: set only when the kind of clip changed.
    if (symbol != shownSymbol_) {
        shownSymbol_ = symbol;
        keepSymbol(symbol_, symbol, 14, 0.6);  // in the secondary ink
        // Named for whoever asks which one it is; a person is shown no tooltip here.
        symbol_->setProperty("symbol", QString::fromLatin1(symbol));
    }
    const QString name = QString::fromStdString(c.mediaName());
    // Qt gives a child widget a width of 100 until it is laid out, so at 100 or less the width
    // says nothing yet and 238 is used. A section 262 wide gives the same 238. Eliding in the
    // middle keeps both the start of the name and its ending readable.
    name_->setText(name_->fontMetrics().elidedText(name, Qt::ElideMiddle, width() > 100 ? width() - 24 : 238));
    const std::string caption = InspectorSelection::clipCaption(c);
    caption_->setText(QString::fromStdString(caption));
    caption_->setVisible(!caption.empty());

    // Each optional section is refreshed only while it is shown. A hidden one keeps its old
    // contents, so showing it must always go together with a refresh.
    const InspectorSelection::ClipRows rows = InspectorSelection::clipRows(state, c);
    upscaleRow_->setVisible(rows.upscale);
    if (rows.upscale) upscale_->refresh();
    speed_->refresh();
    soundRow_->setVisible(rows.sound);
    if (rows.sound) sound_->refresh();
    transitionRow_->setVisible(rows.transition);
    if (rows.transition) transition_->refresh();
    transform_->setVisible(rows.transform);
    if (rows.transform) transform_->refresh();
    // Animation has no flag of its own: it comes and goes with the transform section.
    animation_->setVisible(rows.transform);
    if (rows.transform) animation_->refresh();
    // Done last and on every refresh, because the clip's bounds may have changed while the clock
    // stands still, and the gate must then judge the new refreshed_.
    splitGate_->evaluate();
}

}  // namespace tavlen
