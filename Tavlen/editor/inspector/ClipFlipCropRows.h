#pragma once
// The last rows of the transform section: two flip toggles, the crop menu of centred aspect
// crops, and four crop edge fields in percent of the source picture.
#include "Tavlen/editor/inspector/InspectorContext.h"
#include "model/timeline/EditClip.h"

#include <QWidget>

#include <array>

class QToolButton;

namespace tavlen {

class InspectorScrubbableNumberField;

class ClipFlipCropRows final : public QWidget {
    Q_OBJECT
public:
    ClipFlipCropRows(const InspectorContext& context, EditClip clip, QWidget* parent);
    void refresh();

    QToolButton* flipButton(bool vertical) const { return vertical ? flipV_ : flipH_; }
    QToolButton* flipReset() const { return flipReset_; }
    QToolButton* cropMenu() const { return cropMenu_; }
    QToolButton* cropReset() const { return cropReset_; }
    // Left, right, top, bottom.
    InspectorScrubbableNumberField* edgeField(int index) const { return edges_[static_cast<std::size_t>(index)]; }
    // Chooses the crop menu's item: 0 "None", then the presets in menu order.
    void chooseCrop(int item);

private:
    const EditClip& current() const;

    InspectorContext context_;
    EditClip clip_;
    QToolButton* flipH_;
    QToolButton* flipV_;
    QToolButton* flipReset_;
    QToolButton* cropMenu_;
    QToolButton* cropReset_;
    std::array<InspectorScrubbableNumberField*, 4> edges_{};
};

}  // namespace tavlen
