/*
 * Holds the current state between two stacks of steps, newest at the back, and reports moves
 * between states as a ChangeSet. A commit runs its edit on a copy, then commitState swaps the
 * result in and recordStep pushes the old state, measured against the new one, and trims. While a
 * transaction is open recordStep stores nothing; ending the outermost level records one step from
 * the saved start. Undo and redo pop from one stack and push the state they leave onto the other.
 */
#include "model/edits/EditHistory.h"

namespace tavlen {

namespace {

// An estimate for the memory limit: an animation is charged a flat 24 keyframes, however many it
// holds.
std::size_t clipBytes(const EditClip& c) {
    std::size_t n = sizeof(EditClip) + c.sourceURL.size() + c.markers.size() * sizeof(ClipMarker) +
                    c.volumeCurve.keys.size() * sizeof(Keyframe);
    if (c.animation) n += 6 * 4 * sizeof(Keyframe);
    return n;
}

std::size_t listBytes(const SharedList<EditClip>& clips) {
    std::size_t n = 0;
    for (const EditClip& c : clips) n += clipBytes(c);
    return n;
}

std::size_t cueBytes(const SubtitleDocumentModel& d) {
    std::size_t n = sizeof(SubtitleDocumentModel);
    for (const SubtitleCue& c : d.cues) n += sizeof(SubtitleCue) + c.text.capacity();
    return n;
}

// Storage of `older` that `newer` does not share: what keeping `older` costs.
std::size_t unsharedBytes(const TimelineState& older, const TimelineState* newer) {
    // Shapes, text overlays and filters are charged in full, shared or not. A null newer state
    // makes the lists below count in full as well.
    std::size_t n = sizeof(TimelineState) + older.shapes.size() * sizeof(ShapeAnnotation) +
                    older.textOverlays.size() * sizeof(TextOverlay) + older.filters.size() * sizeof(FilterClip);
    if (!newer || !older.mainClips.sharesStorageWith(newer->mainClips)) n += listBytes(older.mainClips);
    // Lanes are matched by storage, not by index, so moving or inserting a lane does not charge
    // its clips again. With three lanes and one edited, the cost is three EditLane structs plus
    // the clips of the edited lane.
    auto lanes = [&](const SharedList<EditLane>& mine, const SharedList<EditLane>* theirs) {
        if (theirs && mine.sharesStorageWith(*theirs)) return;
        n += mine.size() * sizeof(EditLane);
        for (std::size_t i = 0; i < mine.size(); ++i) {
            bool shared = false;
            if (theirs)
                for (const EditLane& t : *theirs)
                    if (t.clips.sharesStorageWith(mine[i].clips)) shared = true;
            if (!shared) n += listBytes(mine[i].clips);
        }
    };
    lanes(older.overlayTracks, newer ? &newer->overlayTracks : nullptr);
    lanes(older.audioTracks, newer ? &newer->audioTracks : nullptr);
    if (older.subtitle && (!newer || !older.subtitle.sharesStorageWith(newer->subtitle)))
        n += cueBytes(*older.subtitle);
    return n;
}

}  // namespace

std::size_t EditHistory::approximateBytes(const TimelineState& state) { return unsharedBytes(state, nullptr); }

std::size_t EditHistory::approximateBytes() const {
    std::size_t n = 0;
    for (const Step& s : undo_) n += s.bytes;
    for (const Step& s : redo_) n += s.bytes;
    return n;
}

ChangeSet EditHistory::assign(TimelineState state) {
    ChangeSet c = ChangeSet::between(state_, state);
    state_ = std::move(state);
    return c;
}

// The body works on a copy, so if it throws, the current state and both stacks are unchanged.
ChangeSet EditHistory::commit(const Edit& edit) {
    TimelineState after = state_;
    edit.body(after);
    return commitState(std::move(after), edit.name);
}

ChangeSet EditHistory::commitState(TimelineState state, const std::string& name) {
    // Leaving before recordStep means an edit without effect keeps the redo stack.
    if (state == state_) return {};
    TimelineState before = std::move(state_);
    ChangeSet c = ChangeSet::between(before, state);
    // The new state must be in place before recordStep, which measures the step against state_.
    state_ = std::move(state);
    recordStep(std::move(before), name);
    return c;
}

void EditHistory::recordStep(TimelineState before, const std::string& name) {
    if (transactionDepth_ > 0) return;  // the transaction's start is the step
    // The redo steps led on from the state just replaced, so they no longer fit.
    redo_.clear();
    push(undo_, std::move(before), name, state_);
    trim();
}

void EditHistory::push(std::deque<Step>& stack, TimelineState state, const std::string& name,
                       const TimelineState& newer) {
    Step step{std::move(state), name, 0};
    // Measured from step.state because the parameter has been moved from by now.
    step.bytes = unsharedBytes(step.state, &newer);
    stack.push_back(std::move(step));
}

// Drops the oldest undo steps only. Redo bytes count towards the limit too, but redo steps are not
// removed here. The remaining sizes stay valid, since an undo step is measured against its newer
// neighbour.
void EditHistory::trim() {
    while (undo_.size() > limits_.maxDepth) undo_.pop_front();
    while (!undo_.empty() && approximateBytes() > limits_.maxBytes) undo_.pop_front();
}

void EditHistory::beginTransaction(const std::string& name) {
    // Only the outermost begin saves the start and the name; names of nested transactions are
    // ignored.
    if (transactionDepth_++ == 0) {
        transactionStart_ = state_;
        transactionName_ = name;
    }
}

ChangeSet EditHistory::endTransaction() {
    if (transactionDepth_ == 0) return {};
    // The depth has to reach 0 before recordStep is called below, or that call would return
    // without storing the step.
    if (--transactionDepth_ > 0) return {};
    TimelineState start = std::move(*transactionStart_);
    transactionStart_.reset();
    if (start == state_) return {};
    ChangeSet c = ChangeSet::between(start, state_);
    recordStep(std::move(start), transactionName_);
    return c;
}

ChangeSet EditHistory::transaction(const std::string& name, const std::function<void()>& body) {
    beginTransaction(name);
    try {
        body();
    } catch (...) {
        // A throwing body still closes its level; at the outermost one, the changes made so far
        // become a step before the exception goes on.
        endTransaction();
        throw;
    }
    return endTransaction();
}

// An open transaction is closed first, so a half-done gesture becomes the step that is undone.
// With A and B on the stack and C current, undo makes B current and puts C on the redo stack under
// the same step name.
std::optional<ChangeSet> EditHistory::undo() {
    while (transactionDepth_ > 0) endTransaction();
    if (undo_.empty()) return std::nullopt;
    Step step = std::move(undo_.back());
    undo_.pop_back();
    ChangeSet c = ChangeSet::between(state_, step.state);
    TimelineState current = std::move(state_);
    state_ = std::move(step.state);
    push(redo_, std::move(current), step.name, state_);
    return c;
}

// Closing an open transaction that changed something clears the redo stack, so redo then finds
// nothing.
std::optional<ChangeSet> EditHistory::redo() {
    while (transactionDepth_ > 0) endTransaction();
    if (redo_.empty()) return std::nullopt;
    Step step = std::move(redo_.back());
    redo_.pop_back();
    ChangeSet c = ChangeSet::between(state_, step.state);
    TimelineState current = std::move(state_);
    state_ = std::move(step.state);
    push(undo_, std::move(current), step.name, state_);
    return c;
}

// The current state stays. An endTransaction still to come from a dropped transaction finds depth
// 0 and returns an empty change.
void EditHistory::clear() {
    undo_.clear();
    redo_.clear();
    transactionDepth_ = 0;
    transactionStart_.reset();
}

}  // namespace tavlen
