/*
 * Keeps the look grid in step with the project and the resting playhead. Changes of state,
 * selection or resting time all run the same refresh, which chooses a source clip, sets the hint
 * and the marked card, and asks the thumbnail store to load. The store's pictures reach the grid
 * through the store's own signal. Clicks go the other way: the grid calls back into the panel,
 * which runs a project command.
 */
#include "Tavlen/editor/looks/FilterLibraryPanel.h"

#include "Tavlen/editor/controller/ProjectItemCommands.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/looks/FilterPickerGrid.h"
#include "Tavlen/editor/looks/FilterThumbnailStore.h"
#include "model/project/Localized.h"
#include "Tavlen/editor/toolbar/ClockPlayback.h"
#include "Tavlen/media/perf/PerfCounters.h"
#include "Tavlen/media/playback/PlayerClock.h"

#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tavlen {

FilterLibraryPanel::FilterLibraryPanel(VideoEditProject& project, PlayerClock& clock, QWidget* parent)
    : QWidget(parent), project_(project), clock_(clock), thumbnails_(new FilterThumbnailStore(this)),
      hint_(new QLabel(this)) {
    setObjectName(QStringLiteral("filterLibraryPanel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    hint_->setObjectName(QStringLiteral("filterLibraryHint"));
    hint_->setWordWrap(true);
    hint_->setContentsMargins(12, 8, 12, 0);
    QFont f = hint_->font();
    f.setPointSizeF(std::max(f.pointSizeF() - 2, 7.0));
    hint_->setFont(f);
    hint_->setForegroundRole(QPalette::PlaceholderText);
    hint_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    column->addWidget(hint_);
    grid_ = new FilterPickerGrid(*thumbnails_, true, this);
    grid_->setOnPick([this](FilterPreset preset) { pick(preset); });
    grid_->setOnAdd([this](FilterPreset preset) { add(preset); });
    column->addWidget(grid_, 1);

    connect(&project_, &VideoEditProject::stateChanged, this, [this] { refresh(); });
    connect(&project_, &VideoEditProject::selectionChanged, this, [this] { refresh(); });
    connect(&clock_.atRest(), &PacedPlayhead::timeChanged, this, [this] { refresh(); });
    // None of these signals has fired yet, so the first fill is done by hand, once the hint, the
    // grid and the store exist.
    refresh();
}

std::optional<EditClip> FilterLibraryPanel::sourceClip(const SharedList<EditClip>& mainClips, double time) {
    if (mainClips.empty()) return std::nullopt;
    // Source length over speed gives the length on the timeline: start 2 with 6 s of source at
    // speed 2 covers 2 up to, but not including, 5. The 0.05 floor keeps a zero speed from
    // dividing by zero.
    for (const EditClip& c : mainClips)
        if (c.timelineStart <= time && time < c.timelineStart + c.sourceDuration / std::max(c.speed, 0.05)) return c;
    const EditClip* nearest = &mainClips.front();
    // Only starts are compared, not ends: at time 9, a clip over 0 to 8 is 9 away and loses to one
    // that starts at 12, which is 3 away.
    for (const EditClip& c : mainClips)
        if (std::abs(c.timelineStart - time) < std::abs(nearest->timelineStart - time)) nearest = &c;
    return *nearest;
}

void FilterLibraryPanel::pick(FilterPreset preset) {
    ClockPlayback playback(clock_, project_);
    ProjectItemCommands::applyFilterPreset(project_, preset, playback);
}

void FilterLibraryPanel::add(FilterPreset preset) {
    ClockPlayback playback(clock_, project_);
    ProjectItemCommands::addFilter(project_, preset, playback);
}

void FilterLibraryPanel::refresh() {
    PerfCounters::countBody("FilterLibraryPanel");
    const double time = clock_.atRest().time();
    const std::optional<EditClip> clip = sourceClip(project_.state().mainClips, time);
    hint_->setVisible(!clip);
    // Looked up on every refresh, which is why retranslate() can simply refresh.
    if (!clip) hint_->setText(QString::fromStdString(localized("Add a clip to the main track to see each filter on your own footage.")));
    const std::optional<FilterClip> selected = ProjectItemCommands::selectedFilter(project_);
    grid_->setSelection(selected ? std::optional(selected->preset) : std::nullopt);
    grid_->retranslate();
    // Cheap to repeat: the store returns at once while the clip and the tenth of a second stay the
    // same.
    thumbnails_->load(clip, time);
}

}  // namespace tavlen
