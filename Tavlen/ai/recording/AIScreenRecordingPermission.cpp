// Whether a start may capture the screen and which microphone it records, worded for the AI.
#include "Tavlen/ai/recording/AIScreenRecordingTool.h"

#include "Tavlen/ai/recording/AIScreenSystem.h"
#include "Tavlen/ai/router/AIToolResult.h"

namespace tavlen {

namespace {

const char* const screenCaptureAskText =
    "Ask the user to let Orvik record the screen: on an X11 desktop Orvik must be able to open the X display, on "
    "Wayland the desktop's screen-cast portal (xdg-desktop-portal) must be running. Then quit and reopen Orvik, "
    "open_folder / open_project again and call record_screen again.";

const char* const microphoneRefusedNote =
    "The sound server does not let Orvik record the microphone, so no narration track was recorded; the user can "
    "check the input in the system's sound settings.";

const char* const microphoneWaitingText = "Allow Orvik to use the microphone if the desktop asks.";

}  // namespace

// Builds the refusal and returns it, leaving the throw to the caller. The first call also puts the
// request to the desktop; later ones just repeat the advice.
AIToolError AIScreenRecordingTool::screenCaptureRefusal(AIScreenSystem& system) {
    if (hasAskedForScreenCapture)
        return AIToolError(std::string("Orvik still cannot record the screen. ") + screenCaptureAskText);
    // Set before the desktop is asked, so while the flag stands this function sends no second
    // request.
    hasAskedForScreenCapture = true;
    if (!system.screenCaptureAllowed()) {
        system.resetScreenCapturePermissionForNewBuild();
        system.requestScreenCaptureAccess();
        // Asked once more only so that a desktop which answers late has been heard; the call is
        // refused either way and the recording can begin on the next one.
        system.screenCaptureAllowed();
    }
    return AIToolError(std::string("Orvik needs to record the screen to record by itself; it just asked the desktop "
                                   "(if no question appeared, nothing here lets Orvik capture the screen yet). ") +
                       screenCaptureAskText);
}

// The plan has four forms: empty when no microphone was asked for, a device that needs the user's
// consent first, a device ready to use, or no device and a note.
AIScreenRecordingTool::MicrophonePlan AIScreenRecordingTool::microphonePlan(const AIScreenRecordingRequest& request,
                                                                           AIScreenSystem& system) {
    if (!request.microphone) return {};
    const auto microphones = AIScreenSourceMatch::microphones(system);
    // Matched before the access is looked at, so a plan that still has to ask already names the
    // device the question is about.
    const auto device = AIScreenSourceMatch::microphone(*request.microphone, microphones, system.defaultMicrophoneID());
    switch (system.microphoneAccess()) {
        case AIScreenSystem::MicrophoneAccess::notDetermined:
            return {device, true, std::nullopt};
        case AIScreenSystem::MicrophoneAccess::authorized:
            return {device, false, std::nullopt};
        case AIScreenSystem::MicrophoneAccess::restricted:
        case AIScreenSystem::MicrophoneAccess::denied:
            break;
    }
    // A refused microphone does not stop the recording: it goes on without narration, and the note
    // tells why.
    return {std::nullopt, false, std::string(microphoneRefusedNote)};
}

// Hands the device id to `done`, or nothing for a recording without narration. Without a question
// to ask, `done` runs before this returns; otherwise it runs from the access reply. Callers must
// cope with both.
void AIScreenRecordingTool::microphoneDeviceID(const MicrophonePlan& plan, AIScreenSystem& system, MicrophoneNotes job,
                                               std::function<void(std::optional<std::string>)> done) {
    if (plan.note && job.addNote) job.addNote(*plan.note);
    if (!plan.device) return done(std::nullopt);
    if (!plan.mustAsk) return done(plan.device->id);
    // Set before the request, so that a reply arriving at once clears the text instead of being
    // overwritten by it.
    if (job.setWaiting) job.setWaiting(std::string(microphoneWaitingText));
    // The callback takes copies of the id and the job's hooks because `plan` is a reference that
    // may be gone when the reply comes.
    system.requestMicrophoneAccess(plan.device->id, [job, id = plan.device->id, done = std::move(done)](bool granted) {
        // Cleared before `done`, so the start does not go on while the job still reads as waiting
        // for the user.
        if (job.setWaiting) job.setWaiting(std::nullopt);
        if (granted) return done(id);
        if (job.addNote) job.addNote(microphoneRefusedNote);
        done(std::nullopt);
    });
}

}  // namespace tavlen
