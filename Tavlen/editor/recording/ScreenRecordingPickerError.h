#pragma once
// How a source choice ended without a source: the picker failed (its message is shown as it is)
// or the user dismissed the picker or the region overlay.
#include <string>

namespace tavlen {

class ScreenRecordingPickerError {
public:
    enum class Kind { failed, cancelled };

    static ScreenRecordingPickerError failed(std::string message) { return {Kind::failed, std::move(message)}; }
    static ScreenRecordingPickerError cancelled() { return {Kind::cancelled, {}}; }

    Kind kind() const { return kind_; }
    bool isCancelled() const { return kind_ == Kind::cancelled; }
    // The carried message of `failed`; empty for `cancelled`.
    const std::string& message() const { return message_; }
    // What the user reads, in the interface language.
    std::string description() const;

    friend bool operator==(const ScreenRecordingPickerError&, const ScreenRecordingPickerError&) = default;

private:
    ScreenRecordingPickerError(Kind kind, std::string message) : kind_(kind), message_(std::move(message)) {}
    Kind kind_;
    std::string message_;
};

}  // namespace tavlen
