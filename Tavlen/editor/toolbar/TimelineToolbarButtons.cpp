/*
 * Builds three rows of icon controls over one VideoEditProject and wires them in both directions.
 * A click runs a callback that calls the project; the project's change signals then make the
 * controls read it again. The checked and enabled states are therefore copies, and an edit made
 * elsewhere reaches the buttons by the same path. The callbacks reach the project through a plain
 * pointer or reference, so it must outlive these widgets.
 */
#include "Tavlen/editor/toolbar/TimelineToolbarButtons.h"

#include "Tavlen/editor/controller/ProjectClipCommands.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "model/edits/ClipFadeEdits.h"
#include "Tavlen/editor/toolbar/ToolbarControls.h"
#include "Tavlen/media/perf/PerfCounters.h"

#include <QHBoxLayout>

namespace tavlen {

namespace {
// Passing w to the constructor installs the layout on it, so w owns the layout and the caller only
// adds widgets.
QHBoxLayout* row(QWidget* w, int spacing) {
    auto* layout = new QHBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}
}  // namespace

TimelineToolbarToggles::TimelineToolbarToggles(VideoEditProject& project, QWidget* parent) : QWidget(parent) {
    PerfCounters::countBody("TimelineToolbarToggles");
    VideoEditProject* p = &project;
    // A click flips the button, hands the new value to the setter, then reads the getter back. The
    // project has the last word: if it stays off after a click to on, the button drops back to
    // off.
    magnet_ = new ToolbarToggle(
        "magnet", "Main track magnet (auto close gaps)", std::nullopt, [p] { return p->magnetEnabled(); },
        [p](bool on) { p->setMagnetEnabled(on); }, this);
    snapping_ = new ToolbarToggle(
        "arrow.right.and.line.vertical.and.arrow.left", "Auto snapping while dragging", std::nullopt,
        [p] { return p->snappingEnabled(); }, [p](bool on) { p->setSnappingEnabled(on); }, this);
    linkage_ = new ToolbarToggle(
        "link", "Linkage: what sits on a V1 clip moves and deletes with it", std::nullopt,
        [p] { return p->linkageEnabled(); }, [p](bool on) { p->setLinkageEnabled(on); }, this);
    follow_ = new ToolbarToggle(
        "play.square", "Follow the playhead during playback (page the timeline when it reaches the edge)",
        std::nullopt, [p] { return p->timelineFollowsPlayhead(); },
        [p](bool on) { p->setTimelineFollowsPlayhead(on); }, this);
    QHBoxLayout* layout = row(this, 10);
    for (ToolbarToggle* t : {magnet_, snapping_, linkage_, follow_}) layout->addWidget(t);
    // A refresh triggered by a signal cannot loop: it uses setChecked(), which does not emit
    // clicked, so the setter is not called again.
    connect(p, &VideoEditProject::magnetEnabledChanged, magnet_, &ToolbarToggle::refresh);
    // Undoing a magnet step changes the state's magnet; the project keeps its flag in step.
    connect(p, &VideoEditProject::stateChanged, magnet_, &ToolbarToggle::refresh);
    connect(p, &VideoEditProject::snappingEnabledChanged, snapping_, &ToolbarToggle::refresh);
    connect(p, &VideoEditProject::linkageEnabledChanged, linkage_, &ToolbarToggle::refresh);
    connect(p, &VideoEditProject::timelineFollowsPlayheadChanged, follow_, &ToolbarToggle::refresh);
}

void TimelineToolbarToggles::retranslate() {
    PerfCounters::countBody("TimelineToolbarToggles");
    for (ToolbarToggle* t : {magnet_, snapping_, linkage_, follow_}) t->retranslate();
}

SelectionToolbarButtons::SelectionToolbarButtons(VideoEditProject& project, QWidget* parent)
    : QWidget(parent), project_(project) {
    delete_ = new ToolbarIcon("trash", "Delete the selection", HelpShortcut::captionOnly("\u232B"),
                              [this] { project_.deleteSelection(); }, this);
    detach_ = new ToolbarIcon("waveform.badge.minus", "Detach the audio onto its own track", std::nullopt,
                              [this] { detachAudio(); }, this);
    QHBoxLayout* layout = row(this, 10);
    layout->addWidget(delete_);
    layout->addWidget(detach_);
    // Both signals matter: an edit can change whether the clip's audio can be detached while the
    // selection stays the same.
    connect(&project_, &VideoEditProject::selectionChanged, this, &SelectionToolbarButtons::refresh);
    connect(&project_, &VideoEditProject::stateChanged, this, &SelectionToolbarButtons::refresh);
    // The signals report only later changes, so the first states are read here, once both buttons
    // exist.
    refresh();
}

bool SelectionToolbarButtons::canDetachAudio(const VideoEditProject& project) {
    const std::optional<EditClip> clip = project.selectedClip();
    // With no selected clip the && stops before clip->id is read, and the answer is false.
    return clip && ClipFadeEdits::canDetachAudio(project.state(), clip->id);
}

void SelectionToolbarButtons::detachAudio() {
    // The clip is looked up at the time of the call, not remembered from the last refresh; without
    // one nothing happens.
    if (const std::optional<EditClip> clip = project_.selectedClip()) ProjectClipCommands::detachAudio(project_, clip->id);
}

void SelectionToolbarButtons::refresh() {
    PerfCounters::countBody("SelectionToolbarButtons");
    delete_->setEnabled(!project_.selection().isEmpty());
    detach_->setEnabled(canDetachAudio(project_));
}

void SelectionToolbarButtons::retranslate() {
    delete_->retranslate();
    detach_->retranslate();
}

UndoRedoToolbarButtons::UndoRedoToolbarButtons(VideoEditProject& project, QWidget* parent)
    : QWidget(parent), project_(project) {
    // The Edit menu binds the keys; these tooltips name the action alone.
    undo_ = new ToolbarIcon("arrow.uturn.backward", "Undo", std::nullopt, [this] { undo(); }, this);
    redo_ = new ToolbarIcon("arrow.uturn.forward", "Redo", std::nullopt, [this] { redo(); }, this);
    QHBoxLayout* layout = row(this, 10);
    layout->setAlignment(Qt::AlignVCenter);
    layout->addWidget(undo_);
    layout->addWidget(redo_);
    connect(&project_, &VideoEditProject::undoStackChanged, this, &UndoRedoToolbarButtons::noteStackChange);
    connect(&project_, &VideoEditProject::stateChanged, this, &UndoRedoToolbarButtons::noteStackChange);
    noteStackChange();
    // The call above set the first enabled states but also raised the counter to 1; back at 0, it
    // counts only what follows construction.
    stackChanges_ = 0;
}

void UndoRedoToolbarButtons::undo() {
    // The check is repeated here because undo() is public and can be called without the button,
    // whose disabled state would otherwise block it.
    if (project_.canUndo()) project_.undo();
}

void UndoRedoToolbarButtons::redo() {
    if (project_.canRedo()) project_.redo();
}

void UndoRedoToolbarButtons::noteStackChange() {
    PerfCounters::countBody("UndoRedoToolbarButtons");
    // Counts calls, not history steps: an edit that emits both connected signals adds 2.
    ++stackChanges_;
    undo_->setEnabled(project_.canUndo());
    redo_->setEnabled(project_.canRedo());
}

void UndoRedoToolbarButtons::retranslate() {
    undo_->retranslate();
    redo_->retranslate();
}

}  // namespace tavlen
