/*
 * Builds the picture part of an ffmpeg filter graph as text, and writes the colour tables it
 * refers to. mainSegments() turns the main track into a list of clips and black gaps, and
 * mainChain() makes one labelled stream per segment and joins them from left to right. The
 * overlay, look, subtitle and size steps each read the label in `current`, append filters and
 * leave their own label there, so the order of the calls is the order of the layers. Labels are
 * numbered from a shared counter, which keeps them distinct.
 */
#include "Tavlen/export/graph/ExportGraphChains.h"
#include "Tavlen/editor/preview/VideoFadeFilter.h"

#include "model/rules/ResolvedTransitions.h"
#include "model/rules/VisibleItems.h"
#include "Tavlen/export/plan/ExportPlanError.h"
#include "Tavlen/media/looks/FilterLUT.h"
#include "core/media/FileURL.h"
#include "core/media/MediaPaths.h"
#include "platform/system/AtomicFile.h"
#include "Tavlen/media/read/MediaAssetCache.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tavlen::VideoEditExportGraph {
namespace {

// Halves away from zero, as a whole number (a value out of range counts as 0).
long long whole(double x) {
    // Converting a double outside the range of long long is undefined, hence the test before the
    // cast; NaN fails it too.
    const double r = std::round(x);
    if (!std::isfinite(r) || std::fabs(r) > 9.0e15) return 0;
    return static_cast<long long>(r);
}
std::string wholeText(double x) { return std::to_string(whole(x)); }

std::filesystem::path sourcePath(const EditClip& clip) { return MediaPaths::localFilePath(clip.sourceURL); }

// Null both when the clip has no entry and when its entry is of the overlay kind, so the caller
// then falls back to the source file.
const PrerenderedMain* mainMovie(const PrerenderedMap& map, const EditClip& clip) {
    auto it = map.find(clip.id);
    return it == map.end() ? nullptr : std::get_if<PrerenderedMain>(&it->second);
}
const PrerenderedOverlay* overlayMovies(const PrerenderedMap& map, const EditClip& clip) {
    auto it = map.find(clip.id);
    return it == map.end() ? nullptr : std::get_if<PrerenderedOverlay>(&it->second);
}

// Speeds below the model's minimum divide as the minimum does, so a window never stretches
// without bound.
std::string speedDivisor(const EditClip& clip) { return number(clip.effectiveSpeed()); }

// The window's pictures from its start on the file's clock, not from its first frame: a picture
// track that starts later than the file keeps its place beside the sound, and its first frame
// stands for the time before it (fps from 0), as the preview shows it.
std::string onFileClock(double windowStart) { return "setpts=(PTS-" + number(windowStart) + "/TB)/"; }

// A window that runs past the end of its file shows black where the pictures run out, as the
// preview does, and the stream keeps its length, so nothing later slides forward and the last
// picture is not held to the end of the export.
std::string pastTheFile(const EditClip& clip, double windowEnd, double duration, int fps) {
    // The picture's own end: a sound longer than the picture does not lengthen it.
    const double plays = MediaAssetCache::pictureEnd(sourcePath(clip));
    // Half a frame of slack, about 0.017 s at 30 fps, keeps rounding from adding black: a window
    // ending at 10.01 s on a 10 s picture stays as it is. A picture end of zero or less adds
    // nothing either.
    if (plays <= 0 || windowEnd <= plays + 0.5 / fps) return {};
    // Adds black for the whole duration and cuts back to it, so the missing length need not be
    // worked out.
    return "tpad=stop_mode=add:stop_duration=" + number(duration) + ",trim=duration=" + number(duration) + ",";
}

}  // namespace

// Lays the main clips end to end and fills the holes with black segments, which have no clip. With
// clips at 1 to 4 s and 4 to 6 s and T = 8, the result is 1 s black, 3 s clip, 2 s clip, 2 s
// black. The clips must come in timeline order, since each is compared with the end reached so
// far.
std::vector<MainSegment> mainSegments(const std::vector<EditClip>& clips, double T) {
    std::vector<MainSegment> segments;
    double end = 0;
    for (std::size_t i = 0; i < clips.size(); ++i) {
        const EditClip& clip = clips[i];
        const double M = clip.timelineStart;
        const double Q = clip.timelineDuration();
        // Gaps up to 10 ms count as rounding and get no segment.
        if (M > end + 0.01) segments.push_back({std::nullopt, M - end, ClipTransition::none, 0});
        MainSegment segment{clip, Q, ClipTransition::none, 0};
        if (i + 1 < clips.size() && clip.transitionAfter != ClipTransition::none) {
            const EditClip& next = clips[i + 1];
            const double N = next.timelineDuration();
            // An overlap takes at most 45 % of either clip, so a clip with a transition at both
            // ends keeps a tenth of its length to itself. Clips of 2 s and 4 s with a wanted 1.5 s
            // give min(1.8, 0.9, 1.5) = 0.9 s.
            const double J = std::min({0.45 * N, 0.45 * Q, clip.transitionDuration});
            // The clips must already overlap on the timeline by that amount: after a 2 s clip at 0
            // with J = 0.9, the place compared with the next start is 1.1 s. Otherwise the segment
            // keeps no transition and is joined by a plain cut.
            if (J > 0.01 && ResolvedTransitions::touches(next.timelineStart - (M + Q - J))) {
                segment.transition = clip.transitionAfter;
                segment.transitionDuration = J;
            }
        }
        segments.push_back(std::move(segment));
        // The maximum keeps a short clip that lies inside an earlier one from moving the end
        // backwards.
        end = std::max(end, M + Q);
    }
    // Black up to T gives the picture the full length of the export.
    if (T > end + 0.01) segments.push_back({std::nullopt, T - end, ClipTransition::none, 0});
    return segments;
}

// Freezes the first and last picture for the held times, in timeline seconds. The text ends with a
// comma so that the caller can put the next filter right behind it; without a hold above half a
// millisecond it is empty.
std::string holdPadding(const EditClip& clip) {
    std::vector<std::string> parts;
    if (clip.renderHoldHead > 0.0005) parts.push_back("start_mode=clone:start_duration=" + number(clip.renderHoldHead));
    if (clip.renderHoldTail > 0.0005) parts.push_back("stop_mode=clone:stop_duration=" + number(clip.renderHoldTail));
    if (parts.empty()) return {};
    std::string text = "tpad=" + parts[0];
    for (std::size_t i = 1; i < parts.size(); ++i) text += ":" + parts[i];
    return text + ",";
}

// Crop, flip, scale, turn and opacity follow in this order, because the crop is measured on the
// unflipped source and the placement on the output frame. The returned x and y are expressions for
// the overlay filter, not numbers.
PictureChain clipPictureChain(const EditClip& clip, double width, double height, double fadeIn, double fadeOut) {
    const ClipPlacement p = clip.placement ? *clip.placement : clip.fittedPlacement(width, height);
    const double frameW = p.width * width;
    const double frameH = p.height * height;
    const double cx = p.centerX * width;
    const double cy = p.centerY * height;
    std::vector<std::string> steps;
    const bool alpha = clip.hasAlphaRender();
    // Scaling works on premultiplied colour, so transparent pixels do not bleed into the edges;
    // the colour is divided out again after the scale, as the overlay expects straight alpha.
    if (alpha) steps.push_back("setparams=alpha_mode=premultiplied");
    if (clip.crop && clip.info) {
        const ClipCrop& c = *clip.crop;
        if (c.top > 1e-12 || c.bottom > 1e-12 || c.leading > 1e-12 || c.trailing > 1e-12) {
            const double sw = clip.info->displaySize.width;
            const double sh = clip.info->displaySize.height;
            // A 1920 wide source with a quarter cut from each side gives x = 480 and w = 960. At
            // least one pixel always remains.
            const long long x = whole(sw * c.leading);
            const long long y = whole(sh * c.top);
            const long long w = whole(std::max((1 - c.leading - c.trailing) * sw, 1.0));
            const long long h = whole(std::max((1 - c.top - c.bottom) * sh, 1.0));
            // The test is true when any of the four numbers is odd. Formats with halved chroma
            // cannot be cut at odd positions, so the picture goes to rgba first.
            if ((x | y | w | h) & 1) steps.push_back("format=rgba");
            steps.push_back("crop=" + std::to_string(w) + ":" + std::to_string(h) + ":" + std::to_string(x) + ":" +
                            std::to_string(y) + ":exact=1");
        }
    }
    if (clip.flippedHorizontally) steps.push_back("hflip");
    if (clip.flippedVertically) steps.push_back("vflip");
    // Rounds to an even side, never below 2: 101 becomes 102 and 0.5 becomes 2.
    auto even = [](double side) {
        const long long s = 2 * whole(side / 2);
        return s < 1 ? 2LL : s;
    };
    steps.push_back("scale=" + std::to_string(even(frameW)) + ":" + std::to_string(even(frameH)));
    if (alpha) steps.push_back("unpremultiply=inplace=1");
    // Scaling to a new shape changes the sample aspect ratio to compensate, and joining streams
    // needs equal ratios.
    steps.push_back("setsar=1");
    const double turn = EditClip::drawnRotation(clip.rotationDegrees);
    const bool rotated = std::fabs(turn) > 0.01;
    const bool translucent = clip.opacity < 0.999;
    if (rotated || translucent || fadeIn > 0 || fadeOut > 0) {
        // Turning, opacity and fades all need an alpha channel to let the layer below show
        // through.
        steps.push_back("format=rgba");
        if (rotated) {
            const std::string a = number(turn * std::numbers::pi / 180);
            // The angle is in radians, so 90 degrees is about 1.5708. The frame grows to hold the
            // turned picture, otherwise its corners would be cut off, and the new area is
            // transparent.
            steps.push_back("rotate=" + a + ":ow=rotw(" + a + "):oh=roth(" + a + "):c=black@0");
        }
        // Drawn within 0 to 1, as the preview draws it (the mixer takes nothing past ±2).
        if (translucent) steps.push_back("colorchannelmixer=aa=" + number(std::clamp(clip.opacity, 0.0, 1.0)));
    }
    std::string chain;
    for (std::size_t i = 0; i < steps.size(); ++i) chain += (i ? "," : "") + steps[i];
    chain += VideoFadeFilter::text(fadeIn, fadeOut, clip.timelineDuration());
    // In the overlay filter w and h are the size of the layer as it arrives, so a frame enlarged
    // by turning still sits on its centre.
    return {chain, wholeText(cx) + "-w/2", wholeText(cy) + "-h/2"};
}

// First makes one stream per segment, all with the same size, rate and pixel format, then folds
// them into one. Returns the label of the joined stream.
std::string mainChain(const std::vector<MainSegment>& input, const PrerenderedMap& prerendered, GraphState& graph,
                      const Measures& m) {
    std::vector<MainSegment> segments = input;
    // Nothing to show and no length: one frame of black keeps the graph whole.
    if (segments.empty()) segments.push_back({std::nullopt, 1.0 / m.frameRate, ClipTransition::none, 0});
    const std::string W = std::to_string(m.width), H = std::to_string(m.height), R = std::to_string(m.frameRate);
    std::vector<std::string> labels;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const MainSegment& s = segments[i];
        const std::string v = nextLabel("v", graph.labelCounter);
        // Every segment adds exactly one label, also on the paths that continue early, so
        // labels[i] belongs to segments[i] in the joining loop.
        labels.push_back(v);
        if (!s.clip) {
            graph.filters.push_back("color=black:s=" + W + "x" + H + ":r=" + R + ":d=" + number(s.duration) +
                                    ",format=yuv420p[" + v + "]");
            continue;
        }
        const EditClip& clip = *s.clip;
        if (const auto* movie = mainMovie(prerendered, clip)) {
            const int I = inputIndex(movie->movie, graph);
            // The movie is used as it is: no trim, speed, placement or fade is applied again.
            graph.filters.push_back("[" + std::to_string(I) + ":v]fps=" + R + ",setsar=1,format=yuv420p[" + v + "]");
            continue;
        }
        const int I = inputIndex(sourcePath(clip), graph);
        const double S = clip.effectiveSpeed();
        // Holds are given in timeline seconds, so the speed turns them into source seconds. With
        // start 10, source length 8, speed 2 and holds of 0.5 s at each end, A is 11 and B is 17:
        // 3 s of motion plus 1 s held makes the 4 s on the timeline.
        const double A = clip.sourceStart + clip.renderHoldHead * S;
        const double B = A + clip.sourceDuration - S * (clip.renderHoldHead + clip.renderHoldTail);
        // Order matters: the cut uses source time, the speed change follows, and holds and black
        // are added last because they are measured in timeline time.
        const std::string head = "[" + std::to_string(I) + ":v]trim=start=" + number(A) + ":end=" + number(B) + "," +
                                 onFileClock(A) + speedDivisor(clip) + ",fps=" + R + ":start_time=0," + holdPadding(clip) +
                                 pastTheFile(clip, B, s.duration, m.frameRate);
        if (!clip.needsCompositing()) {
            // A plain clip is fitted whole into the frame and centred between black bars.
            graph.filters.push_back(head + "scale=" + W + ":" + H + ":force_original_aspect_ratio=decrease," + "pad=" +
                                    W + ":" + H + ":(ow-iw)/2:(oh-ih)/2,setsar=1,format=yuv420p[" + v + "]");
            continue;
        }
        FadeWindow fades = clip.effectiveVideoFades();
        // A transition takes the place of the fade on the side it touches; with both, the picture
        // would also darken inside the transition.
        if (i > 0 && segments[i - 1].transition != ClipTransition::none) fades.fadeIn = 0;
        if (s.transition != ClipTransition::none) fades.fadeOut = 0;
        const PictureChain chain = clipPictureChain(clip, m.width, m.height, fades.fadeIn, fades.fadeOut);
        const std::string fg = nextLabel("fg", graph.labelCounter);
        const std::string bg = nextLabel("bg", graph.labelCounter);
        graph.filters.push_back(head + chain.chain + "[" + fg + "]");
        // The canvas has the segment's length, so shortest=1 ends the overlay at that length even
        // if the clip's stream runs longer.
        graph.filters.push_back("color=black:s=" + W + "x" + H + ":r=" + R + ":d=" + number(s.duration) + "[" + bg + "]");
        graph.filters.push_back("[" + bg + "][" + fg + "]overlay=x=" + chain.x + ":y=" + chain.y + ":" +
                                "shortest=1,format=yuv420p[" + v + "]");
    }
    std::string current = labels[0];
    // E is the length of the stream joined so far, from which the next transition's offset is
    // taken.
    double E = segments[0].duration;
    for (std::size_t i = 1; i < segments.size(); ++i) {
        const MainSegment& previous = segments[i - 1];
        const std::string v = nextLabel("v", graph.labelCounter);
        // A transition without an xfade name is joined as a plain cut.
        const auto name = xfadeName(previous.transition);
        if (previous.transition != ClipTransition::none && name) {
            const double J = previous.transitionDuration;
            const std::string t1 = nextLabel("tb", graph.labelCounter);
            const std::string t2 = nextLabel("tb", graph.labelCounter);
            // xfade refuses inputs with different time bases, and the streams come from different
            // sources.
            graph.filters.push_back("[" + current + "]settb=AVTB[" + t1 + "]");
            graph.filters.push_back("[" + labels[i] + "]settb=AVTB[" + t2 + "]");
            // The transition starts J before the end of the joined stream. Streams of 5 s and 4 s
            // with J = 1 give offset 4 and a new length of 8.
            graph.filters.push_back("[" + t1 + "][" + t2 + "]xfade=transition=" + std::string(*name) +
                                    ":duration=" + number(J) + ":offset=" + number(E - J) + "[" + v + "]");
            E += segments[i].duration - J;
        } else {
            graph.filters.push_back("[" + current + "][" + labels[i] + "]concat=n=2:v=1:a=0[" + v + "]");
            E += segments[i].duration;
        }
        current = v;
    }
    return current;
}

// Lays each clip over the stream in `current`; a later clip in the list covers an earlier one.
// Each clip is prepared on its own clock from zero and then shifted to its place on the timeline.
void overlayLaneSteps(const std::vector<EditClip>& clips, const PrerenderedMap& prerendered, GraphState& graph,
                      std::string& current, const Measures& m) {
    const std::string R = std::to_string(m.frameRate);
    for (const EditClip& clip : clips) {
        const double S = clip.timelineStart;
        const std::string ov = nextLabel("ov", graph.labelCounter);
        // Zero stays in force for prerendered movies, which are laid from the top left corner;
        // other clips bring their own position.
        std::string X = "0", Y = "0";
        if (const auto* movies = overlayMovies(prerendered, clip)) {
            const std::string f = std::to_string(inputIndex(movies->fill, graph));
            const std::string mm = std::to_string(inputIndex(movies->matte, graph));
            const std::string kf = nextLabel("kf", graph.labelCounter);
            const std::string km = nextLabel("km", graph.labelCounter);
            const std::string kmc = nextLabel("kmc", graph.labelCounter);
            const std::string ks = nextLabel("ks", graph.labelCounter);
            graph.filters.push_back("[" + f + ":v]fps=" + R + ",setsar=1,format=rgb24[" + kf + "]");
            graph.filters.push_back("[" + mm + ":v]fps=" + R + ",setsar=1,format=gray[" + km + "]");
            // The matte is read a second time as rgb24 because the blend below needs both inputs
            // in one format, while alphamerge takes it as gray.
            graph.filters.push_back("[" + mm + ":v]fps=" + R + ",setsar=1,format=rgb24[" + kmc + "]");
            // Divides the fill by the matte to undo premultiplied colour: a fill of 64 over a
            // matte of 128 gives about 127. A matte of zero gives black instead of a division by
            // zero.
            graph.filters.push_back("[" + kf + "][" + kmc + "]blend=all_expr=" +
                                    "'if(gt(B,0),min(255,255*A/B),0)'[" + ks + "]");
            graph.filters.push_back("[" + ks + "][" + km + "]alphamerge,format=rgba," + "setpts=PTS+" + number(S) +
                                    "/TB[" + ov + "]");
        } else {
            const int I = inputIndex(sourcePath(clip), graph);
            const FadeWindow fades = clip.effectiveVideoFades();
            const PictureChain chain = clipPictureChain(clip, m.width, m.height, fades.fadeIn, fades.fadeOut);
            X = chain.x;
            Y = chain.y;
            // The shift to the timeline comes after the picture chain, whose fades count from the
            // clip's own start.
            graph.filters.push_back("[" + std::to_string(I) + ":v]trim=start=" + number(clip.sourceStart) +
                                    ":end=" + number(clip.sourceStart + clip.sourceDuration) + "," +
                                    onFileClock(clip.sourceStart) + speedDivisor(clip) + ",fps=" + R + ":start_time=0," + chain.chain +
                                    "," + "setpts=PTS+" + number(S) + "/TB[" + ov + "]");
        }
        const std::string v = nextLabel("v", graph.labelCounter);
        const double E = S + clip.timelineDuration();
        // Closed at both ends: at E the clip's input has ended, and eof_action=pass shows what lies below.
        graph.filters.push_back("[" + current + "][" + ov + "]overlay=x=" + X + ":y=" + Y +
                                ":eof_action=pass:enable='between(t," + number(S) + "," + number(E) + ")'[" + v + "]");
        current = v;
    }
}

// Keeps the looks that have a visible strength and overlap the time from 0 to T. With T = 10 a
// look from 9 to 12 s stays and one from 10 to 12 s is left out.
std::vector<FilterClip> exportedLooks(const TimelineState& state, double T) {
    std::vector<FilterClip> looks;
    for (const FilterClip& look : VisibleItems::visibleFilters(state))
        if (look.strength > 0.0005 && look.timelineStart + look.duration > 0 && look.timelineStart < T)
            looks.push_back(look);
    return looks;
}

void lookFilterSteps(const TimelineState& state, const std::filesystem::path& workspace, std::string& current,
                     std::vector<std::string>& filters, int& counter, double T, const LookTableWriter& writer) {
    const auto looks = exportedLooks(state, T);
    // Without a look the stream is passed on untouched and is spared the change of pixel format.
    if (looks.empty()) return;
    std::string v = nextLabel("v", counter);
    // Once, before the first look: the looks work on planar RGB from here on.
    filters.push_back("[" + current + "]format=gbrp[" + v + "]");
    current = v;
    for (std::size_t i = 0; i < looks.size(); ++i) {
        const FilterClip& look = looks[i];
        // The index makes the name unique within this export. The graph names the table without
        // its folder, so ffmpeg must run with `workspace` as its working directory.
        const std::string name = "filter" + std::to_string(i) + ".cube";
        // A given writer replaces the built-in table text. The table is written while the graph is
        // being built, so a failed write stops the plan before ffmpeg starts.
        platform::AtomicFile::write(workspace / name, writer ? writer(look.preset, look.strength)
                                                             : FilterLUT::cubeFileText(look.preset, look.strength));
        v = nextLabel("v", counter);
        // The window is cut to the export: a look from 8 to 12 s with T = 10 is switched on from 8
        // to 10 s.
        filters.push_back("[" + current + "]lut3d=file=" + name + ":interp=trilinear:" +
                          enableWindow(std::max(look.timelineStart, 0.0), std::min(look.timelineStart + look.duration, T), T) +
                          "[" + v + "]");
        current = v;
    }
}

void subtitleStep(GraphState& graph, std::string& current) {
    const std::string v = nextLabel("v", graph.labelCounter);
    // Both names are relative, so subtitle.ass and the fonts folder must lie in ffmpeg's working
    // directory when the encode starts.
    graph.filters.push_back("[" + current + "]subtitles=filename=subtitle.ass:fontsdir=fonts[" + v + "]");
    current = v;
}

void sizeCapStep(const ExportEncodeOptions& encode, GraphState& graph, std::string& current, const Measures& m) {
    // Without a capped size no filter is added and the label stays the same.
    const auto size = encode.cappedSize(m.width, m.height);
    if (!size) return;
    const std::string v = nextLabel("v", graph.labelCounter);
    // The ratio is set back to 1 because rounding in the capped size could leave pixels slightly
    // off square.
    graph.filters.push_back("[" + current + "]scale=" + std::to_string(size->first) + ":" +
                            std::to_string(size->second) + ",setsar=1[" + v + "]");
    current = v;
}

}  // namespace tavlen::VideoEditExportGraph
