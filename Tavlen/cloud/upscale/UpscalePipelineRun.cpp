/*
 * Takes an upscale from the original file to a saved result and the record for its clip.
 * UpscalePipelineRun::run cuts the range when the original can't be sent whole, uploads, submits
 * the job and follows it, then downloads, puts the sound back with ffmpeg and moves the file to
 * the first folder that takes it. With a paidResults folder, a stored job reference lets a later
 * run skip to the waiting or the download. A failed download leaves as UpscaleResultUnfetched; a
 * failed probe, re-mux or save, or a cancel after the download, as UpscaleResultKept. Phases and
 * the job ID reach the caller through UpscaleJobUpdates.
 */
#include "Tavlen/cloud/upscale/UpscalePipelineRun.h"

#include "Tavlen/cloud/api/PellamFailure.h"
#include "Tavlen/cloud/jobs/PellamBilling.h"
#include "Tavlen/cloud/jobs/PellamJobError.h"
#include "Tavlen/cloud/jobs/PellamJobRequest.h"
#include "Tavlen/cloud/jobs/PellamJobStatus.h"
#include "Tavlen/cloud/upscale/UpscaleCancelFlag.h"
#include "Tavlen/cloud/upscale/UpscaleJobRequest.h"
#include "Tavlen/cloud/upscale/UpscalePaidResults.h"
#include "Tavlen/cloud/upscale/UpscalePipelineError.h"
#include "Tavlen/cloud/upscale/UpscaleSourceTrimmer.h"
#include "Tavlen/cloud/upscale/UpscaleWorkFiles.h"
#include "Tavlen/cloud/upscale/UpscaledFileStem.h"
#include "Tavlen/media/ffmpeg/FFmpegProcess.h"
#include "Tavlen/media/ffmpeg/MediaProbe.h"
#include "Tavlen/media/read/MediaRead.h"
#include "core/coding/CreditText.h"
#include "core/media/ExportFileName.h"
#include "core/media/FileURL.h"
#include "platform/system/MoveWithoutReplacing.h"
#include "platform/system/Places.h"
#include "platform/system/Uuid.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <memory>
#include <stdexcept>

namespace tavlen {

namespace fs = std::filesystem;

// Joins the cause and the place of the file into one message. A cause "Disk full" becomes "Disk
// full. The upscaled file was kept at …"; a cause that already ends in a full stop gets no second
// one, and an empty cause leaves the second sentence alone.
UpscaleResultKept::UpscaleResultKept(std::string cause, fs::path file, bool cancelled, bool soundless,
                                     double creditsCharged)
    : cause_(std::move(cause)),
      file_(std::move(file)),
      cancelled_(cancelled),
      soundless_(soundless),
      creditsCharged_(creditsCharged) {
    message_ = cause_;
    if (!message_.empty() && message_.back() != '.') message_ += '.';
    message_ += message_.empty() ? "" : " ";
    message_ += soundless_ ? "The upscaled file, without the original's sound, was kept at " : "The upscaled file was kept at ";
    message_ += file_.string() + "; the credits for it are spent.";
}

// Takes two amounts: creditsCharged is what this run cost, 0 when it only fetched an earlier
// result, while creditsPaid is what the job cost and is the figure in the message. `stored`
// decides whether the user is told to start the same upscale again.
UpscaleResultUnfetched::UpscaleResultUnfetched(std::string cause, double creditsCharged, double creditsPaid,
                                               bool stored)
    : creditsCharged_(creditsCharged), stored_(stored) {
    message_ = std::move(cause);
    if (!message_.empty() && message_.back() != '.') message_ += '.';
    message_ += message_.empty() ? "" : " ";
    message_ += "Pellam finished the upscale and charged " + formatCredits(creditsPaid) +
                " credits for it, but Orvik could not download the upscaled file. ";
    message_ += stored_ ? "Start the same upscale again (upscale_clip with the same clip, range and tier): Orvik "
                          "then downloads this result without a new charge."
                        : "The upscaled clip is also kept in the user's Pellam library.";
}

// Phases pass through phases_ even when nobody listens, so it sees the same sequence with or
// without a callback.
void UpscaleJobUpdates::setPhase(const CloudJobPhase& phase) {
    if (onPhase_) phases_.forward(phase, onPhase_);
    else phases_.forward(phase, [](const CloudJobPhase&) {});
}

// Translates the job runner's updates into phases. The first update that carries a status also
// reports the job ID, once for the whole run; waiting for a slot comes with no job ID and only
// shows as queued.
void UpscaleJobUpdates::handle(const PellamJobRun::Update& update) {
    if (std::holds_alternative<PellamJobRun::WaitingForSlot>(update)) {
        setPhase(CloudJobPhase::queued());
        return;
    }
    const auto& status = std::get<PellamJobStatus>(update);
    bool first = false;
    {
        // The lock covers just the check and set of the flag. onSubmitted_ is called after its
        // release, so a callback that leads back into handle can't deadlock here.
        std::lock_guard<std::mutex> hold(submitted_.lock);
        if (!submitted_.done) submitted_.done = first = true;
    }
    if (first && onSubmitted_) onSubmitted_(status.jobID);
    if (const std::optional<CloudJobPhase> phase = CloudJobPhase::of(status)) setPhase(*phase);
}

namespace {

// In seconds, about 0.0417: how far a range may miss either end of the original and still count as
// the whole of it in canUploadOriginal.
constexpr double kWholeTolerance = 1.0 / 24.0;

// What the service charged for a finished job: its billing's confirmed amount, else the answer's
// own figure, else `otherwise`.
double upscaleChargeOf(const PellamJobStatus& done, double otherwise) {
    if (done.billing)
        if (const std::optional<double> confirmed = PellamBilling::confirmedCharge(*done.billing)) return *confirmed;
    // A NaN, infinite or negative figure is passed over in favour of `otherwise`, so it reaches
    // neither the record nor a message.
    if (done.creditsCharged && std::isfinite(*done.creditsCharged) && *done.creditsCharged >= 0)
        return *done.creditsCharged;
    return otherwise;
}

// The job from `status` to its end. Its kept reference goes unless the application quits (the
// job then runs on at the service, for a later run to fetch): a failed, stopped or cancelled
// job has no result to wait for.
PellamJobStatus followPaidJob(const PellamJobRun& runner, const PellamJobStatus& status,
                              std::chrono::system_clock::time_point deadline, const PellamJobRun::OnUpdate& onUpdate,
                              std::stop_token stop, std::stop_token quit, const fs::path& paidResults) {
    try {
        PellamJobStatus done = runner.wait(status, deadline, onUpdate, stop);
        // Thrown inside the try so that this case also drops the reference. Callers rely on it:
        // they read done.result without a check.
        if (!done.result) throw PellamJobError::badAnswer("a finished job without a result");
        return done;
    } catch (...) {
        if (!paidResults.empty() && !quit.stop_requested()) UpscalePaidResults::forget(status.jobID, paidResults);
        throw;
    }
}

// The "file:" prefix and the absolute path make ffmpeg take the argument as a file, even when the
// name holds a colon, such as "a:b.mp4", or starts with a dash.
std::string fileArgument(const fs::path& path) { return "file:" + fs::absolute(path).string(); }

void removeQuietly(const fs::path& file) {
    std::error_code ignored;
    fs::remove(file, ignored);
}

void throwIfStopped(const std::stop_token& stop) {
    if (stop.stop_requested()) throw PellamCancelled();
}

fs::path originalPath(const UpscaleRequest& request) {
    // The stored source may be a file URL or a plain path; what toPath doesn't convert is used as
    // a path unchanged.
    if (auto path = FileURL::toPath(request.originalURL)) return *path;
    return fs::path(request.originalURL);
}

// Reads the facts of a file with ffmpeg when there is one. "No picture" and the media framework's
// exceptions both become probe errors, a type run catches after the download in order to keep the
// paid file.
MediaInfo probed(const fs::path& file, const std::optional<fs::path>& ffmpeg) {
    const std::int64_t bytes = MediaInfo::fileBytesAt(file);
    std::optional<MediaInfo> info;
    if (ffmpeg) {
        info = MediaProbe::probeWithFFmpeg(file, *ffmpeg, bytes);
        if (!info) throw UpscalePipelineError::probe("ffmpeg found no picture in " + file.filename().string());
        return *info;
    }
    // Without ffmpeg the media framework reads the facts.
    try {
        return MediaProbe::probeWithAVFoundation(file, bytes, MediaProbe::KeyframeScan::skip);
    } catch (const std::exception& e) {
        throw UpscalePipelineError::probe(e.what());
    }
}

std::string lowered(std::string_view text) {
    std::string out(text);
    // The parameter is unsigned char because tolower is undefined for negative values, which a
    // plain char can hold in non-ASCII names.
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// A fresh hidden file name: the prefix and a new UUID.
std::string hiddenName(const char* prefix) {
    std::string name(prefix);
    name.append(platform::Uuid::random().toString());
    return name;
}

// Whether a file can be made in the folder, tried for real: permissions, a read-only mount and
// the calling thread's privileges all count. A folder yet to be made is as writable as its
// nearest existing parent.
bool writableFolder(const fs::path& folder) {
    std::error_code error;
    fs::path probe = folder;
    // Climbs to the nearest existing parent: for /a/b/c with only /a present, the trial file is
    // made in /a. The parent check ends the climb at the root, whose parent is itself, and at a
    // relative path with no parent left.
    while (!fs::exists(probe, error)) {
        if (!probe.has_parent_path() || probe.parent_path() == probe) return false;
        probe = probe.parent_path();
    }
    if (!fs::is_directory(probe, error)) return false;
    const fs::path trial = probe / hiddenName(".orvik-write-");
    // O_EXCL makes the open fail rather than touch an existing file, so the unlink below removes
    // only what was created here.
    const int fd = ::open(trial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    ::close(fd);
    ::unlink(trial.c_str());
    return true;
}

std::string failureText(const UpscaleSourceTrimmer::Failure& failure) {
    using Kind = UpscaleSourceTrimmer::Failure::Kind;
    switch (failure.kind) {
        case Kind::readerFailed: return "readerFailed(\"" + failure.detail + "\")";
        case Kind::writerFailed: return "writerFailed(\"" + failure.detail + "\")";
        case Kind::noVideoTrack: return "noVideoTrack";
        case Kind::cancelled: return "cancelled";
    }
    return "readerFailed";
}

// The text of an error of any kind the run's later steps throw.
std::string describe(const std::exception_ptr& error) {
    // Handlers are tried in order, so the specific types stand before std::exception.
    // UpscalePipelineError has no std::exception base; without its own handler it would read as
    // "unknown error".
    try {
        std::rethrow_exception(error);
    } catch (const UpscalePipelineError& e) {
        return e.message();
    } catch (const FFmpegProcessError& e) {
        return e.errorDescription();
    } catch (const PellamCancelled&) {
        return "The upscale was cancelled";
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}

}  // namespace

// Cuts progress down to whole percents: 0.4567 gives 0.45 and 0.999 gives 0.99, so 1 appears only
// when the transfer reports it in full. The negated test sends NaN to 0 along with negative
// values; anything above 1 counts as 1.
double UpscalePipelineRun::transferFraction(double fraction) {
    if (!(fraction >= 0)) return 0;
    return std::floor(std::min(fraction, 1.0) * 100) / 100;
}

// Writes seconds for ffmpeg's command line with six decimals, 12.5 as "12.500000". to_chars
// ignores the locale, so the separator stays a point. Negative, NaN and infinite values become
// zero.
std::string UpscalePipelineRun::secondsText(double seconds) {
    if (!(seconds > 0) || !std::isfinite(seconds)) seconds = 0;
    char buffer[64];
    const auto done = std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed, 6);
    return std::string(buffer, done.ptr);
}

// Builds the command that joins the picture of the upscaled file (input 0) with the first sound
// track of the original (input 1). -ss and -t stand before the second -i and so apply to the
// original alone: with an offset of 12.5 and a duration of 4, its sound is taken from 12.5 s to
// 16.5 s. The picture is copied without re-encoding, while the sound is encoded to AAC.
std::vector<std::string> UpscalePipelineRun::remuxArguments(const fs::path& out, double offset, double duration,
                                                            const fs::path& original, std::string_view videoCodec,
                                                            const fs::path& muxed) {
    std::vector<std::string> arguments{"-nostdin", "-hide_banner", "-loglevel", "error", "-y",
                                       "-i", fileArgument(out),
                                       "-ss", secondsText(offset), "-t", secondsText(duration),
                                       "-i", fileArgument(original),
                                       "-map", "0:v:0", "-map", "1:a:0", "-c:v", "copy"};
    const std::string codec = lowered(videoCodec);
    // HEVC in an MP4 is tagged hvc1 because Apple's players don't open the hev1 tag.
    if (codec.rfind("hev", 0) == 0 || codec.rfind("hvc", 0) == 0) {
        arguments.push_back("-tag:v");
        arguments.push_back("hvc1");
    }
    for (const char* a : {"-c:a", "aac", "-b:a", "256k", "-shortest", "-movflags", "+faststart"}) arguments.push_back(a);
    arguments.push_back(fileArgument(muxed));
    return arguments;
}

void UpscalePipelineRun::remux(const fs::path& ffmpeg, const fs::path& out, double offset, double duration,
                               const fs::path& original, std::string_view videoCodec, const fs::path& muxed,
                               std::stop_token stop) {
    removeQuietly(muxed);
    FFmpegProcess process;
    process.setCancelCheck([&stop] { return stop.stop_requested(); });
    process.run(ffmpeg, remuxArguments(out, offset, duration, original, videoCodec, muxed), std::nullopt, nullptr);
}

bool UpscalePipelineRun::canUploadOriginal(const UpscaleRequest& request) {
    const double duration = request.originalInfo.duration;
    if (!(request.range.start <= kWholeTolerance)) return false;
    if (!(request.range.end >= duration - kWholeTolerance)) return false;
    if (lowered(originalPath(request).extension().string()) != ".mp4") return false;
    if (request.tier.maxSourceSeconds && duration > *request.tier.maxSourceSeconds) return false;
    if (request.tier.maxUploadBytes && *request.tier.maxUploadBytes < request.originalInfo.fileBytes) return false;
    return true;
}

fs::path UpscalePipelineRun::trimSource(const UpscaleRequest& request, const fs::path& to, std::stop_token stop) {
    const auto loaded = UpscaleSourceTrimmer::loadSource(originalPath(request));
    if (const auto* failure = std::get_if<UpscaleSourceTrimmer::Failure>(&loaded))
        throw UpscalePipelineError::trim(failureText(*failure));
    const auto source = std::get<UpscaleSourceTrimmer::Source>(loaded);

    // Shared between the stop callback and the task on the export queue, so it lives as long as
    // either needs it. A stop requested before this point fires the callback at once, and the trim
    // starts with the flag already set.
    auto flag = std::make_shared<UpscaleCancelFlag>();
    std::stop_callback onStop(stop, [flag] { flag->cancel(); });
    const double start = request.range.start, end = request.range.end;
    // The trim runs on the export queue while this thread blocks in get() until it ends.
    auto result = tavlen::run(MediaRead::exportQueue(), [source, start, end, to, flag] {
                      return UpscaleSourceTrimmer::trim(source, start, end, to, *flag);
                  }).get();
    if (const auto* failure = std::get_if<UpscaleSourceTrimmer::Failure>(&result)) {
        // A cancelled trim leaves as PellamCancelled, like a stop noticed elsewhere in the run,
        // and not as an error of the cut.
        if (failure->kind == UpscaleSourceTrimmer::Failure::Kind::cancelled) throw PellamCancelled();
        throw UpscalePipelineError::trim(failureText(*failure));
    }
    return std::get<fs::path>(result);
}

fs::path UpscalePipelineRun::ownFolder() { return platform::Places::dataHome("Tavlen") / "Upscales"; }

// Lists the candidates in order of preference: the original's folder, the fallbacks, then the
// application's own folder. Empty and relative paths, repeats and folders that fail the write
// trial are left out, so the list can be empty.
std::vector<fs::path> UpscalePipelineRun::saveFolders(const fs::path& originalFolder,
                                                      const std::vector<fs::path>& fallbacks) {
    std::vector<fs::path> folders;
    auto add = [&](const fs::path& folder) {
        if (folder.empty() || !folder.is_absolute()) return;
        if (std::find(folders.begin(), folders.end(), folder) != folders.end()) return;
        if (writableFolder(folder)) folders.push_back(folder);
    };
    add(originalFolder);
    for (const fs::path& folder : fallbacks) add(folder);
    add(ownFolder());
    return folders;
}

// Moves the file into the first folder that takes it and returns the new path. An empty path means
// that none did; `error` then holds the last failure, and the file is still where it was.
fs::path UpscalePipelineRun::moveToFreeName(const fs::path& file, const std::vector<fs::path>& folders,
                                            const std::string& stem, std::error_code& error) {
    // What an empty folder list reports, since the loop below never sets the error then.
    error = std::make_error_code(std::errc::no_such_file_or_directory);
    for (const fs::path& folder : folders) {
        std::error_code made;
        fs::create_directories(folder, made);
        if (made) {
            error = made;
            continue;
        }
        // A name taken meanwhile (EEXIST) moves on to the next free one.
        for (int attempt = 0; attempt < 50; ++attempt) {
            const fs::path destination = ExportFileName::unoccupied(folder, stem, "mp4", [](const fs::path& p) {
                std::error_code e;
                // symlink_status doesn't follow links, so a dangling link also counts as a taken
                // name.
                return fs::exists(fs::symlink_status(p, e));
            });
            error = platform::moveWithoutReplacing(file, destination);
            if (!error) return destination;
            if (error == std::errc::cross_device_link) {
                // Another file system: a copy under a hidden name in the folder, then the move.
                const fs::path part = folder / hiddenName(".upscale-");
                std::error_code copied;
                fs::copy_file(file, part, copied);
                if (!copied) copied = platform::moveWithoutReplacing(part, destination);
                if (!copied) {
                    removeQuietly(file);
                    return destination;
                }
                removeQuietly(part);
                error = copied;
            }
            // Only a taken name is worth another attempt in this folder; other errors move on to
            // the next one.
            if (error != std::errc::file_exists) break;
        }
    }
    return {};
}

// Runs on the calling thread from start to end. Before the download is in, errors leave as they
// are or as UpscaleResultUnfetched; afterwards the paid file has to be saved first, which `keep`
// does.
UpscaleOutcome UpscalePipelineRun::run(const UpscaleRequest& request, const PellamAPI& api, const std::string& key,
                                       const std::optional<fs::path>& ffmpeg, const fs::path& workFolder,
                                       PellamJobRun::Sleep sleep, OnSubmitted onSubmitted, OnPhase onPhase,
                                       std::stop_token stop, std::stop_token quit, const fs::path& paidResults,
                                       const std::function<void()>& beforePost) {
    // The steady clock keeps the elapsed time right when the system time is changed during the
    // run.
    const auto started = std::chrono::steady_clock::now();
    UpscaleJobUpdates updates(std::move(onSubmitted), std::move(onPhase));

    fs::create_directories(workFolder);
    const std::string id = platform::Uuid::random().toString();
    // Held until the work files below are gone: another instance's launch leaves them alone.
    const UpscaleWorkFiles::RunLock lock = UpscaleWorkFiles::RunLock::take(workFolder, id);
    const fs::path inFile = workFolder / (id + "-in.mp4");
    const fs::path outFile = workFolder / (id + "-out.mp4");
    const fs::path muxedFile = workFolder / (id + "-muxed.mp4");
    // The work files go on every exit; a kept result has been moved out of the folder first.
    struct WorkFiles {
        std::vector<fs::path> files;
        // Works on the list as it stands at exit: a file that has to stay in the work folder must
        // be erased from `files` first. `work` is declared after `lock`, so it is destroyed before
        // it and the files go while the lock is held.
        ~WorkFiles() {
            for (const fs::path& f : files) removeQuietly(f);
        }
    } work{{inFile, outFile, muxedFile}};

    const fs::path original = originalPath(request);
    updates.setPhase(CloudJobPhase::preparing());

    // A result paid for earlier whose download failed is fetched instead of a new job.
    std::optional<UpscalePaidResult> paid;
    if (!paidResults.empty()) paid = UpscalePaidResults::find(request, paidResults);
    // Has to be read here: a new job fills `paid` further down, and from then on it no longer
    // tells an earlier result from this run's own.
    const bool fetchingPaid = paid.has_value();
    if (!paid && request.keptResultOnly) throw std::runtime_error(keptResultGoneText);
    double offset = 0;
    // The runner of a new job, and of one a quit left running; followed for 5 hours at most.
    PellamJobRun runner;
    runner.api = api;
    runner.key = key;
    runner.quit = quit;
    if (sleep) runner.sleep = std::move(sleep);
    runner.maxWait = kMaxWaitSeconds;
    // Set before the cut and the upload, so their time counts against it too. Submitting and
    // following the job share this one deadline.
    const auto deadline =
        std::chrono::system_clock::now() + std::chrono::seconds(static_cast<long long>(kMaxWaitSeconds));
    const PellamJobRun::OnUpdate onUpdate = [&updates](const PellamJobRun::Update& u) { updates.handle(u); };
    if (!paid) {
        // The file to send: a whole MP4 within the tier's limits goes as it is; any other is cut
        // on the device.
        fs::path upload = original;
        MediaInfo sent = request.originalInfo;
        if (!canUploadOriginal(request)) {
            trimSource(request, inFile, stop);
            // The cut file is probed again because the upload limit and the job's facts must
            // describe what is sent, not the original.
            sent = probed(inFile, ffmpeg);
            upload = inFile;
            // Where the sent file begins in the original, used later to line up the sound. A start
            // of -0.02 gives 0; a whole upload leaves the offset at 0.
            offset = std::max(0.0, request.range.start);
        }

        if (request.tier.maxUploadBytes && *request.tier.maxUploadBytes < sent.fileBytes)
            throw UpscalePipelineError::tooLarge(*request.tier.maxUploadBytes);
        throwIfStopped(stop);

        updates.setPhase(CloudJobPhase::uploading());
        const std::string fileURL = api.upload(
            upload, "video/mp4", "video", key,
            [&updates](double f) { updates.setPhase(CloudJobPhase::uploading(transferFraction(f))); }, stop);

        PellamJobRequest job = upscaleJobRequest(
            request.tier.id, request.target,
            upscaleSourceFacts(sent.displaySize.width, sent.displaySize.height, sent.duration, sent.frameRate));
        job.inputs = {{"video_url", fileURL}};
        job.maxCredits = request.credits;

        // The last step before the job exists: if it throws, nothing is submitted.
        if (beforePost) beforePost();
        const PellamJobStatus first = runner.submit(job, deadline, onUpdate, stop);
        paid.emplace();
        paid->originalURL = request.originalURL;
        paid->start = request.range.start;
        paid->end = request.range.end;
        paid->tierID = request.tier.id;
        paid->target = rawValue(request.target);
        paid->jobID = first.jobID;
        paid->credits = request.credits;
        paid->offset = offset;
        paid->sentWidth = sent.displaySize.width;
        paid->sentHeight = sent.displaySize.height;
        // The job is the service's now: a quit or a crash before its result is in leaves its
        // reference, so that the same upscale, or get_job, fetches the result later.
        if (!paidResults.empty()) UpscalePaidResults::keep(*paid, paidResults);
        const PellamJobStatus done = followPaidJob(runner, first, deadline, onUpdate, stop, quit, paidResults);
        paid->resultURL = done.result->url;
        paid->credits = upscaleChargeOf(done, request.credits);
    } else if (paid->resultURL.empty()) {
        // A job the service was still working on when Orvik quit: followed to its end, then fetched.
        PellamJobStatus now;
        try {
            now = api.jobStatus(paid->jobID, key, stop);
        } catch (const PellamFailure& failure) {
            // Thrown before followPaidJob is reached, so a failed status request leaves the stored
            // reference for another try.
            throw PellamJobError::request(failure);
        }
        updates.handle(now);
        const PellamJobStatus done = followPaidJob(runner, now, deadline, onUpdate, stop, quit, paidResults);
        paid->resultURL = done.result->url;
        paid->credits = upscaleChargeOf(done, paid->credits);
    }
    offset = paid->offset;
    // A fetch started without the original's facts (get_job of an upscale a quit left) reads them
    // from the original, so that its sound is put back.
    MediaInfo originalInfo = request.originalInfo;
    if (fetchingPaid && !(originalInfo.duration > 0)) originalInfo = probed(original, ffmpeg);
    // A stored result may lack the sent size; the original's then serves to predict the output
    // size.
    MediaSize sentSize{paid->sentWidth, paid->sentHeight};
    if (!(sentSize.width > 0) || !(sentSize.height > 0)) sentSize = originalInfo.displaySize;

    updates.setPhase(CloudJobPhase::downloading());
    // Until the file is in, a quit or a crash leaves the paid result for a later run to fetch.
    const bool storing = !paidResults.empty();
    // Replaces what was known at submission: the reference now carries the result URL and the
    // amount charged.
    if (storing) UpscalePaidResults::keep(*paid, paidResults);
    try {
        api.download(paid->resultURL, outFile,
                     [&updates](double f) { updates.setPhase(CloudJobPhase::downloading(transferFraction(f))); },
                     stop);
    } catch (const PellamCancelled&) {
        // A cancel of a new job is the user's: its result is not fetched later.
        if (storing && !fetchingPaid && !quit.stop_requested()) UpscalePaidResults::forget(paid->jobID, paidResults);
        throw;
    } catch (const std::exception& e) {
        // Keeps the reference once more to learn whether it really is stored, since the message
        // promises a free second fetch only then.
        const bool stored = storing && UpscalePaidResults::keep(*paid, paidResults);
        const auto* failure = dynamic_cast<const PellamFailure*>(&e);
        throw UpscaleResultUnfetched(failure ? PellamJobError::request(*failure).message() : std::string(e.what()),
                                     fetchingPaid ? 0.0 : paid->credits, paid->credits, stored);
    }
    // The file is on disk, so the reference has done its work; from here the file itself must be
    // looked after.
    if (storing) UpscalePaidResults::forget(paid->jobID, paidResults);

    // What the clip's record keeps, and what this run charged (nothing for an earlier result).
    const double credits = paid->credits;
    const double chargedNow = fetchingPaid ? 0.0 : credits;
    const fs::path originalFolder = original.parent_path();
    // From here on the file is paid for: every way out keeps it under its destination name.
    fs::path finalFile = outFile;
    std::optional<MediaInfo> finalInfo;
    bool soundless = originalInfo.hasAudio;
    const MediaSize predicted = outputSize(request.target, sentSize);
    // Moves the paid file to a lasting place and wraps the error around its new path. The name
    // uses the probed size, or the predicted one when no probe succeeded.
    auto keep = [&](const std::exception_ptr& error, bool cancelled) -> UpscaleResultKept {
        const MediaSize size = finalInfo ? finalInfo->displaySize : predicted;
        const std::string stem = upscaledFileStem(request.originalURL, request.tier.id, size.width, size.height);
        std::error_code moved;
        fs::path kept = moveToFreeName(finalFile, saveFolders(originalFolder, request.fallbackFolders), stem, moved);
        if (kept.empty()) {
            // No folder took it: it stays in the work folder, which the run then leaves alone.
            kept = finalFile;
            work.files.erase(std::remove(work.files.begin(), work.files.end(), finalFile), work.files.end());
        }
        return UpscaleResultKept(describe(error), kept, cancelled, soundless, chargedNow);
    };

    // Also true when there was no sound to restore. On success it is false only for an original
    // with sound and no ffmpeg to put it back.
    bool audioRestored = !originalInfo.hasAudio;
    try {
        // Inside the try, so that a stop noticed here still goes through `keep`.
        throwIfStopped(stop);
        updates.setPhase(CloudJobPhase::finishing());
        const MediaInfo downloaded = probed(outFile, ffmpeg);
        finalInfo = downloaded;
        if (originalInfo.hasAudio && ffmpeg) {
            // A cancel stops the re-mux at once; the soundless result is kept.
            remux(*ffmpeg, outFile, offset, downloaded.duration, original, downloaded.videoCodec, muxedFile, stop);
            const MediaInfo muxed = probed(muxedFile, ffmpeg);
            // Switched only after the muxed file has been probed. If the re-mux or that probe
            // fails, finalFile still names the soundless download, and `keep` saves that one.
            finalFile = muxedFile;
            finalInfo = muxed;
            soundless = false;
            audioRestored = true;
        }
        throwIfStopped(stop);
    } catch (const FFmpegProcessError& e) {
        removeQuietly(muxedFile);
        throw keep(std::current_exception(), e.kind() == FFmpegProcessError::Kind::cancelled || stop.stop_requested());
    } catch (const PellamCancelled&) {
        throw keep(std::current_exception(), true);
    } catch (const UpscalePipelineError&) {
        throw keep(std::current_exception(), false);
    }

    // finalInfo is set on the path that gets here: the try block fills it or throws.
    const MediaSize size = finalInfo->displaySize;
    const std::string stem = upscaledFileStem(request.originalURL, request.tier.id, size.width, size.height);
    const std::vector<fs::path> folders = saveFolders(originalFolder, request.fallbackFolders);
    std::error_code moved;
    fs::path destination = moveToFreeName(finalFile, folders, stem, moved);
    if (destination.empty()) {
        // Taken off the list so that the destructor leaves the file in the work folder, where the
        // error says it is.
        work.files.erase(std::remove(work.files.begin(), work.files.end(), finalFile), work.files.end());
        throw UpscaleResultKept(UpscalePipelineError::save(folders.empty() ? "no folder can be written"
                                                                              : moved.message())
                                    .message(),
                                finalFile, false, soundless, chargedNow);
    }

    UpscaleOutcome outcome;
    outcome.file = destination;
    outcome.info = *finalInfo;
    outcome.record = ClipUpscaleRecord(request.originalURL);
    outcome.record.sourceOffset = offset;
    outcome.record.tier = request.tier.id;
    outcome.record.originalInfo = originalInfo;
    outcome.record.madeAt = std::chrono::system_clock::now();
    // The answer says what the service charged; the record keeps it as it is.
    outcome.record.credits = credits;
    outcome.jobID = paid->jobID;
    // For an earlier result that cost 12 credits, the record says 12 and this says 0, so the same
    // job isn't counted twice.
    outcome.creditsCharged = chargedNow;
    outcome.paidBefore = fetchingPaid;
    outcome.audioRestored = audioRestored;
    outcome.elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return outcome;
}

}  // namespace tavlen
