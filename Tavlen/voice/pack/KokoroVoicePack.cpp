/*
 * Installs, cancels and deletes the voice model as a chain of callbacks that share one Task. An
 * install fetches the manifest, then takes the entries one at a time: an entry already in staging
 * with the right length and digest is kept, any other is fetched, moved into staging and checked
 * there. Once the last entry has passed, the staging folder is renamed to the model folder.
 * Callbacks hold the Task weakly and look at its cancelled flag before going on, so dropping task_
 * is enough to silence them. A running install finishes in end(), while deletePack() and the
 * destructor drop the Task themselves.
 */
#include "Tavlen/voice/pack/KokoroVoicePack.h"

#include "Tavlen/media/read/MainThread.h"
#include "Tavlen/media/read/MediaRead.h"
#include "Tavlen/voice/pack/KokoroVoiceFolder.h"
#include "Tavlen/voice/pack/KokoroVoiceHost.h"
#include "Tavlen/voice/pack/KokoroVoicePackSource.h"
#include "model/timeline/AIToolFailure.h"
#include "platform/net/HttpsClient.h"
#include "platform/system/AtomicFile.h"
#include "platform/system/Bundle.h"
#include "platform/system/Uuid.h"

#include <algorithm>
#include <system_error>
#include <utility>
#include <vector>

namespace tavlen {

namespace fs = std::filesystem;

// State of one install. task_ holds it for as long as the install runs, and a non-null task_ is
// what isInstalling() reports. Callbacks keep only weak pointers, so resetting task_ also destroys
// the source unless a callback is holding the Task at that moment.
struct KokoroVoicePack::Task {
    std::unique_ptr<KokoroVoicePackSource> source;
    std::vector<InstallDone> waiters;
    // Needed beside the source's own cancel(), because a digest check runs outside the source and
    // learns of the stop only when its answer comes back.
    bool cancelled = false;
    fs::path model;
    fs::path staging;
    std::string manifestBytes;  // written to the model folder exactly as fetched
    KokoroVoiceManifest manifest;
    std::size_t index = 0;      // the entry being brought in
    std::int64_t done = 0;      // bytes of the entries in place
    // Divisor of the progress fraction, so it must not be 0; fetchedManifest() keeps it at 1 or
    // more.
    std::int64_t total = 1;
    double lastReported = -1;   // the last fraction of the current file passed on
};

namespace {

constexpr const char* kNoSourceMessage =
    "Orvik has no voice download in this build and no voice pack of its own to install.";
constexpr const char* kResourcePack = "Kokoro-82M-CoreML";

std::exception_ptr cancellation() { return std::make_exception_ptr(KokoroVoiceCancelled()); }

// The manifest keeps its digests in either case while sha256Hex() gives lower case, so the
// expected digest passes through here before the two are compared.
std::string lowerASCII(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Files a killed install left waiting beside the staging folder (only names of ours).
void removeIncoming(const fs::path& parent) {
    // The error_code overloads keep this from throwing: a parent folder that cannot be opened
    // gives no entries, and a failed step ends the loop.
    std::error_code ec;
    for (fs::directory_iterator it(parent, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::error_code typeError;
        // rfind with position 0 tests for a prefix. symlink_status does not follow links, so a
        // link with a matching name is left alone, as is a folder.
        if (name.rfind(KokoroVoiceFolder::kIncomingPrefix, 0) == 0 && it->symlink_status(typeError).type() == fs::file_type::regular) {
            std::error_code ignored;
            fs::remove(it->path(), ignored);
        }
    }
}

}  // namespace

KokoroVoicePack& KokoroVoicePack::shared() {
    // Made on first use on the main thread and kept for the process; the client is its own.
    static platform::net::HttpsClient client(platform::net::HttpsClient::Options{
        .caFile = KokoroVoiceHost::testCAFile(),
        .poster = [](std::function<void()> fn) { MainThread::post(std::move(fn)); },
        .userAgent = "Orvik"});
    // Constructed after the client and therefore destroyed before it, so a source still held by a
    // running install never outlives the client it refers to.
    static KokoroVoicePack pack(Options{
        .makeSource = []() -> std::unique_ptr<KokoroVoicePackSource> {
            // A remote base wins over the pack in the resources. The choice is made anew for each
            // install; with neither at hand, the null source becomes kNoSourceMessage in
            // startInstall().
            if (const std::optional<std::string> base = KokoroVoiceHost::remoteBase())
                return KokoroVoicePackSource::remote(*base, client);
            if (const auto manifest = platform::Bundle::resource(std::string(kResourcePack) + "/manifest.json"))
                return KokoroVoicePackSource::folder(manifest->parent_path(),
                                                     [](std::function<void()> fn) { MainThread::post(std::move(fn)); });
            return nullptr;
        },
        .poster = {},
        .copiesFromApplication = [] { return !KokoroVoiceHost::remoteBase() && bundledManifestFile().has_value(); }});
    return pack;
}

std::optional<fs::path> KokoroVoicePack::bundledManifestFile() {
    return platform::Bundle::resource(std::string(kResourcePack) + "/manifest.json");
}

KokoroVoicePack::KokoroVoicePack(Options options, QObject* parent)
    : QObject(parent),
      makeSource_(std::move(options.makeSource)),
      copiesFromApplication_(std::move(options.copiesFromApplication)),
      poster_(std::move(options.poster)),
      alive_(std::make_shared<int>(0)) {
    if (!poster_) poster_ = [](std::function<void()> fn) { MainThread::post(std::move(fn)); };
    // The wrapper captures a copy of the poster and a weak token, not the pack. A worker can thus
    // hold post_ past the pack's end, and work that arrives then is dropped.
    post_ = [poster = poster_, alive = std::weak_ptr<int>(alive_)](std::function<void()> fn) {
        poster([alive, fn = std::move(fn)] {
            if (alive.lock()) fn();
        });
    };
    refreshState();
}

KokoroVoicePack::~KokoroVoicePack() {
    // Goes first, so that whatever was posted through post_, or is posted while the source winds
    // down, no longer reaches this object.
    alive_.reset();
    if (task_) {
        task_->cancelled = true;
        task_->source.reset();  // stops its transfer, waits for its worker
        task_.reset();
    }
}

fs::path KokoroVoicePack::modelDirectory() { return KokoroVoiceFolder::modelDirectory(); }

std::optional<KokoroVoiceManifest> KokoroVoicePack::installedManifest() {
    return KokoroVoiceFolder::installedManifest(modelDirectory());
}

std::string KokoroVoicePack::describe(std::exception_ptr error) {
    if (!error) return {};
    return failureMessage(error, "Orvik's voices could not be installed.");
}

bool KokoroVoicePack::isCancellation(std::exception_ptr error) {
    if (!error) return false;
    try {
        // Rethrowing is how the type behind an exception_ptr is found; an error of another type
        // falls to the catch-all and counts as no cancellation.
        std::rethrow_exception(error);
    } catch (const KokoroVoiceCancelled&) {
        return true;
    } catch (...) {
    }
    return false;
}

void KokoroVoicePack::setState(State state) {
    // An equal state emits nothing, so slots hear of real changes only.
    if (state == state_) return;
    state_ = std::move(state);
    emit stateChanged();
}

void KokoroVoicePack::refreshState() {
    // While an install runs, its steps own the state. Otherwise the disk decides, which also
    // replaces an earlier failed state.
    if (task_) return;
    setState(installedManifest() ? State::installed() : State::notInstalled());
}

void KokoroVoicePack::install(InstallDone done) {
    // Judged by the state in memory: a model folder that changed on disk is noticed only after
    // refreshState().
    if (state_.kind == State::Kind::installed) {
        post_([done = std::move(done)] {
            if (done) done(nullptr);
        });
        return;
    }
    if (task_) {
        if (done) task_->waiters.push_back(std::move(done));
        return;
    }
    // Set before startInstall(), which reads it and emits stateChanged(); a slot that calls
    // install() then joins this install instead of starting a second one.
    task_ = std::make_shared<Task>();
    if (done) task_->waiters.push_back(std::move(done));
    startInstall();
}

void KokoroVoicePack::startInstall() {
    // The local copy keeps the Task alive through this function, even if a slot of stateChanged()
    // calls deletePack().
    const std::shared_ptr<Task> task = task_;
    setState(State::downloading(0));
    task->model = modelDirectory();
    task->staging = KokoroVoiceFolder::stagingDirectory(task->model);
    // Posts the failure instead of ending here, so the caller's callback goes the same deferred
    // way as the answers of a real fetch.
    auto failLater = [this, weak = std::weak_ptr<Task>(task)](std::string message) {
        post_([this, weak, message = std::move(message)] {
            if (auto t = weak.lock()) end(t, std::make_exception_ptr(AIToolFailure(message)));
        });
    };
    // A folder that is not the pack's (a home folder named by TAVLEN_VOICES_DIR) is never
    // replaced: refused before any download.
    if (std::optional<std::string> problem = KokoroVoiceFolder::ownershipProblem(task->model, "Orvik did not install its voices into"))
        return failLater(std::move(*problem));
    task->source = makeSource_ ? makeSource_() : nullptr;
    if (!task->source) return failLater(kNoSourceMessage);
    // The Task owns the source, so a strong pointer kept in this callback would tie the two into a
    // cycle.
    task->source->fetchManifest([this, weak = std::weak_ptr<Task>(task)](std::string bytes, std::exception_ptr error) {
        if (auto t = weak.lock()) fetchedManifest(t, std::move(bytes), error);
    });
}

void KokoroVoicePack::fetchedManifest(const std::shared_ptr<Task>& task, std::string bytes, std::exception_ptr error) {
    if (task->cancelled) return end(task, cancellation());
    if (error) return end(task, error);
    try {
        task->manifest = KokoroVoiceManifest::decode(bytes);
        task->manifestBytes = std::move(bytes);
        fetched_ = task->manifest;
        // Staging left by an earlier install is kept on purpose: nextFile() checks its files and
        // fetches only those that do not match.
        fs::create_directories(task->staging);
    } catch (...) {
        return end(task, std::current_exception());
    }
    removeIncoming(task->staging.parent_path());
    std::int64_t total = 0;
    // With the manifest's limits of 100,000 files and 2^40 bytes each, the sum is at most about
    // 1.1e17, well inside 64 bits.
    for (const KokoroVoiceManifest::File& file : task->manifest.files) total += file.size;  // bounded by the rules
    task->total = std::max<std::int64_t>(total, 1);
    nextFile(task);
}

// Handles the entry at index, or finishes when index has reached the end of the list. A match is
// reported through post_, so a long run of files already in place does not nest one call inside
// another.
void KokoroVoicePack::nextFile(const std::shared_ptr<Task>& task) {
    if (task->cancelled) return end(task, cancellation());
    if (task->index == task->manifest.files.size()) return finishInstall(task);
    const KokoroVoiceManifest::File& file = task->manifest.files[task->index];
    checkFile(task->staging / file.path, file.size, file.sha256, [this, weak = std::weak_ptr<Task>(task)](bool complete) {
        const std::shared_ptr<Task> t = weak.lock();
        if (!t) return;
        if (t->cancelled) return end(t, cancellation());
        if (!complete) return fetchFile(t);
        // A file found in staging counts like a fetched one: with sizes 300 and 700, finding the
        // first moves the fraction to 0.3.
        t->done += t->manifest.files[t->index].size;
        ++t->index;
        setState(State::downloading(static_cast<double>(t->done) / static_cast<double>(t->total)));
        nextFile(t);
    });
}

void KokoroVoicePack::fetchFile(const std::shared_ptr<Task>& task) {
    const KokoroVoiceManifest::File& file = task->manifest.files[task->index];
    // Lies beside staging, not in it, so a partial transfer never sits in the folder that becomes
    // the model, and the later rename stays under the same parent. The random name keeps attempts
    // apart.
    const fs::path incoming =
        task->staging.parent_path() / (std::string(KokoroVoiceFolder::kIncomingPrefix) + platform::Uuid::random().toString());
    // Lets the first report of each file through: even 0 is a full 1 above it.
    task->lastReported = -1;
    const std::weak_ptr<Task> weak = task;
    task->source->fetchFile(
        file, incoming,
        [this, weak](double f) {
            const std::shared_ptr<Task> t = weak.lock();
            if (!t || t->cancelled) return;
            f = std::clamp(f, 0.0, 1.0);
            // After 0.500, a report of 0.505 is dropped and 0.511 passes. A fraction that falls
            // back is dropped too, while 1 always passes.
            if (f < 1 && f - t->lastReported < kProgressStep) return;
            t->lastReported = f;
            const double size = static_cast<double>(t->manifest.files[t->index].size);
            // With 300 of 1000 bytes in place and a file of 700 half fetched, this gives (300 +
            // 350) / 1000 = 0.65.
            setState(State::downloading((static_cast<double>(t->done) + f * size) / static_cast<double>(t->total)));
        },
        [this, weak, incoming](std::exception_ptr error) {
            if (auto t = weak.lock()) {
                fetchedFile(t, incoming, error);
            } else {
                // The install is gone and perhaps the pack as well, so only the captured path is
                // used here, not this.
                std::error_code ignored;
                fs::remove(incoming, ignored);
            }
        });
}

void KokoroVoicePack::fetchedFile(const std::shared_ptr<Task>& task, const fs::path& incoming, std::exception_ptr error) {
    std::error_code ignored;
    if (task->cancelled || error) {
        fs::remove(incoming, ignored);
        return end(task, task->cancelled ? cancellation() : error);
    }
    const KokoroVoiceManifest::File& file = task->manifest.files[task->index];
    const fs::path target = task->staging / file.path;
    try {
        fs::create_directories(target.parent_path());
        // Clears what failed the check in nextFile(), which may even be a folder that would block
        // the rename. An error ignored here shows up in the rename.
        fs::remove_all(target, ignored);
        fs::rename(incoming, target);
    } catch (...) {
        fs::remove(incoming, ignored);
        return end(task, std::current_exception());
    }
    // Checked at its final place in staging, after the move. A mismatch is removed even when the
    // install is gone, hence the removal before the look at the Task.
    checkFile(target, file.size, file.sha256, [this, weak = std::weak_ptr<Task>(task), target](bool complete) {
        const std::shared_ptr<Task> t = weak.lock();
        std::error_code ignored;
        if (!complete) fs::remove(target, ignored);
        if (!t) return;
        if (t->cancelled) return end(t, cancellation());
        const KokoroVoiceManifest::File& f = t->manifest.files[t->index];
        if (!complete) return end(t, std::make_exception_ptr(AIToolFailure(KokoroVoicePackSource::damagedMessage(f.path))));
        t->done += f.size;
        ++t->index;
        nextFile(t);
    });
}

void KokoroVoicePack::finishInstall(const std::shared_ptr<Task>& task) {
    try {
        // Written after the entries have passed their checks, and moved into place together with
        // them.
        platform::AtomicFile::write(task->staging / std::string(KokoroVoiceFolder::kManifestName), task->manifestBytes);
        // Asked again: the folder may have changed while the files came in.
        if (std::optional<std::string> problem =
                KokoroVoiceFolder::ownershipProblem(task->model, "Orvik did not install its voices into"))
            throw AIToolFailure(*problem);
        std::error_code ignored;
        // The old model has to go first, because a folder cannot be renamed onto one that still
        // has contents. If the rename fails, the verified files remain in staging for the next
        // install.
        fs::remove_all(task->model, ignored);
        fs::create_directories(task->model.parent_path());
        fs::rename(task->staging, task->model);
    } catch (...) {
        return end(task, std::current_exception());
    }
    end(task, nullptr);
}

void KokoroVoicePack::end(const std::shared_ptr<Task>& task, std::exception_ptr error) {
    if (task != task_) return;  // deleted meanwhile: its callers were answered then
    // Callers are taken out and task_ is cleared before any signal or callback runs, so a slot or
    // caller that calls install() again starts a fresh install.
    std::vector<InstallDone> waiters = std::move(task->waiters);
    const bool cancelled = task->cancelled || isCancellation(error);
    task_.reset();
    if (!error) setState(State::installed());
    else if (cancelled) setState(State::notInstalled());
    else setState(State::failed(describe(error)));
    // Callers of a stopped install get KokoroVoiceCancelled, even if the source ended with the
    // network's own error.
    if (cancelled && !isCancellation(error)) error = cancellation();
    for (const InstallDone& done : waiters) done(error);
}

// Cheap tests come first: a missing file, a non-regular one or a wrong length answers false before
// this function returns. Only a file of the right length is hashed, and that answer arrives later
// through post_.
void KokoroVoicePack::checkFile(const fs::path& file, std::int64_t size,
                                const std::string& sha256, std::function<void(bool)> then) {
    std::error_code ec;
    const fs::file_status status = fs::status(file, ec);
    const std::uintmax_t length = fs::is_regular_file(status) ? fs::file_size(file, ec) : 0;
    if (ec || !fs::is_regular_file(status) || length != static_cast<std::uintmax_t>(size)) return then(false);
    // The digest reads the whole file: off the main thread, one file at a time.
    MediaRead::analysis().add([file, expected = lowerASCII(sha256), post = post_, then = std::move(then)]() mutable {
        // Stays false when hashing throws, so an unreadable file is treated as a mismatch.
        bool matches = false;
        try {
            matches = KokoroVoiceManifest::sha256Hex(file) == expected;
        } catch (const std::exception&) {
        }
        post([then = std::move(then), matches] { then(matches); });
    });
}

void KokoroVoicePack::cancel() {
    if (!task_) return;
    // Only marks the install; it ends when the next callback sees the flag, and until then the
    // state stays downloading.
    task_->cancelled = true;
    if (task_->source) task_->source->cancel();
}

std::optional<std::string> KokoroVoicePack::deletePack() {
    cancel();
    if (task_) {
        // The stopped install's callers hear of it now; its late callbacks find no task.
        std::vector<InstallDone> waiters = std::move(task_->waiters);
        // Dropping the Task before the folders are removed also lets go of its source, so the
        // transfer does not go on writing below them.
        task_.reset();
        // Posted rather than called, so a caller that reacts with a new install() does not do so
        // in the middle of the deletion.
        for (InstallDone& done : waiters)
            post_([done = std::move(done)] { done(cancellation()); });
    }
    emit deleting();
    const fs::path model = modelDirectory();
    std::optional<std::string> problem = KokoroVoiceFolder::ownershipProblem(model, "Orvik did not delete");
    std::error_code ignored;
    // A folder that is not the pack's own stays, but staging and the waiting incoming files are
    // still cleared below.
    if (!problem) fs::remove_all(model, ignored);
    // A model folder that TAVLEN_VOICES_DIR gives the staging folder's own name is judged above.
    if (const fs::path staging = KokoroVoiceFolder::stagingDirectory(model); staging != model)
        fs::remove_all(staging, ignored);
    removeIncoming(model.parent_path());
    setState(problem ? State::failed(*problem) : State::notInstalled());
    return problem;
}

}  // namespace tavlen
