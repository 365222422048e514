/*
 * Shows and edits a clip's position, scale, rotation, opacity and easing at the playhead, with
 * flip and crop rows below. A typed value reaches applyField() through mutate() and a scrubbed one
 * through liveEdit(), so both change the state by the same path. refresh() goes the other way: it
 * sets the field ranges, has the fields read the clip again and updates the buttons and the easing
 * row. Rows, keyframe buttons and reset buttons share one index from 0 to 3, and index 4 stands
 * for the whole clip among the keyframe buttons and for easing among the resets. The Position row
 * also breaks into two lines when the section gets narrow.
 */
#include "Tavlen/editor/inspector/ClipTransformSection.h"

#include "Tavlen/editor/controller/ProjectClipCommands.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "model/edits/ClipTransformEdits.h"
#include "Tavlen/editor/inspector/ClipFlipCropRows.h"
#include "Tavlen/editor/inspector/InspectorWidgets.h"
#include "Tavlen/editor/inspector/KeyframeControls.h"
#include "Tavlen/editor/inspector/TransformRules.h"
#include "Tavlen/editor/inspector/fields/InspectorScrubbableNumberField.h"
#include "Tavlen/media/perf/PerfCounters.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tavlen {

namespace {
// The constructor fills keyframes_ in this order, while keyframes() indexes it by the enum's own
// value, so the two orders must agree.
constexpr std::array<KeyframeProperty, 4> kRowProperty{KeyframeProperty::position, KeyframeProperty::scale,
                                                       KeyframeProperty::rotation, KeyframeProperty::opacity};
// The fifth title has no entry in kRowProperty; it is for the easing row, which is built after the
// loop.
constexpr const char* kRowTitles[5] = {"Position", "Scale", "Rotation", "Opacity", "Easing"};
// The order here is the order in the list. The combo box stores the enum value with each title and
// is searched by it, so entries can be moved freely, but an easing missing here would leave the
// box with nothing selected.
constexpr std::pair<KeyframeEasing, const char*> kEasings[7] = {
    {KeyframeEasing::linear, "Linear"},       {KeyframeEasing::easeIn, "Ease in"},
    {KeyframeEasing::easeOut, "Ease out"},    {KeyframeEasing::easeInOut, "Ease in and out"},
    {KeyframeEasing::snap, "Snap"},           {KeyframeEasing::overshoot, "Overshoot"},
    {KeyframeEasing::spring, "Spring"}};

// Wrapping is switched off so that a unit or axis letter stays on one line. The text is shown as
// passed, so a caller runs it through InspectorWidgets::text() first where that is wanted.
QLabel* small(const QString& text, QWidget* parent) {
    QLabel* l = InspectorWidgets::noteLabel({}, parent);
    l->setWordWrap(false);
    l->setText(text);
    return l;
}
}  // namespace

ClipTransformSection::ClipTransformSection(const InspectorContext& context, EditClip clip, QWidget* parent)
    : QWidget(parent), context_(context), clip_(std::move(clip)) {
    setObjectName("ClipTransformSection");
    QVBoxLayout* column = InspectorWidgets::dividedColumn(this, 7);
    rows_ = column;

    auto* header = new QHBoxLayout;
    header->setSpacing(5);
    header->addWidget(InspectorWidgets::titleLabel("Transform", this));
    header->addStretch(1);
    // No property is given, so these buttons act for the clip as a whole; keyframes() returns them
    // when asked without a property.
    keyframes_[4] = new KeyframeControls(context_, clip_.id, std::nullopt, this);
    header->addWidget(keyframes_[4]);
    resetAll_ = InspectorWidgets::symbolButton("arrow.counterclockwise", this);
    InspectorWidgets::help(resetAll_, "Reset all transform adjustments");
    header->addWidget(resetAll_);
    column->addLayout(header);
    connect(resetAll_, &QToolButton::clicked, this,
            [this] { ProjectClipCommands::resetTransform(context_.project, clip_.id); });

    const PixelSize size = context_.project.renderSize();
    for (int row = 0; row < 4; ++row) {
        QHBoxLayout* line = InspectorWidgets::rowForm(kRowTitles[row], this, column);
        switch (row) {
            case 0: {
                // Where the column is too narrow for both fields beside the title, keyframe and
                // Reset buttons, Y moves to a line of its own (wrapPosition).
                line->addWidget(small(InspectorWidgets::text("X"), this));
                line->addWidget(makeField(x, -size.width / 2.0, size.width / 2.0, 0, 55));
                // The letter and its field sit in one box so that wrapPosition() can move them
                // between the two lines as one widget.
                yBox_ = new QWidget(this);
                auto* yRow = new QHBoxLayout(yBox_);
                yRow->setContentsMargins(0, 0, 0, 0);
                yRow->setSpacing(line->spacing());
                yRow->addWidget(small(InspectorWidgets::text("Y"), yBox_));
                yRow->addWidget(makeField(y, -size.height / 2.0, size.height / 2.0, 0, 55));
                // makeField() creates its fields as children of the section; this one has to
                // belong to the box it moves with.
                fields_[y]->setParent(yBox_);
                line->addWidget(yBox_);
                positionLine_ = line;
                break;
            }
            case 1:
                line->addWidget(makeField(scale, 1, 400, 0, 52));
                line->addWidget(small("%", this));
                break;
            case 2:
                line->addWidget(makeField(rotation, -360, 360, 1, 62));
                line->addWidget(small("°", this));
                break;
            default:
                line->addWidget(makeField(opacity, 0, 100, 0, 52));
                line->addWidget(small("%", this));
                break;
        }
        keyframes_[static_cast<std::size_t>(row)] = new KeyframeControls(context_, clip_.id, kRowProperty[row], this);
        line->addWidget(keyframes_[static_cast<std::size_t>(row)]);
        // makeReset() also stores the button in resets_, which the width sum for the Y line below
        // relies on.
        line->addWidget(makeReset(row));
        if (row == 0) {
            // The Y field's line when Position wraps: the field right under the X field.
            yLine_ = new QHBoxLayout;
            yLine_->setSpacing(line->spacing());
            yLine_->addStretch(1);
            // Leaves the space that the keyframe and reset buttons take on the line above, so the
            // Y field ends where the X field does. A spacer gets no layout spacing of its own, so
            // both gaps are counted here: buttons 20 and 24 wide with a spacing of 6 give 20 + 24
            // + 12 = 56.
            yLine_->addSpacing(keyframes_[0]->sizeHint().width() + resets_[0]->sizeHint().width() + 2 * line->spacing());
            column->addLayout(yLine_);
        }
    }

    // Title, box and reset button share a widget so that refresh() can hide the whole row when
    // there is no easing to show.
    easingRow_ = new QWidget(this);
    auto* easingColumn = new QVBoxLayout(easingRow_);
    easingColumn->setContentsMargins(0, 0, 0, 0);
    QHBoxLayout* easingLine = InspectorWidgets::rowForm(kRowTitles[4], easingRow_, easingColumn);
    easing_ = new QComboBox(easingRow_);
    // A long easing's name is cut in a narrow column rather than widening it.
    easing_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    easing_->setMinimumContentsLength(10);
    for (const auto& [easing, title] : kEasings) easing_->addItem(InspectorWidgets::text(title), static_cast<int>(easing));
    InspectorWidgets::help(easing_, "How the values move from the keyframe before the playhead to the next one");
    easingLine->addWidget(easing_);
    easingLine->addWidget(makeReset(4));
    column->addWidget(easingRow_);
    // activated reports a choice by the user, and the easing is read from the item's data, not
    // from its position in the list.
    connect(easing_, &QComboBox::activated, this, [this](int index) {
        if (refreshing_) return;
        const auto easing = static_cast<KeyframeEasing>(easing_->itemData(index).toInt());
        ProjectClipCommands::setEasingAtPlayhead(context_.project, easing, clip_.id, context_.playback());
    });

    flipCrop_ = new ClipFlipCropRows(context_, clip_, this);
    column->addWidget(flipCrop_);

    // The section's own least width is the one with Position on two lines; the row wraps below
    // its one-line width.
    layout()->setSizeConstraint(QLayout::SetNoConstraint);
    // Position is measured on one line, then wrapped, then put back. If the widths came out as 330
    // and 250, a section 300 wide would wrap, and 250 would be what the row asks for at least.
    // Both are taken once, so anything that widens the row must be added before this point.
    oneLineWidth_ = positionLine_->minimumSize().width();
    wrapPosition(true);
    wrappedWidth_ = positionLine_->minimumSize().width();
    wrapPosition(false);
}

QSize ClipTransformSection::minimumSizeHint() const {
    // The widest shown row, Position counted as wrapped.
    int width = 0;
    for (int i = 0; i < rows_->count(); ++i) {
        QLayoutItem* row = rows_->itemAt(i);
        // On one line the Position row would report its full width as its minimum, and a parent
        // respecting that would never make the section narrow enough to wrap. Its wrapped width is
        // therefore used in either state.
        width = std::max(width, row == positionLine_ ? wrappedWidth_ : row->minimumSize().width());
    }
    return {width, layout()->minimumSize().height()};
}

// The choice rests on the width alone, and a section exactly as wide as the one-line row stays
// unwrapped. The extra height of a second line therefore cannot by itself undo the wrap.
void ClipTransformSection::resizeEvent(QResizeEvent* event) {
    // The rows beside Position need no more than their least widths.
    wrapPosition(event->size().width() < oneLineWidth_);
    QWidget::resizeEvent(event);
}

void ClipTransformSection::wrapPosition(bool wrap) {
    // A call before both lines exist, or one that asks for the present state, does nothing, so
    // resizing does not rebuild the layout at every step.
    if (!positionLine_ || !yLine_ || wrap == wrapped_) return;
    wrapped_ = wrap;
    if (wrap) {
        positionLine_->removeWidget(yBox_);
        // Index 1 lies between the leading stretch and the spacing that stands in for the buttons.
        yLine_->insertWidget(1, yBox_);
    } else {
        yLine_->removeWidget(yBox_);
        // After the X field: title, stretch, "X", field.
        positionLine_->insertWidget(4, yBox_);
    }
    // The column's own measure is kept until it is told; the section's follows from it.
    for (QLayout* l : {static_cast<QLayout*>(positionLine_), static_cast<QLayout*>(yLine_), rows_, layout()})
        l->invalidate();
    // Wrapping changes the section's height, so the layout around it has to ask for the size hints
    // again.
    updateGeometry();
}

KeyframeControls* ClipTransformSection::keyframes(std::optional<KeyframeProperty> property) const {
    if (!property) return keyframes_[4];
    return keyframes_[static_cast<std::size_t>(*property)];
}

const EditClip& ClipTransformSection::current() const {
    const EditClip* c = context_.project.state().clip(clip_.id);
    return c ? *c : clip_;
}

// Works on the state it is given and never on the project's own, which lets mutate() and
// liveEdit() share it. The value is in the field's units, such as percent, and a clip missing from
// that state leaves it unchanged.
void ClipTransformSection::applyField(Field f, double value, TimelineState& s) const {
    const PlayheadContext at = context_.at();
    const EditClip* clip = s.clip(clip_.id);
    if (!clip) return;
    std::optional<StateEdit> edit;
    if (f == rotation) {
        edit = ClipTransformEdits::rotationEdit(s, clip_.id, value, at.time);
    } else if (f == opacity) {
        // The field counts in percent and the clip in fractions: 35 becomes 0.35.
        edit = ClipTransformEdits::opacityEdit(s, clip_.id, value / 100, at.time);
    } else {
        // Infinity or NaN would spread into the clip's centre or size, so it stops here.
        if (!std::isfinite(value)) return;
        // The edit starts from the placement shown at the playhead, keyframes included, because
        // placementEdit() takes centre and size together. Changing X thus passes on Y and the size
        // as they are seen at that moment.
        const ClipPlacement p = KeyframeEdits::shownAt(*clip, at).placement;
        const ClipPlacement n = f == x   ? TransformRules::withX(p, value, at.canvasWidth)
                                : f == y ? TransformRules::withY(p, value, at.canvasHeight)
                                         : TransformRules::withScale(
                                               p, clip->fittedPlacement(at.canvasWidth, at.canvasHeight), value);
        edit = ClipTransformEdits::placementEdit(s, clip_.id, n.centerX, n.centerY, n.width, n.height, at);
    }
    // An empty edit leaves the state alone; otherwise it runs inside the caller's mutate() or
    // liveEdit().
    if (edit) (*edit)(s);
}

InspectorScrubbableNumberField* ClipTransformSection::makeField(Field f, double lower, double upper, int digits,
                                                               int width) {
    // The values are listed in the order of Field, whose members index this array as well as
    // fields_. A new field needs its place in both.
    NumberBinding binding{[this, f] {
                              const TransformRules::Shown v = TransformRules::shown(
                                  context_.project.state().clip(clip_.id), clip_, context_.at());
                              const double values[5] = {v.x, v.y, v.scale, v.rotation, v.opacity};
                              return values[f];
                          },
                          [this, f](double value) {
                              context_.project.mutate([&](TimelineState& s) { applyField(f, value, s); });
                          }};
    auto* field = new InspectorScrubbableNumberField(binding, lower, upper, digits, width, this);
    field->onScrubBegin = [this] { context_.project.beginLiveEdit(); };
    field->onScrubChanged = [this, f](double value) {
        // Every step starts from the state kept when the scrub began.
        context_.project.liveEdit([&](TimelineState& s) { applyField(f, value, s); });
    };
    // A finished scrub and a cancelled one leave the live edit by different calls, so both
    // handlers are needed to close what onScrubBegin opened.
    field->onScrubEnd = [this] { context_.project.endLiveEdit(true); };
    field->onScrubCancel = [this] { context_.project.cancelLiveEdit(); };
    fields_[f] = field;
    return field;
}

QToolButton* ClipTransformSection::makeReset(int row) {
    QToolButton* b = InspectorWidgets::symbolButton("arrow.counterclockwise", this);
    InspectorWidgets::help(b, "Reset");
    resets_[static_cast<std::size_t>(row)] = b;
    connect(b, &QToolButton::clicked, this, [this, row] { reset(row); });
    return b;
}

void ClipTransformSection::reset(int row) {
    VideoEditProject& project = context_.project;
    const ClockPlayback playback = context_.playback();
    // Easing is handled first because kRowProperty has four entries and row 4 would read past its
    // end.
    if (row == 4) {
        ProjectClipCommands::setEasingAtPlayhead(project, KeyframeEasing::linear, clip_.id, playback);
        return;
    }
    const KeyframeProperty property = kRowProperty[static_cast<std::size_t>(row)];
    const EditClip& c = current();
    // A property with keyframes is reset through them, since its value comes from more than one
    // moment. The code below serves the plain value.
    if (KeyframeEdits::hasKeyframes(c, property)) {
        ProjectClipCommands::resetKeyframes(project, clip_.id, property, playback);
        return;
    }
    const PlayheadContext at = context_.at();
    const ClipPlacement p = KeyframeEdits::shownAt(c, at).placement;
    // Position takes the fitted centre and keeps the shown size, while Scale does the reverse. A
    // clip at half size in a corner thus keeps its half size when Position is reset.
    const ClipPlacement fitted = c.fittedPlacement(at.canvasWidth, at.canvasHeight);
    switch (property) {
        case KeyframeProperty::position:
            ProjectClipCommands::setPlacement(project, clip_.id, fitted.centerX, fitted.centerY, p.width, p.height,
                                              playback);
            break;
        case KeyframeProperty::scale:
            ProjectClipCommands::setPlacement(project, clip_.id, p.centerX, p.centerY, fitted.width, fitted.height,
                                              playback);
            break;
        case KeyframeProperty::rotation: ProjectClipCommands::setRotation(project, clip_.id, 0, playback); break;
        // This command takes the stored fraction, so 1 means the 100 shown in the field.
        case KeyframeProperty::opacity: ProjectClipCommands::setOpacity(project, clip_.id, 1, playback); break;
    }
}

void ClipTransformSection::refresh() {
    PerfCounters::countBody("ClipTransformSection");
    const EditClip& c = current();
    const PixelSize size = context_.project.renderSize();
    // The render size can differ from the one the fields were built with, so the limits are set
    // again before the values are read. At 1920 by 1080, X runs from -960 to 960 and Y from -540
    // to 540; dividing by 2.0 keeps the half of an odd size.
    fields_[x]->setRange(-size.width / 2.0, size.width / 2.0);
    fields_[y]->setRange(-size.height / 2.0, size.height / 2.0);
    for (InspectorScrubbableNumberField* f : fields_) f->refresh();
    resets_[0]->setEnabled(TransformRules::canResetPosition(c));
    resets_[1]->setEnabled(TransformRules::canResetScale(c));
    resets_[2]->setEnabled(TransformRules::canResetRotation(c));
    resets_[3]->setEnabled(TransformRules::canResetOpacity(c));
    // This follows a single test on the clip, not the four row tests above.
    resetAll_->setEnabled(c.needsCompositing());
    for (KeyframeControls* k : keyframes_) k->refresh();

    const std::optional<KeyframeEasing> easing =
        ProjectClipCommands::easingAtPlayhead(context_.project, clip_.id, context_.playback());
    // isVisibleTo() tells whether the row itself is hidden, even while the section is not on
    // screen. isVisible() would be false then, and a row that should show would count as changed
    // at each refresh.
    if (easingRow_->isVisibleTo(this) != easing.has_value()) {
        easingRow_->setVisible(easing.has_value());
        // The least width is the section's own measure: the column asks again.
        updateGeometry();
    }
    // Without an easing the box falls back to linear, which also leaves the reset button disabled.
    const KeyframeEasing shown = easing.value_or(KeyframeEasing::linear);
    // The combo box handler returns at once while this is set, so showing an easing cannot write
    // it back to the clip.
    refreshing_ = true;
    easing_->setCurrentIndex(easing_->findData(static_cast<int>(shown)));
    refreshing_ = false;
    resets_[4]->setEnabled(shown != KeyframeEasing::linear);
    flipCrop_->refresh();
}

}  // namespace tavlen
