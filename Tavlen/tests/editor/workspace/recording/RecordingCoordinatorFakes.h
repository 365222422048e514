/*
 * Stands in for the disk, encoder, capture engine, windows and open projects of the screen
 * recorder, so its control flow can be tested without any of them. The backend, writer, engine and
 * sleep hold share one FakeMachine by reference: a test sets its answers there beforehand and
 * reads the counters and file names afterwards, so the machine must outlive them all. A writer's
 * start adds file names, finish gives them media details, and commit moves them to their final
 * names. Callbacks run at once inside the call, unless the test has them held back to fire later.
 * The windows and projects keep their own state.
 */
#pragma once
// A machine for the recorder that exists only in memory: files are names in a set, the writer
// and the engine answer as the test sets them, and the windows record what they were asked.
#include "Tavlen/editor/workspace/recording/ScreenRecordingBackend.h"
#include "Tavlen/editor/workspace/recording/ScreenRecordingProjects.h"
#include "Tavlen/editor/workspace/recording/ScreenRecordingWindows.h"
#include "core/recording/ScreenRecordingManifestStore.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace tavlen::testing {

struct FakeMachine {
    static MediaInfo writtenMovie() {
        MediaInfo info;
        info.duration = 4.0;
        info.displaySize = {1920, 1080};
        info.frameRate = 30;
        info.videoCodec = "h264";
        info.audioCodec = "aac";
        info.hasAudio = true;
        return info;
    }
    // Agrees with writtenMovie: 4.0 seconds at 30 frames a second give the 120 counted for the
    // screen.
    static ScreenRecordingFinishResult wroteEverything() {
        ScreenRecordingFinishResult f;
        f.duration = 4.0;
        f.written = {{"screen", 120}, {"audio", 188}, {"microphone", 188}};
        return f;
    }

    // The one record of which files exist. The maps below may keep entries for names no longer in
    // it, and probing ignores those.
    std::set<std::string> files;
    std::map<std::string, MediaInfo> media;  // what probing a file answers, when it exists
    std::map<std::string, double> audio;     // audio lengths of files
    // Only removeFile heeds this; a writer's cancel and a commit drop their names regardless.
    std::set<std::string> undeletable;

    // The writer of the running session.
    bool writerStartFails = false;
    bool writerAnswers = true;  // false: finish never calls back
    std::function<void()> writerGone;  // called as the writer goes, on the thread that lets it go
    std::optional<platform::capture::CaptureContentFilter> startedFilter;  // what the engine was started with
    ScreenRecordingFinishResult finish = wroteEverything();
    double observedEnd = 2.0;
    std::optional<std::string> writerFailure;
    std::int64_t overflowDrops = 0;
    MediaInfo written = writtenMovie();
    // Filled when writerAnswers is false. A test calls it to let the writer finish late, with a
    // result of its own choice.
    std::function<void(ScreenRecordingFinishResult)> pendingFinish;
    int writersMade = 0;
    int writersCancelled = 0;
    std::optional<std::string> lastMicURL;

    // The engine.
    std::optional<std::string> engineStartError;
    std::optional<std::string> microphoneDegraded;
    // The handler the engine was last given. It is kept here and not in the engine, so a test can
    // report a stopped stream, even after the engine has gone.
    std::function<void(const platform::Uuid&, const std::string&)> streamStopped;
    int engineStarts = 0;
    int engineStops = 0;

    std::optional<ScreenRecordingCoordinateMapper::DisplayGeometry> display =
        ScreenRecordingCoordinateMapper::DisplayGeometry{{0, 0, 1920, 1080}, {1920, 1080}};
    bool writable = true;
    std::optional<std::int64_t> capacity;
    // Counts every hold ever taken, while sleepHeld counts those still alive: after a session that
    // lets go of its hold they read 1 and 0.
    int sleepHolds = 0;
    int sleepHeld = 0;
    std::vector<ScreenRecordingManifest::CommitStage> stages;
    // The identity each file answers (files without one answer none), and what every commit was
    // allowed to replace.
    std::map<std::string, ScreenRecordingFileIdentity> identities;
    std::vector<std::optional<ScreenRecordingFileIdentity>> agreedTargets;
};

class FakeWriter final : public ScreenRecordingWriterSession {
public:
    FakeWriter(FakeMachine& m, std::string mov, std::optional<std::string> mic)
        : m_(m), mov_(std::move(mov)), mic_(std::move(mic)) {}
    ~FakeWriter() override {
        if (m_.writerGone) m_.writerGone();
    }
    // A failing start throws before any name is added, so it leaves no files behind. The engine
    // differs: it reports its failure through its callback.
    void start() override {
        if (m_.writerStartFails) throw std::runtime_error("The encoder could not be opened.");
        m_.files.insert(mov_);
        if (mic_) m_.files.insert(*mic_);
    }
    void finish(std::optional<std::int64_t>, std::function<void(ScreenRecordingFinishResult)> done) override {
        // Recorded before the callback runs, so code called from it can already probe the movie.
        // This happens even when the answer is held back.
        m_.media[mov_] = m_.written;
        // A microphone length the test set beforehand is kept, which allows a track shorter or
        // longer than the movie; otherwise it takes the movie's, 4.0 by default.
        if (mic_ && !m_.audio.count(*mic_)) m_.audio[*mic_] = m_.written.duration;
        if (m_.writerAnswers) return done(m_.finish);
        m_.pendingFinish = std::move(done);
    }
    // The media and audio entries stay, but probe and audioTrackDuration check the file set first
    // and so answer nothing for these names.
    void cancel() override {
        ++m_.writersCancelled;
        m_.files.erase(mov_);
        if (mic_) m_.files.erase(*mic_);
    }
    double observedEndSeconds() const override { return m_.observedEnd; }
    std::optional<std::string> failure() const override { return m_.writerFailure; }
    std::int64_t audioOverflowDrops() const override { return m_.overflowDrops; }

private:
    FakeMachine& m_;
    std::string mov_;
    std::optional<std::string> mic_;
};

class FakeEngine final : public ScreenRecordingEngineSession {
public:
    explicit FakeEngine(FakeMachine& m) : m_(m) {}
    // Answers before it returns; no error means the engine runs. A failed start is counted in
    // engineStarts as well.
    void start(const ScreenRecordingRequest&, const platform::capture::CaptureContentFilter& filter,
               std::function<void(std::optional<std::string>)> done) override {
        ++m_.engineStarts;
        m_.startedFilter = filter;
        done(m_.engineStartError);
    }
    void stop() override { ++m_.engineStops; }
    std::optional<std::int64_t> stopHostTime() const override { return 1234; }
    std::optional<std::string> microphoneDegraded() const override { return m_.microphoneDegraded; }
    void setOnStreamStopped(std::function<void(const platform::Uuid&, const std::string&)> handler) override {
        m_.streamStopped = std::move(handler);
    }

private:
    FakeMachine& m_;
};

// Its lifetime is the hold: the constructor raises sleepHeld and the destructor lowers it, so a
// hold that is never released shows as a count above zero.
class FakeSleepHold final : public ScreenRecordingSleepHold {
public:
    explicit FakeSleepHold(FakeMachine& m) : m_(m) { ++m_.sleepHeld; }
    ~FakeSleepHold() override { --m_.sleepHeld; }

private:
    FakeMachine& m_;
};

class FakeBackend final : public ScreenRecordingBackend {
public:
    FakeBackend(FakeMachine& m, ScreenRecordingManifestStore store) : m_(m), store_(std::move(store)) {}
    std::unique_ptr<ScreenRecordingWriterSession> makeWriter(const std::string& mov,
                                                             const std::optional<std::string>& mic, ProjectFrameRate,
                                                             bool, int, int) override {
        ++m_.writersMade;
        m_.lastMicURL = mic;
        return std::make_unique<FakeWriter>(m_, mov, mic);
    }
    std::unique_ptr<ScreenRecordingEngineSession> makeEngine(ScreenRecordingWriterSession&,
                                                             const platform::Uuid&) override {
        return std::make_unique<FakeEngine>(m_);
    }
    std::optional<ScreenRecordingCoordinateMapper::DisplayGeometry> displayGeometry(
        std::optional<std::uint32_t>) override {
        return m_.display;
    }
    std::optional<ScreenSize> windowContentPixelSize(const platform::capture::CaptureContentFilter&) override {
        return ScreenSize{5000, 3000};
    }
    platform::capture::CaptureContentFilter displayFilter(std::uint32_t displayID, std::uint32_t excluded) override {
        platform::capture::CaptureContentFilter f;
        f.displayID = displayID;
        f.excludedWindowIDs = {excluded};
        return f;
    }
    bool isWritableFolder(const std::string&) override { return m_.writable; }
    std::optional<std::int64_t> availableCapacity(const std::string&) override { return m_.capacity; }
    // Needs both the file's name and its media details, so a file that was started but never
    // finished exists yet cannot be probed.
    std::optional<MediaInfo> probe(const std::string& file) override {
        if (!m_.files.count(file) || !m_.media.count(file)) return std::nullopt;
        return m_.media.at(file);
    }
    std::optional<double> audioTrackDuration(const std::string& file) override {
        if (!m_.files.count(file) || !m_.audio.count(file)) return std::nullopt;
        return m_.audio.at(file);
    }
    bool fileExists(const std::string& file) override { return m_.files.count(file) > 0; }
    // Looks only at the identities the test set, not at whether the file exists, and a commit does
    // not carry an identity to the new name.
    std::optional<ScreenRecordingFileIdentity> fileIdentity(const std::string& file) override {
        const auto it = m_.identities.find(file);
        if (it == m_.identities.end()) return std::nullopt;
        return it->second;
    }
    // Succeeds for a file that was never there; only a name in undeletable fails, and that file
    // stays.
    bool removeFile(const std::string& file) override {
        if (m_.undeletable.count(file)) return false;
        m_.files.erase(file);
        return true;
    }
    // Walks the stages in order, saving each to the store and then telling the caller through
    // persist. The agreed target is only recorded: nothing here compares it with the file being
    // replaced.
    Committed commit(const ScreenRecordingRequest& request, const ScreenRecordingManifest& manifest,
                     bool includesMicrophone, const std::optional<ScreenRecordingFileIdentity>& agreedTarget,
                     const std::function<void(const ScreenRecordingManifest&)>& persist) override {
        m_.agreedTargets.push_back(agreedTarget);
        using Stage = ScreenRecordingManifest::CommitStage;
        auto step = manifest;
        // Replaces whatever bears the target name. The details are copied under the new name, and
        // the old entries do no harm since the old name leaves the file set.
        const auto move = [&](const std::string& from, const std::string& to) {
            m_.files.erase(from);
            m_.files.insert(to);
            if (m_.media.count(from)) m_.media[to] = m_.media[from];
            if (m_.audio.count(from)) m_.audio[to] = m_.audio[from];
        };
        // The first stage is persisted while the movie still has its temporary name, the second
        // only after the move, so a persist callback that looks at the files sees the state its
        // stage describes.
        for (Stage s : {Stage::committingMain, Stage::mainCommitted}) {
            step.stage = s;
            store_.persist(step);
            persist(step);
            m_.stages.push_back(s);
            if (s == Stage::committingMain) move(manifest.mainTemporaryPath, manifest.mainFinalPath);
        }
        Committed done{request.outputURL, std::nullopt};
        // The microphone file moves between mainCommitted and allCommitted. If it is not wanted,
        // or has no final path, its temporary file is dropped and no microphone URL is returned.
        if (includesMicrophone && manifest.micTemporaryPath && manifest.micFinalPath) {
            move(*manifest.micTemporaryPath, *manifest.micFinalPath);
            done.microphoneURL = manifest.micFinalPath;
        } else if (manifest.micTemporaryPath) {
            m_.files.erase(*manifest.micTemporaryPath);
        }
        step.stage = Stage::allCommitted;
        store_.persist(step);
        persist(step);
        m_.stages.push_back(step.stage);
        return done;
    }
    std::unique_ptr<ScreenRecordingSleepHold> holdSleep() override {
        ++m_.sleepHolds;
        return std::make_unique<FakeSleepHold>(m_);
    }

private:
    FakeMachine& m_;
    ScreenRecordingManifestStore store_;
};

class FakeWindows final : public ScreenRecordingWindows {
public:
    bool access = true;
    bool panelAvailable = true;
    bool activated = false;
    bool panelShown = false;
    int choicesOpened = 0;
    int choicesClosed = 0;
    std::function<void(ScreenRecordingSourceChoice)> pendingChoice;
    // Left empty, the choice stays open: chooseSource stores the callback in pendingChoice for the
    // test to call.
    std::optional<ScreenRecordingSourceChoice> answer;  // given at once when set
    // Every call is kept in order, including the empty values.
    std::vector<std::optional<int>> countdowns;
    std::optional<double> elapsed;
    std::optional<std::string> warning;
    std::function<void()> onStop;
    int preflights = 0;
    std::optional<int> grantedAtPreflight;  // access turns on at this preflight
    int accessRequests = 0;
    int permissionResets = 0;

    void activateApplication() override { activated = true; }
    bool hasScreenCaptureAccess() override {
        ++preflights;
        // The count is raised first, so the first check is number 1. With access false and
        // grantedAtPreflight 2, the first check answers false, the second true, and access then
        // stays on.
        if (grantedAtPreflight && preflights >= *grantedAtPreflight) access = true;
        return access;
    }
    void requestScreenCaptureAccess() override { ++accessRequests; }
    bool resetScreenCapturePermissionIfNewBuild() override {
        ++permissionResets;
        return false;
    }
    void chooseSource(ScreenRecordingOptions::SourceKind, RegionAspectRatio, bool,
                      std::function<void(ScreenRecordingSourceChoice)> done) override {
        ++choicesOpened;
        if (answer) return done(*answer);
        pendingChoice = std::move(done);
    }
    // Only counts: pendingChoice is kept, so a test can still answer after the choice was closed.
    void closeSourceChoice() override { ++choicesClosed; }
    // Without a panel it returns no window number and does not keep the stop callback; otherwise a
    // test presses stop by calling onStop.
    std::optional<std::uint32_t> showControlPanel(ScreenRecordingPanelPlacement,
                                                  std::function<void()> stop) override {
        if (!panelAvailable) return std::nullopt;
        panelShown = true;
        onStop = std::move(stop);
        return 77u;
    }
    void hideControlPanel() override { panelShown = false; }
    void setCountdown(std::optional<int> seconds) override { countdowns.push_back(seconds); }
    void setElapsed(double seconds) override { elapsed = seconds; }
    void setWarning(const std::optional<std::string>& text) override { warning = text; }
};

class FakeProjects final : public ScreenRecordingProjects {
public:
    // Plain pointers that are not owned: the test keeps the projects alive.
    std::vector<VideoEditProject*> projects;  // the primary first
    std::set<VideoEditProject*> refusing;
    std::vector<VideoEditProject*> asked;

    VideoEditProject* primary() override { return projects.empty() ? nullptr : projects.front(); }
    std::vector<VideoEditProject*> allProjects() override { return projects; }
    bool confirmClose(VideoEditProject& project) override {
        // Noted before the answer, so a project that refuses appears in the list too, and the list
        // gives the order of asking.
        asked.push_back(&project);
        return !refusing.count(&project);
    }
};

}  // namespace tavlen::testing
