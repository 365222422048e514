/*
 * Merges the cues of both subtitle tracks into one sorted list and keeps its rows in step with the
 * project, the selection and the clock. entries_ is the centre: refresh() rebuilds it from the
 * project state, and the list widget calls back into makeRow and updateRow with an index into it,
 * so it must be current before the list is touched. Clock signals update currentCueIDs_ and may
 * scroll the list during playback, while selection signals scroll to a newly single selected line.
 * lastCues_ and lastSingleSelected_ hold the previous values, so that signals which change nothing
 * relevant cause no scrolling.
 */
#include "Tavlen/subtitles/VideoEditSubtitlePanel.h"
#include "Tavlen/editor/widgets/FaintDivider.h"

#include "Tavlen/editor/controller/VideoEditProject.h"
#include "model/timeline/EditSelection.h"
#include "Tavlen/media/perf/PerfCounters.h"
#include "Tavlen/media/playback/PlayerClock.h"
#include "Tavlen/subtitles/SubtitleCueList.h"
#include "Tavlen/subtitles/SubtitleListHeader.h"
#include "Tavlen/subtitles/VideoEditSubtitleCueRow.h"
#include "core/tracks/SubtitleOverlap.h"

#include <QFrame>
#include <QStackedWidget>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <numeric>

namespace tavlen {

VideoEditSubtitlePanel::VideoEditSubtitlePanel(VideoEditProject& project, PlayerClock& clock,
                                               std::function<void()> onOpenGenerator, bool followsPlayback,
                                               SettingsStore* defaults, QWidget* parent)
    : QWidget(parent),
      project_(project),
      clock_(clock),
      onOpenGenerator_(std::move(onOpenGenerator)),
      followsPlayback_(followsPlayback),
      defaults_(defaults) {
    setObjectName("subtitleListPanel");
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    header_ = new SubtitleListHeader(*this, this);
    root->addWidget(header_);
    root->addWidget(new FaintDivider(this));
    body_ = new QStackedWidget(this);
    empty_ = new SubtitleListEmptyState(*this, body_);
    // Both callbacks receive a position in entries_, not a cue id. They hold a plain pointer to
    // the panel, which is why the destructor clears the rows itself.
    list_ = new SubtitleCueList([this](std::size_t i, QWidget* parent) { return makeRow(i, parent); },
                                [this](VideoEditSubtitleCueRow& row, std::size_t i) { updateRow(row, i); }, body_);
    body_->addWidget(empty_);
    body_->addWidget(list_);
    root->addWidget(body_, 1);

    connect(&project_, &VideoEditProject::stateChanged, this, &VideoEditSubtitlePanel::stateDidChange);
    connect(&project_, &VideoEditProject::selectionChanged, this, &VideoEditSubtitlePanel::selectionDidChange);
    // A time the pointer peeks at outranks the playhead, so a tick of the clock during a peek
    // leaves the marked lines at the peeked time.
    connect(&clock_, &PlayerClock::timeChanged, this,
            [this](double t) { updateCurrentCues(clock_.peekTime().value_or(t)); });
    // When the peek ends the value is empty, and the marks go back to the playhead.
    connect(&clock_, &PlayerClock::peekTimeChanged, this,
            [this](std::optional<double> peek) { updateCurrentCues(peek.value_or(clock_.time())); });

    // These baselines come before refresh(), which reads lastCues_ to choose between the list and
    // the empty page. They also keep the first signals from counting unchanged lines or an
    // unchanged selection as new.
    lastCues_ = project_.state().allSubtitleCues();
    lastSingleSelected_ = singleSelectedCueID();
    refresh();
    // The lines on screen now, without scrolling: only later changes move the list.
    const auto active = SubtitleOverlap::active(displayedTime(), lastCues_);
    for (const SubtitleCue& cue : active) currentCueIDs_.insert(cue.id);
    // refresh() ran while currentCueIDs_ was still empty, so rows built by it need their inputs
    // once more to show the marks.
    list_->refreshRows();
}

VideoEditSubtitlePanel::~VideoEditSubtitlePanel() {
    // The rows write their pending text as they go; the panel no longer listens by then.
    disconnect(&project_, nullptr, this, nullptr);
    disconnect(&clock_, nullptr, this, nullptr);
    // The rows must go while the panel's members still exist, because their callbacks read
    // focusedCueID_ and entries_. Left to the QWidget destructor, they would be deleted after
    // those members.
    list_->clearRows();
}

// With the playhead at 10 s and a peek at 42 s this gives 42; without a peek it gives 10.
double VideoEditSubtitlePanel::displayedTime() const { return clock_.peekTime().value_or(clock_.time()); }

std::vector<VideoEditSubtitlePanel::Entry> VideoEditSubtitlePanel::entries(const TimelineState& state) {
    std::vector<Entry> out;
    if (state.subtitle)
        for (const SubtitleCue& cue : state.subtitle->cues) out.push_back({cue, SubtitleTrack::original});
    if (state.subtitleCompanion && state.subtitleCompanion->translation)
        for (const SubtitleCue& cue : state.subtitleCompanion->translation->cues)
            out.push_back({cue, SubtitleTrack::translation});
    // Originals were appended first and the sort is stable. Originals at 1.0 and 4.0 with
    // translations at 1.0 and 3.5 come out as original 1.0, translation 1.0, translation 3.5,
    // original 4.0.
    std::stable_sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) { return a.cue.start < b.cue.start; });
    return out;
}

std::vector<VideoEditSubtitlePanel::Entry> VideoEditSubtitlePanel::entries() const { return entries(project_.state()); }

std::optional<platform::Uuid> VideoEditSubtitlePanel::singleSelectedCueID(const EditSelection& selection) {
    // Both counts are needed. One line selected together with one other item has a single cue id
    // but an item count of 2, so it gives nothing.
    if (selection.itemCount() != 1 || selection.subtitleCueIDs.size() != 1) return std::nullopt;
    return *selection.subtitleCueIDs.begin();
}

std::optional<platform::Uuid> VideoEditSubtitlePanel::singleSelectedCueID() const {
    return singleSelectedCueID(project_.selection());
}

// Walks entries_ rather than currentCueIDs_, because the set is ordered by id and not by time.
// When lines overlap, the one that starts first is returned.
std::optional<platform::Uuid> VideoEditSubtitlePanel::firstCurrentCueID() const {
    for (const Entry& e : entries_)
        if (currentCueIDs_.contains(e.cue.id)) return e.cue.id;
    return std::nullopt;
}

void VideoEditSubtitlePanel::updateCurrentCues(double t) {
    std::set<platform::Uuid> now;
    for (const SubtitleCue& cue : SubtitleOverlap::active(t, project_.state().allSubtitleCues())) now.insert(cue.id);
    // The clock reports far more often than the set of lines changes, so an equal set ends here
    // without touching rows, signalling or scrolling.
    if (now == currentCueIDs_) return;
    // Stored before the rows are refreshed, since rowInputs reads the marks from this member.
    currentCueIDs_ = std::move(now);
    list_->refreshRows();
    emit currentCueIDsChanged();
    followCurrentCues();
}

void VideoEditSubtitlePanel::followCurrentCues() {
    // While the clock is stopped, seeking or peeking moves the marks but not the list.
    if (!followsPlayback_ || !clock_.isPlaying()) return;
    if (const auto target = firstCurrentCueID()) list_->scrollToCentre(*target);
}

// An empty id, from a cleared or multiple selection, leaves the scroll position alone.
void VideoEditSubtitlePanel::revealSelectedCue(const std::optional<platform::Uuid>& id) {
    if (id) list_->scrollToCentre(*id);
}

void VideoEditSubtitlePanel::stateDidChange() {
    std::vector<SubtitleCue> cues = project_.state().allSubtitleCues();
    // The project also signals changes that leave the lines as they were. Comparing with the
    // previous cues keeps those from recomputing the marks, while refresh() still runs for hidden,
    // stale or track display changes.
    const bool linesChanged = cues != lastCues_;
    lastCues_ = std::move(cues);
    refresh();
    // Comes after refresh(), because following a line looks it up in the rebuilt entries_.
    if (linesChanged) updateCurrentCues(displayedTime());
}

void VideoEditSubtitlePanel::selectionDidChange() {
    header_->refresh();
    list_->refreshRows();
    const auto single = singleSelectedCueID();
    // Only a different single line scrolls the list. Going from A to A and B stores an empty value
    // and does not scroll; going back to A then reveals A again.
    if (single == lastSingleSelected_) return;
    lastSingleSelected_ = single;
    revealSelectedCue(single);
}

void VideoEditSubtitlePanel::refresh() {
    PerfCounters::countBody("VideoEditSubtitlePanel");
    entries_ = entries();
    header_->refresh();
    empty_->refresh();
    const bool any = !lastCues_.empty();
    body_->setCurrentWidget(any ? static_cast<QWidget*>(list_) : empty_);
    std::vector<platform::Uuid> ids;
    ids.reserve(entries_.size());
    for (const Entry& e : entries_) ids.push_back(e.cue.id);
    // An edit of text or timing that keeps the order leaves the ids equal, so the rows only get
    // new inputs. Added, removed or reordered lines give a different id list, which is handed over
    // whole.
    if (ids == list_->entries()) list_->refreshRows();
    else list_->setEntries(std::move(ids));
}

bool VideoEditSubtitlePanel::showsList() const { return body_->currentWidget() == list_; }

VideoEditSubtitleCueRow* VideoEditSubtitlePanel::row(const platform::Uuid& id) const { return list_->row(id); }

namespace {

// Collects what one row shows from four sources. Meta data is looked up for original lines only
// and staleness for translated ones only, while the hidden mark applies to both. Without a
// companion, all three keep their defaults or false.
VideoEditSubtitleCueRow::Inputs rowInputs(const TimelineState& state, const EditSelection& selection,
                                          const std::set<platform::Uuid>& current,
                                          const VideoEditSubtitlePanel::Entry& entry) {
    VideoEditSubtitleCueRow::Inputs in;
    in.cue = entry.cue;
    in.track = entry.track;
    const SubtitleCompanion* companion = state.subtitleCompanion ? &*state.subtitleCompanion : nullptr;
    const bool translation = entry.track == SubtitleTrack::translation;
    if (companion && !translation)
        if (const auto it = companion->cueMeta.find(entry.cue.id); it != companion->cueMeta.end()) in.meta = it->second;
    if (companion && translation)
        in.isStale = companion->isTranslationStale(entry.cue.id, state.subtitle ? &*state.subtitle : nullptr);
    in.isHidden = companion && companion->hiddenCueIDs.contains(entry.cue.id);
    in.isCurrent = current.contains(entry.cue.id);
    in.isSelected = selection.subtitleCueIDs.contains(entry.cue.id);
    in.canEdit = state.isSubtitleTrackShown(translation);
    return in;
}

}  // namespace

VideoEditSubtitleCueRow* VideoEditSubtitlePanel::makeRow(std::size_t index, QWidget* parent) {
    if (index >= entries_.size()) return nullptr;
    const Entry& entry = entries_[index];
    const platform::Uuid id = entry.cue.id;
    auto* row = new VideoEditSubtitleCueRow(
        project_, rowInputs(project_.state(), project_.selection(), currentCueIDs_, entry),
        [this, id] {
            // The line is looked up by id at the time of the click, because refresh() replaces
            // entries_ and may move the line. If it is gone, nothing is selected.
            for (const Entry& e : entries_)
                if (e.cue.id == id) return selectCue(e);
        },
        {[this] { return focusedCueID_; }, [this](std::optional<platform::Uuid> v) { setFocusedCueID(v); }}, parent);
    // A line focused before its row was built takes the keys once the row is shown.
    if (focusedCueID_ == id)
        QTimer::singleShot(0, row, [row] { row->takeFocus(); });
    return row;
}

void VideoEditSubtitlePanel::updateRow(VideoEditSubtitleCueRow& row, std::size_t index) {
    if (index >= entries_.size()) return;
    row.setInputs(rowInputs(project_.state(), project_.selection(), currentCueIDs_, entries_[index]));
}

void VideoEditSubtitlePanel::setFocusedCueID(std::optional<platform::Uuid> id) {
    if (id == focusedCueID_) return;
    const std::optional<platform::Uuid> old = focusedCueID_;
    // Set before the scrolling below: if that builds the row, makeRow compares the id with this
    // member and gives the new row the keys.
    focusedCueID_ = id;
    // A line far down the list, or one whose row is built but not wholly shown (a line just
    // added below the last one shown), is brought into view first: its row takes the keys, and
    // the typing is seen.
    if (id) {
        const auto rect = list_->rowRect(*id);
        const int top = list_->verticalScrollBar()->value();
        // Scrolled to 200 with a viewport 300 high, a row from 450 to 520 ends below 500 and so
        // counts as not wholly shown.
        const bool whole = rect && rect->top() >= top && rect->bottom() <= top + list_->viewport()->height();
        if (!list_->row(*id) || !whole) list_->scrollToCentre(*id, false);
    }
    // Rows get both the old and the new id, so the one losing the focus can react as well as the
    // one gaining it. An empty new id reaches them too.
    for (VideoEditSubtitleCueRow* row : list_->builtRows()) row->focusedCueChanged(old, id);
    emit focusedCueIDChanged();
}

void VideoEditSubtitlePanel::selectCue(const Entry& entry) {
    project_.selectSubtitleCues({entry.cue.id});
    // A line starting at 12.0 puts the playhead at 12.05, clear of the exact boundary with a line
    // that ends at 12.0.
    clock_.seek(entry.cue.start + 0.05, true);
}

void VideoEditSubtitlePanel::retranslate() {
    header_->retranslate();
    empty_->retranslate();
    // The rows are built again in the new language.
    list_->clearRows();
    std::vector<platform::Uuid> ids = list_->entries();
    list_->setEntries(std::move(ids));
}

}  // namespace tavlen
