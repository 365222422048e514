// A folder on disk as a source of the voice model: its manifest.json and the files it lists,
// copied on a worker of the source's own, so that a pack made by the project installs through
// the same staging, verification and swap as a download.
#include "Tavlen/voice/pack/KokoroVoicePackSource.h"

#include "Tavlen/voice/pack/KokoroVoiceFolder.h"
#include "platform/system/AtomicFile.h"
#include "platform/system/RegularFile.h"
#include "platform/system/WriteFully.h"

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace tavlen {
namespace {

namespace fs = std::filesystem;

// One block is also the step at which a copy looks for a cancel and reports progress.
constexpr std::size_t kCopyBlockBytes = 1 << 20;

// Closes the descriptor on every way out, exceptions included. Code that closes it early sets fd
// to -1, or the destructor would close the same number again, which another thread may have been
// given meanwhile.
struct Descriptor {
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

// Copies at most `limit` bytes of `from` to the new file `to`; a longer file is cut there and
// then fails its length check like any damaged file. Throws platform::FileError or
// KokoroVoiceCancelled; `to` is gone after a throw.
void copyFile(const fs::path& from, const fs::path& to, std::int64_t limit, const std::atomic<bool>& cancelled,
              const std::function<void(std::int64_t)>& copied) {
    Descriptor in{platform::RegularFile::openForReading(from)};
    // O_EXCL makes the open fail when the name is already taken, so no existing file is
    // overwritten. That failure throws without an unlink, because the file found there is not this
    // copy's.
    Descriptor out{::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644)};
    if (out.fd < 0) throw platform::FileError("Could not create \u201C" + to.filename().string() + "\u201D: " + std::strerror(errno));
    // The callers build the text from errno before the call, so the close and unlink in here
    // cannot change the reported reason.
    auto fail = [&](const std::string& why) {
        ::close(out.fd);
        out.fd = -1;
        ::unlink(to.c_str());
        throw platform::FileError(why);
    };
    std::unique_ptr<char[]> buffer(new char[kCopyBlockBytes]);
    std::int64_t total = 0;
    while (total < limit) {
        if (cancelled.load()) {
            ::close(out.fd);
            out.fd = -1;
            ::unlink(to.c_str());
            throw KokoroVoiceCancelled();
        }
        // Never asks for more than is left. With a limit of 3,000,001 bytes, full reads take
        // 1,048,576, 1,048,576 and then 902,849.
        const auto want = static_cast<std::size_t>(std::min<std::int64_t>(kCopyBlockBytes, limit - total));
        const ssize_t n = ::read(in.fd, buffer.get(), want);
        // A signal interrupted the read before any data came; the same block is asked for again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) fail("Could not read \u201C" + from.filename().string() + "\u201D: " + std::strerror(errno));
        // The normal end, since the limit passed in lies one byte past the listed size. A file
        // that is too short also ends here without an error; its length has to be checked
        // afterwards.
        if (n == 0) break;
        if (platform::writeFully(out.fd, buffer.get(), static_cast<std::size_t>(n)) != 0)
            fail("Could not write \u201C" + to.filename().string() + "\u201D: " + std::strerror(errno));
        total += n;
        copied(total);
    }
    // Closing can still report a failed write, so the copy counts as done only after it succeeds.
    if (::close(out.fd) != 0) {
        // The descriptor is given up even when its close fails, so fail() must not close that
        // number again.
        out.fd = -1;
        fail("Could not write \u201C" + to.filename().string() + "\u201D: " + std::strerror(errno));
    }
    out.fd = -1;
}

// Runs its jobs one at a time, in the order they were added, on a thread of its own; results and
// progress go back through poster_. mutex_ guards jobs_ and stopping_, while cancelled_ is atomic
// because a copy reads it without the lock.
class FolderSource final : public KokoroVoicePackSource {
public:
    FolderSource(fs::path folder, Poster poster) : folder_(std::move(folder)), poster_(std::move(poster)) {
        // Started in the body, when all members exist: work() uses the mutex, the condition and
        // the queue at once.
        worker_ = std::thread([this] { work(); });
    }
    ~FolderSource() override {
        // Ends a running copy at its next block, so that the join does not wait for a whole file.
        // Jobs still in the queue are dropped without their callbacks being called.
        cancel();
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_one();
        worker_.join();
    }

    void fetchManifest(ManifestDone done) override {
        cancelled_ = false;
        add([this, done = std::move(done)]() mutable {
            std::string bytes;
            std::exception_ptr error;
            try {
                const fs::path file = folder_ / std::string(KokoroVoiceFolder::kManifestName);
                std::error_code ec;
                // The limit is checked before the file is loaded. Anything that is no regular file
                // skips this test and is left to the read below.
                if (fs::is_regular_file(file, ec) && fs::file_size(file, ec) > KokoroVoiceManifest::kMaxManifestBytes)
                    throw platform::FileError("The voice pack's manifest.json is larger than " +
                                              std::to_string(KokoroVoiceManifest::kMaxManifestBytes) + " bytes.");
                bytes = platform::AtomicFile::read(file);
            } catch (...) {
                // Errors travel to the callback as a pointer; an exception leaving the worker's
                // function would end the process.
                error = std::current_exception();
            }
            poster_([done = std::move(done), bytes = std::move(bytes), error]() mutable { done(std::move(bytes), error); });
        });
    }

    void fetchFile(const KokoroVoiceManifest::File& file, const fs::path& destination, Progress progress,
                   FileDone done) override {
        // Clears an earlier cancel(), which would otherwise stop the new copy before its first
        // block.
        cancelled_ = false;
        // The file entry and the destination are captured by value, since the job runs after this
        // call has returned.
        add([this, file, destination, progress = std::move(progress), done = std::move(done)]() mutable {
            std::exception_ptr error;
            try {
                // One byte past the size tells a longer file from one of the right length.
                const double size = static_cast<double>(file.size);
                copyFile(folder_ / file.path, destination, file.size + 1, cancelled_, [&](std::int64_t copied) {
                    // A listed size of 0 would mean dividing by zero, so such a file reports no
                    // progress.
                    if (progress && size > 0)
                        poster_([progress, f = static_cast<double>(copied) / size] { progress(f); });
                });
            } catch (...) {
                error = std::current_exception();
            }
            poster_([done = std::move(done), error] { done(error); });
        });
    }

    void cancel() override { cancelled_ = true; }

private:
    void add(std::function<void()> job) {
        {
            std::lock_guard lock(mutex_);
            jobs_.push_back(std::move(job));
        }
        wake_.notify_one();
    }

    void work() {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(mutex_);
                // The condition is tested under the lock, so a job added before the wait began is
                // not missed and a spurious wake-up does no harm.
                wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
                if (stopping_) return;
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            // Runs with the lock released, so that add() and the destructor are not held up by a
            // long copy.
            job();
        }
    }

    fs::path folder_;
    Poster poster_;
    std::atomic<bool> cancelled_{false};
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::thread worker_;  // owned: joined by the destructor
};

}  // namespace

std::unique_ptr<KokoroVoicePackSource> KokoroVoicePackSource::folder(fs::path folder, Poster poster) {
    return std::make_unique<FolderSource>(std::move(folder), std::move(poster));
}

}  // namespace tavlen
