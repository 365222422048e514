/*
 * Turns three tool calls into work on many files: videos to compress, videos to burn subtitles
 * into, and subtitle files to convert. The two video calls check their input, wait for the engine
 * and meet in queueEncodeBatch, which appends to a shared encode queue, registers one job and
 * answers at once; a repeating timer then watches the items and ends that job with the results.
 * Conversion uses no queue or job and answers with its results directly. Checks run in a fixed
 * order, so that access questions come before anything about a protected file is told, and
 * refusals before anything is queued.
 */
#include "Tavlen/ai/export/AIBatchTools.h"

#include "Tavlen/ai/router/AIPlainHelpers.h"
#include "Tavlen/ai/router/AIVideoEngine.h"
#include "Tavlen/ai/access/AIWorkspace.h"
#include "Tavlen/ai/export/AIBatchFiles.h"
#include "Tavlen/ai/export/AIExportNumbers.h"
#include "Tavlen/ai/export/AIExportOptions.h"
#include "Tavlen/ai/subtitles/AISubtitleStyleChange.h"
#include "Tavlen/media/subtitles/FontCatalogStore.h"
#include "Tavlen/media/subtitles/SubtitleFontFile.h"
#include "Tavlen/media/formatting/MediaFormatters.h"
#include "Tavlen/media/ffmpeg/FFmpegRuntime.h"
#include "Tavlen/tools/EncodeQueue.h"
#include "Tavlen/tools/burnin/BurnInSourceStyling.h"
#include "core/subtitles/SubtitleConverter.h"
#include "core/subtitles/SubtitleFormat.h"
#include "core/subtitles/SubtitleParser.h"
#include "core/subtitles/TextDecoding.h"
#include "mcp-kit/MCPVocabulary.h"
#include "platform/system/AtomicFile.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cctype>
#include <set>

namespace fs = std::filesystem;

namespace tavlen {

using mcpkit::JSONValue;
using mcpkit::MCPToolName;
namespace vocabulary = mcpkit::MCPVocabulary;

namespace {

// The pause between two looks at a running batch, so a job's end can be told about half a second
// after its last item ended.
constexpr int kWatchMilliseconds = 500;
constexpr const char* kNextStep = "Call get_job with this job_id and wait_seconds 30 until the status is done.";

// Bytes in units of 1048576, to one decimal: 1572864 bytes gives 1.5.
double mebibytes(std::int64_t bytes) { return AIExportNumbers::rounded(static_cast<double>(bytes) / 1048576.0, 1); }

// A batch waits about ten seconds for the engine; still without it, the call is refused in the
// toolchain's words, or says the engine is still starting.
constexpr std::chrono::milliseconds kEngineWait{10000};

// Built up front and handed to whenReady as the answer for a wait that runs out, with the
// toolchain state as it was when the call came in.
AIToolError engineStillStarting() {
    return AIVideoEngine::unavailableRefusal(AIVideoEngine::toolchain(), "It is still starting; try again in a moment.");
}

}  // namespace

// Both references are kept for the object's whole life, so the jobs and the workspace have to
// outlive it.
AIBatchTools::AIBatchTools(AIJobs& jobs, AIWorkspace& workspace, QObject* parent)
    : QObject(parent), jobs_(jobs), workspace_(workspace) {}

AIBatchTools::~AIBatchTools() = default;

// Wraps each member function in a closure of the shape the router expects. The closures hold a
// plain this, so the router must not run them after this object is gone.
void AIBatchTools::install(AIToolRouter& router) {
    auto bind = [this](auto member) {
        return [this, member](const AIToolRouter::Call& call, const AICallContext& context, AIToolRouter::Done done) {
            (this->*member)(call, context, std::move(done));
        };
    };
    router.setBody(MCPToolName::compressVideos, bind(&AIBatchTools::compressVideos));
    router.setBody(MCPToolName::burnSubtitles, bind(&AIBatchTools::burnSubtitles));
    router.setBody(MCPToolName::convertSubtitles, bind(&AIBatchTools::convertSubtitles));
}

// A queue handed to setQueues wins; otherwise the application's shared one is looked up at each
// call, so nothing is cached here.
EncodeQueue& AIBatchTools::compressQueue() const { return compress_ ? *compress_ : EncodeQueue::compress(); }
EncodeQueue& AIBatchTools::burnInQueue() const { return burnIn_ ? *burnIn_ : EncodeQueue::burnIn(); }

// Bad input is refused by throwing; an access question and the final answer go through done.
// Nothing reaches the queue until the engine is ready.
void AIBatchTools::compressVideos(const AIToolRouter::Call& call, const AICallContext& context, AIToolRouter::Done done) {
    const AIBatchFiles::InputFiles files = AIBatchFiles::videoFiles(call.arguments, mostVideos, workspace_, context);
    if (auto question = workspace_.requireReadAccess(files.urls, "read", call.arguments, nullptr, context))
        return done(*question);
    // Has to follow the access question: these entries were accepted unlooked at, and their
    // refusals would tell whether a protected file exists.
    files.checkAsked();
    std::vector<Pair> pairs;
    // No burn-in request in the pair marks a plain compression for queueEncodeBatch, which takes
    // the same pairs from both video tools.
    for (const fs::path& file : files.urls) pairs.emplace_back(file, std::nullopt);
    // The callback can run after this function has returned, so it owns copies of the pairs,
    // arguments and context instead of referring to call. The QPointer turns null if the tools are
    // destroyed during the wait.
    AIVideoEngine::whenReady(
        [self = QPointer<AIBatchTools>(this), pairs = std::move(pairs), arguments = call.arguments, context,
         done](const FFmpegRuntime& runtime) {
            if (self)
                done(self->queueEncodeBatch(pairs, self->compressQueue(), AIJobs::Kind::compress, arguments, context, runtime));
        },
        done, engineStillStarting(), nullptr, kEngineWait);
}

namespace {

// Reads and parses one subtitle file into a request that carries the document itself next to its
// path. Each failure becomes an AIToolError naming the file; style and font are left for the
// caller to set.
BurnInRequest burnInRequest(const fs::path& subtitles) {
    const std::string name = subtitles.filename().string();
    std::string bytes;
    try {
        // Any read error is rethrown as AIToolError because the font callback in burnSubtitles
        // catches that type alone.
        bytes = platform::AtomicFile::read(subtitles);
    } catch (const std::exception& error) {
        throw AIToolError(name + " could not be read: " + error.what());
    }
    auto text = TextDecoding::decode(std::move(bytes));
    if (!text)
        throw AIToolError(name + " could not be read: the text encoding of the file is not one Orvik can read.");
    // The format comes from the file name. The plain text fallback is not reached from
    // burnSubtitles, which has already refused names without a known format.
    const SubtitleFormat format = SubtitleFormats::detect(name).value_or(SubtitleFormat::text);
    SubtitleDocumentModel document = SubtitleParser::parse(*text, format, name);
    if (document.cues.empty()) throw AIToolError(name + " has no subtitle lines.");
    BurnInRequest request;
    request.subtitleURL = subtitles;
    request.document = std::move(document);
    return request;
}

}  // namespace

// Works in two stages: the items and the style are checked here, then proceed asks for access,
// reads the subtitles and queues the batch. A named font puts an asynchronous font check between
// the two stages.
void AIBatchTools::burnSubtitles(const AIToolRouter::Call& call, const AICallContext& context, AIToolRouter::Done done) {
    const auto items = call.arguments.list("items");
    if (!items || items->empty()) throw AIToolError("items is required.");
    if (items->size() > mostVideos) throw AIToolError("Burn at most " + std::to_string(mostVideos) + " videos per call.");
    std::vector<std::pair<fs::path, fs::path>> named;
    // An item with a file the AI may not read without asking is checked once the question has
    // been answered: until then nothing is told of that file, not even whether it exists.
    struct Unchecked {
        // Position in items and equally in named, since the loop below adds exactly one pair per
        // item.
        std::size_t index;
        std::optional<std::string> video, subtitles;  // the paths as written, where unlooked at
    };
    // The index in the message counts from zero, as in the caller's own list: a wrong first entry
    // is reported as items[0].
    auto kinds = [](std::size_t i, const fs::path& video, const fs::path& subtitles) {
        const std::string index = "items[" + std::to_string(i) + "]: ";
        if (!MediaFileTypes::isMovie(video)) throw AIToolError(index + video.filename().string() + " is not a video.");
        if (!SubtitleFormats::detect(subtitles.filename().string()))
            throw AIToolError(index + subtitles.filename().string() +
                              " is not a subtitle file (.srt, .vtt, .ass, .ssa, .txt).");
    };
    std::vector<Unchecked> unchecked;
    for (std::size_t i = 0; i < items->size(); ++i) {
        const AIToolArguments item{(*items)[i]};
        auto required = [&](const char* key) {
            // A missing key and a value of nothing but white space are refused alike. The unsigned
            // char parameter matters: isspace is undefined for negative values, which bytes of
            // UTF-8 text can be where char is signed.
            const auto text = item.string(key);
            if (!text || std::all_of(text->begin(), text->end(), [](unsigned char c) { return std::isspace(c); }))
                throw AIToolError(std::string(key) + " is required.");
            return *text;
        };
        bool videoAsked = false, subtitlesAsked = false;
        const std::string videoText = required("video");
        const fs::path video = AIBatchFiles::existingFile(videoText, workspace_, context, call.arguments, videoAsked);
        const std::string subtitlesText = required("subtitles");
        const fs::path subtitles =
            AIBatchFiles::existingFile(subtitlesText, workspace_, context, call.arguments, subtitlesAsked);
        // One protected file puts off the kind check of both files in the item. Only the protected
        // path is kept as text, so the later existence check leaves out the one already looked at.
        if (videoAsked || subtitlesAsked)
            unchecked.push_back({i, videoAsked ? std::optional(videoText) : std::nullopt,
                                 subtitlesAsked ? std::optional(subtitlesText) : std::nullopt});
        else
            kinds(i, video, subtitles);
        named.emplace_back(video, subtitles);
    }
    // Compares standardized paths, so two spellings that standardize to the same path count as one
    // video. Only videos must be unique; one subtitle file may serve several of them.
    std::set<std::string> videos;
    for (const auto& [video, subtitles] : named)
        if (!videos.insert(AIBatchFiles::standardized(video)).second)
            throw AIToolError("The same video appears twice in items.");
    // A style of the batch's own: the page's style with the change applied, for these files only.
    const std::optional<AISubtitleStyleChange> style = AISubtitleStyleChange::parse(call.arguments);
    // Each burned file keeps its own frame, and a subtitle file has no word times: these two
    // belong to the project's own subtitles.
    if (style && style->maxWidth)
        throw AIToolError("style.max_width applies to the project's subtitles (edit_subtitles); files being burned "
                          "each have their own frame.");
    if (style && (style->highlight || style->highlightScale))
        throw AIToolError("style.highlight needs word times, which subtitle files do not have. It works on the "
                          "project's own subtitles (edit_subtitles).");
    // The font is checked before the files are asked for and read, so a font that cannot be
    // burned is told before any question about access.
    auto proceed = [this, named = std::move(named), unchecked = std::move(unchecked), kinds, arguments = call.arguments,
                    context, done](std::optional<AISubtitleStyleChange> checked) {
        // Both stay empty when no style change was given, and the requests then leave here without
        // a style or font of their own.
        std::optional<BurnInStyle> look;
        std::optional<fs::path> font;
        if (checked) {
            // The change is laid over the burn-in page's style as it stands at this moment, and
            // the result goes into the requests, not back to the page.
            look = checked->applied(burnInQueue().burnInStyle());
            // The face is looked up from the finished look, because font name, bold and italic can
            // each come from the page or from the change. Without a match the request carries no
            // font file.
            if (auto face = SubtitleFontFile::styleFace(look->fontName, look->bold, look->italic)) font = face->file;
        }
        // Videos and subtitles go into a single list, so that one question covers the whole batch.
        std::vector<fs::path> all;
        for (const auto& [video, subtitles] : named) {
            all.push_back(video);
            all.push_back(subtitles);
        }
        if (auto question = workspace_.requireReadAccess(all, "read", arguments, nullptr, context)) return done(*question);
        // Access is settled here, so the checks put off earlier can run. existingFile is called
        // for its refusal only; the paths in named are already resolved.
        for (const Unchecked& item : unchecked) {
            const auto& [video, subtitles] = named[item.index];
            if (item.video) AIBatchFiles::existingFile(*item.video, workspace_, context);
            if (item.subtitles) AIBatchFiles::existingFile(*item.subtitles, workspace_, context);
            kinds(item.index, video, subtitles);
        }
        // Every subtitle file is read and parsed before the engine wait, so one unreadable or
        // empty file refuses the call with nothing queued.
        std::vector<Pair> pairs;
        for (const auto& [video, subtitles] : named) {
            BurnInRequest request = burnInRequest(subtitles);
            if (look) {
                request.style = look;
                request.styleFontURL = font;
            }
            pairs.emplace_back(video, std::move(request));
        }
        AIVideoEngine::whenReady(
            [self = QPointer<AIBatchTools>(this), pairs = std::move(pairs), arguments, context,
             done](const FFmpegRuntime& runtime) {
                if (self)
                    done(self->queueEncodeBatch(pairs, self->burnInQueue(), AIJobs::Kind::burnIn, arguments, context, runtime));
            },
            done, engineStillStarting(), nullptr, kEngineWait);
    };
    // Without a font to check, proceed runs inside the call and its refusals are thrown to the
    // router like the ones above.
    if (!style || !style->font) return proceed(style);
    FontCatalogStore::shared().loadedFonts(
        &burnInQueue(), [proceed = std::move(proceed), change = *style, done](std::vector<SubtitleFont> fonts) mutable {
            // This runs as a callback, outside the call that started it, so a refusal thrown here
            // is caught and delivered through done. The style that goes on is the one checkFont
            // returns.
            try {
                proceed(AISubtitleStyleChange::checkFont(change, fonts));
            } catch (const AIToolError& error) {
                done(error);
            }
        });
}

// Queues the pairs as one job and returns its id while the encodes are still to run. The refusals
// and the folder question come before the first append, so a call stopped by them leaves the queue
// as it was.
AIToolResult AIBatchTools::queueEncodeBatch(const std::vector<Pair>& pairs, EncodeQueue& queue, AIJobs::Kind kind,
                                            const AIToolArguments& arguments, const AICallContext& context,
                                            const FFmpegRuntime& runtime) {
    const bool burning = kind == AIJobs::Kind::burnIn;
    const std::string page = burning ? "Burn In Subtitles" : "Compress Video";
    if (burning && !runtime.hasLibass)
        throw AIToolError("This copy of Orvik's video engine cannot burn subtitles (its ffmpeg has no libass).");
    // Items queued by this function carry ownSettings and so do not count here. A queue that is
    // already running passes, since starting it is no longer this call's doing.
    if (!queue.isRunning() && std::any_of(queue.items().begin(), queue.items().end(), [](const EncodeItem& item) {
            return item.status == EncodeItem::Status::waiting && !item.ownSettings;
        }))
        throw AIToolError("Orvik's " + page + " page has videos the user queued but has not started, and starting the "
                          "queue would start them too. Ask the user to start or remove them, then try again.");
    // Collects every clash before refusing, so the message names them all at once; the break keeps
    // a video listed twice in the queue from being named twice. Items that have ended do not
    // clash, so a video can be encoded again.
    std::string queued;
    for (const auto& [video, request] : pairs)
        for (const EncodeItem& item : queue.items())
            if (item.isActive() && AIBatchFiles::standardized(item.inputURL) == AIBatchFiles::standardized(video)) {
                queued += (queued.empty() ? "" : ", ") + video.filename().string();
                break;
            }
    if (!queued.empty())
        throw AIToolError("Already in Orvik's " + page + " queue: " + queued +
                          ". Wait for it with get_job or cancel it first.");
    // The page's settings with the call's overrides on top, worked out once, so all items of the
    // batch encode alike.
    const VideoEncodeSettings settings =
        AIExportOptions::applying(AIExportOptions::batchOverrides(arguments), queue.settings());
    std::optional<AIToolResult> question;
    const auto folder = AIBatchFiles::targetFolder(arguments, workspace_, context, question);
    // No folder means the user has to be asked first; the question is the whole answer and nothing
    // has been queued.
    if (!folder) return *question;

    // Names given out during this call. Two inputs a/clip.mov and b/clip.mov share a stem and
    // would want the same output; the second gets " 2" before its extension.
    std::set<std::string> reserved;
    std::vector<platform::Uuid> ids;
    JSONValue::Array outputs;
    for (const auto& [video, request] : pairs) {
        EncodeItem item;
        item.inputURL = video;
        item.outputURL = AIBatchFiles::chooseOutput(
            *folder, video.stem().string() + queue.outputSuffix(), "mp4",
            [&queue](const fs::path& candidate) { return AIBatchFiles::isOutputTaken(candidate, queue); }, reserved);
        item.burnIn = request;
        // Stored on the item itself, so the encode settings of this batch do not depend on later
        // changes to the page.
        item.ownSettings = settings;
        JSONValue::Object output{{"file", workspace_.displayPath(video, context)}, {"output", item.outputURL.string()}};
        // A styled ASS source burns in the page's one style: the answer says what is left out.
        if (request && request->document)
            if (const std::string note = BurnInSourceStyling::of(*request->document).englishNote(); !note.empty())
                output["note"] = note;
        outputs.push_back(JSONValue(std::move(output)));
        // The id, like the output path above, is read before the item is moved into the queue;
        // from then on the batch knows its items by id only.
        ids.push_back(item.id);
        queue.append(std::move(item));
    }
    // Probing and starting wait until the whole batch has been appended.
    for (const platform::Uuid& id : ids) queue.probe(id);
    queue.startIfIdle();

    // The job's closures can outlive this call and the queue, so they hold a guarded pointer.
    // Cancelling goes through the batch's own ids and leaves the user's other items alone.
    QPointer<EncodeQueue> guarded(&queue);
    auto job = jobs_.registerJob(kind, context, [guarded, ids] {
        if (guarded)
            for (const platform::Uuid& id : ids) guarded->cancel(id);
    });
    job->progress = [guarded, ids]() -> std::optional<double> {
        return guarded ? batchProgress(ids, *guarded) : std::nullopt;
    };
    watchBatch(job, ids, &queue, context);
    return AIToolResult::ok(JSONValue::object(
        {{"job_id", job->id},
         {"status", "running"},
         {"settings", AIExportOptions::batchSettingsJSON(settings, EncodeQueue::videoEncoderName(settings, queue.hardwareEncoder()))},
         {"outputs", JSONValue(std::move(outputs))},
         {"next_step", kNextStep}}));
}

// The mean over the items still listed. An ended item counts as 1 however it ended, and a removed
// one is left out: one finished, one at 0.5 and one removed give (1 + 0.5) / 2 = 0.75. With none
// left there is no value, which also avoids dividing by zero.
std::optional<double> AIBatchTools::batchProgress(const std::vector<platform::Uuid>& ids, const EncodeQueue& queue) {
    double sum = 0;
    int found = 0;
    for (const platform::Uuid& id : ids)
        if (const EncodeItem* item = queue.item(id)) {
            sum += item->isActive() ? item->progress : 1.0;
            ++found;
        }
    if (found == 0) return std::nullopt;
    return sum / found;
}

// Looks at the batch once after the pause and arms itself again while an item is active. The weak
// pointer keeps the watch from holding the job alive.
void AIBatchTools::watchBatch(std::weak_ptr<AIJobs::Job> weakJob, std::vector<platform::Uuid> ids, EncodeQueue* queue,
                              AICallContext context) {
    QPointer<EncodeQueue> guarded(queue);
    // With this as the timer's context object, a pending look is dropped when the tools are
    // destroyed, so the captured this stays valid whenever the lambda runs.
    QTimer::singleShot(kWatchMilliseconds, this, [this, weakJob, ids = std::move(ids), guarded, context]() mutable {
        auto job = weakJob.lock();
        // A job that is gone or has already ended, for instance by being cancelled, stops the
        // watch here, so it is not ended a second time.
        if (!job || job->status != AIJobs::Status::running) return;
        // Copies, so the result is built from one snapshot of the queue. If the queue itself is
        // gone, every id counts as missing and the job ends as cancelled.
        std::vector<EncodeItem> items;
        int missing = 0;
        for (const platform::Uuid& id : ids) {
            const EncodeItem* item = guarded ? guarded->item(id) : nullptr;
            if (item)
                items.push_back(*item);
            else
                ++missing;
        }
        if (std::any_of(items.begin(), items.end(), [](const EncodeItem& item) { return item.isActive(); }))
            return watchBatch(weakJob, std::move(ids), guarded.data(), std::move(context));
        finishBatch(*job, items, missing, context);
    });
}

// Sizes appear only where they are known, so a reader of the result must expect these keys to be
// absent.
JSONValue AIBatchTools::outputResultJSON(const EncodeItem& item, const std::optional<AICallContext>& context) const {
    JSONValue::Object out;
    out["file"] = workspace_.displayPath(item.inputURL, context);
    out["output"] = item.outputURL.string();
    if (item.outputBytes) out["size_mb"] = mebibytes(*item.outputBytes);
    // At least one byte is required because the original size is the divisor below.
    const bool original = item.info && item.info->fileBytes >= 1;
    if (original) out["original_mb"] = mebibytes(item.info->fileBytes);
    // Change against the original in whole percent: 40 MB from 100 MB gives (0.4 - 1) * 100 = -60.
    // Only a finished item gets it, as a partial output would give a misleading figure.
    if (original && item.outputBytes && item.status == EncodeItem::Status::finished)
        out["size_change"] = AIExportNumbers::signedWhole(
                                 (static_cast<double>(*item.outputBytes) / static_cast<double>(item.info->fileBytes) - 1) *
                                 100) +
                             "%";
    return JSONValue(std::move(out));
}

// One finished item is enough for done; without any, a failure makes the job failed, and otherwise
// it is cancelled. One finished, one failed and one removed item give done, with one entry in
// outputs, one in failed, and cancelled 1.
void AIBatchTools::finishBatch(AIJobs::Job& job, const std::vector<EncodeItem>& items, int missing,
                               const std::optional<AICallContext>& context) const {
    JSONValue::Array outputs, failed;
    // Items cleared from the queue left no result to look at, so they are counted with the
    // cancelled ones.
    int cancelled = missing;
    const EncodeItem* firstFailure = nullptr;
    for (const EncodeItem& item : items) {
        if (item.status == EncodeItem::Status::finished) {
            outputs.push_back(outputResultJSON(item, context));
        } else if (item.status == EncodeItem::Status::failed) {
            if (!firstFailure) firstFailure = &item;
            failed.push_back(JSONValue::object({{"file", workspace_.displayPath(item.inputURL, context)},
                                                {"error", item.errorMessage.value_or("unknown error")}}));
        } else {
            // Takes every state other than finished and failed, so the caller must pass only items
            // that have ended; watchBatch sees to that.
            ++cancelled;
        }
    }
    JSONValue::Object detail;
    // Has to be read before the next line moves the array away.
    const bool anyFinished = !outputs.empty();
    detail["outputs"] = JSONValue(std::move(outputs));
    if (!failed.empty()) detail["failed"] = JSONValue(std::move(failed));
    if (cancelled > 0) detail["cancelled"] = cancelled;
    if (anyFinished)
        job.end(AIJobs::Status::done, std::nullopt, JSONValue(std::move(detail)));
    else if (firstFailure)
        job.end(AIJobs::Status::failed, firstFailure->errorMessage, JSONValue(std::move(detail)));
    else
        job.end(AIJobs::Status::cancelled, std::nullopt, JSONValue(std::move(detail)));
}

// All checks and the folder question come before the first file is read. After that a failure
// belongs to its own file and no longer refuses the call.
void AIBatchTools::convertSubtitles(const AIToolRouter::Call& call, const AICallContext& context,
                                    AIToolRouter::Done done) {
    const AIBatchFiles::InputFiles inputs =
        AIBatchFiles::subtitleFiles(call.arguments, mostSubtitleFiles, workspace_, context);
    const std::vector<fs::path>& files = inputs.urls;
    const auto to = call.arguments.choice("to", vocabulary::subtitleFormats);
    if (!to) throw AIToolError("to is required: one of srt, vtt, ass, ssa, txt.");
    // Dereferenced without a check: this relies on fromRaw knowing every name in the vocabulary
    // that choice accepts.
    const SubtitleFormat format = *SubtitleFormats::fromRaw(*to);
    if (auto question = workspace_.requireReadAccess(files, "read", call.arguments, nullptr, context)) return done(*question);
    inputs.checkAsked();
    std::optional<AIToolResult> question;
    const auto folder = AIBatchFiles::targetFolder(call.arguments, workspace_, context, question);
    if (!folder) return done(*question);

    struct Job {
        fs::path input, output;
        std::string shown;
    };
    // All output names are settled before anything is written, so the disk alone cannot show a
    // clash within the list; reserved does. ep1.srt and ep1.ass converted to vtt become "ep1.vtt"
    // and "ep1 2.vtt".
    std::vector<Job> work;
    std::set<std::string> reserved;
    const auto base = workspace_.openedFolder(context);
    for (const fs::path& file : files)
        work.push_back({file,
                        AIBatchFiles::chooseOutput(*folder, file.stem().string(),
                                                   std::string(rawValue(format)),
                                                   [](const fs::path& candidate) { return tavlen::exists(candidate); }, reserved),
                        relativeDisplayPath(file, base)});
    // Within the call: each file is read, converted and written before the answer is sent.
    JSONValue::Array converted, failed;
    for (const Job& job : work) {
        // Caught per file, so the rest of the list still gets converted. This also covers an
        // output name that was free when chosen but has been taken since.
        try {
            AIBatchFiles::writeNewFile(job.output, SubtitleConverter::convertedContents(job.input, format));
            converted.push_back(JSONValue::object({{"file", job.shown}, {"output", job.output.string()}}));
        } catch (const std::exception& error) {
            failed.push_back(JSONValue::object({{"file", job.shown}, {"error", error.what()}}));
        }
    }
    JSONValue::Object answer;
    answer["converted"] = JSONValue(std::move(converted));
    answer["folder"] = folder->string();
    // The key is present only when something failed, while converted is there even when empty.
    if (!failed.empty()) answer["failed"] = JSONValue(std::move(failed));
    done(AIToolResult::ok(JSONValue(std::move(answer))));
}

}  // namespace tavlen
