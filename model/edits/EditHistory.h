// The edits: whole-state undo and redo, and the edit bodies, one file per family.
#pragma once
// Whole-state undo and redo of one project's timeline. Every step keeps the complete
// timeline it leads back to; the big lists are shared between neighbouring steps, so a
// step costs what its edit changed. Bounded in depth and in the memory the steps hold.
// A transaction (a gesture, a round of AI work) makes all steps inside it one step.

#include "model/edits/ChangeSet.h"
#include "model/timeline/TimelineState.h"

#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <string>

namespace tavlen {

struct Edit {
    std::string name;
    std::function<void(TimelineState&)> body;
};

class EditHistory {
public:
    struct Limits {
        std::size_t maxDepth = 300;
        std::size_t maxBytes = std::size_t{512} << 20;
    };

    EditHistory() = default;
    explicit EditHistory(Limits limits) : limits_(limits) {}

    const TimelineState& state() const { return state_; }
    void setLimits(Limits limits) {
        limits_ = limits;
        trim();
    }

    // Makes `state` current without a step (gesture steps, loads, background swaps).
    ChangeSet assign(TimelineState state);
    // The same when the caller already knows what changed.
    void assign(TimelineState state, const ChangeSet&) { state_ = std::move(state); }
    // Runs the body on a copy; a real change becomes one step named after the edit.
    ChangeSet commit(const Edit& edit);
    // Makes `state` current as one step named `name` when it differs.
    ChangeSet commitState(TimelineState state, const std::string& name);
    // The current state is already the result; records the step back to `before`.
    void recordStep(TimelineState before, const std::string& name);

    // Everything committed until the matching end is one step. Nests.
    void beginTransaction(const std::string& name);
    ChangeSet endTransaction();
    ChangeSet transaction(const std::string& name, const std::function<void()>& body);
    bool isInTransaction() const { return transactionDepth_ > 0; }

    bool canUndo() const { return !undo_.empty(); }
    bool canRedo() const { return !redo_.empty(); }
    std::string undoName() const { return undo_.empty() ? std::string() : undo_.back().name; }
    std::string redoName() const { return redo_.empty() ? std::string() : redo_.back().name; }
    // One step back or forward; nothing when there is none. Ends an open transaction first.
    std::optional<ChangeSet> undo();
    std::optional<ChangeSet> redo();
    void clear();

    std::size_t undoDepth() const { return undo_.size(); }
    std::size_t redoDepth() const { return redo_.size(); }
    // What the steps hold beyond the current state, estimated from the storage they do
    // not share with their newer neighbour.
    std::size_t approximateBytes() const;
    // The storage of one whole timeline, estimated the same way.
    static std::size_t approximateBytes(const TimelineState& state);

private:
    struct Step {
        TimelineState state;
        std::string name;
        std::size_t bytes = 0;  // estimated storage not shared with the newer state
    };

    void push(std::deque<Step>& stack, TimelineState state, const std::string& name, const TimelineState& newer);
    void trim();

    Limits limits_;
    TimelineState state_;
    std::deque<Step> undo_;
    std::deque<Step> redo_;
    int transactionDepth_ = 0;
    std::optional<TimelineState> transactionStart_;
    std::string transactionName_;
};

}  // namespace tavlen
