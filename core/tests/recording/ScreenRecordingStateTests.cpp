/*
 * Walks the recording state machine through its 14 kinds. A helper builds one state of each kind
 * with its payload filled, and the table test runs every ordered pair of them through
 * canTransition against a written list of legal pairs. The remaining tests pin what the table
 * cannot show: that payloads do not affect a transition, which kinds count as writing or busy, and
 * how payloads enter equality, hashing and the accessors.
 */
#include "core/recording/ScreenRecordingState.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

using namespace tavlen;
using S = ScreenRecordingState;
using K = ScreenRecordingState::Kind;

namespace {

// The values are arbitrary, but they stay the same on each call, so two results made here compare
// equal. EqualityLooksAtPayloads relies on that when it changes a single field.
ScreenRecordingResult someResult() {
    ScreenRecordingResult r;
    r.mainURL = "/m/A.mov";
    r.duration = 3;
    return r;
}

// One state of each case, payloads filled.
std::vector<S> oneOfEach() {
    // A new kind needs an entry here as well as in the legal table. The order does not matter,
    // because the tests look at kind() and not at positions.
    return {S::idle(),        S::configuring(),        S::choosingSource(), S::choosingDestination(),
            S::preparing(),   S::countingDown(3),      S::starting(),
            S::recording(std::chrono::system_clock::time_point(std::chrono::seconds(100))),
            S::stopping(),    S::finishing(),          S::importing(),      S::partialRecovery(someResult()),
            S::finished(someResult()),                 S::failed(ScreenRecordingError::pickerCancelled())};
}

}  // namespace

TEST(ScreenRecordingState, TransitionTable) {
    // Every legal pair; every other pair of the 14 × 14 is refused.
    const std::set<std::pair<K, K>> legal = {
        {K::idle, K::configuring},
        {K::idle, K::partialRecovery},
        {K::configuring, K::choosingSource},
        {K::configuring, K::choosingDestination},
        {K::configuring, K::failed},
        {K::configuring, K::idle},
        {K::choosingSource, K::idle},
        {K::choosingSource, K::configuring},
        {K::choosingSource, K::choosingDestination},
        {K::choosingSource, K::failed},
        {K::choosingDestination, K::idle},
        {K::choosingDestination, K::configuring},
        {K::choosingDestination, K::preparing},
        {K::choosingDestination, K::failed},
        {K::preparing, K::countingDown},
        {K::preparing, K::idle},
        {K::preparing, K::failed},
        {K::countingDown, K::countingDown},
        {K::countingDown, K::starting},
        {K::countingDown, K::idle},
        {K::countingDown, K::failed},
        {K::starting, K::recording},
        {K::starting, K::stopping},
        {K::recording, K::stopping},
        {K::stopping, K::finishing},
        {K::finishing, K::partialRecovery},
        {K::finishing, K::importing},
        {K::finishing, K::failed},
        {K::importing, K::finished},
        {K::importing, K::failed},
        {K::partialRecovery, K::importing},
        {K::partialRecovery, K::idle},
        {K::partialRecovery, K::failed},
        {K::finished, K::idle},
        {K::failed, K::idle},
    };
    const auto states = oneOfEach();
    // Stops the test if a kind was added without a sample here; otherwise its pairs would go
    // unchecked while the loop below still passed.
    ASSERT_EQ(states.size(), S::kindCount);
    for (const auto& from : states) {
        for (const auto& to : states) {
            // The table holds 35 legal pairs, so 161 of the 196 combinations are expected to be
            // refused. A pair missing from the set counts as refused, so a newly allowed
            // transition fails here until it is listed.
            const bool expected = legal.count({from.kind(), to.kind()}) > 0;
            EXPECT_EQ(S::canTransition(from, to), expected)
                << caseName(from.kind()) << " -> " << caseName(to.kind());
        }
    }
}

TEST(ScreenRecordingState, RefusedSamples) {
    const auto result = someResult();
    // These pairs are also covered by the table; here they are spelled out as rules, with other
    // payloads, such as a recording that starts at the epoch.
    const std::vector<std::pair<S, S>> refused = {
        {S::idle(), S::idle()},
        {S::recording({}), S::failed(ScreenRecordingError::diskFullDuringRecording())},
        {S::starting(), S::idle()},
        {S::finished(result), S::configuring()},
        {S::partialRecovery(result), S::finished(result)},
        {S::preparing(), S::starting()},          // only through a countdown
        {S::recording({}), S::idle()},            // writing always ends through finishing
        {S::stopping(), S::failed(ScreenRecordingError::pickerCancelled())},
        {S::idle(), S::recording({})},
    };
    for (const auto& [from, to] : refused)
        EXPECT_FALSE(S::canTransition(from, to)) << caseName(from.kind()) << " -> " << caseName(to.kind());
}

TEST(ScreenRecordingState, PayloadsNeverDecideATransition) {
    // From 3 the next count may go down, stay or even go up: the transition check does not enforce
    // the order of the countdown.
    for (int next : {2, 3, 5}) EXPECT_TRUE(S::canTransition(S::countingDown(3), S::countingDown(next)));
    EXPECT_TRUE(S::canTransition(S::importing(), S::failed(ScreenRecordingError::writerFailed("x"))));
}

TEST(ScreenRecordingState, Properties) {
    const std::set<K> writing = {K::starting, K::recording, K::stopping, K::finishing};
    // The other eleven kinds lock project switching, including configuring and the choosing steps,
    // where nothing is being written yet.
    const std::set<K> free = {K::idle, K::finished, K::failed};
    for (const auto& s : oneOfEach()) {
        EXPECT_EQ(s.isWritingToDisk(), writing.count(s.kind()) > 0) << caseName(s.kind());
        EXPECT_EQ(s.locksProjectSwitching(), free.count(s.kind()) == 0) << caseName(s.kind());
        EXPECT_EQ(s.isBusy(), s.locksProjectSwitching());
    }
    // The borders of the writing range: the last second of the countdown is still before it, and
    // importing is already after it. A partial recovery writes nothing either, yet counts as busy.
    EXPECT_FALSE(S::countingDown(1).isWritingToDisk());
    EXPECT_FALSE(S::importing().isWritingToDisk());
    EXPECT_TRUE(S::partialRecovery(someResult()).isBusy());
}

TEST(ScreenRecordingState, EqualityLooksAtPayloads) {
    using namespace std::chrono;
    const auto t0 = system_clock::time_point(seconds(10));
    EXPECT_NE(S::countingDown(3), S::countingDown(2));
    EXPECT_EQ(S::countingDown(3), S::countingDown(3));
    EXPECT_NE(S::recording(t0), S::recording(t0 + seconds(1)));
    // Differs from someResult() in isPartial alone, so the inequality shows that this one field
    // takes part in the comparison.
    auto other = someResult();
    other.isPartial = true;
    EXPECT_NE(S::finished(someResult()), S::finished(other));
    // The same payload in two cases is two states.
    EXPECT_NE(S::finished(someResult()), S::partialRecovery(someResult()));
    // A default-constructed state is idle.
    EXPECT_EQ(S(), S::idle());
    // Equal states must hash equally, or unordered containers would lose them. Differing hashes
    // are not required by the standard; the next check asks for them so that the case, not just
    // the payload, feeds the hash.
    EXPECT_EQ(std::hash<S>{}(S::countingDown(3)), std::hash<S>{}(S::countingDown(3)));
    EXPECT_NE(std::hash<S>{}(S::finished(someResult())), std::hash<S>{}(S::partialRecovery(someResult())));

    // The accessors return a pointer that is null when the state is of another case. Here each
    // pointer is read in the same full expression that creates the state, while the temporary is
    // still alive; keeping the pointer longer would need a named state.
    ASSERT_NE(S::countingDown(4).remaining(), nullptr);
    EXPECT_EQ(*S::countingDown(4).remaining(), 4);
    EXPECT_EQ(S::idle().remaining(), nullptr);
    EXPECT_EQ(*S::recording(t0).startedAt(), t0);
    EXPECT_EQ(*S::failed(ScreenRecordingError::sourceUnavailable()).error(),
              ScreenRecordingError::sourceUnavailable());
}
