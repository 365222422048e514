/*
 * Checks the ffmpeg filter text that the export builds from clips and looks, mostly by comparing
 * strings, so a change in spelling, rounding or order of the filters shows up here. Main track
 * clips first become segments, which are then turned into filters collected in a GraphState. The
 * overlay, look and size steps each take the label of the picture so far, append their filters and
 * move that label on. Label numbers come from a running counter, so the expected names also fix
 * the order in which labels are taken. The rotation case runs ffmpeg itself and compares the
 * frames it draws.
 */
#include "Tavlen/export/graph/ExportGraphChains.h"
#include "Tavlen/export/graph/ExportGraphState.h"
#include "core/media/FileURL.h"

#include "Tavlen/media/looks/FilterLUT.h"
#include "Tavlen/tests/media/MediaFixtures.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include <cmath>

using namespace tavlen;
using namespace tavlen::VideoEditExportGraph;

namespace {

// `length` is seconds of source, which is also the length on the timeline as long as the speed
// stays 1. The path need not exist, because the cases using this helper read only the graph's text
// or feed the chain a generated picture.
EditClip clipAt(double start, double length, const std::string& path = "/media/a.mp4") {
    EditClip c;
    c.sourceURL = FileURL::fromPath(path);
    c.timelineStart = start;
    c.sourceDuration = length;
    return c;
}

// The piece must lie within a single filter: text that runs over from one entry into the next is
// not found.
bool contains(const std::vector<std::string>& filters, const std::string& piece) {
    for (const auto& f : filters)
        if (f.find(piece) != std::string::npos) return true;
    return false;
}

}  // namespace

// The counter is raised before it is used, so 0 gives 1. Sharing it keeps a number from being used
// twice in one graph, whatever the prefix.
TEST(ExportGraphState, LabelsOfEveryPrefixShareOneCounter) {
    int counter = 0;
    EXPECT_EQ(nextLabel("v", counter), "v1");
    EXPECT_EQ(nextLabel("fg", counter), "fg2");
    EXPECT_EQ(nextLabel("bg", counter), "bg3");
}

TEST(ExportGraphState, OneSourceFileIsOneFileInput) {
    GraphState g;
    // The entry is pushed by hand without arguments, so it shifts the media indexes to 1 and 2 but
    // does not appear in the expected arguments.
    g.inputPaths.push_back("/work/audio-mixdown.f32");  // the sound is input 0
    EXPECT_EQ(inputIndex("/media/a b.mp4", g), 1);
    // The path is normalised before it is looked up, so this spelling finds input 1 again and adds
    // nothing. The file: prefix keeps ffmpeg from taking a colon in a name for a protocol.
    EXPECT_EQ(inputIndex("/media/x/../a b.mp4", g), 1);
    EXPECT_EQ(inputIndex("/media/-c.mp4", g), 2);
    const std::vector<std::string> expected = {"-i", "file:/media/a b.mp4", "-i", "file:/media/-c.mp4"};
    EXPECT_EQ(g.inputArguments, expected);
}

TEST(ExportMainChain, SegmentsFollowGapsAndQualifyingTransitions) {
    // 2 s and 4 s overlapping by 0.9 s with a 1.5 s cross fade: J = 0.9.
    auto a = clipAt(0.5, 2);
    a.transitionAfter = ClipTransition::crossFade;
    a.transitionDuration = 1.5;
    // The first clip ends at 2.5 s and this one starts at 1.6 s, so only 0.9 s of the 1.5 s asked
    // for can overlap.
    auto b = clipAt(0.5 + 2 - 0.9, 4);
    auto segments = mainSegments({a, b}, 8);
    // The segments are a gap of 0.5 s, the two clips, and a gap from 5.6 s to 8 s. The transition
    // is kept on the outgoing clip's segment.
    ASSERT_EQ(segments.size(), 4u);
    EXPECT_FALSE(segments[0].clip);
    EXPECT_NEAR(segments[0].duration, 0.5, 1e-9);
    EXPECT_EQ(segments[1].transition, ClipTransition::crossFade);
    EXPECT_NEAR(segments[1].transitionDuration, 0.9, 1e-9);
    EXPECT_FALSE(segments[3].clip);  // closing gap to 8 s

    GraphState g;
    // Without the leading gap the joined stream starts with the first clip, so the xfade offset is
    // 2 - 0.9 = 1.1 and the whole lasts 2 + 4 - 0.9 = 5.1 s.
    std::vector<MainSegment> pair = {segments[1], segments[2]};
    const std::string label = mainChain(pair, {}, g, {320, 240, 30, 5.1});
    EXPECT_TRUE(contains(g.filters, "xfade=transition=fade:duration=0.9:offset=1.1["));
    EXPECT_EQ(g.filters.size(), 5u);  // two streams, two settb, one xfade
    EXPECT_EQ(label, "v3");  // the join takes its output label before the two settb labels

    // Touching clips join by concat, and so does a transition of 0.01 s or less.
    auto c = clipAt(0.005, 2);
    c.transitionAfter = ClipTransition::crossFade;
    c.transitionDuration = 0.01;
    auto d = clipAt(2.005 - 0.01, 2);
    // A total of 0 asks for no closing gap, as the clips already run past it.
    auto touching = mainSegments({c, d}, 0);
    ASSERT_EQ(touching.size(), 2u);  // no gap before a clip at 0.005 s
    EXPECT_EQ(touching[0].transition, ClipTransition::none);
    GraphState g2;
    mainChain(touching, {}, g2, {320, 240, 30, 4});
    EXPECT_TRUE(contains(g2.filters, "concat=n=2:v=1:a=0"));
}

// With no clips the whole length is one segment without a clip, drawn by a single colour source at
// the canvas size and rate, with no input file.
TEST(ExportMainChain, EmptyMainTrackIsBlackForTheWholeLength) {
    auto segments = mainSegments({}, 3);
    ASSERT_EQ(segments.size(), 1u);
    GraphState g;
    mainChain(segments, {}, g, {640, 360, 24, 3});
    ASSERT_EQ(g.filters.size(), 1u);
    EXPECT_EQ(g.filters[0], "color=black:s=640x360:r=24:d=3,format=yuv420p[v1]");
}

TEST(ExportMainChain, HoldsSkipTheSourceTheyRepeat) {
    auto c = clipAt(0, 4);
    c.speed = 2;
    c.sourceDuration = 8;
    // The clip plays 8 s of source in 4 s. A head hold of 1 s on the timeline covers 2 s of source
    // at speed 2, so the trim starts at 2, and the 3 s left plus the 1 s hold still fill 4 s.
    c.renderHoldHead = 1;
    EXPECT_EQ(holdPadding(c), "tpad=start_mode=clone:start_duration=1,");
    // Holds this short add no padding filter at all.
    c.renderHoldHead = 0.0004;
    c.renderHoldTail = 0.0004;
    EXPECT_EQ(holdPadding(c), "");
    c.renderHoldHead = 1;
    c.renderHoldTail = 0;
    GraphState g;
    mainChain(mainSegments({c}, 4), {}, g, {320, 240, 30, 4});
    EXPECT_TRUE(contains(g.filters, "trim=start=2:end=8,setpts=(PTS-2/TB)/2,fps=30:start_time=0,tpad="));
}

TEST(ExportMainChain, PictureChainSizesRotatesAndCrops) {
    auto c = clipAt(0, 2);
    // The width comes to 301 pixels and is rounded to the even 302; the height is 0.5 * 1080 =
    // 540.
    c.placement = ClipPlacement{0.5, 0.5, 301.0 / 1920, 0.5};
    c.rotationDegrees = 90;
    auto chain = clipPictureChain(c, 1920, 1080, 0, 0);
    EXPECT_NE(chain.chain.find("scale=302:540"), std::string::npos) << chain.chain;
    // 90 degrees is 1.571 radians. The output grows to rotw by roth so the corners are not cut
    // off, and the new area is transparent. Since w and h in the position are those of the turned
    // picture, its centre stays at 960, 540.
    EXPECT_NE(chain.chain.find("rotate=1.571:ow=rotw(1.571):oh=roth(1.571):c=black@0"), std::string::npos);
    EXPECT_EQ(chain.x, "960-w/2");
    EXPECT_EQ(chain.y, "540-h/2");

    // 0.4 of a pixel would round to nothing, so the size is held at 2, the smallest even one.
    c.placement = ClipPlacement{0.5, 0.5, 0.4 / 1920, 0.5};
    EXPECT_NE(clipPictureChain(c, 1920, 1080, 0, 0).chain.find("scale=2:540"), std::string::npos);

    c.rotationDegrees = 0;
    c.info = MediaInfo{};
    c.info.edit().displaySize = {100, 100};
    c.crop = ClipCrop{0.1, 0.1, 0.1, 0.1};  // 80x80 at 10,10: all even
    EXPECT_EQ(clipPictureChain(c, 1920, 1080, 0, 0).chain.find("format=rgba"), std::string::npos);
    // The first crop value is the top edge, which leaves 79 rows from row 11. Formats with halved
    // chroma cannot be cut at an odd row or column exactly, so the conversion to rgba has to come
    // before the crop.
    c.crop = ClipCrop{0.11, 0.1, 0.1, 0.1};  // y = 11: odd
    const auto odd = clipPictureChain(c, 1920, 1080, 0.5, 0).chain;
    EXPECT_EQ(odd.find("format=rgba,crop=80:79:10:11:exact=1"), 0u) << odd;
    EXPECT_NE(odd.find(",fade=t=in:st=0:d=0.5:alpha=1"), std::string::npos);
}

// A clip's opacity is drawn within 0 to 1, whatever the file saved (ffmpeg's mixer takes no
// factor past ±2).
TEST(ExportMainChain, OpacityIsDrawnWithinNoneToFull) {
    struct Case {
        double opacity;
        // Null means that no mixer is expected: an opacity of 3 is held to 1, and a fully opaque
        // clip needs no filter.
        const char* mixer;
    };
    const Case cases[] = {{0.5, "colorchannelmixer=aa=0.5"}, {-3, "colorchannelmixer=aa=0"}, {3, nullptr}};
    for (const Case& c : cases) {
        auto clip = clipAt(0, 2);
        clip.opacity = c.opacity;
        const std::string chain = clipPictureChain(clip, 1920, 1080, 0, 0).chain;
        if (c.mixer) EXPECT_NE(chain.find(c.mixer), std::string::npos) << chain;
        else EXPECT_EQ(chain.find("colorchannelmixer"), std::string::npos) << chain;
    }
}

TEST(ExportMainChain, TransitionTakesTheFadesAtItsSeam) {
    auto a = clipAt(0, 2);
    a.transitionAfter = ClipTransition::crossFade;
    a.transitionDuration = 0.5;
    auto b = clipAt(1.5, 2);
    // The transition already brings this clip in, so its own fade in is dropped. The fade out
    // stays, and starts at 2 - 0.3 = 1.7 in the clip's own time, not the timeline's.
    b.videoFadeInDuration = 0.4;
    b.videoFadeOutDuration = 0.3;
    GraphState g;
    mainChain(mainSegments({a, b}, 3.5), {}, g, {320, 240, 30, 3.5});
    EXPECT_FALSE(contains(g.filters, "fade=t=in"));
    EXPECT_TRUE(contains(g.filters, "fade=t=out:st=1.7:d=0.3:alpha=1"));
}

TEST(ExportLayerChains, OverlayClipsShowOnlyInTheirWindow) {
    GraphState g;
    std::string current = "v1";
    auto c = clipAt(2, 3, "/media/over.mp4");
    c.placement = ClipPlacement{0.75, 0.25, 0.5, 0.5};
    overlayLaneSteps({c}, {}, g, current, {1920, 1080, 30, 10});
    ASSERT_EQ(g.filters.size(), 2u);
    // The clip's frames start at 0, so they are moved by 2 s to meet the timeline, and the overlay
    // is enabled from 2 to 2 + 3 = 5. The placement gives the centre, 0.75 * 1920 = 1440 and 0.25
    // * 1080 = 270. When the clip ends, the picture below passes through.
    EXPECT_NE(g.filters[0].find("setpts=PTS+2/TB[ov"), std::string::npos);
    EXPECT_EQ(g.filters[1], "[v1][ov1]overlay=x=1440-w/2:y=270-h/2:eof_action=pass:enable='between(t,2,5)'[v2]");
}

TEST(ExportLayerChains, AnimatedOverlayUsesFillAndMatte) {
    GraphState g;
    std::string current = "v1";
    auto c = clipAt(1, 2);
    PrerenderedMap map;
    // A clip found in the map by its id is drawn from the two prerendered files in place of its
    // source, hence two inputs and not three. They are laid at the canvas origin, not at the
    // clip's placement.
    map[c.id] = PrerenderedOverlay{"/w/fill.mov", "/w/matte.mov"};
    overlayLaneSteps({c}, map, g, current, {320, 240, 30, 4});
    EXPECT_EQ(g.filters.size(), 6u);
    EXPECT_EQ(g.inputPaths.size(), 2u);
    EXPECT_NE(g.filters.back().find("overlay=x=0:y=0:eof_action=pass:enable='between(t,1,3)'"), std::string::npos);
}

TEST(ExportLayerChains, LooksConvertOnceAndOnlyWhenTheyShow) {
    TimelineState s;
    FilterClip faint;
    faint.strength = 0.0004;
    FilterClip hidden;
    hidden.isHidden = true;
    FilterClip late;
    // It starts just where the 10 s timeline ends, so it never shows.
    late.timelineStart = 10;
    late.duration = 2;
    FilterClip early;
    early.timelineStart = -1;
    early.duration = 4;
    early.layer = 1;
    FilterClip first;
    first.timelineStart = 1;
    first.duration = 2;
    first.layer = 0;
    // Of the five only the last two are drawn, by layer and not by list order: `first` on layer 0
    // becomes filter0 and `early` on layer 1 becomes filter1.
    s.filters = {faint, hidden, late, early, first};
    const auto dir = std::filesystem::temp_directory_path() / ("looks-" + platform::Uuid::random().toString());
    std::filesystem::create_directories(dir);
    std::string current = "v1";
    std::vector<std::string> filters;
    // v1 is already taken by the incoming picture, so the count goes on from 1.
    int counter = 1;
    std::vector<double> strengths;
    lookFilterSteps(s, dir, current, filters, counter, 10, [&](FilterPreset, double strength) {
        strengths.push_back(strength);
        return std::string("LUT_3D_SIZE 2\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n");
    });
    ASSERT_EQ(filters.size(), 3u);
    EXPECT_EQ(filters[0], "[v1]format=gbrp[v2]");
    // The table is named without its folder, so ffmpeg has to run with `dir` as its working
    // directory. The window leaves out its end, so a look that starts at 3 s would not overlap
    // this one on a frame.
    EXPECT_EQ(filters[1], "[v2]lut3d=file=filter0.cube:interp=trilinear:enable='gte(t,1)*lt(t,3)'[v3]");
    // The look runs from -1 to 3 s and its start is held to 0.
    EXPECT_EQ(filters[2], "[v3]lut3d=file=filter1.cube:interp=trilinear:enable='gte(t,0)*lt(t,3)'[v4]");
    EXPECT_TRUE(std::filesystem::exists(dir / "filter1.cube"));

    TimelineState none;
    none.filters = {faint, hidden};
    filters.clear();
    // With no look to draw, even the conversion to gbrp is left out.
    lookFilterSteps(none, dir, current, filters, counter, 10, {});
    EXPECT_TRUE(filters.empty());
    // Without a writer of its own the export writes the looks' own tables.
    TimelineState one;
    first.preset = FilterPreset::neon;
    first.strength = 0.5;
    one.filters = {first};
    // File numbers start at 0 in each call, so this overwrites the filter0.cube of the first call,
    // and the text read back below is the new one.
    lookFilterSteps(one, dir, current, filters, counter, 10, {});
    ASSERT_EQ(filters.size(), 2u);
    std::ifstream in(dir / "filter0.cube", std::ios::binary);
    const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(written, FilterLUT::cubeFileText(FilterPreset::neon, 0.5));
    std::filesystem::remove_all(dir);
}

TEST(ExportLayerChains, SizeCapScalesOnlyWhenItReduces) {
    GraphState g;
    std::string current = "v9";
    ExportEncodeOptions hd;
    hd.maxShortSide = 720;
    sizeCapStep(hd, g, current, {1920, 1080, 30, 1});
    ASSERT_EQ(g.filters.size(), 1u);
    // The short side goes from 1080 to 720, and the long side follows: 1920 * 720 / 1080 = 1280.
    EXPECT_EQ(g.filters[0], "[v9]scale=1280:720,setsar=1[v1]");
    ExportEncodeOptions full;
    full.maxShortSide = 1080;
    // The short side already equals the cap, so no filter is added and the current label is left
    // alone.
    sizeCapStep(full, g, current, {1920, 1080, 30, 1});
    EXPECT_EQ(g.filters.size(), 1u);
    EXPECT_EQ(current, "v1");
}

// A saved rotation of many turns is rotated by its remainder within one turn: ffmpeg takes the
// chain (1e308 degrees made its expressions fail) and draws the same picture as the remainder.
TEST(ExportMainChain, ARotationOfManyTurnsDrawsAsItsRemainder) {
    ORVIK_REQUIRE_TOOL("ffmpeg");
    struct Case {
        double saved, drawn;
    };
    // The remainder keeps the sign of the angle: 725 - 720 = 5, but -725 gives -5. For the huge
    // values it is computed with fmod, as they have no handy literal.
    const Case cases[] = {{725, 5}, {-725, -5}, {720, 0}, {1e308, std::fmod(1e308, 360.0)}, {-1e300, std::fmod(-1e300, 360.0)}};
    // The frame ffmpeg draws from the chain of a 64x36 picture placed on a 64x36 canvas.
    auto drawn = [](double degrees) {
        auto c = clipAt(0, 2);
        c.rotationDegrees = degrees;
        const std::string chain = clipPictureChain(c, 64, 36, 0, 0).chain;
        // The closing rgba format keeps the alpha in the output, so the transparent area around
        // the turned picture is compared as well.
        const auto run = mediatest::runTool({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc2=s=64x36:r=1:d=1", "-vf",
                                             chain + ",format=rgba", "-frames:v", "1", "-f", "rawvideo", "-"},
                                            false);
        return std::pair{run.exitCode, run.out};
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.saved);
        const auto [savedExit, savedFrame] = drawn(c.saved);
        const auto [drawnExit, drawnFrame] = drawn(c.drawn);
        EXPECT_EQ(savedExit, 0);
        EXPECT_EQ(drawnExit, 0);
        // Two empty outputs would compare as equal, so the frame must hold something for the next
        // check to count.
        EXPECT_FALSE(savedFrame.empty());
        // Comparing inside EXPECT_TRUE keeps the raw frame bytes out of the failure message.
        EXPECT_TRUE(savedFrame == drawnFrame) << "the picture of " << c.saved << " degrees is not that of " << c.drawn;
    }
}
