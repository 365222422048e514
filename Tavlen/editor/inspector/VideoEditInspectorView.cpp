/*
 * Keeps exactly one section widget in a scrolling column and decides when it is reused or
 * replaced. Changes of the project, the paced playhead and the theme lead to evaluate(), which
 * picks a section kind, describes the selected item as a string key and compares that with the key
 * of the widget on show. An equal key refreshes the widget, a different one retires it and builds
 * another. Clock ticks pass through followTime() first, which compares them with shownTime_, so
 * each refresh has to be followed by an update of that value.
 */
#include "Tavlen/editor/inspector/VideoEditInspectorView.h"

#include "Tavlen/editor/controller/VideoEditProject.h"
#include "model/edits/SelectionEdits.h"
#include "Tavlen/editor/inspector/ClipSections.h"
#include "Tavlen/editor/inspector/InspectorProjectOverview.h"
#include "Tavlen/editor/inspector/ItemSections.h"
#include "Tavlen/editor/inspector/InspectorWidgets.h"
#include "Tavlen/editor/inspector/InspectorWheelGuard.h"
#include "Tavlen/editor/inspector/MultiClipSection.h"
#include "Tavlen/editor/inspector/TransitionSeamSection.h"
#include "Tavlen/editor/inspector/UpscaleInspectorHost.h"
#include "Tavlen/editor/workspace/AppTheme.h"
#include "Tavlen/media/perf/PerfCounters.h"
#include "Tavlen/media/playback/PacedPlayhead.h"
#include "Tavlen/media/playback/PlayerClock.h"

#include <QEvent>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tavlen {

namespace {
using Section = InspectorSelection::Section;

// The sections that come with the next part of the inspector say so in one line.
class PendingSection final : public InspectorSection {
public:
    explicit PendingSection(QWidget* parent) : InspectorSection(parent) {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(InspectorWidgets::noteLabel("This part of the inspector is not built yet.", this));
    }
    void refresh() override {}
};
}  // namespace

// content_ has no parent until the scroll area takes it over in setWidget(), and it must be
// declared before stack_, which is created on it. The playhead may be null; the clock alone then
// moves the displayed time.
VideoEditInspectorView::VideoEditInspectorView(VideoEditProject& project, PlayerClock& clock, PacedPlayhead* playhead,
                                               std::function<void()> onExport, QWidget* parent)
    : QWidget(parent), context_{project, clock, std::move(onExport)}, scroll_(new QScrollArea(this)),
      content_(new QWidget), stack_(new QVBoxLayout(content_)) {
    setObjectName("VideoEditInspectorView");
    setMinimumWidth(minimumWidth);
    setMaximumWidth(maximumWidth);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll_);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // An always visible bar keeps the content width steady when a short section gives way to a
    // tall one.
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    stack_->setContentsMargins(14, 14, 14, 14);
    stack_->setSpacing(16);
    // The stretch stays last because sections are inserted at index 0, which holds a short section
    // at the top of the column.
    stack_->addStretch(1);
    scroll_->setWidget(content_);
    // A wheel over a picker of any section scrolls the column until that picker has focus.
    InspectorWheelGuard::install(content_);
    applyBackground();
    // Behind the column: the sheets the upscale activity names for this project's window.
    if (UpscaleInspectorHost* host = UpscaleInspectorHost::installed()) host->makePresenter(project, this);

    connect(&project, &VideoEditProject::stateChanged, this, [this] { evaluate(); });
    connect(&project, &VideoEditProject::selectionChanged, this, [this] { evaluate(); });
    connect(&project, &VideoEditProject::renderSizeChanged, this, [this] { evaluate(); });
    connect(&project, &VideoEditProject::linkageEnabledChanged, this, [this] { evaluate(); });
    connect(&clock, &PlayerClock::timeChanged, this, &VideoEditInspectorView::followTime);
    if (playhead) connect(playhead, &PacedPlayhead::timeChanged, this, [this] { evaluate(); });
    connect(&AppThemeStore::shared(), &AppThemeStore::themeChanged, this, [this] {
        applyBackground();
        evaluate();
    });
    // Builds the first section, so current_ is set from here on.
    evaluate();
}

// A theme whose panel colour is fully transparent gets no fill and the view's own palette; any
// visible colour, even a translucent one, is painted behind the sections.
void VideoEditInspectorView::applyBackground() {
    const QColor background = AppThemes::panelBackground(AppThemeStore::shared().theme());
    QPalette p = content_->palette();
    if (background.alpha() > 0) p.setColor(QPalette::Window, background);
    else p = palette();
    content_->setAutoFillBackground(background.alpha() > 0);
    content_->setPalette(p);
}

// Identifies what a section was built for. The kind's number comes first, so a clip and a seam
// that share an id still get different keys. Kinds without a case of their own have only that
// prefix and keep their widget whatever else changes.
std::string VideoEditInspectorView::sectionKey(Section section) const {
    const EditSelection& sel = context_.project.selection();
    std::string key = std::to_string(static_cast<int>(section)) + ":";
    switch (section) {
        // Read without a check: chooseSection() must return this kind only when a seam id is set,
        // and the clip kind only when clipIDs is not empty.
        case Section::transitionSeam: key += sel.transitionSeamID->toString(); break;
        case Section::clip: key += sel.clipIDs.begin()->toString(); break;
        case Section::look:
        case Section::coverShape:
        case Section::drawnShape:
        case Section::textOverlay: key += ItemSections::key(context_.project.state(), sel); break;
        case Section::multiClip:
            // Each selected id is part of the key, so adding or removing one clip builds a new
            // section.
            for (const platform::Uuid& id : sel.clipIDs) key += id.toString() + ",";
            break;
        default: break;
    }
    return key;
}

// Makes the widget for the selection as it is now, as a child of content_. The seam and clip
// lookups are dereferenced directly, so this must run right after the kind was chosen from the
// same state.
InspectorSection* VideoEditInspectorView::build(Section section) {
    const TimelineState& state = context_.project.state();
    const EditSelection& sel = context_.project.selection();
    switch (section) {
        case Section::transitionSeam:
            return new TransitionSeamSection(context_, *InspectorSelection::selectedTransitionSeam(state, sel), content_);
        case Section::clip: return new ClipSections(context_, *SelectionEdits::selectedClip(state, sel), content_);
        case Section::multiClip: return new MultiClipSection(context_, content_);
        case Section::projectOverview: return new InspectorProjectOverview(context_.project, content_);
        case Section::look:
        case Section::coverShape:
        case Section::drawnShape:
        case Section::textOverlay: return ItemSections::build(context_, section, content_);
        default: return new PendingSection(content_);
    }
}

void VideoEditInspectorView::evaluate() {
    PerfCounters::countBody("VideoEditInspectorView");
    const Section section = InspectorSelection::chooseSection(context_.project.state(), context_.project.selection());
    std::string key = sectionKey(section);
    // The reuse path: a slider being dragged in the section changes the state and comes back here,
    // and must find its widget still alive.
    if (current_ && key == key_) {
        current_->refresh();
        shownTime_ = current_->timeView(context_.clock.time());
        return;
    }
    if (current_) {
        stack_->removeWidget(current_);
        current_->hide();
        // Deleted later, not at once, because this can run inside a signal of a button in that
        // very section, such as Remove Transition. It was hidden first, as it remains a child of
        // content_ until the event loop deletes it.
        current_->deleteLater();
    }
    section_ = section;
    key_ = std::move(key);
    current_ = build(section);
    stack_->insertWidget(0, current_);
    // Shown now, not when the layout gets round to it, so the section's rows are laid out at once.
    current_->show();
    current_->refresh();
    shownTime_ = current_->timeView(context_.clock.time());
}

void VideoEditInspectorView::followTime(double time) {
    // The state, the selection and the theme announce their own changes: a tick changes only
    // what the section shows of the time.
    if (current_ && current_->timeView(time) == shownTime_) return;
    // Also reached when no section exists yet, in which case evaluate() builds one.
    evaluate();
}

void VideoEditInspectorView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // A new interface language: the sections are built again with its texts.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LocaleChange) {
        // sectionKey() always yields at least a number and a colon, so an empty key matches
        // nothing and forces a rebuild even though the selection is the same.
        key_.clear();
        evaluate();
    }
}

}  // namespace tavlen
