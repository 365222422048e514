#pragma once
// Renders one overlay clip with our own composition into two movies of the output size for
// the ffmpeg export: the fill (the clip over black) and the matte (the same motion in white
// over black, whose brightness is the clip's coverage). Our frames are piped into the ffmpeg
// executable; the export's cancellation token stops that child at once.
#include "model/timeline/EditClip.h"
#include "core/media/ProjectFrameRate.h"
#include "model/timeline/TimelineState.h"
#include "Tavlen/media/read/ExportCancellationToken.h"
#include "Tavlen/media/composition/PlacedClip.h"

#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>

namespace tavlen {

class BlackBaseVideoFactory;

struct PrerenderOptions {
    BlackBaseVideoFactory* baseVideos = nullptr;  // null: the shared factory
    std::filesystem::path ffmpeg;                 // empty: the installed one
};

class AnimatedClipPrerenderer {
public:
    class PrerenderError : public std::runtime_error {
    public:
        explicit PrerenderError(const std::string& message, std::string detail = {})
            : std::runtime_error(message), message(message), detail(std::move(detail)) {}
        std::string message;
        std::string detail;  // ffmpeg's last lines of error output, when it failed
    };

    struct Request {
        EditClip clip;
        ProjectFrameRate frameRate;
        std::filesystem::path folder;
        ExportCancellation cancellation;  // may be null
        double videoFadeIn = 0, videoFadeOut = 0;
        int width = 1920, height = 1080;
    };
    struct Result {
        std::filesystem::path fill;
        std::filesystem::path matte;
    };
    // The movie kind every pre-render writes: ProRes 422 in QuickTime, no sound.
    static constexpr const char* proRes422 = "AppleProRes422LPCM";

    using Options = PrerenderOptions;

    // Blocking; run it off the main thread. Throws PrerenderError or ExportCancelledError.
    static Result prerender(const Request& request, const Options& options = {});
    // Renders the timeline's composition to `output`; returns it once complete.
    static std::filesystem::path render(const TimelineState& state, RenderSize renderSize, const std::string& preset,
                                        const std::filesystem::path& output, const std::string& clipName,
                                        const ExportCancellation& cancellation, const Options& options = {});

    // The timelines of the two movies (exposed for checks of what is rendered).
    static EditClip fillClip(const Request& request);
    // The fill clip in white: its "-matte.mp4" companion for an alpha render, else the white
    // base stretched over the clip's time with the keys moved along.
    static EditClip matteClip(const EditClip& fill, const std::filesystem::path& whiteBase);
    static TimelineState singleClipTimeline(const EditClip& clip, ProjectFrameRate frameRate);
};

}  // namespace tavlen
