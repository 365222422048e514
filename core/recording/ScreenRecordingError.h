#pragma once
// The ways a recording session fails, with their payloads. The user texts are the
// application's: it words them through its interface-text lookup.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace tavlen {

class ScreenRecordingError {
public:
    enum class Kind {
        screenCaptureNotAuthorized,
        pickerCancelled,
        sourceUnavailable,
        microphoneNotAuthorized,
        insufficientDiskSpace,
        diskFullDuringRecording,
        streamFailed,
        writerFailed,
        outputNotWritable,
        controlWindowUnavailable,
        ambiguousSource,
    };
    static constexpr std::size_t kindCount = 11;

    struct DiskSpace {
        std::int64_t requiredBytes = 0;
        std::int64_t availableBytes = 0;
        friend bool operator==(const DiskSpace&, const DiskSpace&) = default;
    };

    static ScreenRecordingError screenCaptureNotAuthorized() { return {Kind::screenCaptureNotAuthorized}; }
    static ScreenRecordingError pickerCancelled() { return {Kind::pickerCancelled}; }
    static ScreenRecordingError sourceUnavailable() { return {Kind::sourceUnavailable}; }
    static ScreenRecordingError microphoneNotAuthorized() { return {Kind::microphoneNotAuthorized}; }
    static ScreenRecordingError insufficientDiskSpace(std::int64_t requiredBytes, std::int64_t availableBytes) {
        return {Kind::insufficientDiskSpace, DiskSpace{requiredBytes, availableBytes}};
    }
    static ScreenRecordingError diskFullDuringRecording() { return {Kind::diskFullDuringRecording}; }
    static ScreenRecordingError streamFailed(std::string message) {
        return {Kind::streamFailed, std::move(message)};
    }
    static ScreenRecordingError writerFailed(std::string message) {
        return {Kind::writerFailed, std::move(message)};
    }
    static ScreenRecordingError outputNotWritable() { return {Kind::outputNotWritable}; }
    static ScreenRecordingError controlWindowUnavailable() { return {Kind::controlWindowUnavailable}; }
    static ScreenRecordingError ambiguousSource() { return {Kind::ambiguousSource}; }

    Kind kind() const { return kind_; }
    // The byte counts of `insufficientDiskSpace`; zeros for every other case.
    DiskSpace diskSpace() const;
    // The message carried by `streamFailed` and `writerFailed`, shown as it is; empty otherwise.
    const std::string& carriedMessage() const;
    // Only a refused microphone lets the recording go on.
    bool isNonFatal() const { return kind_ == Kind::microphoneNotAuthorized; }

    friend bool operator==(const ScreenRecordingError&, const ScreenRecordingError&) = default;

private:
    using Payload = std::variant<std::monostate, DiskSpace, std::string>;
    ScreenRecordingError(Kind kind, Payload payload = {}) : kind_(kind), payload_(std::move(payload)) {}

    Kind kind_;
    Payload payload_;
};

// The case name ("writerFailed", …), for logs and tests; never a user text.
std::string_view caseName(ScreenRecordingError::Kind kind);

// A ScreenRecordingError thrown by a step that fails. what() is the case name, or the
// carried message of the cases that carry one; the application words the rest.
class ScreenRecordingFailure : public std::runtime_error {
public:
    explicit ScreenRecordingFailure(ScreenRecordingError error);
    const ScreenRecordingError& error() const { return error_; }

private:
    ScreenRecordingError error_;
};

}  // namespace tavlen

template <>
struct std::hash<tavlen::ScreenRecordingError> {
    std::size_t operator()(const tavlen::ScreenRecordingError& e) const noexcept;
};
