#pragma once
// The one object that knows whether the on-device voice model is installed, installs it
// (staging folder, per-file length and SHA-256, one final move), and stops or deletes it.
// Everything here runs on the main thread.
#include "Tavlen/voice/pack/KokoroVoiceManifest.h"

#include <QObject>

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavlen {

class KokoroVoicePackSource;

class KokoroVoicePack : public QObject {
    Q_OBJECT
public:
    struct State {
        enum class Kind { notInstalled, downloading, installed, failed };
        Kind kind = Kind::notInstalled;
        double fraction = 0;  // downloading: the share of the model's bytes in place, 0 to 1
        std::string message;  // failed: what went wrong, in the error's own words

        static State notInstalled() { return {}; }
        static State downloading(double fraction) { return {Kind::downloading, fraction, {}}; }
        static State installed() { return {Kind::installed, 0, {}}; }
        static State failed(std::string message) { return {Kind::failed, 0, std::move(message)}; }
        bool operator==(const State&) const = default;
    };

    using Poster = std::function<void(std::function<void()>)>;
    // Null when the install succeeded; else its error (AIToolFailure, KokoroVoiceCancelled,
    // KokoroVoiceTransportError, a file-system error or the manifest's decoding error).
    using InstallDone = std::function<void(std::exception_ptr)>;
    // Makes the source of one install; null when this build has none to offer.
    using SourceFactory = std::function<std::unique_ptr<KokoroVoicePackSource>()>;

    struct Options {
        SourceFactory makeSource;
        Poster poster;  // runs work on the pack's (main) thread; MainThread::post by default
        // True when an install copies the eSpeak NG voices of the application's own folder
        // rather than downloading a model; the row words its states for that.
        std::function<bool()> copiesFromApplication = nullptr;
    };

    // The one pack of the application: it downloads from the build's host when there is one,
    // else installs the pack in the resources. Made on first use; reads the disk once.
    static KokoroVoicePack& shared();

    explicit KokoroVoicePack(Options options, QObject* parent = nullptr);
    // Stops a running install; no callback of it runs afterwards.
    ~KokoroVoicePack() override;

    const State& state() const { return state_; }
    bool isInstalling() const { return task_ != nullptr; }
    bool copiesFromApplication() const { return copiesFromApplication_ && copiesFromApplication_(); }

    // Installed or not installed, from the disk; nothing while an install runs.
    void refreshState();
    // Installs the model, or joins the install that runs. `done` runs later, once; an
    // installed pack answers at once (through the poster) without touching disk or network.
    void install(InstallDone done = {});
    // Stops the running install (it ends as not installed); the files verified so far stay.
    void cancel();
    // Stops any install, asks the speaking engine to let go, and removes the model folder and
    // the staging folder. The model folder is removed only when it is the pack's own; the
    // answer is why it was left, or nothing. A folder left so turns the state to `failed`
    // with that reason, so that the row and the AI see why nothing was deleted.
    std::optional<std::string> deletePack();

    // The manifest the last install of this run fetched and decoded, if any: what a download
    // brings, before anything of it is on disk.
    const std::optional<KokoroVoiceManifest>& lastFetchedManifest() const { return fetched_; }
    // The manifest of the pack in the resources, when this build carries one.
    static std::optional<std::filesystem::path> bundledManifestFile();

    // The text an install error leaves in `failed`: its own message.
    static std::string describe(std::exception_ptr error);
    static bool isCancellation(std::exception_ptr error);

    // Type-level helpers of the folder (KokoroVoiceFolder), read anew at every call.
    static std::filesystem::path modelDirectory();
    static std::optional<KokoroVoiceManifest> installedManifest();
    // The voice names of the model folder: its "voices" entries ending exactly in ".json",
    // without that ending, in ascending order; empty when the folder cannot be listed.
    static std::vector<std::string> availableVoices();
    static std::vector<std::string> availableVoices(const std::filesystem::path& modelFolder);

    // The least change of a file's fraction that is passed on (and 1).
    static constexpr double kProgressStep = 0.01;

signals:
    void stateChanged();
    // Emitted by deletePack() before any file goes: the speaking service releases its engine.
    void deleting();

private:
    struct Task;

    void setState(State state);
    void startInstall();
    void fetchedManifest(const std::shared_ptr<Task>& task, std::string bytes, std::exception_ptr error);
    void nextFile(const std::shared_ptr<Task>& task);
    void fetchFile(const std::shared_ptr<Task>& task);
    void fetchedFile(const std::shared_ptr<Task>& task, const std::filesystem::path& incoming, std::exception_ptr error);
    void finishInstall(const std::shared_ptr<Task>& task);
    void end(const std::shared_ptr<Task>& task, std::exception_ptr error);
    // Answers on the main thread whether `file` has `size` bytes and the digest `sha256`.
    void checkFile(const std::filesystem::path& file, std::int64_t size, const std::string& sha256,
                   std::function<void(bool)> then);

    SourceFactory makeSource_;
    std::function<bool()> copiesFromApplication_;
    Poster poster_;
    Poster post_;  // through poster_, dropped once the pack is gone
    State state_;
    std::optional<KokoroVoiceManifest> fetched_;
    std::shared_ptr<Task> task_;
    std::shared_ptr<int> alive_;
};

}  // namespace tavlen
