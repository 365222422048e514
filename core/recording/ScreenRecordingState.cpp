/*
 * Keeps the recorder's state graph as a table of bit masks, one mask for each state, and answers
 * questions about a state from its kind. A state value is its kind plus at most one payload, and
 * the transition test, the two predicates and the name lookup read nothing but the kind. The hash
 * also mixes in the payload. Nothing here changes a state, so the caller has to ask
 * canTransition() before it replaces its own.
 */
#include "core/recording/ScreenRecordingState.h"

#include "core/subtitles/SubtitleHashing.h"

#include <array>
#include <initializer_list>

namespace tavlen {

namespace {

using RecorderStateKind = ScreenRecordingState::Kind;

// One row per state: the states it may go on to. A state never follows itself, but for
// the countdown, whose every tick is a new state.
constexpr unsigned recorderStateBits(std::initializer_list<RecorderStateKind> kinds) {
    // Bit n stands for the kind whose enum value is n: {stopping} gives 1 << 8 = 256. The 14 kinds
    // fit in a 32-bit unsigned.
    unsigned bits = 0;
    for (auto k : kinds) bits |= 1u << static_cast<unsigned>(k);
    return bits;
}

// Rows are found by enum value, so their order must match Kind. A row left out at the end would
// still compile, as 0, and refuse every change. Starting, recording and stopping have no edge to
// failed or idle: once files are open, the way out leads through finishing.
constexpr std::array<unsigned, ScreenRecordingState::kindCount> kStateTransitions{
    /* idle */ recorderStateBits({RecorderStateKind::configuring, RecorderStateKind::partialRecovery}),
    /* configuring */
    recorderStateBits({RecorderStateKind::choosingSource, RecorderStateKind::choosingDestination, RecorderStateKind::failed, RecorderStateKind::idle}),
    /* choosingSource */
    recorderStateBits({RecorderStateKind::idle, RecorderStateKind::configuring, RecorderStateKind::choosingDestination, RecorderStateKind::failed}),
    /* choosingDestination */
    recorderStateBits({RecorderStateKind::idle, RecorderStateKind::configuring, RecorderStateKind::preparing, RecorderStateKind::failed}),
    /* preparing */ recorderStateBits({RecorderStateKind::countingDown, RecorderStateKind::idle, RecorderStateKind::failed}),
    /* countingDown */
    recorderStateBits({RecorderStateKind::countingDown, RecorderStateKind::starting, RecorderStateKind::idle, RecorderStateKind::failed}),
    /* starting */ recorderStateBits({RecorderStateKind::recording, RecorderStateKind::stopping}),
    /* recording */ recorderStateBits({RecorderStateKind::stopping}),
    /* stopping */ recorderStateBits({RecorderStateKind::finishing}),
    /* finishing */ recorderStateBits({RecorderStateKind::partialRecovery, RecorderStateKind::importing, RecorderStateKind::failed}),
    /* importing */ recorderStateBits({RecorderStateKind::finished, RecorderStateKind::failed}),
    /* partialRecovery */ recorderStateBits({RecorderStateKind::importing, RecorderStateKind::idle, RecorderStateKind::failed}),
    /* finished */ recorderStateBits({RecorderStateKind::idle}),
    /* failed */ recorderStateBits({RecorderStateKind::idle}),
};

}  // namespace

bool ScreenRecordingState::canTransition(Kind from, Kind to) {
    // The idle row has bits 1 and 11, which is 2050. For configuring, 2050 >> 1 is odd, so the
    // change is legal; for recording, 2050 >> 7 is 16, so it is refused.
    return (kStateTransitions[static_cast<std::size_t>(from)] >> static_cast<unsigned>(to)) & 1u;
}

// A kind added to the enum falls into the default and counts as not writing until it is listed
// here.
bool ScreenRecordingState::isWritingToDisk() const {
    switch (kind_) {
        case Kind::starting:
        case Kind::recording:
        case Kind::stopping:
        case Kind::finishing:
            return true;
        default:
            return false;
    }
}

// Names the free states rather than the locked ones, so a newly added kind locks by default.
// Importing and partialRecovery lock too, although isWritingToDisk() is false for them.
bool ScreenRecordingState::locksProjectSwitching() const {
    return kind_ != Kind::idle && kind_ != Kind::finished && kind_ != Kind::failed;
}

std::string_view caseName(ScreenRecordingState::Kind kind) {
    static constexpr std::array<std::string_view, ScreenRecordingState::kindCount> kNames{
        "idle",      "configuring", "choosingSource", "choosingDestination", "preparing",
        "countingDown", "starting", "recording",      "stopping",            "finishing",
        "importing", "partialRecovery", "finished",   "failed"};
    // Indexed by enum value like the transition table, so a new kind needs its name at the same
    // place. The views point at string literals and stay valid.
    return kNames[static_cast<std::size_t>(kind)];
}

}  // namespace tavlen

std::size_t std::hash<tavlen::ScreenRecordingState>::operator()(
    const tavlen::ScreenRecordingState& s) const noexcept {
    // The variant holds one alternative at a time, so at most one of the four tests below
    // succeeds. A state without payload hashes to its kind number, for example 8 for stopping.
    std::size_t seed = static_cast<std::size_t>(s.kind());
    if (const int* r = s.remaining()) tavlen::hashCombine(seed, *r);
    if (const auto* d = s.startedAt()) tavlen::hashCombine(seed, d->time_since_epoch().count());
    if (const auto* r = s.result()) tavlen::hashCombine(seed, *r);
    if (const auto* e = s.error()) tavlen::hashCombine(seed, *e);
    return seed;
}
