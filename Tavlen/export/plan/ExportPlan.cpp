#include "Tavlen/export/plan/ExportPlan.h"
#include "Tavlen/media/subtitles/BurnInWorkspace.h"

#include "model/project/Localized.h"
#include "model/rules/VisibleItems.h"
#include "model/timeline/ResolvedClipPreset.h"
#include "Tavlen/export/subtitles/ExportSubtitleBlocks.h"
#include "Tavlen/media/read/MediaAssetCache.h"
#include "Tavlen/media/composition/CoverStack.h"
#include "Tavlen/media/composition/VideoEditCompositionBuilder.h"
#include "Tavlen/media/overlays/OverlayPictureWriters.h"
#include "core/media/FileURL.h"
#include "core/media/MediaPaths.h"
#include "platform/media/MediaAsset.h"
#include "platform/system/AtomicFile.h"
#include "platform/system/Places.h"
#include "platform/system/RegularFile.h"
#include "platform/system/Uuid.h"
#include "platform/system/WorkFolders.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <system_error>

namespace tavlen::VideoEditExportGraph {
namespace {

namespace fs = std::filesystem;

// The file's own name without extension (a URL's escapes decoded).
std::string nameOf(const EditClip& clip) {
    const std::string& url = clip.stillImageURL ? *clip.stillImageURL : clip.sourceURL.get();
    try {
        return MediaPaths::localFilePath(url).stem().string();
    } catch (const std::exception&) {
        return clip.mediaName();
    }
}

void stage(const PlanRequest& r, const char* name) {
    if (r.onStage) r.onStage(name);
}

bool animated(const EditClip& clip) { return clip.hasKeyframes() || clip.hasMotionPreset(); }

std::vector<EditClip> sortedByStart(std::vector<EditClip> clips) {
    std::stable_sort(clips.begin(), clips.end(),
                     [](const EditClip& a, const EditClip& b) { return a.timelineStart < b.timelineStart; });
    return clips;
}

bool looksLikeStill(const fs::path& p) {
    static const std::set<std::string> kinds = {".png", ".jpg", ".jpeg", ".heic", ".heif", ".webp", ".tif",
                                                ".tiff", ".bmp", ".gif"};
    std::string ext = p.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return kinds.count(ext) > 0;
}

// A sound file on a picture track: marked as sound only, or a readable file with sound and no
// picture. The composition skips such a clip, so the picture does too; its sound is still mixed.
bool soundOnly(const EditClip& clip) {
    if (clip.isAudioOnly) return true;
    if (clip.needsStillConversion || clip.stillImageURL) return false;
    try {
        const fs::path file = MediaPaths::localFilePath(clip.sourceURL);
        if (looksLikeStill(file)) return false;
        // The process's shared asset: the file is opened once however often the plan asks.
        const auto& facts = MediaAssetCache::asset(file).first->facts();
        return facts.videoTracks.empty() && !facts.audioTracks.empty();
    } catch (const std::exception&) {
        return false;  // missing or unreadable: named as such where the media is checked
    }
}

// The shown main-track clips, then the shown clips of every shown overlay lane, without the
// clips that hold only sound.
std::vector<EditClip> shownPictureClips(const TimelineState& s, bool mainTrack, bool lanes) {
    std::vector<EditClip> out;
    if (mainTrack && !s.mainHidden)
        for (const EditClip& c : s.mainClips)
            if (!c.isHidden && !soundOnly(c)) out.push_back(c);
    if (lanes)
        for (const EditLane& lane : s.overlayTracks)
            if (!lane.isHidden)
                for (const EditClip& c : lane.clips)
                    if (!c.isHidden && !soundOnly(c)) out.push_back(c);
    return out;
}

std::vector<EditClip> withoutPendingStills(std::vector<EditClip> clips) {
    std::erase_if(clips, [](const EditClip& c) { return c.needsStillConversion; });
    return clips;
}

std::vector<EditClip> soundingLaneClips(const TimelineState& s) {
    std::vector<EditClip> out;
    for (const EditLane& lane : s.audioTracks)
        if (!lane.isHidden)
            for (const EditClip& c : lane.clips)
                if (!c.isHidden && !c.isMuted) out.push_back(c);
    return out;
}

// What one read of a file tells: whether it opens, and whether it holds a picture. A clip's
// picture and its sound ask the same file; it is opened once for both.
struct Readability {
    bool opens = false;
    bool picture = false;
};

Readability readability(const fs::path& file) {
    std::error_code ec;
    if (platform::RegularFile::problem(file) || fs::file_size(file, ec) == 0) return {};
    try {
        const auto facts = platform::media::loadAsset(file);
        return {true, !facts.videoTracks.empty() || looksLikeStill(file)};
    } catch (const std::exception&) {
        const bool still = looksLikeStill(file);
        return {still, still};
    }
}

}  // namespace

// The user's own temporary folder: /tmp is shared by every user, so the work folders (raw sound,
// pre-rendered movies, the subtitle file of the export) go where only this user reads, as a
// per-user temporary folder keeps them elsewhere.
fs::path defaultWorkRoot() { return platform::Places::cacheHome("Tavlen") / "exports"; }

namespace {
const std::initializer_list<std::string_view> kWorkFolderPrefixes = {"Tavlen-Edit-", "Tavlen-"};
}  // namespace

std::vector<fs::path> leftWorkFolders(const fs::path& root) { return platform::WorkFolders::left(root, kWorkFolderPrefixes); }

void removeLeftWorkFolders(const std::vector<fs::path>& folders, const fs::path& root) {
    platform::WorkFolders::removeLeft(folders, root, kWorkFolderPrefixes);
}

std::vector<std::string> unreadableMedia(const TimelineState& state) {
    std::vector<std::pair<EditClip, bool>> used;  // clip, whether its picture is read
    for (const EditClip& c : withoutPendingStills(shownPictureClips(state, true, true))) used.push_back({c, true});
    // Sound: every shown, unmuted clip the mixdown plays.
    if (!state.mainHidden)
        for (const EditClip& c : state.mainClips)
            if (!c.isHidden && !c.isMuted && !c.needsStillConversion && !c.isStillImage()) used.push_back({c, false});
    for (const EditClip& c : soundingLaneClips(state)) used.push_back({c, false});
    std::vector<std::string> names;
    std::set<std::string> checked;
    std::map<fs::path, Readability> read;
    for (const auto& [clip, picture] : used) {
        std::string key = clip.sourceURL + (picture ? "#v" : "#a");
        if (!checked.insert(key).second) continue;
        // A URL that names no local file (http:, a remote host) is missing media, named as the
        // URL's last component.
        std::optional<fs::path> file;
        try {
            file = MediaPaths::localFilePath(clip.sourceURL);
        } catch (const MediaPaths::NotLocalFileError&) {
        }
        bool ok = false;
        try {
            if (file) {
                auto found = read.find(*file);
                if (found == read.end()) found = read.emplace(*file, readability(*file)).first;
                ok = found->second.opens && (!picture || found->second.picture);
            }
        } catch (const std::exception&) {
            ok = false;
        }
        std::string name = file ? file->filename().string() : FileURL::lastComponent(clip.sourceURL.get());
        if (name.empty()) name = clip.sourceURL.get();
        if (!ok && std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    }
    return names;
}

std::vector<std::string> mediaOutrunByTheirClips(const TimelineState& state) {
    // A second past the file is far more than probes of one file differ by.
    constexpr double kSlack = 1.0;
    std::vector<EditClip> used = withoutPendingStills(shownPictureClips(state, true, true));
    if (!state.mainHidden)
        for (const EditClip& c : state.mainClips)
            if (!c.isHidden && !c.isMuted) used.push_back(c);
    for (const EditClip& c : soundingLaneClips(state)) used.push_back(c);
    std::vector<std::string> names;
    for (const EditClip& clip : used) {
        if (clip.isStillImage() || clip.needsStillConversion) continue;
        fs::path file;
        try {
            file = MediaPaths::localFilePath(clip.sourceURL);
            if (looksLikeStill(file)) continue;
        } catch (const std::exception&) {
            continue;  // missing or unreadable: named as such where the media is checked
        }
        const double plays = MediaAssetCache::playingDuration(file);  // 0 when unreadable, as above
        if (plays <= 0 || !(clip.sourceStart + clip.sourceDuration > plays + kSlack)) continue;
        const std::string name = file.filename().string();
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    }
    return names;
}

std::string unreadableMediaText(const std::vector<std::string>& names) {
    std::string joined;
    for (std::size_t i = 0; i < names.size(); ++i) joined += (i ? ", " : "") + names[i];
    return localizedFormat(
        "Some media of this timeline is missing or can’t be read: %@. Relink or replace it, then export again.", joined);
}

bool isAudioOnly(const TimelineState& state) {
    // The lanes first: the panel asks often, and most timelines answer here without a file read.
    bool sound = false;
    for (const EditLane& lane : state.audioTracks)
        if (!lane.isHidden)
            for (const EditClip& c : lane.clips) sound = sound || !c.isHidden;
    return sound && withoutPendingStills(shownPictureClips(state, true, true)).empty();
}

std::vector<std::string> filterArguments(const std::string& graph, const fs::path& workspace) {
    if (graph.size() <= mostInlineGraphBytes) return {"-filter_complex", graph};
    const fs::path script = workspace / filterScriptName;
    platform::AtomicFile::write(script, graph);
    return {"-filter_complex_script", MediaPaths::ffmpegFileArgument(script)};
}

void discardWorkspace(bool kept, const fs::path& folder) {
    if (kept || folder.empty()) return;
    std::error_code ec;
    fs::remove_all(folder, ec);
}

// The largest side of a frame the export paints (8K): four bytes a pixel, one such frame is
// 256 MiB, and every overlay and prerendered frame is painted at this size.
constexpr int kMostFrameSide = 8192;

Plan plan(const PlanRequest& r) {
    stage(r, "preparation");
    TimelineState working = r.state;
    working.mainClips = sortedByStart(working.mainClips.get());
    working = VideoEditCompositionBuilder::withResolvedTransitions(working);

    // Images still being converted.
    {
        std::vector<std::string> names;
        for (const EditClip& c : shownPictureClips(working, true, true))
            if (c.needsStillConversion && std::find(names.begin(), names.end(), nameOf(c)) == names.end())
                names.push_back(nameOf(c));
        if (!names.empty()) {
            std::string joined;
            for (std::size_t i = 0; i < names.size(); ++i) joined += (i ? "、" : "") + names[i];
            throw PlanError(localizedFormat(
                "These image clips aren’t ready yet: %@. Wait for them to finish, or relink them if the images are missing.",
                joined));
        }
    }
    const int R = working.frameRate.fps();
    const std::vector<EditClip> mainPicture = withoutPendingStills(shownPictureClips(working, true, false));
    const std::vector<EditClip> overlayPicture = withoutPendingStills(shownPictureClips(working, false, true));
    const bool hasPicture = !mainPicture.empty() || !overlayPicture.empty();
    if (!hasPicture && soundingLaneClips(working).empty())
        throw PlanError(localized("Add at least one clip to the main track first."));
    // Media no reader may open is named before any work starts: a pipe given as a clip's file
    // would hold the reading thread for ever, and a URL of another scheme once ended the process.
    if (auto missing = unreadableMedia(working); !missing.empty()) throw PlanError(unreadableMediaText(missing));
    if (auto outrun = mediaOutrunByTheirClips(working); !outrun.empty()) {
        std::string joined;
        for (std::size_t i = 0; i < outrun.size(); ++i) joined += (i ? ", " : "") + outrun[i];
        throw PlanError(localizedFormat("Not exported: these clips are longer on the timeline than their files play: %@. "
                                        "Open the project again so Orvik puts their lengths right, or trim them, then "
                                        "export again.",
                                        joined));
    }

    const auto canvas = working.canvasSize();
    // Every frame of the export is painted at this size; a size no painter can hold is refused
    // before any work starts, never painted into a frame that was never made.
    if (canvas.width > kMostFrameSide || canvas.height > kMostFrameSide)
        throw PlanError(localizedFormat(
            "Not exported: the video’s frame would be %@ pixels, larger than Orvik paints an export frame (at most "
            "8192 pixels a side). Choose a canvas size in the project settings, then export again.",
            std::to_string(canvas.width) + "×" + std::to_string(canvas.height)));
    Measures m{std::max(canvas.width, 2), std::max(canvas.height, 2), R, working.duration()};
    const double T = m.totalDuration;

    const std::vector<SubtitleRenderBlock> blocks = ExportSubtitleBlocks::screenBlocks(working);
    const fs::path root = r.workRoot.empty() ? defaultWorkRoot() : r.workRoot;
    const std::string uuid = platform::Uuid::random().toString();
    const fs::path workspace = platform::WorkFolders::makePrivate(root, (blocks.empty() ? "Tavlen-Edit-" : "Tavlen-") + uuid,
                                                                  "Could not create the export’s work folder");
    bool kept = false;
    try {
        if (!blocks.empty()) {
            const std::string title = working.subtitleURL
                                          ? MediaPaths::localFilePath(*working.subtitleURL).stem().string()
                                          : std::string("Tavlen");
            const double aspect = static_cast<double>(m.width) / std::max(m.height, 1);
            // The same work files as the burn-in tool's: prewrapped lines, font switching where the
            // style's font cannot show the script, and the style's font linked in.
            BurnInWorkspace::write(workspace, blocks, r.style, aspect, title, r.fontFile);
        }
        fs::path tempOutput = workspace / ("export-output" + r.output.extension().string());

        stage(r, "overlay_render");
        std::vector<OverlayExportFile> overlayFiles;
        {
            const auto shapes = VisibleItems::visibleDrawnShapes(working);
            for (std::size_t i = 0; i < shapes.size(); ++i) {
                if (r.token) r.token->throwIfCancelled();
                auto files = OverlayPictureWriters::writeOverlayFiles(shapes[i], static_cast<int>(i), working.frameRate,
                                                                      workspace, m.width, m.height);
                overlayFiles.insert(overlayFiles.end(), files.begin(), files.end());
            }
            const auto texts = VisibleItems::visibleTextOverlays(working);
            for (std::size_t i = 0; i < texts.size(); ++i) {
                if (r.token) r.token->throwIfCancelled();
                auto files = OverlayPictureWriters::writeOverlayFiles(texts[i], static_cast<int>(i), working.frameRate,
                                                                      workspace, m.width, m.height);
                overlayFiles.insert(overlayFiles.end(), files.begin(), files.end());
            }
        }

        stage(r, "graph_build");
        GraphState graph;
        stage(r, "audio_processing");
        const fs::path mixFile = workspace / "audio-mixdown.f32";
        const auto levels = ExportAudioMixdown::render(r.state, mixFile, T, r.token);
        if (levels) {
            const auto args = ExportAudioMixdown::inputArguments(mixFile);
            graph.inputArguments.insert(graph.inputArguments.end(), args.begin(), args.end());
        } else {
            graph.inputArguments.insert(graph.inputArguments.end(),
                                        {"-f", "lavfi", "-t", number(T), "-i", "anullsrc=r=48000:cl=stereo"});
        }
        graph.inputPaths.push_back(MediaPaths::absolute(mixFile).string());
        stage(r, "graph_build");

        std::vector<std::string> args = {"-hide_banner", "-nostdin", "-y", "-loglevel", "error", "-progress", "pipe:1"};
        const std::string kbps = std::to_string(r.encode.audioKbps) + "k";
        if (!hasPicture) {
            args.insert(args.end(), graph.inputArguments.begin(), graph.inputArguments.end());
            args.insert(args.end(), {"-map", "0:a", "-c:a", "aac", "-b:a", kbps, "-t", number(T),
                                     MediaPaths::ffmpegFileArgument(tempOutput)});
            kept = true;
            return {args, workspace, T, tempOutput, true, levels};
        }

        const std::vector<MainSegment> segments = mainSegments(sortedByStart(mainPicture), T);
        PrerenderedMap prerendered;
        bool announced = false;
        auto announce = [&] {
            if (!announced) stage(r, "prerender");
            announced = true;
        };
        for (std::size_t i = 0; i < segments.size(); ++i) {
            if (!segments[i].clip || !animated(*segments[i].clip)) continue;
            announce();
            EditClip one = *segments[i].clip;
            FadeWindow fades = one.effectiveVideoFades();
            if (i > 0 && segments[i - 1].transition != ClipTransition::none) fades.fadeIn = 0;
            if (segments[i].transition != ClipTransition::none) fades.fadeOut = 0;
            one.timelineStart = 0;
            one.transitionAfter = ClipTransition::none;
            one.isMuted = true;
            one.videoFadeInDuration = fades.fadeIn;
            one.videoFadeOutDuration = fades.fadeOut;
            TimelineState single;
            single.frameRate = working.frameRate;
            single.mainClips = std::vector<EditClip>{one};
            const fs::path movie = workspace / ("prerender-" + one.id.toString() + ".mov");
            AnimatedClipPrerenderer::render(single, RenderSize{double(m.width), double(m.height)},
                                            AnimatedClipPrerenderer::proRes422, movie, nameOf(one), r.token,
                                            r.prerender);
            prerendered[one.id] = PrerenderedMain{movie};
        }
        for (const EditClip& clip : overlayPicture) {
            if (!isAnimated(clip)) continue;
            announce();
            const FadeWindow fades = clip.effectiveVideoFades();
            AnimatedClipPrerenderer::Request request{clip,         working.frameRate, workspace, r.token,
                                                     fades.fadeIn, fades.fadeOut,     m.width,   m.height};
            const auto result = AnimatedClipPrerenderer::prerender(request, r.prerender);
            prerendered[clip.id] = PrerenderedOverlay{result.fill, result.matte};
        }
        stage(r, "graph_build");

        std::string current = mainChain(segments, prerendered, graph, m);
        overlayLaneSteps(overlayPicture, prerendered, graph, current, m);
        lookFilterSteps(working, workspace, current, graph.filters, graph.labelCounter, T, r.lookTables);
        CoverStack::ffmpegFilter(VisibleItems::visibleCoverShapes(working), current, graph.filters, graph.labelCounter,
                                 m.width, m.height, T);
        OverlayExportFile::filterGraph(overlayFiles, graph.inputArguments, graph.inputPaths, current, graph.filters,
                                       graph.labelCounter, R);
        if (!blocks.empty()) subtitleStep(graph, current);
        sizeCapStep(r.encode, graph, current, m);

        std::string filterGraph;
        for (std::size_t i = 0; i < graph.filters.size(); ++i) filterGraph += (i ? ";" : "") + graph.filters[i];
        const auto filterArgs = filterArguments(filterGraph, workspace);

        args.insert(args.end(), graph.inputArguments.begin(), graph.inputArguments.end());
        args.insert(args.end(), filterArgs.begin(), filterArgs.end());
        args.insert(args.end(), {"-map", "[" + current + "]", "-map", "0:a"});
        const auto video = r.encode.videoArguments();
        args.insert(args.end(), video.begin(), video.end());
        args.insert(args.end(), {"-c:a", "aac", "-b:a", kbps});
        if (r.encode.stripMetadata) args.insert(args.end(), {"-map_metadata", "-1"});
        if (r.encode.fastStart) args.insert(args.end(), {"-movflags", "+faststart"});
        args.insert(args.end(), {"-t", number(T), MediaPaths::ffmpegFileArgument(tempOutput)});
        kept = true;
        return {args, workspace, T, tempOutput, false, levels};
    } catch (...) {
        discardWorkspace(kept, workspace);
        throw;
    }
}

}  // namespace tavlen::VideoEditExportGraph
