/*
 * Shows what can be done to several selected clips at once. refresh() drives it: it draws two
 * lists from the selection, the picture clips and the clips with sound, and replaces the controls
 * of a list only when that list differs from the one they were built for. Otherwise the existing
 * controls are just refreshed. The constructor makes the frame alone, so the animation and sound
 * controls do not exist before the first refresh().
 */
#include "Tavlen/editor/inspector/MultiClipSection.h"

#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/inspector/InspectorSelection.h"
#include "Tavlen/editor/inspector/MultiClipAnimationSection.h"
#include "Tavlen/editor/inspector/SoundSceneControls.h"
#include "model/project/Localized.h"
#include "Tavlen/media/perf/PerfCounters.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavlen {

namespace {
// The number goes in after the lookup, since the key for the translation is the text with %d. A
// text without %d comes back unchanged.
QString withCount(std::string_view format, std::size_t count) {
    return InspectorWidgets::text(format).replace(QStringLiteral("%d"), QString::number(count));
}
}  // namespace

MultiClipSection::MultiClipSection(const InspectorContext& context, QWidget* parent)
    : InspectorSection(parent), context_(context), headline_(new QLabel(this)), sceneRow_(new QWidget(this)),
      sceneLayout_(new QVBoxLayout(sceneRow_)), export_(InspectorWidgets::button("Export…", "square.and.arrow.up", this)),
      delete_(InspectorWidgets::button("Delete", "trash", this, true)) {
    setObjectName("MultiClipSection");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    QFont headline = headline_->font();
    headline.setPixelSize(13);
    headline.setWeight(QFont::DemiBold);
    headline_->setFont(headline);
    column->addWidget(headline_);
    QLabel* note = InspectorWidgets::captionLabel(
        "Drag any selected clip to move them together. Export can render just the selection.", this);
    note->setWordWrap(true);
    column->addWidget(note);
    animationLayout_ = new QVBoxLayout;
    animationLayout_->setContentsMargins(0, 0, 0, 0);
    animationLayout_->setSpacing(16);
    // Made once and kept through every rebuild of the animation controls; refresh() only shows or
    // hides it.
    animationDivider_ = InspectorWidgets::divider(this);
    animationDivider_->hide();
    animationLayout_->addWidget(animationDivider_);
    column->addLayout(animationLayout_);
    sceneLayout_->setContentsMargins(0, 0, 0, 0);
    sceneLayout_->setSpacing(16);
    column->addWidget(sceneRow_);
    auto* row = new QHBoxLayout;
    row->addWidget(export_);
    row->addStretch(1);
    row->addWidget(delete_);
    column->addLayout(row);
    InspectorWidgets::help(export_, "Render just the selected clips to a video file");
    InspectorWidgets::help(delete_, "Remove the selected clips from the timeline", HelpShortcut::captionOnly("\u232B"));
    connect(export_, &QPushButton::clicked, this, [this] {
        // The callback may be empty, and then the click does nothing.
        if (context_.onExport) context_.onExport();
    });
    connect(delete_, &QPushButton::clicked, this, [this] { context_.project.deleteSelection(); });
}

void MultiClipSection::refresh() {
    PerfCounters::countBody("MultiClipSection");
    const EditSelection& selection = context_.project.selection();
    headline_->setText(withCount("%d clips selected", selection.clipIDs.size()));
    std::vector<platform::Uuid> pictures =
        InspectorSelection::selectedPictureClipIDs(context_.project.state(), selection);
    // The order counts as well as the content: going from A, B to A, C or to B, A rebuilds, and
    // going from A to nothing only removes. With no picture clips before or after, nothing is
    // built.
    if (pictures != pictureIDs_ || (!animation_ && !pictures.empty())) {
        pictureIDs_ = std::move(pictures);
        if (animation_) {
            // deleteLater() leaves the old controls alive until control is back in the event loop,
            // so they are hidden now to keep them from showing beside the new ones. Deferring the
            // deletion also spares a control whose own signal led to this refresh.
            animation_->hide();
            animation_->deleteLater();
            animation_ = nullptr;
        }
        if (!pictureIDs_.empty()) {
            animation_ = new MultiClipAnimationSection(context_, pictureIDs_, this);
            // Position 0 puts the new controls above the divider, which is still in this layout.
            animationLayout_->insertWidget(0, animation_);
            animation_->show();  // at once, not when the layout gets round to it
        }
    }
    // The presets are set apart from what follows them by a divider of their own.
    animationDivider_->setVisible(animation_ != nullptr);
    if (animation_) animation_->refresh();
    std::vector<platform::Uuid> ids = InspectorSelection::selectedClipIDsWithSound(context_.project.state(), selection);
    // The second test makes the first call build the controls even for an empty list, which is why
    // scene_ can be used below without a check.
    if (ids != soundIDs_ || !scene_) {
        // The list or its length changed: the controls are made for the new list (never
        // during a drag, which changes values only).
        soundIDs_ = std::move(ids);
        // Clears both the controls and their divider. takeAt() hands over the layout item but not
        // the widget in it, so each is disposed of separately: the item at once, the widget later.
        while (QLayoutItem* item = sceneLayout_->takeAt(0)) {
            if (item->widget()) item->widget()->deleteLater();
            delete item;
        }
        scene_ = new SoundSceneControls(context_, soundIDs_,
                                        withCount("Applies to all %d clips with sound selected", soundIDs_.size()),
                                        sceneRow_);
        sceneLayout_->addWidget(scene_);
        sceneLayout_->addWidget(InspectorWidgets::divider(sceneRow_));
    }
    // With no sound in the selection the whole row goes, divider included, while the controls stay
    // in place for the next list.
    sceneRow_->setVisible(!soundIDs_.empty());
    scene_->refresh();
}

}  // namespace tavlen
