/*
 * Stacks the column's parts in one vertical layout and decides which of them are visible. The
 * preview and the transport bar are built once, while the missing-media bar and the start screen
 * may be set, replaced or removed later. Four project signals and both setters end in the same
 * function, which works out the visible parts again from the project's present state, so no setter
 * has to know what was shown before.
 */
#include "Tavlen/editor/preview/PreviewColumnView.h"

#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/canvas/ClipTransformCanvas.h"
#include "Tavlen/editor/canvas/ShapeOverlayCanvas.h"
#include "Tavlen/editor/canvas/TextOverlayCanvas.h"
#include "Tavlen/editor/preview/CoverCanvasLayer.h"
#include "Tavlen/editor/preview/PreviewView.h"
#include "Tavlen/editor/preview/TransportBar.h"

#include <QFrame>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <memory>

namespace tavlen {

namespace {

QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setFixedHeight(1);
    line->setForegroundRole(QPalette::Mid);
    return line;
}

}  // namespace

PreviewColumnView::PreviewColumnView(VideoEditProject& project, QWidget* parent) : QWidget(parent), project_(project) {
    setObjectName("PreviewColumnView");
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);

    missingDivider_ = divider(this);
    missingDivider_->hide();
    middle_ = new QStackedWidget(this);
    preview_ = new PreviewView(project, middle_);
    // Bottom to top; presses are offered text first, then shapes, then clips.
    PlayerClock& clock = project.clock();
    // Each call puts its layer above the earlier ones, so this order decides both what covers what
    // and who is offered a press first.
    preview_->addLayer(std::make_unique<CoverCanvasLayer>(project, clock));
    preview_->addLayer(std::make_unique<ClipTransformCanvas>(project, clock));
    preview_->addLayer(std::make_unique<ShapeOverlayCanvas>(project, clock));
    preview_->addLayer(std::make_unique<TextOverlayCanvas>(project, clock));
    middle_->addWidget(preview_);
    transport_ = new TransportBar(project, this);

    column_->addWidget(missingDivider_);
    // The only stretch in the column: spare height goes to the middle, and the parts above and
    // below keep their own.
    column_->addWidget(middle_, 1);
    column_->addWidget(divider(this));
    column_->addWidget(transport_);

    connect(&project, &VideoEditProject::stateChanged, this, &PreviewColumnView::follow);
    connect(&project, &VideoEditProject::importingCountChanged, this, &PreviewColumnView::follow);
    connect(&project, &VideoEditProject::documentURLChanged, this, &PreviewColumnView::follow);
    connect(&project, &VideoEditProject::missingMediaChanged, this, &PreviewColumnView::follow);
    follow();
}

bool PreviewColumnView::showsStartScreen(const VideoEditProject& project) {
    // All three must hold. An import started in an empty untitled project raises the count to 1,
    // and the preview replaces the start screen before the first clip arrives.
    return project.state().isEmpty() && project.isUntitled() && project.importingCount() == 0;
}

bool PreviewColumnView::isShowingStartScreen() const { return startScreen_ && middle_->currentWidget() == startScreen_; }

void PreviewColumnView::setMissingMediaBar(QWidget* bar) {
    // The column owns the bar it was given: the former one is deleted when control returns to the
    // event loop, and null leaves the column without one.
    if (missingBar_) missingBar_->deleteLater();
    missingBar_ = bar;
    if (bar) {
        bar->setParent(this);
        // Index 0 places the bar above its divider, which has been in the layout since
        // construction.
        column_->insertWidget(0, bar);
    }
    follow();
}

void PreviewColumnView::setStartScreen(QWidget* screen) {
    if (startScreen_) {
        // Removing a page from the stack does not delete it, so the deletion is asked for
        // separately.
        middle_->removeWidget(startScreen_);
        startScreen_->deleteLater();
    }
    startScreen_ = screen;
    if (screen) middle_->addWidget(screen);
    follow();
}

// The divider appears only together with a bar, even if media are missing. Likewise the preview
// stays in the middle for a new project until a start screen has been set.
void PreviewColumnView::follow() {
    const bool missing = missingBar_ && !project_.missingMedia().empty();
    if (missingBar_) missingBar_->setVisible(missing);
    missingDivider_->setVisible(missing);
    middle_->setCurrentWidget(startScreen_ && showsStartScreen(project_) ? startScreen_ : static_cast<QWidget*>(preview_));
}

}  // namespace tavlen
