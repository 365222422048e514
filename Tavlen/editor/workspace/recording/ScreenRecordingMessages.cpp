/*
 * Turns a recording error into the text the user reads. The error's kind picks the sentence, which
 * is looked up in the interface language first and has its placeholders filled afterwards, so the
 * lookup sees the fixed wording and not the values. Stream and writer failures bring their own
 * finished text, which passes through untouched. The placeholder filling is also used for the file
 * manager's move errors.
 */
#include "Tavlen/editor/workspace/recording/ScreenRecordingMessages.h"

#include "Tavlen/media/formatting/MediaFormatters.h"
#include "model/project/Localized.h"

#include <string_view>

namespace tavlen {
// Spare placeholders stay; an argument's own "%@" is never filled.
std::string fillPlaceholders(std::string format, std::initializer_list<std::string_view> arguments) {
    // The search resumes behind the text just inserted. With "%@ of %@" and the arguments "%@" and
    // "9", the first fill leaves `from` at 2, the next placeholder is found at 6, and the result
    // is "%@ of 9".
    std::size_t from = 0;
    for (std::string_view argument : arguments) {
        const std::size_t at = format.find("%@", from);
        // Arguments beyond the last placeholder are dropped.
        if (at == std::string::npos) break;
        format.replace(at, 2, argument);
        from = at + argument.size();
    }
    return format;
}

std::string recordingByteCountText(std::int64_t bytes) {
    // Zero and negative counts both give the dash, so the formatter receives only positive
    // numbers.
    if (bytes < 1) return "\u2014";
    return sharedByteCountFormatter().string(bytes);
}

std::string message(const ScreenRecordingError& error) {
    using Kind = ScreenRecordingError::Kind;
    // There is no default case, so a compiler that warns about unhandled enum values can point out
    // a new kind that has no text yet.
    switch (error.kind()) {
        case Kind::screenCaptureNotAuthorized:
            // Here the screen is read from the X display: what stands in the way is a session
            // whose display Orvik can't open (a Wayland session without XWayland, say).
            return localized(
                "Orvik can’t record the screen yet: it needs an X11 display it can open. Start Orvik in an "
                "X11 session (or with XWayland), then quit and reopen Orvik.");
        case Kind::pickerCancelled: return localized("Source selection was cancelled.");
        case Kind::sourceUnavailable: return localized("That source is no longer available.");
        case Kind::microphoneNotAuthorized:
            return localized(
                "Orvik doesn’t have microphone permission, so narration wasn’t recorded. The screen recording "
                "itself is fine.");
        case Kind::insufficientDiskSpace: {
            // The order matters: the needed amount fills the first placeholder and the available
            // amount the second, so a translation must keep them in that order.
            const auto space = error.diskSpace();
            return fillPlaceholders(localized("Not enough free space: %@ needed, %@ available."),
                               {recordingByteCountText(space.requiredBytes),
                                recordingByteCountText(space.availableBytes)});
        }
        case Kind::diskFullDuringRecording:
            return localized("The disk ran out of space, so the recording is incomplete.");
        case Kind::streamFailed:
        // Not looked up here: the file commit, for one, localizes its sentence before wrapping it
        // in writerFailed.
        case Kind::writerFailed: return error.carriedMessage();
        case Kind::outputNotWritable: return localized("That folder can’t be written to. Pick another location.");
        case Kind::controlWindowUnavailable:
            return localized(
                "Orvik couldn’t hide its own recording controls from the capture, so it didn’t start. Try again.");
        case Kind::ambiguousSource:
            return localized(
                "Orvik couldn’t tell which display you picked (two look identical). Record a window or a custom "
                "region instead.");
    }
    // Reached only by a value outside the cases above.
    return error.carriedMessage();
}

}  // namespace tavlen
