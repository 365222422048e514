// get_status's "screen_recording" object: the recorder's state, whether the screen may be
// recorded, the AI's running job, and on request what record_screen can name.
#include "Tavlen/ai/recording/AIScreenRecordingTool.h"

#include "Tavlen/ai/recording/AIScreenSystem.h"
#include "core/recording/ScreenRecordingState.h"

#include <chrono>
#include <cmath>

namespace tavlen {

namespace {

using mcpkit::JSONValue;

// The most windows listed; the front-most are kept.
constexpr std::size_t listedStatusWindows = 40;

// Folds the recorder's states into fewer words. A finished or failed recording reads as idle, the
// same grouping stop() uses, and the steps after capture, from stopping to importing, read as
// finishing. The switch has no default, so a compiler that checks enum switches can point out a
// new state.
const char* recorderStateWord(ScreenRecordingState::Kind kind) {
    using Kind = ScreenRecordingState::Kind;
    switch (kind) {
        case Kind::idle:
        case Kind::finished:
        case Kind::failed:
            return "idle";
        case Kind::configuring:
        case Kind::choosingDestination:
        case Kind::preparing:
            return "preparing";
        case Kind::choosingSource:
            return "choosing_source";
        case Kind::countingDown:
            return "counting_down";
        case Kind::starting:
            return "starting";
        case Kind::recording:
            return "recording";
        case Kind::stopping:
        case Kind::finishing:
        case Kind::importing:
            return "finishing";
        case Kind::partialRecovery:
            return "waiting_for_decision";
    }
    // Reached only by a value outside the cases above; it gives the function a result on that path
    // too.
    return "idle";
}

// Restricted and denied leave the switch together and share the last sentence, as does a value
// that matches no case.
std::string microphoneAccessWords(AIScreenSystem::MicrophoneAccess access) {
    switch (access) {
        case AIScreenSystem::MicrophoneAccess::authorized:
            return "granted";
        case AIScreenSystem::MicrophoneAccess::notDetermined:
            return "not_asked (the system asks the user the first time record_screen uses a microphone)";
        case AIScreenSystem::MicrophoneAccess::restricted:
        case AIScreenSystem::MicrophoneAccess::denied:
            break;
    }
    return "denied (the sound server does not let Orvik record a microphone; check the system's sound settings)";
}

}  // namespace

// Builds the object in stages: state and permission are present in both forms, the job's fields
// when they exist, and the source lists only on request. The early return keeps a plain status
// from querying displays, windows and microphones.
JSONValue AIScreenRecordingTool::statusJSON(bool listingSources, const ScreenRecordingState& state,
                                            AIScreenSystem& system, const StatusJob& job) {
    const bool allowed = system.screenCaptureAllowed();
    JSONValue::Members members{{"state", recorderStateWord(state.kind())}, {"permission", allowed ? "granted" : "not_granted"}};
    // A start time alone is not enough: the state must also be recording, so no seconds are
    // reported while finishing. 12.6 seconds elapsed are given as 13.
    if (const auto* since = state.startedAt(); since && state.kind() == ScreenRecordingState::Kind::recording) {
        const double seconds = std::chrono::duration<double>(std::chrono::system_clock::now() - *since).count();
        members.emplace_back("recorded_seconds", std::round(seconds));
    }
    if (job.runningJobID) members.emplace_back("job_id", *job.runningJobID);
    if (job.leftover) members.emplace_back("leftover", *job.leftover);
    if (!listingSources) return JSONValue::object(members);

    auto displays = AIScreenSourceMatch::displays(system);
    // Sorted before numbering, since the position becomes the number a request names: index 0 is
    // listed as display 1, index 1 as display 2. Changing the order here changes what those
    // numbers mean to the AI.
    AIScreenSourceMatch::sortDisplays(displays);
    JSONValue::Array displayList;
    for (std::size_t i = 0; i < displays.size(); ++i)
        displayList.push_back(displays[i].statusJSON(static_cast<std::int64_t>(i + 1)));
    members.emplace_back("displays", JSONValue(std::move(displayList)));

    // "windows" is an array when capture is allowed and a sentence when it is not, so a reader of
    // this object has to accept both.
    if (allowed) {
        JSONValue::Array windowList;
        for (const auto& window : AIScreenSourceMatch::recordableWindows(AIScreenSourceMatch::windows(system))) {
            // Checked before adding, and after the unrecordable windows are filtered out: 40
            // entries are kept and the 41st recordable window ends the loop.
            if (windowList.size() == listedStatusWindows) break;
            windowList.push_back(window.statusJSON());
        }
        members.emplace_back("windows", JSONValue(std::move(windowList)));
    } else {
        members.emplace_back("windows", "Listed once Orvik can record the screen (record_screen says what is missing).");
    }

    // May be empty; each microphone is then listed with default false, because has_value() is
    // tested before the id is read.
    const auto defaultID = system.defaultMicrophoneID();
    JSONValue::Array microphoneList;
    for (const auto& microphone : AIScreenSourceMatch::microphones(system))
        microphoneList.push_back(JSONValue::object(
            {{"name", microphone.name}, {"default", defaultID.has_value() && microphone.id == *defaultID}}));
    members.emplace_back("microphones", JSONValue(std::move(microphoneList)));
    members.emplace_back("microphone_permission", microphoneAccessWords(system.microphoneAccess()));
    return JSONValue::object(members);
}

}  // namespace tavlen
