/*
 * Answers a look at a list of files with one entry per file and one contact sheet. The call is
 * checked on the main thread in a fixed order: number of files, read access, existence. Only then
 * does the slow reading start on the analysis queue, working on copied inputs and touching neither
 * the request nor the mode. Back on the main thread the entries, frames and labels become the
 * answer, unless the mode has been destroyed in between.
 */
#include "Tavlen/ai/perception/LookFilesMode.h"

#include "Tavlen/ai/router/AIPlainHelpers.h"
#include "Tavlen/ai/access/AIWorkspace.h"
#include "Tavlen/ai/perception/AIContactSheet.h"
#include "Tavlen/ai/perception/AILookTarget.h"
#include "Tavlen/ai/perception/PictureDiagnosis.h"
#include "Tavlen/media/read/MediaRead.h"
#include "Tavlen/media/perception/AIFrameDescription.h"
#include "Tavlen/media/perception/AIFrameSampler.h"
#include "Tavlen/media/perception/FrameGenerator.h"

#include "platform/text/Graphemes.h"

namespace tavlen {

using mcpkit::JSONValue;

namespace {

constexpr const char* kSoundOnly = "sound only: measure it with listen";
constexpr const char* kFilesNote =
    "One frame from the middle of each video (time is its second in the file). A video can hold several shots: look "
    "at it with shots=true to split it.";

// The display path stays empty until access and existence are settled, and is filled in just
// before the reading starts.
struct FileInput {
    std::filesystem::path url;
    std::string displayPath;
};

// Frames and labels run in step, one label per frame. Entries can outnumber them, because a file
// without a usable picture still gets an entry.
struct FilesLook {
    JSONValue::Array entries;
    std::vector<SampledFrame> frames;
    std::vector<std::string> labels;
};

// Merges the picture's description into the entry, replacing a key that is already there. A still
// is given the made-up time 0, so its time is left out of the answer.
void addDescription(JSONValue::Object& entry, const SampledFrame& frame, bool still) {
    const JSONValue description = AIFrameDescription::describePicture(frame.image, frame.time);
    if (const auto* members = description.objectValue())
        for (const auto& [key, value] : *members)
            if (!(still && key == "time")) entry[key] = value;
}

FilesLook lookAtAll(const std::vector<FileInput>& inputs) {
    FilesLook look;
    for (const FileInput& input : inputs) {
        JSONValue::Object entry;
        entry["file"] = input.displayPath;
        std::optional<SampledFrame> frame;
        const bool still = isStillImageExtension(input.url);
        if (still) {
            if (auto image = AIFrameSampler::stillImage(input.url, LookFilesMode::frameSide)) frame = {0, *image};
        } else if (!FrameReading::hasVideoTrack(input.url)) {
            entry["note"] = kSoundOnly;
            look.entries.emplace_back(std::move(entry));
            // A file with sound alone is finished here, so it adds nothing to the sheet and is not
            // diagnosed as unreadable below.
            continue;
        } else {
            const double duration = FrameReading::duration(input.url);
            entry["duration"] = AILook::roundedDecimals(duration, 3);
            FrameGenerator generator(input.url, FrameGeneratorSettings::middleFrames());
            // A 12.5 s video is sampled at 6.25 s. The lower bound keeps a negative length from
            // asking for a time before the start.
            if (auto image = generator.image(std::max(duration * 0.5, 0.0))) frame = {duration * 0.5, *image};
        }
        if (frame) {
            addDescription(entry, *frame, still);
            look.labels.push_back(LookFilesMode::frameLabel(input.url.filename().string()));
            look.frames.push_back(std::move(*frame));
        } else {
            // One unreadable file does not fail the call; its entry explains the reason and the
            // others are still shown.
            entry["note"] = unreadablePictureMessage(input.url.filename().string(), pictureDiagnosis(input.url));
        }
        look.entries.emplace_back(std::move(entry));
    }
    return look;
}

}  // namespace

// The pending completion holds its own reference to this flag, so it can still read it after the
// mode is gone.
LookFilesMode::~LookFilesMode() { *alive_ = false; }

std::string LookFilesMode::frameLabel(const std::string& fileName) {
    // Counted in characters as a person sees them, so an accent or an emoji is never cut apart.
    const std::vector<std::size_t> bounds = platform::text::graphemeBoundaries(fileName);
    // The boundaries include both ends of the text, so n characters give n + 1 of them.
    const std::size_t count = bounds.empty() ? 0 : bounds.size() - 1;
    if (count <= 28) return fileName;
    // A name of 30 characters keeps characters 1 to 16 and 21 to 30. At least 29 characters are
    // left at this point, so both indexes exist and the two parts cannot overlap.
    return fileName.substr(0, bounds[16]) + "\u2026" + fileName.substr(bounds[count - 10]);
}

void LookFilesMode::run(LookRequest request) {
    // Shared because both the catch block below and the later completion need the request's `done`
    // after the move.
    auto shared = std::make_shared<LookRequest>(std::move(request));
    try {
        const std::vector<std::string> paths = shared->arguments.strings("files").value_or(std::vector<std::string>{});
        if (paths.empty()) throw AIToolError("files is empty.");
        if (paths.size() > mostFiles)
            throw AIToolError("Look at most " + std::to_string(mostFiles) + " files per call, then call again for the rest.");
        AIWorkspace& workspace = *shared->services.workspace;
        std::vector<FileInput> inputs;
        std::vector<std::filesystem::path> urls;
        for (const std::string& path : paths) {
            inputs.push_back({workspace.fileURL(path, shared->context), {}});
            urls.push_back(inputs.back().url);
        }
        // Access is settled before anything is said about whether a file exists, so a path
        // outside the granted folders tells the AI nothing about it.
        if (auto ask = workspace.requireReadAccess(urls, "look at", shared->arguments, shared->project, shared->context))
            return shared->done(std::move(*ask));
        // One missing file refuses the whole call. The message uses the path as the caller wrote
        // it, which works because inputs and paths have the same order.
        for (std::size_t i = 0; i < inputs.size(); ++i)
            if (!tavlen::exists(inputs[i].url)) throw AIToolError(paths[i] + " does not exist.");
        for (FileInput& input : inputs) input.displayPath = workspace.displayPath(input.url, shared->context);
        runThen(
            MediaRead::analysis(), [inputs] { return lookAtAll(inputs); },
            [alive = alive_, shared](FilesLook look) {
                if (!*alive) return;
                JSONValue::Object object;
                object["looked_at"] = "files";
                object["files"] = JSONValue(std::move(look.entries));
                object["note"] = kFilesNote;
                shared->done(drawContactSheet(std::move(object), look.frames, look.labels, shared->size,
                                              shared->includeImage));
            });
    } catch (const AIToolError& error) {
        shared->done(error);
    }
}

}  // namespace tavlen
