#pragma once
// The one state of the screen recorder and its legal transitions. Every change is tested
// with canTransition() first; a change it refuses is not made.
#include "core/recording/ScreenRecordingError.h"
#include "core/recording/ScreenRecordingResult.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <string_view>
#include <variant>

namespace tavlen {

class ScreenRecordingState {
public:
    enum class Kind {
        idle,
        configuring,
        choosingSource,
        choosingDestination,
        preparing,
        countingDown,
        starting,
        recording,
        stopping,
        finishing,
        importing,
        partialRecovery,
        finished,
        failed,
    };
    static constexpr std::size_t kindCount = 14;
    using Date = std::chrono::system_clock::time_point;

    ScreenRecordingState() = default;  // idle
    static ScreenRecordingState idle() { return {Kind::idle}; }
    static ScreenRecordingState configuring() { return {Kind::configuring}; }
    static ScreenRecordingState choosingSource() { return {Kind::choosingSource}; }
    static ScreenRecordingState choosingDestination() { return {Kind::choosingDestination}; }
    static ScreenRecordingState preparing() { return {Kind::preparing}; }
    static ScreenRecordingState countingDown(int remaining) { return {Kind::countingDown, remaining}; }
    static ScreenRecordingState starting() { return {Kind::starting}; }
    static ScreenRecordingState recording(Date startedAt) { return {Kind::recording, startedAt}; }
    static ScreenRecordingState stopping() { return {Kind::stopping}; }
    static ScreenRecordingState finishing() { return {Kind::finishing}; }
    static ScreenRecordingState importing() { return {Kind::importing}; }
    static ScreenRecordingState partialRecovery(ScreenRecordingResult r) { return {Kind::partialRecovery, std::move(r)}; }
    static ScreenRecordingState finished(ScreenRecordingResult r) { return {Kind::finished, std::move(r)}; }
    static ScreenRecordingState failed(ScreenRecordingError e) { return {Kind::failed, std::move(e)}; }

    Kind kind() const { return kind_; }
    // The payloads; none (nullptr) in every other case.
    const int* remaining() const { return std::get_if<int>(&payload_); }
    const Date* startedAt() const { return std::get_if<Date>(&payload_); }
    const ScreenRecordingResult* result() const { return std::get_if<ScreenRecordingResult>(&payload_); }
    const ScreenRecordingError* error() const { return std::get_if<ScreenRecordingError>(&payload_); }

    // Only the cases count, never the payloads.
    static bool canTransition(const ScreenRecordingState& from, const ScreenRecordingState& to) {
        return canTransition(from.kind(), to.kind());
    }
    static bool canTransition(Kind from, Kind to);

    // Starting, recording, stopping and finishing: the files are open.
    bool isWritingToDisk() const;
    // Every state but idle, finished and failed holds the recorder: projects may not be
    // opened, closed or switched, and the application may not quit at once.
    bool locksProjectSwitching() const;
    bool isBusy() const { return locksProjectSwitching(); }

    friend bool operator==(const ScreenRecordingState&, const ScreenRecordingState&) = default;

private:
    using Payload = std::variant<std::monostate, int, Date, ScreenRecordingResult, ScreenRecordingError>;
    ScreenRecordingState(Kind kind, Payload payload = {}) : kind_(kind), payload_(std::move(payload)) {}

    Kind kind_ = Kind::idle;
    Payload payload_;
};

// The case name ("countingDown", …), for logs and tests.
std::string_view caseName(ScreenRecordingState::Kind kind);

}  // namespace tavlen

template <>
struct std::hash<tavlen::ScreenRecordingState> {
    std::size_t operator()(const tavlen::ScreenRecordingState& s) const noexcept;
};
