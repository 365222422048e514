// record_screen's body: a start prepares the recorder's options and session, hands the recording
// to a new job and answers once capture began (or the user is needed); a stop ends the running
// recording, adopting one the user started; a resolve settles a recording that waits.
#include "Tavlen/ai/recording/AIScreenRecordingTool.h"

#include "Tavlen/ai/access/AIWorkspace.h"
#include "Tavlen/ai/recording/AIScreenRecordingJob.h"
#include "Tavlen/ai/recording/AIScreenRecordingServices.h"
#include "Tavlen/ai/recording/AIScreenSystem.h"
#include "Tavlen/ai/router/AIToolArguments.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/workspace/ScreenRecordingCoordinator.h"
#include "Tavlen/editor/workspace/recording/ScreenRecordingRecovery.h"
#include "Tavlen/media/read/MainThread.h"
#include "core/media/ExportFileName.h"

#include <QPointer>
#include <QTimer>

#include <chrono>
#include <system_error>

namespace tavlen {

namespace fs = std::filesystem;
using mcpkit::JSONValue;
using Kind = ScreenRecordingState::Kind;

namespace {

constexpr std::chrono::seconds kStartSlack{15};
constexpr std::chrono::milliseconds kStopPoll{250};
constexpr int kStopPolls = 120;  // 30 s
constexpr const char* kNothingRunning = "No screen recording is running.";
constexpr const char* kBecameBusy = "Orvik became busy with another screen recording before this one could start.";
constexpr const char* kUserRecording = "a recording the user started in Orvik";

JSONValue statusOf(const AIScreenRecordingJob& job) { return job.job()->statusJSON(); }

// Polls the job while it still runs, at most `left` more times, then answers its status.
void awaitFinish(std::shared_ptr<AIScreenRecordingJob> job, int left, AIScreenRecordingTool::Answer done) {
    // Running out of polls is not a failure: the status is answered either way. With 120 polls of
    // 250 ms the last look comes about 30 seconds after the first.
    if (!job->isRunning() || left == 0) {
        JSONValue status = statusOf(*job);
        // The hint is for a job that outlasted the polls. The object is reached through a const
        // pointer, so it is copied, extended and wrapped again.
        if (const JSONValue::Object* object = status.objectValue(); object && job->isRunning()) {
            JSONValue::Object copy = *object;
            copy["next_step"] = "Still finishing the file; wait with get_job.";
            status = JSONValue(std::move(copy));
        }
        return done(AIToolResult::ok(std::move(status)));
    }
    // Waiting through a timer returns control to the main thread's event loop between looks, where
    // a blocking wait would hold up work due there. The lambda owns the job, so it survives even
    // if services.current is replaced, and `mutable` lets it move its captures on to the next
    // round.
    QTimer::singleShot(kStopPoll, [job = std::move(job), left, done = std::move(done)]() mutable {
        awaitFinish(std::move(job), left - 1, std::move(done));
    });
}

}  // namespace

// Reads the arguments before anything else, so a malformed call creates nothing. Only AIToolError
// becomes an answer here; other exception types pass through to the caller. A resolve is answered
// before this returns, while a start or stop may answer later.
void AIScreenRecordingTool::run(const AIToolArguments& arguments, VideoEditProject& project, Parts parts,
                                const std::optional<AICallContext>& context, Answer done) {
    // `done` is handed on as a copy: a refusal thrown after the hand-over still answers through it.
    try {
        const AIScreenRecordingRequest request = AIScreenRecordingRequest::read(arguments);
        switch (request.action) {
        case AIScreenRecordingRequest::Action::start: return start(request, project, parts, context, done);
        case AIScreenRecordingRequest::Action::stop: return stop(project, parts, context, done);
        case AIScreenRecordingRequest::Action::resolve:
            return done(AIScreenRecordingJob::resolve(parts.services, request, arguments, project, context));
        }
    } catch (const AIToolError& error) {
        done(error);
    }
}

// Picks a free .mov path in the project's recordings folder. The folder is made first, the wanted
// name is checked, and only then is a free variant looked for, so a title that cannot be written
// is refused under the name the AI gave.
fs::path AIScreenRecordingTool::outputURL(const AIScreenRecordingRequest& request, VideoEditProject& project,
                                          const AIScreenRecordingServices& services,
                                          const std::optional<AICallContext>& context) {
    const fs::path folder = services.workspace.outputFolder(AIWorkspace::OutputKind::screenRecordings, &project, context);
    std::error_code error;
    // A folder that already exists sets no error, so repeated recordings pass. The error_code form
    // matters because a thrown filesystem_error would not be caught by run().
    fs::create_directories(folder, error);
    if (error) throw AIToolError("Orvik could not create " + folder.string() + ": " + error.message());
    // The default name loses its extension because ".mov" is added again below; "a.mov" becomes
    // "a" and not "a.mov.mov".
    const std::string stem = request.title ? *request.title
                                           : fs::path(ScreenRecordingRecovery::defaultRecordingFileName()).stem().string();
    // The title is a file name: one the file system would cut short (at a NUL) or that holds a
    // line break is refused in words before anything records, as an export's name is.
    AIWorkspace::refuseUnwritable(folder / (stem + ".mov"), "Not recorded");
    const fs::path output = ExportFileName::unoccupied(folder, stem, "mov", [](const fs::path& candidate) {
        std::error_code ignored;
        return fs::exists(candidate, ignored);
    });
    // The free name can differ from the one checked above when that was taken, so the final path
    // is checked too.
    AIWorkspace::refuseUnwritable(output, "Not recorded");
    return output;
}

// Everything that can refuse comes first, with the output path last of these because it creates a
// folder. Once the job exists, problems are reported through the job, and the answer comes from
// waitForStart instead of from this function's return.
void AIScreenRecordingTool::start(const AIScreenRecordingRequest& request, VideoEditProject& project, Parts parts,
                                  const std::optional<AICallContext>& context, Answer done) {
    AIScreenRecordingServices& services = parts.services;
    AIScreenRecordingJob::ensureRecorderIsFree(services, context);
    if (!parts.system.screenCaptureAllowed()) throw screenCaptureRefusal(parts.system);
    const ResolvedScreenSource resolved = resolveSource(request.source, parts.system);
    const MicrophonePlan plan = microphonePlan(request, parts.system);
    const fs::path output = outputURL(request, project, services, context);

    const auto* drag = std::get_if<AIScreenRecordingRequest::Drag>(&request.source);
    ScreenRecordingOptions options;
    // A preset window or region also carries the kind `display`; what is actually recorded then
    // comes from the preset. The region kind is set only for a drag, where the user still has to
    // draw the area.
    options.sourceKind = drag ? ScreenRecordingOptions::SourceKind::region : ScreenRecordingOptions::SourceKind::display;
    options.regionRatio = drag ? drag->ratio : RegionAspectRatio::free;
    if (!drag && resolved.source) options.preset = ScreenRecordingPresetSource{*resolved.source, resolved.filter};
    options.capturesSystemAudio = request.computerAudio;
    options.cursor = request.cursor;
    options.outputURL = output.string();

    const auto job = AIScreenRecordingJob::create(services, project, context, resolved.description, request.duration,
                                                  drag != nullptr);
    // Has to be set before the call ends: this pointer keeps the job alive between calls, and a
    // later stop finds the job through it.
    services.current = job;

    ScreenRecordingSession session;
    session.driver = ScreenRecordingSession::Driver::ai;
    session.countdownSeconds = static_cast<int>(request.countdown);
    session.addsToTimeline = request.addsToTimeline;
    // outputURL() chose a name that was free at that moment; a file that takes the name before the
    // recording starts is not to be replaced.
    session.replacesExistingOutput = false;
    session.panelPlacement = ScreenRecordingPanelPlacement::bottomLeft;
    session.landing = landing(project, services, context);
    session.observer = job;

    // The start task outlives the call: it may still wait for the microphone when the answer is gone.
    QPointer<VideoEditProject> guard(&project);
    // Taken as pointers because capturing the references by value would copy the objects they
    // refer to.
    ScreenRecordingCoordinator* recorder = &services.recorder;
    AIScreenSystem* system = &parts.system;
    // Everything is captured by value, since the request and the local variables end with this
    // call. A project closed before the task runs fails the job, and startAnswer() turns that
    // failure into the refusal the AI sees.
    MainThread::post([options, plan, job, recorder, session, guard, system] {
        if (!guard) return job->fail("The project was closed before the screen recording could start.");
        launchRecorder(options, plan, job, *recorder, session, *guard, *system);
    });

    // The countdown is part of the expected wait, so the slack comes on top: the default of 3
    // seconds gives 18, and a countdown of 10 gives 25.
    const auto timeout = std::chrono::seconds(request.countdown) + kStartSlack;
    const AIScreenRecordingServices* servicesPointer = &services;
    // Needs its own try: when this runs after start() has returned, the catch in run() is no
    // longer on the stack and a failed job's AIToolError would go unanswered.
    job->waitForStart(timeout, [job, output, servicesPointer, context, done] {
        try {
            done(startAnswer(*job, output, *servicesPointer, context));
        } catch (const AIToolError& error) {
            done(error);
        }
    });
}

// Settles the microphone first, then takes the recorder and starts it. The microphone answer may
// come much later, after a question to the user, so the job, the project and the recorder are all
// checked again at that point.
void AIScreenRecordingTool::launchRecorder(ScreenRecordingOptions options, const MicrophonePlan& plan,
                                           const std::shared_ptr<AIScreenRecordingJob>& job,
                                           ScreenRecordingCoordinator& coordinator, ScreenRecordingSession session,
                                           VideoEditProject& project, AIScreenSystem& system) {
    // The notes hold the job weakly and turn into no-ops once it is gone. The completion below
    // holds it strongly, because it must still be able to report a failure.
    std::weak_ptr<AIScreenRecordingJob> weak = job;
    MicrophoneNotes notes{[weak](std::optional<std::string> text) {
                              if (auto j = weak.lock()) j->setWaiting(std::move(text));
                          },
                          [weak](const std::string& note) {
                              if (auto j = weak.lock()) j->addNote(note);
                          }};
    QPointer<VideoEditProject> guard(&project);
    QPointer<ScreenRecordingCoordinator> recorder(&coordinator);
    microphoneDeviceID(plan, system, std::move(notes),
                       [job, options, session, guard, recorder](std::optional<std::string> device) mutable {
                           // Without a device the microphone option is left untouched, and the
                           // recording goes on without narration.
                           if (device) options.microphone = MicrophoneConfiguration::device(*device);
                           // A stop while the microphone was asked about leaves nothing started.
                           if (!job->isRunning()) return;
                           if (!guard || !recorder) return job->fail("The screen recording could not start.");
                           // The recorder was free when start() checked, but another recording may
                           // have taken it while the microphone was being settled. begin() claims
                           // it for this session and must succeed before start() is called.
                           if (!recorder->begin(session)) return job->fail(kBecameBusy);
                           recorder->start(options, *guard);
                       });
}

// Called when capture has begun, the job has ended or the wait has run out, so it tells these
// apart by the job itself. A failed job throws; the others answer with the job's status.
AIToolResult AIScreenRecordingTool::startAnswer(const AIScreenRecordingJob& job, const fs::path& output,
                                                const AIScreenRecordingServices& services,
                                                const std::optional<AICallContext>& context) {
    const AIJobs::Job& record = *job.job();
    if (record.status == AIJobs::Status::failed)
        throw AIToolError(record.message.value_or("The screen recording could not start."));
    JSONValue status = record.statusJSON();
    const JSONValue::Object* object = status.objectValue();
    // A job that is already over gets its status as it stands: the file and next-step hints below
    // are meant for one still under way.
    if (!object || !job.isRunning()) return AIToolResult::ok(std::move(status));
    JSONValue::Object answer = *object;
    answer["file"] = services.workspace.displayPath(output, context);
    // Order matters: a job waiting for the user usually has no start time either, and the request
    // to the user has to win over the plain "not started yet".
    if (const std::optional<std::string> waiting = job.waitingText())
        answer["next_step"] = "Tell the user: " + *waiting + " Then wait with get_job.";
    else if (!job.startedAt())
        answer["next_step"] = "It has not started yet; check with get_job.";
    else
        answer["next_step"] =
            "It is recording now. Do what should be recorded, then call record_screen action=stop (it also stops after "
            "duration, or when the user presses Stop). Orvik's Stop panel is at the bottom left of the main display and "
            "is left out of the recording: do not click there.";
    return AIToolResult::ok(JSONValue(std::move(answer)));
}

// Splits on the recorder's state: a waiting decision is refused with its prompt, an idle recorder
// is answered from the last job, and any other state is stopped and then polled until the job ends
// or the polls run out.
void AIScreenRecordingTool::stop(VideoEditProject& project, Parts parts, const std::optional<AICallContext>& context,
                                 Answer done) {
    AIScreenRecordingServices& services = parts.services;
    ScreenRecordingCoordinator& recorder = services.recorder;
    const Kind kind = recorder.state().kind();
    if (kind == Kind::partialRecovery) throw AIToolError(AIScreenRecordingJob::joinedDecisionPrompt(services, context));
    if (kind == Kind::idle || kind == Kind::finished || kind == Kind::failed) {
        const std::shared_ptr<AIScreenRecordingJob> job = services.current;
        if (!job) throw AIToolError(kNothingRunning);
        // The job exists but the recorder has not begun, for example while the microphone question
        // is open. Marking the job is what stops it: launchRecorder() checks isRunning() before it
        // takes the recorder.
        if (job->isRunning() && !job->startedAt()) {
            job->markStoppedBeforeStart();
            return done(AIToolResult::ok(statusOf(*job)));
        }
        // The recording ended by itself or by the user's hand, say when its duration ran out. A
        // late stop then returns that job's result instead of an error.
        if (!job->isRunning()) return done(AIToolResult::ok(statusOf(*job)));
        throw AIToolError(kNothingRunning);
    }
    std::shared_ptr<AIScreenRecordingJob> job = services.current;
    if (!job || !job->isObserver()) {
        // The user started this recording: the AI adopts it, landing in the call's project.
        job = AIScreenRecordingJob::create(services, project, context, kUserRecording, std::nullopt, false);
        services.current = job;
        // Adopted before the stop below, so the landing and the observing job are in place when
        // the recording finishes; otherwise the new job would have nothing to follow.
        recorder.adoptSession(landing(project, services, context), job);
    }
    recorder.stopOrCancel();
    // The stop only sets the ending in motion; the answer comes from awaitFinish, at once if the
    // job is already over.
    awaitFinish(std::move(job), kStopPolls, std::move(done));
}

}  // namespace tavlen
