/*
 * Turns a file argument into a replacement for a clip in stages, each of which can end the request
 * with an error: resolve the path, check read access, check existence, import the file, and for an
 * image build a still movie. Video and sound are finished once the import answers; an image goes
 * on through the video engine, a background conversion and a probe of the new movie. The project
 * is held weakly across these waits, and the replacement travels by value from step to step until
 * it is handed to the callback.
 */
#include "Tavlen/ai/clip/AIClipReplacement.h"

#include "Tavlen/ai/access/AIWorkspace.h"
#include "Tavlen/ai/clip/AIClipMediaReadiness.h"
#include "Tavlen/ai/router/AIVideoEngine.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/import/MediaFileImport.h"
#include "Tavlen/media/ffmpeg/MediaProbeCache.h"
#include "Tavlen/media/ffmpeg/FFmpegRuntime.h"
#include "Tavlen/media/read/MediaRead.h"
#include "Tavlen/media/frames/StillImageConversion.h"
#include "core/media/FileURL.h"

#include <QPointer>

#include <chrono>
#include <memory>
#include <system_error>

namespace tavlen::AIClipEdit {

namespace {

// A lookup that fails counts as not existing instead of throwing.
bool replacementExists(const std::filesystem::path& file) {
    std::error_code ec;
    return std::filesystem::exists(file, ec);
}

// Carries the worker's result back: either the movie is set, or the error text says why not.
struct StillConversion {
    std::optional<std::filesystem::path> movie;
    std::string error;
};

// Turns the replacement image into a still movie with ffmpeg and reads its facts.
void convertReplacementStill(VideoEditProject& project, ClipFileReplacement replacement, const std::filesystem::path& file,
                             const std::filesystem::path& ffmpeg, std::function<void(ReplacementOutcome)> done) {
    // The pointer turns null when the project is destroyed, which can happen while the conversion
    // runs.
    QPointer<VideoEditProject> guard(&project);
    runThen(
        MediaRead::detail(),
        [file, ffmpeg] {
            StillConversion c;
            // A thrown error is turned into text here so that it reaches the callback as an
            // ordinary refusal.
            try {
                c.movie = StillImageClipFactory::clip(file, ffmpeg, false);
            } catch (const std::exception& error) {
                c.error = error.what();
            }
            return c;
        },
        [guard, replacement, done](StillConversion c) mutable {
            if (!c.movie) return done(AIToolError(c.error));
            if (!guard) return;
            // The still movie is stored beside the replacement's own URL, which keeps pointing at
            // the original image.
            replacement.stillVideo = FileURL::fromPath(*c.movie);
            guard->mediaProbes().info(*c.movie, [replacement, done](std::optional<MediaInfo> info) mutable {
                // The facts may be empty when the probe fails; the replacement is delivered all
                // the same.
                replacement.info = std::move(info);
                done(std::move(replacement));
            });
        });
}

}  // namespace

// The workspace's reading of the path wins when that file exists. Otherwise a relative argument is
// tried beside the document: "shots/a.png" with a document in /work is looked for in /work/shots.
// When neither exists the workspace's path is returned, so the later checks and messages refer to
// that one.
std::filesystem::path replacementPath(const std::string& argument, const AIWorkspace& workspace,
                                      const std::optional<AICallContext>& context,
                                      const std::optional<std::filesystem::path>& documentURL) {
    const std::filesystem::path file = workspace.fileURL(argument, context);
    if (replacementExists(file) || !documentURL || std::filesystem::path(argument).is_absolute()) return file;
    const std::filesystem::path beside = resolvedFileURL(argument, documentURL->parent_path());
    return replacementExists(beside) ? beside : file;
}

// The order is access, existence, import, conversion. Refusals before the import call `done`
// directly, before this returns; later ones arrive from callbacks, so the clip is captured by
// copy.
void replacementFile(const std::string& argument, const EditClip& clip, VideoEditProject& project,
                     const AIWorkspace& workspace, const std::optional<AICallContext>& context,
                     std::function<void(ReplacementOutcome)> done) {
    const std::filesystem::path file = replacementPath(argument, workspace, context, project.documentURL());
    const std::string name = file.filename().string();
    // Access first: whether a file outside the AI's folders exists is itself something it may not learn.
    if (!workspace.isReadableWithoutAsking(file, &project, context))
        return done(AIToolError(name + " is outside the opened folder. Look at it first (look file=…, which asks the user "
                                       "once), then swap it in."));
    if (!replacementExists(file)) return done(AIToolError(argument + " does not exist."));
    QPointer<VideoEditProject> guard(&project);
    project.mediaImports({file}, [guard, clip, file, name, done](std::vector<MediaFileImport> found) {
        if (found.empty()) return done(AIToolError("Orvik cannot use " + name + " as a clip."));
        // Only one file was passed in, so the first entry is the one asked for.
        const MediaFileImport& import = found.front();
        ClipFileReplacement replacement;
        replacement.url = FileURL::fromPath(file);
        // An image has no length of its own, so zero is stored whatever the import reports.
        replacement.duration = import.kind == MediaFileImport::Kind::image ? 0 : import.duration;
        switch (import.kind) {
            case MediaFileImport::Kind::video:
                replacement.kind = ClipFileReplacement::Kind::video;
                replacement.info = import.info;
                // Missing facts count as no sound; the first half of the test keeps the empty
                // optional from being read.
                replacement.hasAudio = import.info && import.info->hasAudio;
                return done(replacement);
            case MediaFileImport::Kind::audio:
                replacement.kind = ClipFileReplacement::Kind::audio;
                replacement.hasAudio = true;
                return done(replacement);
            // Only images get past the switch; the other kinds have already answered.
            case MediaFileImport::Kind::image: break;
        }
        replacement.kind = ClipFileReplacement::Kind::image;
        // A sound clip is refused by the check of the replacement; nothing to convert.
        if (clip.isAudioOnly) return done(replacement);
        // The refusals of the wait are errors only: they end the replacement.
        auto refused = [done](AIToolRouter::BodyEnd end) {
            if (const auto* error = std::get_if<AIToolError>(&end)) done(*error);
        };
        // An engine still being looked for is not waited for: the AI is asked at once to retry.
        AIVideoEngine::whenReady(
            [guard, replacement, file, done](const FFmpegRuntime& runtime) mutable {
                // If the project has gone while the engine was awaited, the request ends without
                // calling `done`.
                if (!guard) return;
                convertReplacementStill(*guard, std::move(replacement), file, runtime.url, std::move(done));
            },
            refused,
            retryableRefusal(clip, true, "video_engine_starting",
                             "The video engine is starting; retry the image replacement shortly."),
            nullptr, std::chrono::milliseconds(0));
    });
}

}  // namespace tavlen::AIClipEdit
