/*
 * Answers a look at one picture or movie file with its frames, a description of each and a contact
 * sheet. LookFileMode::run resolves the path, which can end in a permission question instead, and
 * sends the slow reading to the media analysis queue, where lookAtStill or lookAtMovie fills a
 * FileLook. The callback turns that into the answer, for a movie only after a probe cache has
 * supplied size, frame rate and length. Failures on the queue travel inside the FileLook and reach
 * the same done callback.
 */
#include "Tavlen/ai/perception/LookFileMode.h"

#include "Tavlen/ai/router/AIToolUtilities.h"
#include "Tavlen/ai/access/AIWorkspace.h"
#include "Tavlen/ai/perception/AIContactSheet.h"
#include "Tavlen/ai/perception/AILookTarget.h"
#include "Tavlen/ai/perception/PictureDiagnosis.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/workspace/OpenProjects.h"
#include "Tavlen/media/ffmpeg/MediaProbeCache.h"
#include "Tavlen/media/read/MediaRead.h"
#include "Tavlen/media/perception/AIFrameDescription.h"
#include "Tavlen/media/perception/AIFrameSampler.h"
#include "Tavlen/media/perception/FrameGenerator.h"
#include "platform/system/RegularFile.h"

#include <QImageReader>

#include <algorithm>
#include <cmath>
#include <variant>

namespace tavlen {

using mcpkit::JSONValue;

namespace {

// What the analysis queue hands back: the failure, or the frames and their findings.
struct FileLook {
    // When set, run reports it and ignores the other fields.
    std::optional<AIToolError> failure;
    std::vector<SampledFrame> frames;
    // One entry per frame, in the order of frames.
    JSONValue::Array descriptions;
    // Filled for stills only; a movie's facts come from the probe.
    std::optional<JSONValue> pictureSize;
};

std::optional<JSONValue> pictureSize(const std::filesystem::path& file) {
    if (platform::RegularFile::problem(file)) return std::nullopt;  // a pipe would hold the reader
    QImageReader reader(QString::fromStdString(file.string()));
    // Asks the reader for the stored size without loading the picture; formats that cannot tell
    // give an invalid size, and the answer then goes without it.
    const QSize size = reader.size();
    if (!size.isValid() || size.width() <= 0 || size.height() <= 0) return std::nullopt;
    return JSONValue::object({{"width", size.width()}, {"height", size.height()}});
}

// Frames are analysed one after another, each shrunk first.
void describeAll(FileLook& look) {
    for (const SampledFrame& frame : look.frames)
        look.descriptions.push_back(AIFrameDescription::describePicture(frame.image, frame.time));
}

void noFrameFailure(FileLook& look, const std::filesystem::path& file) {
    look.failure = AIToolError(unreadablePictureMessage(file.filename().string(), pictureDiagnosis(file)));
}

FileLook lookAtStill(const std::filesystem::path& file) {
    FileLook look;
    if (auto image = AIFrameSampler::stillImage(file, LookFileMode::stillSide)) look.frames.push_back({0, *image});
    // Read from the file, because the frame above was loaded with the stillSide limit and need not
    // have the original size.
    look.pictureSize = pictureSize(file);
    // The comma runs the void call first and then returns look, now with its failure set.
    if (look.frames.empty()) return noFrameFailure(look, file), look;
    describeAll(look);
    return look;
}

FileLook lookAtMovie(const std::filesystem::path& file, const AIToolArguments& arguments) {
    FileLook look;
    // Comes first so that a sound file gets the advice to use listen and not a complaint about
    // unreadable frames.
    if (!FrameReading::hasVideoTrack(file)) {
        look.failure = AIToolError(file.filename().string() + " has no picture. Use listen to measure its sound.");
        return look;
    }
    const double duration = FrameReading::duration(file);
    // Caught here because the catch in run does not cover work on the queue; the error goes back
    // as a value.
    try {
        std::vector<double> moments = AILook::momentTimes(arguments);
        // Named moments win; source_in, source_out and count matter only when none were given.
        if (moments.empty()) moments = LookFileMode::spreadMoments(arguments, duration);
        moments = LookFileMode::clampedMoments(std::move(moments), duration);
        FrameGenerator generator(file, FrameGeneratorSettings::fileMoments());
        // A moment without a readable frame is skipped, so there can be fewer frames than moments;
        // only a complete lack of frames is a failure. Each frame carries the requested time.
        for (const double t : moments)
            if (auto image = generator.image(t)) look.frames.push_back({t, std::move(*image)});
    } catch (const AIToolError& error) {
        look.failure = error;
        return look;
    }
    if (look.frames.empty()) return noFrameFailure(look, file), look;
    describeAll(look);
    return look;
}

}  // namespace

LookFileMode::LookFileMode() : probes_(std::make_unique<MediaProbeCache>()) {}
// Callbacks hold their own reference to the flag, so they can still read it after this object is
// gone and return before touching probes_.
LookFileMode::~LookFileMode() { *alive_ = false; }

std::vector<double> LookFileMode::spreadMoments(const AIToolArguments& arguments, double duration) {
    const auto sourceIn = arguments.number("source_in");
    const auto sourceOut = arguments.number("source_out");
    const auto count = arguments.integer("count");
    // The inner max keeps the upper bound at 0 or more, as std::clamp needs a range that is not
    // reversed.
    const double start = std::clamp(sourceIn.value_or(0), 0.0, std::max(duration, 0.0));
    // Keeps start <= end <= duration: in a 10 s file, 4 to 20 becomes 4 to 10, a source_out of 2
    // with a source_in of 4 becomes 4 to 4, and a source_in of 12 gives 10 to 10.
    const double end = std::min(std::max(sourceOut.value_or(duration), start), std::max(duration, start));
    return AIFrameSampler::times(count.value_or(defaultCount), start, end);
}

std::vector<double> LookFileMode::clampedMoments(std::vector<double> moments, double duration) {
    // Keeps moments endMargin before the end; in a file shorter than that they all become 0.
    // Several late moments can fall on the same time, and duplicates are kept.
    const double last = std::max(duration - endMargin, 0.0);
    for (double& t : moments) t = std::clamp(t, 0.0, last);
    return moments;
}

void LookFileMode::run(LookRequest request) {
    // Shared because the queue's callback, the probe's callback and the catch below all need the
    // request, two of them after run has returned.
    auto shared = std::make_shared<LookRequest>(std::move(request));
    try {
        const std::string text = shared->arguments.string("file").value_or("");
        auto resolved = AILook::resolveFile(text, *shared);
        if (auto* ask = std::get_if<AIToolResult>(&resolved)) return shared->done(std::move(*ask));
        const std::filesystem::path file = std::get<std::filesystem::path>(resolved);
        // The extension alone decides how the file is read, not its content.
        const bool still = isStillImageExtension(file);
        const AIToolArguments arguments = shared->arguments;
        // The worker gets copies of the path and arguments and does not touch the shared request.
        runThen(
            MediaRead::analysis(),
            [file, still, arguments] { return still ? lookAtStill(file) : lookAtMovie(file, arguments); },
            [this, alive = alive_, shared, file, still](FileLook look) {
                if (!*alive) return;
                if (look.failure) return shared->done(*look.failure);
                // Must be taken before look is moved into finish below.
                const std::optional<JSONValue> stillSize = look.pictureSize;
                // The frames sit behind a shared pointer, so copying this callable does not copy
                // them.
                auto finish = [shared, file, still, look = std::make_shared<FileLook>(std::move(look))](
                                  std::optional<JSONValue> size) {
                    JSONValue::Object object;
                    object["looked_at"] = shared->services.workspace->displayPath(file, shared->context);
                    object["frames"] = JSONValue(look->descriptions);
                    if (size) object[still ? "image" : "video"] = *size;
                    // Relies on an empty frame list having been reported as a failure above.
                    const QImage& first = look->frames.front().image;
                    object["pictures_scaled_to"] = imageSizeJSON(first.width(), first.height());
                    shared->done(drawContactSheet(std::move(object), look->frames, std::nullopt, shared->size,
                                                  shared->includeImage));
                };
                if (still) return finish(stillSize);
                // The project may have closed while the frames were read: look it up again.
                VideoEditProject* project = shared->services.projects && shared->context.projectID
                                                ? shared->services.projects->project(*shared->context.projectID)
                                                : nullptr;
                // Without an open project the probe uses this object's own cache, which is why the
                // alive check has to come first.
                MediaProbeCache& probes = project ? project->mediaProbes() : *probes_;
                probes.info(file, [finish = std::move(finish)](std::optional<MediaInfo> info) {
                    // A failed probe only costs the answer its video entry; the frames are still
                    // delivered.
                    if (!info) return finish(std::nullopt);
                    finish(videoFactsJSON(static_cast<int>(info->displaySize.width),
                                          static_cast<int>(info->displaySize.height), info->frameRate, info->duration));
                });
            });
    } catch (const AIToolError& error) {
        // Reached by refusals thrown before the work is queued, such as those of resolveFile. The
        // request has been moved, so done is called through shared.
        shared->done(error);
    }
}

}  // namespace tavlen
