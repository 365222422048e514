/*
 * Builds the three small buttons that step between a clip's keyframes and add or remove one at the
 * playhead. A click goes straight to ProjectClipCommands with a playback read at that moment.
 * Nothing in the click handlers updates the buttons, so their enabled state and the diamond change
 * only when refresh() is called. With a property set, tests and commands cover that one alone;
 * without one, a test passes as soon as a single property of kAllKeyframeProperties passes it.
 */
#include "Tavlen/editor/inspector/KeyframeControls.h"

#include "Tavlen/editor/controller/ProjectClipCommands.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/inspector/InspectorWidgets.h"
#include "Tavlen/editor/toolbar/SymbolIcon.h"
#include "model/edits/EditTiming.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

#include <string_view>

namespace tavlen {

namespace {
// The corners lie 8 from the centre (12, 12) of the 24 by 24 pixmap, which leaves a margin of 4
// for the outline: the pen is 2 wide and half of it falls outside the path.
QIcon diamond(bool filled, const QColor& ink) {
    QPixmap pm(24, 24);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.moveTo(12, 4);
    path.lineTo(20, 12);
    path.lineTo(12, 20);
    path.lineTo(4, 12);
    path.closeSubpath();
    p.setPen(QPen(ink, 2));
    p.setBrush(filled ? QBrush(ink) : Qt::NoBrush);
    p.drawPath(path);
    return QIcon(pm);
}

QToolButton* mini(QWidget* parent, std::string_view symbol) {
    auto* b = new QToolButton(parent);
    b->setAutoRaise(true);
    // Without a focus policy, a click on the button leaves the keyboard focus where it was.
    b->setFocusPolicy(Qt::NoFocus);
    b->setFixedSize(12, 16);
    // The toggle passes no symbol and stays without an icon until the first refresh() draws its
    // diamond.
    if (!symbol.empty()) b->setIcon(SymbolIcon::icon(symbol));
    b->setIconSize(QSize(9, 9));
    return b;
}

bool anyOf(const std::optional<KeyframeProperty>& property, const auto& test) {
    if (property) return test(*property);
    for (KeyframeProperty p : kAllKeyframeProperties)
        if (test(p)) return true;
    return false;
}
}  // namespace

KeyframeControls::KeyframeControls(const InspectorContext& context, const platform::Uuid& clipID,
                                   std::optional<KeyframeProperty> property, QWidget* parent)
    : QWidget(parent), context_(context), clipID_(clipID), property_(property),
      previous_(mini(this, "chevron.left")), toggle_(mini(this, {})), next_(mini(this, "chevron.right")) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(1);
    row->addWidget(previous_);
    row->addWidget(toggle_);
    row->addWidget(next_);
    InspectorWidgets::help(previous_, "Previous keyframe");
    InspectorWidgets::help(toggle_, "Add or remove a keyframe at the playhead");
    InspectorWidgets::help(next_, "Next keyframe");
    auto jump = [this](bool forward) {
        ClockPlayback playback = context_.playback();
        ProjectClipCommands::jumpToKeyframe(context_.project, clipID_, property_, forward, playback);
    };
    connect(previous_, &QToolButton::clicked, this, [jump] { jump(false); });
    connect(next_, &QToolButton::clicked, this, [jump] { jump(true); });
    connect(toggle_, &QToolButton::clicked, this, [this] {
        const ClockPlayback playback = context_.playback();
        if (property_) ProjectClipCommands::toggleKeyframe(context_.project, clipID_, *property_, playback);
        else ProjectClipCommands::toggleKeyframes(context_.project, clipID_, playback);
    });
}

void KeyframeControls::refresh() {
    const TimelineState& state = context_.project.state();
    // The clip is looked up by id on each call and its pointer is not kept. If the id is no longer
    // found, all three buttons are disabled and the diamond turns hollow and faint.
    const EditClip* clip = state.clip(clipID_);
    const ClockPlayback playback = context_.playback();
    const bool keyed = clip && anyOf(property_, [&](KeyframeProperty p) { return KeyframeEdits::hasKeyframes(*clip, p); });
    atPlayhead_ = clip && anyOf(property_, [&](KeyframeProperty p) {
                      return ProjectClipCommands::hasKeyframeAtPlayhead(context_.project, clipID_, p, playback);
                  });
    previous_->setEnabled(keyed);
    next_->setEnabled(keyed);
    // The same test as the keyframe edits make.
    toggle_->setEnabled(clip && EditTiming::isPlayheadOnClip(*clip, playback.time()));
    // Three looks: filled in the tint with a key at the playhead, hollow in full ink with keys
    // elsewhere on the clip, hollow in half ink with none.
    QColor ink = palette().color(QPalette::WindowText);
    if (atPlayhead_) ink = InspectorWidgets::tint();
    else if (!keyed) ink.setAlphaF(0.5f);
    // The ink is part of the comparison, so a changed palette or tint redraws the diamond even if
    // the key state is the same. The first call finds no stored value and always draws.
    const std::pair<bool, unsigned> drawn{atPlayhead_, ink.rgba()};
    if (drawnDiamond_ == drawn) return;
    drawnDiamond_ = drawn;
    toggle_->setIcon(diamond(atPlayhead_, ink));
}

}  // namespace tavlen
