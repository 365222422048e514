#pragma once
// "Animation" for several selected picture clips: the same rows as one clip's section, showing
// what the clips share ("Mixed" or 0.6 where they differ) and setting every listed clip at once.
#include "Tavlen/editor/inspector/InspectorContext.h"

#include "platform/system/Uuid.h"

#include <QWidget>

#include <vector>

class QLabel;

namespace tavlen {

class ClipPresetRow;
class InspectorSliderRow;

class MultiClipAnimationSection final : public QWidget {
    Q_OBJECT
public:
    MultiClipAnimationSection(const InspectorContext& context, std::vector<platform::Uuid> clipIDs, QWidget* parent);
    void refresh();

    ClipPresetRow* entranceRow() const { return in_; }
    ClipPresetRow* exitRow() const { return out_; }
    InspectorSliderRow* intensityRow() const { return intensity_; }
    QLabel* caption() const { return caption_; }

private:
    void wireLength(ClipPresetRow* row, bool fadeOut);

    InspectorContext context_;
    std::vector<platform::Uuid> ids_;
    QLabel* caption_;
    ClipPresetRow* in_;
    ClipPresetRow* out_;
    InspectorSliderRow* intensity_;
};

}  // namespace tavlen
