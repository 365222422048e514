/*
 * Keeps a one-line message and a grid of transition cards in step with one seam of the timeline.
 * The panel stores no target: the message, the enabled test, the pick and the redraw each work it
 * out afresh from the project and the resting playhead. Changes of project state, selection or
 * playhead lead to refresh, which pushes the seam's clips and current kind into the grid. The grid
 * calls back to ask whether a kind fits and to report a click.
 */
#include "Tavlen/editor/transitions/TransitionLibraryPanel.h"

#include "Tavlen/editor/controller/ProjectClipCommands.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "model/project/Localized.h"
#include "model/rules/ResolvedTransitions.h"
#include "Tavlen/editor/transitions/TransitionPickerGrid.h"
#include "Tavlen/media/perf/PerfCounters.h"
#include "Tavlen/media/playback/PlayerClock.h"

#include <QLabel>
#include <QVBoxLayout>

namespace tavlen {

TransitionLibraryPanel::TransitionLibraryPanel(VideoEditProject& project, PlayerClock& clock, QWidget* parent)
    : QWidget(parent), project_(project), clock_(clock) {
    setObjectName(QStringLiteral("transitionLibraryPanel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    message_ = new QLabel(this);
    message_->setWordWrap(true);
    message_->setContentsMargins(12, 8, 12, 0);
    QFont f = message_->font();
    // Two points smaller than the default but at least 7: 10 gives 8, and 8 gives 7 rather than 6.
    // A font sized in pixels reports -1 and so also gets 7.
    f.setPointSizeF(std::max(f.pointSizeF() - 2, 7.0));
    message_->setFont(f);
    message_->setForegroundRole(QPalette::PlaceholderText);
    message_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    column->addWidget(message_);
    grid_ = new TransitionPickerGrid(true, this);
    grid_->setOnPick([this](ClipTransition kind) { pick(kind); });
    grid_->setIsEnabled([this](ClipTransition kind) { return isKindEnabled(kind); });
    column->addWidget(grid_, 1);

    connect(&project_, &VideoEditProject::stateChanged, this, [this] { refresh(); });
    connect(&project_, &VideoEditProject::selectionChanged, this, [this] { refresh(); });
    connect(&clock_.atRest(), &PacedPlayhead::timeChanged, this, [this] { refresh(); });
    refresh();
}

TransitionLibraryTarget TransitionLibraryPanel::target() const {
    return ProjectClipCommands::transitionTarget(project_, clock_.atRest().time());
}

std::optional<TransitionSeam> TransitionLibraryPanel::targetSeam() const {
    const TransitionLibraryTarget t = target();
    if (t.kind != TransitionLibraryTarget::Kind::seam) return std::nullopt;
    return t.seam;
}

std::optional<std::string> TransitionLibraryPanel::message() const {
    using Kind = TransitionLibraryTarget::Kind;
    const TransitionLibraryTarget t = target();
    switch (t.kind) {
        case Kind::noSeam: return "Add a second clip to the main track to put a transition between them.";
        case Kind::multipleSelection: return "Select just one clip — a transition goes on one seam at a time.";
        case Kind::notAdjacent: return "No continuous footage here — a transition needs two clips that touch.";
        case Kind::seam:
            // Cross fade stands for blending here: the seam is valid, but when this kind gets no
            // length the line above the grid says so.
            if (t.seam &&
                !ResolvedTransitions::maximumDuration(t.seam->outgoing, t.seam->incoming, ClipTransition::crossFade)
                     .length())
                return "These clips are too short to blend, so only Black fade works here.";
            return std::nullopt;
    }
    return std::nullopt;
}

bool TransitionLibraryPanel::isKindEnabled(ClipTransition kind) const {
    const auto seam = targetSeam();
    if (!seam) return false;
    // The longest duration is worked out per kind, so one seam can allow some kinds and refuse
    // others.
    return ResolvedTransitions::maximumDuration(seam->outgoing, seam->incoming, kind).length().has_value();
}

void TransitionLibraryPanel::pick(ClipTransition kind) {
    // The target is looked up again at the click, so a pick does nothing once the seam has gone.
    const auto seam = targetSeam();
    if (!seam) return;
    ProjectClipCommands::applyTransition(project_, kind, seam->outgoing.id);
}

void TransitionLibraryPanel::refresh() {
    PerfCounters::countBody("TransitionLibraryPanel");
    const auto text = message();
    message_->setVisible(text.has_value());
    if (text) message_->setText(QString::fromStdString(localized(*text)));
    const auto seam = targetSeam();
    // The transition is held by the outgoing clip, the one whose id pick passes on. Without a seam
    // no card is selected.
    grid_->setSelection(seam ? std::optional(seam->outgoing.transitionAfter) : std::nullopt);
    grid_->setClips(seam ? std::optional(seam->outgoing) : std::nullopt,
                    seam ? std::optional(seam->incoming) : std::nullopt);
    // The test function stays the same while its answers change with the seam, so the grid must be
    // told to ask again.
    grid_->refreshEnabled();
    grid_->retranslate();
}

}  // namespace tavlen
