/*
 * Builds a two-line settings row and keeps it in step with the project's subtitle looks. Data runs
 * one way: a click or colour pick goes through setHighlightOn or pickColor into the project, and
 * refresh() then reads the project back into captured_ and sets every control from it. The
 * project's stateChanged signal leads to the same refresh(), so changes made elsewhere show up
 * too. The controls are therefore a view of the last refresh, not a store of their own.
 */
#include "Tavlen/subtitles/VideoEditSubtitleLookRow.h"

#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/inspector/InspectorColorWell.h"
#include "Tavlen/editor/inspector/InspectorWidgets.h"
#include "Tavlen/media/perf/PerfCounters.h"
#include "Tavlen/media/tooltips/InstantHelp.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace tavlen {

namespace {

// One cue with word data is enough, and the search stops there. A project without cues gives
// false, which leaves the switch disabled while the highlight is off.
bool anyCueKnowsItsWords(const TimelineState& state) {
    for (const SubtitleCue& cue : state.allSubtitleCues())
        if (cue.words) return true;
    return false;
}

}  // namespace

SubtitleWordHighlight VideoEditSubtitleLookRow::defaultHighlight() {
    return SubtitleWordHighlight(SubtitleColor::yellow, SubtitleWordHighlight::defaultScale);
}

// The limits live in the SubtitleWordHighlight constructor, so the scale is passed through a
// temporary one and read back. The white is a throwaway argument.
double VideoEditSubtitleLookRow::clampedScale(double scale) { return SubtitleWordHighlight(SubtitleColor::white, scale).scale; }

VideoEditSubtitleLookRow::VideoEditSubtitleLookRow(VideoEditProject& project, QWidget* parent)
    : QWidget(parent), project_(project) {
    setObjectName("VideoEditSubtitleLookRow");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);

    auto* highlight = new QHBoxLayout;
    highlight->setSpacing(6);
    toggle_ = new QCheckBox(this);
    toggle_->setObjectName("HighlightEachWord");
    QFont caption = toggle_->font();
    caption.setPixelSize(11);
    toggle_->setFont(caption);
    instantHelp(toggle_, std::string("The word being spoken changes colour, in the preview and in the exported video. "
                                     "Only subtitles Orvik made (from speech or a voiceover) know when each word is said"));
    highlight->addWidget(toggle_);
    // The well asks for its colour through this getter whenever it needs one, so it follows
    // captured_ rather than the live project. Yellow only stands in while no highlight is set.
    well_ = new InspectorColorWell([this] { return captured_ ? captured_->color : SubtitleColor::yellow; }, false, this);
    well_->setObjectName("HighlightColour");
    instantHelp(well_, std::string("Colour of the word being spoken"));
    well_->onPick = [this](SubtitleColor color) { pickColor(color); };
    highlight->addWidget(well_);
    highlight->addStretch(1);
    highlight->addSpacing(4);
    column->addLayout(highlight);

    // The note and its button share one container, so refresh() can hide the whole line with a
    // single call.
    ownStyleLine_ = new QWidget(this);
    auto* own = new QHBoxLayout(ownStyleLine_);
    own->setContentsMargins(0, 0, 0, 0);
    own->setSpacing(6);
    ownStyleNote_ = new QLabel(ownStyleLine_);
    ownStyleNote_->setWordWrap(true);
    QFont small = ownStyleNote_->font();
    small.setPixelSize(10);
    ownStyleNote_->setFont(small);
    InspectorWidgets::setSecondary(ownStyleNote_, 0.7);
    own->addWidget(ownStyleNote_, 1);
    own->addSpacing(4);
    useBurnIn_ = new QPushButton(ownStyleLine_);
    useBurnIn_->setObjectName("UseBurnInStyle");
    QFont button = useBurnIn_->font();
    button.setPixelSize(11);
    useBurnIn_->setFont(button);
    instantHelp(useBurnIn_, std::string("Use the subtitle style from the Burn In Subtitles page again"));
    own->addWidget(useBurnIn_);
    column->addWidget(ownStyleLine_);

    // clicked is emitted for user clicks but not for setChecked(), so refresh() can set the box
    // without writing back to the project.
    connect(toggle_, &QCheckBox::clicked, this, [this](bool on) { setHighlightOn(on); });
    connect(useBurnIn_, &QPushButton::clicked, this, [this] { project_.useBurnInSubtitleStyle(); });
    connect(&project_, &VideoEditProject::stateChanged, this, [this] { refresh(); });
    retranslate();
    refresh();
}

// Turning the switch on asks for the default highlight, not for the colour used before it was
// turned off. Calling this with true while a differently coloured highlight is set replaces that
// one with the default.
void VideoEditSubtitleLookRow::setHighlightOn(bool on) {
    const std::optional<SubtitleWordHighlight> wanted = on ? std::optional(defaultHighlight()) : std::nullopt;
    // Nothing is written when the project already holds the wanted value. The refresh is still
    // needed, because a click has already flipped the box by itself and it must show the project's
    // value again.
    if (wanted == project_.state().subtitleHighlight) {
        refresh();
        return;
    }
    project_.setSubtitleHighlight(wanted);
    refresh();
}

// Picking a colour keeps the size of the current highlight and replaces only its colour. With no
// highlight captured it uses the default scale, so a pick also turns the highlight on.
void VideoEditSubtitleLookRow::pickColor(const SubtitleColor& color) {
    // Each channel is limited to 0 to 1 before the comparison below. A red of 1.2 becomes 1.0, and
    // if that equals the colour already set, the project is not changed.
    const SubtitleColor clamped(std::clamp(color.red, 0.0, 1.0), std::clamp(color.green, 0.0, 1.0),
                                std::clamp(color.blue, 0.0, 1.0), std::clamp(color.opacity, 0.0, 1.0));
    const double scale = captured_ ? captured_->scale : SubtitleWordHighlight::defaultScale;
    const SubtitleWordHighlight wanted(clamped, clampedScale(scale));
    if (project_.state().subtitleHighlight == wanted) return;
    project_.setSubtitleHighlight(wanted);
    refresh();
}

void VideoEditSubtitleLookRow::refresh() {
    PerfCounters::countBody("VideoEditSubtitleLookRow");
    const TimelineState& state = project_.state();
    // Captured before any control is touched, since the well's getter reads captured_ when the
    // well is refreshed further down.
    captured_ = state.subtitleHighlight;
    const bool on = captured_.has_value();
    toggle_->setChecked(on);
    // Highlighting can always be turned off, but on only when some cue knows its words' times.
    toggle_->setEnabled(on || anyCueKnowsItsWords(state));
    well_->setVisible(on);
    well_->refresh();
    ownStyleLine_->setVisible(state.projectSubtitleStyle.has_value());
}

void VideoEditSubtitleLookRow::retranslate() {
    toggle_->setText(InspectorWidgets::text("Highlight each word"));
    ownStyleNote_->setText(InspectorWidgets::text("This project has its own subtitle style."));
    useBurnIn_->setText(InspectorWidgets::text("Use Burn In style"));
}

// Only the texts set by retranslate() are renewed on a language change; the switch and colour keep
// their state. The event is passed on so that QWidget does its own handling.
void VideoEditSubtitleLookRow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QWidget::changeEvent(event);
}

}  // namespace tavlen
