#pragma once
// add_voiceover and sync_voiceover. add_voiceover: the resume of a cloud voice-over, the download
// step, the clone's permission, the request; a cloud voice starts a PellamVoiceoverRun (a job),
// any other voice speaks the lines one after another into voice files (the on-device voice or a
// system voice), read back as clips and placed on one audio lane in one "Edit Timeline" step,
// with subtitles from the spoken words when asked. Main thread only; the speech engines work
// elsewhere. sync_voiceover re-times an edit to new narration as one job (AIVoiceoverSyncTool).
#include "Tavlen/ai/router/AIToolRouter.h"
#include "Tavlen/ai/voiceover/AIVoiceoverPlan.h"

#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace tavlen {

class AIJobs;
class AISystemSpeaker;
class AIRounds;
class AISession;
class AIWorkspace;
class OpenProjects;
class PellamVoiceRecovery;
class VideoEditProject;
struct PellamVoiceServices;
struct PellamVoiceoverEnvironment;

class AIVoiceoverTools {
public:
    using Output = AISpeechSynthesis::Output;
    using Spoken = std::variant<Output, std::exception_ptr>;
    using SpeakDone = std::function<void(Spoken)>;
    // Speaks one line into `url`; `done` runs later on the main thread, once.
    using Speaker = std::function<void(const VoiceoverLine& line, const AIVoiceoverInput& input,
                                       const std::filesystem::path& url, SpeakDone done)>;
    using PlanDone = std::function<void(std::variant<AIVoiceoverTool::Plan, AIToolError>)>;

    AIVoiceoverTools(OpenProjects& registry, AISession& session, AIWorkspace& workspace, AIJobs& jobs);

    void install(AIToolRouter& router);
    void setRounds(AIRounds* rounds) { rounds_ = rounds; }
    // Tests hand in their own speaking (which then speaks every line, whatever the voice) and
    // voice lists.
    void setSpeaker(Speaker speaker) {
        speaker_ = std::move(speaker);
        ownSpeaker_ = false;
    }
    // The synthesizer behind the system voices (eSpeak NG unless a test hands in its own).
    void setSystemSpeaker(std::shared_ptr<AISystemSpeaker> speaker) { systemSpeaker_ = std::move(speaker); }
    void setVoices(std::function<AILocalVoices()> voices) { voices_ = std::move(voices); }
    // What follows a sync job's commit that changed the project: the round's count, the save of
    // a never-saved project.
    using Committed = std::function<AIToolResult(const AICallContext& context, AIToolResult result)>;
    void setCommitted(Committed committed) { committed_ = std::move(committed); }
    // The cloud voice-over: what its runs need (outliving this object's runs, which the job
    // registry owns), whether the account holds a key, and the runs' services (none: the
    // standard ones; tests hand in their own). Without an environment a cloud voice is refused.
    void setCloud(PellamVoiceoverEnvironment* environment, std::function<bool()> hasPellamKey,
                  std::shared_ptr<const PellamVoiceServices> services = nullptr) {
        cloud_ = environment;
        hasPellamKey_ = std::move(hasPellamKey);
        services_ = std::move(services);
    }

    void run(const AIToolRouter::Call& call, const AICallContext& context, AIToolRouter::Done done);
    void syncVoiceover(const AIToolRouter::Call& call, const AICallContext& context, AIToolRouter::Done done);

    // Speaks the lines (or takes `outputs`, one per line, made elsewhere), reads every voice
    // file back as a clip and plans the starts from `base` (none: the playhead once the last
    // line is spoken). Voice files stay whatever happens.
    void importSpokenLines(const AIVoiceoverInput& input, VideoEditProject& project, std::optional<std::vector<Output>> outputs,
                           std::optional<double> base, const AICallContext& context, PlanDone done);
    // The insertion as one undo step and the call's answer. Throws AIToolError.
    AIToolResult apply(const AIVoiceoverTool::Plan& plan, VideoEditProject& project, const AICallContext& context);

    // The engines of the choice: the on-device voice, or a system voice off the main thread.
    static void speak(const VoiceoverLine& line, const AIVoiceoverInput& input, const std::filesystem::path& url,
                      SpeakDone done);
    // The voices a request may fall back to: the installed on-device voices and the system voices.
    AILocalVoices localVoices() const;

private:
    struct Import;
    // A cloud run of the request made and started: its answer (a job status). A first run has
    // no record and may generate everything; a resume brings its record.
    AIToolResult startCloudRun(AIVoiceoverInput input, VideoEditProject& project, const AICallContext& context,
                               std::unique_ptr<PellamVoiceRecovery> recovery, bool generateMissing,
                               std::optional<std::string> confirmToken);
    // Lines are made strictly one after another: a line's file is named and written once the
    // one before it has been read back as a clip, so a stop or a failure leaves no later line's
    // file behind.
    void speakNext(const std::shared_ptr<Import>& run);
    // A system voice speaks each line into memory on the voice queue, in line order, and its
    // samples are levelled and encoded in memory while the lines before it are written and read
    // back (a few lines ahead, one a core); a line's failure is reported at its own turn, and a
    // line made ahead of a call that ends is stopped and dropped, never written.
    void sayAhead(const std::shared_ptr<Import>& run, std::size_t index);
    void lineSpoken(const std::shared_ptr<Import>& run, const std::filesystem::path& url, Spoken spoken);
    void speakSystemLine(const std::shared_ptr<Import>& run, std::size_t index, const std::filesystem::path& url);
    void importNext(const std::shared_ptr<Import>& run);
    static void finish(const std::shared_ptr<Import>& run, std::variant<AIVoiceoverTool::Plan, AIToolError> made);
    bool stopped(const AICallContext& context) const;
    // Calls of one project land on its timeline in the order they were accepted: a call spoken
    // first waits for the ones accepted before it, so the tracks follow the order of the names.
    std::uint64_t takeLanding(const VideoEditProject* project);
    void land(const VideoEditProject* project, std::uint64_t ticket, std::function<void()> apply);

    struct Landing {
        std::uint64_t ticket = 0;
        std::function<void()> apply;  // set once the call's lines are made (or it failed)
    };
    std::map<const VideoEditProject*, std::deque<Landing>> landings_;
    std::uint64_t nextLanding_ = 0;

    OpenProjects& registry_;
    AISession& session_;
    AIWorkspace& workspace_;
    AIJobs& jobs_;
    AIRounds* rounds_ = nullptr;
    Speaker speaker_;
    bool ownSpeaker_ = true;
    std::shared_ptr<AISystemSpeaker> systemSpeaker_;
    std::function<AILocalVoices()> voices_;
    Committed committed_;
    PellamVoiceoverEnvironment* cloud_ = nullptr;
    std::function<bool()> hasPellamKey_;
    std::shared_ptr<const PellamVoiceServices> services_;
};

}  // namespace tavlen
