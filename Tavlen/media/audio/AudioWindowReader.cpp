/*
 * Decodes a time window of a file into a small mono PCM file, and manages the private folders such
 * files can be kept in. read() pulls blocks of floats from the platform reader, converts them to
 * 16-bit samples and appends them until the window is full or the source ends.
 * makeTemporaryFolder() marks each folder with its process id and start time, and
 * removeStaleTemporaryFolders() reads that mark back to tell a live owner from an ended one.
 */
#include "Tavlen/media/audio/AudioWindowReader.h"

#include "platform/media/AudioSampleReader.h"
#include "platform/system/Places.h"
#include "platform/system/Uuid.h"

#include <sndfile.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <fstream>
#include <sstream>
#include <vector>

namespace tavlen::AudioWindowReader {

namespace {

constexpr int rate = 16000;
constexpr std::size_t blockFrames = 4096;
constexpr std::string_view folderPrefix = "Tavlen-ASR-";
constexpr const char* ownerFile = ".owner";

std::string fileName(const std::filesystem::path& url) { return url.filename().string(); }

// Owns the libsndfile handle. The destructor closes it quietly when an exception unwinds, while
// close() is the way to learn that finishing the file failed.
class SoundFile {
public:
    explicit SoundFile(const std::filesystem::path& path) {
        SF_INFO info{};
        info.samplerate = rate;
        info.channels = 1;
        info.format = SF_FORMAT_CAF | SF_FORMAT_PCM_16 | SF_ENDIAN_LITTLE;
        file_ = sf_open(path.c_str(), SFM_WRITE, &info);
        if (!file_) throw InfrastructureError(sf_strerror(nullptr));
    }
    ~SoundFile() {
        if (file_) sf_close(file_);
    }
    SoundFile(const SoundFile&) = delete;
    SoundFile& operator=(const SoundFile&) = delete;

    void append(const std::vector<short>& samples, std::size_t count) {
        if (sf_write_short(file_, samples.data(), static_cast<sf_count_t>(count)) != static_cast<sf_count_t>(count))
            throw InfrastructureError(sf_strerror(file_));
    }
    void close() {
        const int rc = sf_close(file_);
        // Cleared before the throw, so the destructor does not close the handle a second time.
        file_ = nullptr;
        if (rc != 0) throw InfrastructureError(sf_error_number(rc));
    }

private:
    SNDFILE* file_ = nullptr;
};

// The process start time (clock ticks after boot) from /proc, so a reused process id does
// not keep a dead run's folder alive.
std::string startTime(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The process name sits in parentheses and may itself hold spaces or brackets, so counting
    // starts after the last one. Two characters on begins field 3, and field 22 is the start time.
    const auto close = stat.rfind(')');
    if (close == std::string::npos) return {};
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    for (int i = 3; i <= 22 && fields >> field; ++i)
        if (i == 22) return field;
    // Also reached when the process is gone and its stat file could not be read.
    return {};
}

bool ownerIsRunning(const std::filesystem::path& folder) {
    std::ifstream in(folder / ownerFile);
    long pid = 0;
    std::string started;
    if (!(in >> pid >> started) || pid <= 0) return false;
    // Signal 0 sends nothing and only tests whether the process exists; EPERM means it does, under
    // another user.
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM) return false;
    // An id that now belongs to a different process has another start time, so the old owner
    // counts as ended.
    return startTime(static_cast<pid_t>(pid)) == started;
}

}  // namespace

std::filesystem::path read(const std::filesystem::path& url, double start, double end,
                           const std::filesystem::path& directory, const std::function<bool()>& isCancelled) {
    std::unique_ptr<platform::media::AudioSampleReader> reader;
    try {
        // Opened before the output file is created, so a source that cannot be opened leaves no
        // file behind.
        reader = std::make_unique<platform::media::AudioSampleReader>(
            url, platform::media::AudioSampleReader::Options{rate, 1});
    } catch (const platform::media::MediaReadError& e) {
        const std::string what = e.what();
        // This relies on the wording of the reader's message; any other text is passed on
        // unchanged.
        if (what.find("has no audio track") != std::string::npos)
            throw ReadError("\u201c" + fileName(url) + "\u201d has no audio track.");
        throw ReadError(what);
    }
    // A reversed, infinite or NaN window becomes zero seconds long and yields a file without
    // samples.
    const double duration = std::isfinite(end - start) ? std::max(end - start, 0.0) : 0.0;
    // The window's time range at 1/600 s resolution; the part of it before the file's start
    // holds no sound, so a window that begins before 0 reads from 0 to its own end.
    const double begin = std::isfinite(start) ? std::round(start * 600) / 600 : 0.0;
    const double from = std::max(begin, 0.0);
    // A window from -0.5 to 2 has begin -0.5 and duration 2.5, so from is 0, length is 2 and total
    // is 32000 frames.
    const double length = std::max(begin + std::round(duration * 600) / 600 - from, 0.0);
    const auto total = static_cast<std::size_t>(std::llround(length * rate));

    const std::filesystem::path out = directory / ("window-" + platform::Uuid::random().toString() + ".caf");
    SoundFile file(out);
    std::vector<float> decoded(blockFrames);
    std::vector<short> pcm(blockFrames);
    std::size_t written = 0;
    try {
        reader->seek(from);
        while (written < total) {
            if (isCancelled && isCancelled()) throw CancellationError();
            const std::size_t n = reader->read(decoded.data(), std::min(blockFrames, total - written));
            // The source ended before the window did; the file is simply shorter, with no silence
            // added.
            if (n == 0) break;
            // Clamping comes before scaling because a float beyond 1 would not fit a short; full
            // scale maps to 32767 and -32767.
            for (std::size_t i = 0; i < n; ++i)
                pcm[i] = static_cast<short>(std::lround(std::clamp(decoded[i], -1.0f, 1.0f) * 32767.0f));
            file.append(pcm, n);
            written += n;
        }
    } catch (const platform::media::MediaReadError& e) {
        throw ReadError(e.what());
    }
    // Closed explicitly so that a failure while finishing the file is thrown instead of returning
    // its path.
    file.close();
    return out;
}

std::filesystem::path read(const std::filesystem::path& url, double start, double end,
                           const std::filesystem::path& directory) {
    return read(url, start, end, directory, {});
}

std::filesystem::path temporaryFoldersRoot() { return platform::Places::cacheHome("Tavlen") / "transcription"; }

std::filesystem::path makeTemporaryFolder() {
    const std::filesystem::path root = temporaryFoldersRoot();
    const std::filesystem::path folder = root / (std::string(folderPrefix) + platform::Uuid::random().toString());
    std::filesystem::create_directories(root.parent_path());
    // Only this user may look into the audio of a transcription: both folders are 0700 from
    // the moment they exist.
    if (::mkdir(root.c_str(), 0700) != 0 && errno != EEXIST)
        throw std::filesystem::filesystem_error("Cannot create the transcription folder", root,
                                                std::error_code(errno, std::generic_category()));
    // A root an earlier version made open to others is closed again.
    struct stat rootStat {};
    // lstat looks at the root itself, so a symbolic link there is not followed to change its
    // target's mode. Only a directory of this user with some group or other permission is touched.
    if (::lstat(root.c_str(), &rootStat) == 0 && S_ISDIR(rootStat.st_mode) && rootStat.st_uid == ::geteuid() &&
        (rootStat.st_mode & 077) != 0)
        ::chmod(root.c_str(), 0700);
    // Unlike the root, this folder must be new: an existing one is an error here.
    if (::mkdir(folder.c_str(), 0700) != 0)
        throw std::filesystem::filesystem_error("Cannot create the transcription folder", folder,
                                                std::error_code(errno, std::generic_category()));
    // Process id and start time, in the order ownerIsRunning() reads them.
    std::ofstream(folder / ownerFile) << ::getpid() << ' ' << startTime(::getpid()) << '\n';
    return folder;
}

void removeStaleTemporaryFolders() { removeStaleTemporaryFolders(temporaryFoldersRoot()); }

// Walks the root once and skips whatever lacks the prefix or belongs to another user. Errors go
// into error codes, so one entry that cannot be removed does not stop the rest.
void removeStaleTemporaryFolders(const std::filesystem::path& root) {
    std::error_code ec;
    std::filesystem::directory_iterator it(root, ec), endIt;
    // A root that does not exist yet ends up here too: there is nothing to clear.
    if (ec) return;
    const auto now = std::filesystem::file_time_type::clock::now();
    for (; it != endIt; it.increment(ec)) {
        if (ec) return;
        const std::filesystem::path entry = it->path();
        if (!entry.filename().string().starts_with(folderPrefix)) continue;
        // Another user's folder (a cache folder shared through XDG_CACHE_HOME) is never ours
        // to judge, running or not.
        struct stat st {};
        if (::lstat(entry.c_str(), &st) != 0 || st.st_uid != ::geteuid()) continue;
        std::error_code e;
        if (it->is_symlink(e)) {
            std::filesystem::remove(entry, e);  // never follow a link out of the root
            continue;
        }
        if (!it->is_directory(e)) {
            std::filesystem::remove(entry, e);
            continue;
        }
        // False also for a missing or unreadable mark, which is why the age test below is needed
        // before removal.
        if (ownerIsRunning(entry)) continue;
        // A folder without its mark yet may be one that is just being made.
        if (!std::filesystem::exists(entry / ownerFile, e)) {
            // If the time cannot be read, the folder is kept. A folder that has its mark skips
            // this test, so once its owner has ended it goes at any age.
            const auto age = now - std::filesystem::last_write_time(entry, e);
            if (e || age < std::chrono::minutes(10)) continue;
        }
        std::filesystem::remove_all(entry, e);
    }
}

}  // namespace tavlen::AudioWindowReader
