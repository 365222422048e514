#pragma once
// Previous keyframe, add or remove a keyframe at the playhead, next keyframe: for one
// property of a clip, or (no property) for all four together.
#include "Tavlen/editor/inspector/InspectorContext.h"

#include <QWidget>

#include <optional>
#include <utility>

class QToolButton;

namespace tavlen {

class KeyframeControls final : public QWidget {
    Q_OBJECT
public:
    KeyframeControls(const InspectorContext& context, const platform::Uuid& clipID,
                     std::optional<KeyframeProperty> property, QWidget* parent);
    void refresh();

    QToolButton* previousButton() const { return previous_; }
    QToolButton* toggleButton() const { return toggle_; }
    QToolButton* nextButton() const { return next_; }
    // Whether the diamond shows a key at the playhead.
    bool showsKeyAtPlayhead() const { return atPlayhead_; }

private:
    InspectorContext context_;
    platform::Uuid clipID_;
    std::optional<KeyframeProperty> property_;
    QToolButton* previous_;
    QToolButton* toggle_;
    QToolButton* next_;
    bool atPlayhead_ = false;
    // The diamond on the toggle (filled, ink): drawn again only when one of them changes.
    std::optional<std::pair<bool, unsigned>> drawnDiamond_;
};

}  // namespace tavlen
