/*
 * Checks how a clip's picture is cropped and placed on a canvas, and how black bars, faces and
 * text are found to decide that. Sizing, windowing and reporting rules are tested with tables of
 * numbers, while whole plans run on small movies that ffmpeg makes. Planning answers through a
 * callback, so those tests go through plan, which pumps the event loop until the outcome arrives
 * and returns it as a variant holding either a plan or an error. Planning can also change the clip
 * it is given, so a test that plans twice for the same movie builds a fresh clip each time. The
 * moving and off-centre pictures are placed so that a crop around the centre would give a
 * different answer.
 */
#include "Tavlen/ai/clip/AIClipFraming.h"
#include "Tavlen/ai/clip/AIFramingEvidence.h"

#include "Tavlen/tests/ai/AIBridgeTestSupport.h"
#include "Tavlen/tests/media/MediaFixtures.h"
#include "model/tests/edits/EditTestSupport.h"
#include "core/media/FileURL.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <gtest/gtest.h>

#include <sstream>

namespace tavlen {
namespace {

using mcpkit::JSONValue;

// The duration is 2 for every caller; movieClip gives its own length to makeClip and passes just
// the two sizes on to here.
MediaInfo sized(double width, double height) {
    MediaInfo info;
    info.duration = 2;
    info.displaySize = {width, height};
    return info;
}

// Width and height are stated by the caller and not read from the file, so they have to match the
// shape that ffmpeg was asked to make.
EditClip movieClip(const std::filesystem::path& file, double width, double height, double length) {
    EditClip clip = testing::makeClip(0, length);
    clip.sourceURL = FileURL::fromPath(file);
    clip.info = sized(width, height);
    return clip;
}

// Turns a callback-style call into a plain return value: start receives a callback that fulfils a
// promise, and the event loop is pumped until the matching future is ready. Blocking on the future
// instead would stop this thread from running any work queued on its loop.
template <class T>
T waitOnMain(const std::function<void(std::function<void(T)>)>& start) {
    testing::eventLoop();
    auto promise = std::make_shared<std::promise<T>>();
    auto future = promise->get_future();
    // The promise is held by shared_ptr because std::function needs a copyable callable and
    // std::promise can only be moved. The shared copy also keeps it alive for as long as the
    // callback exists. The callback may run once: a second set_value throws std::future_error.
    start([promise](T value) { promise->set_value(std::move(value)); });
    return testing::pumpUntil(future);
}

// Takes the clip by mutable reference because planning may change it, as the manual crop test
// checks. Callers unpack the outcome with std::get, which throws std::bad_variant_access when the
// other alternative came back, so an unexpected error fails the test there.
AIClipEdit::FramingOutcome plan(EditClip& clip, const AIFrameFit::Request& request, double width, double height) {
    return waitOnMain<AIClipEdit::FramingOutcome>([&](auto done) {
        AIClipEdit::planFraming(clip, request, false, width, height, AIClipEdit::frameStep(clip, 30), std::move(done));
    });
}

// A 320x180 test picture letterboxed or pillarboxed with ffmpeg's pad.
std::filesystem::path boxed(const std::string& name, const std::string& pad) {
    // The name goes to the cache together with the arguments, and two movies are asked for by more
    // than one test. Keep the pad string the same wherever a name is reused, or give the changed
    // movie a new name.
    return mediatest::cachedMedia(name, {"-f", "lavfi", "-i", "testsrc2=size=320x180:rate=25:duration=2", "-vf", pad, "-c:v",
                                         "libx264", "-pix_fmt", "yuv420p"});
}

TEST(AIFramingEvidence, BlackBarsOfPaddedMoviesMatchThePadding) {
    struct Case {
        const char* name;
        const char* pad;
        double width, height;
        double top, bottom, left, right;
    };
    // ffmpeg's pad takes width:height:x:y, and the right and bottom bars are what remains around
    // the 320x180 picture. For "uneven", x=40 and y=20 in 360x240 leave 360-40-320 = 0 on the
    // right and 240-20-180 = 40 at the bottom, hence 40/240.
    const Case cases[] = {
        {"letterbox", "pad=320:240:0:30:black", 320, 240, 30.0 / 240, 30.0 / 240, 0, 0},
        {"pillarbox", "pad=480:180:80:0:black", 480, 180, 0, 0, 80.0 / 480, 80.0 / 480},
        {"uneven", "pad=360:240:40:20:black", 360, 240, 20.0 / 240, 40.0 / 240, 40.0 / 360, 0},
        {"none", "null", 320, 180, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto movie = boxed(std::string("bars-") + c.name + ".mp4", c.pad);
        const std::optional<AIBlackBars::Bars> bars = AIFramingEvidence::measureBlackBars(movieClip(movie, c.width, c.height, 2));
        ASSERT_TRUE(bars);
        // Within a pixel and a half of the 256-pixel grey copy the bars are measured on.
        const double tolerance = 1.5 / 256 + 0.004;
        // The tolerance comes to about 0.0099, so the letterbox's 0.125 may be measured as
        // anything from about 0.115 to 0.135, and a side without a bar must stay below 0.0099.
        EXPECT_NEAR(bars->top, c.top, tolerance);
        EXPECT_NEAR(bars->bottom, c.bottom, tolerance);
        EXPECT_NEAR(bars->left, c.left, tolerance);
        EXPECT_NEAR(bars->right, c.right, tolerance);
    }
    // A file that can't be read gives an empty optional. That differs from the "none" case above,
    // where measuring succeeds and reports four bars of about zero.
    EXPECT_FALSE(AIFramingEvidence::measureBlackBars(movieClip("/nonexistent/movie.mp4", 320, 180, 2)));
}

// The bars are 30 of 240 rows at the top and bottom, so each inset is 0.125. What is left is
// 320x180, the same 16:9 shape as the 1920x1080 canvas, so fitting it needs no placement of its
// own.
TEST(AIClipFraming, RemovingBlackBarsCropsToThePictureInside) {
    EditClip clip = movieClip(boxed("bars-letterbox.mp4", "pad=320:240:0:30:black"), 320, 240, 2);
    AIFrameFit::Request request;
    request.fit = AIFrameFit::Fit::fit;
    request.removeBlackBars = true;
    const auto outcome = plan(clip, request, 1920, 1080);
    const auto& planned = std::get<AIClipEdit::FramingPlan>(outcome);
    ASSERT_TRUE(planned.framing.crop);
    EXPECT_NEAR(planned.framing.crop->top, 0.125, 0.01);
    EXPECT_NEAR(planned.framing.crop->bottom, 0.125, 0.01);
    // Compared exactly, unlike the top and bottom: with no bar at the side, measuring noise must
    // not leave a sliver of crop there.
    EXPECT_EQ(planned.framing.crop->leading, 0);
    EXPECT_TRUE(planned.findings.at("black_bars").isObject());
    EXPECT_FALSE(planned.framing.placement);
}

TEST(AIFramingEvidence, SampleCountFollowsTheTimelineLength) {
    struct Case {
        double sourceDuration, speed;
        long long frames;
    };
    // The counts fit two samples per second of timeline time, held between 5 and 30. At speed 4,
    // 20 source seconds last 5 on the timeline and give 10; at speed 1 they would give 40 and are
    // held at 30. 2.75 seconds give 5.5, which becomes 6 and not 5, and an empty clip still gets
    // 5.
    const Case cases[] = {{1, 1, 5}, {4, 1, 8}, {20, 1, 30}, {20, 4, 10}, {2.25, 1, 5}, {2.75, 1, 6}, {0, 1, 5}};
    for (const Case& c : cases) {
        EditClip clip = testing::makeClip(0, c.sourceDuration, c.speed);
        clip.sourceDuration = c.sourceDuration;
        EXPECT_EQ(AIFramingEvidence::subjectSampleCount(clip), c.frames) << c.sourceDuration << " at " << c.speed;
    }
    // A still shows the same picture throughout, so one sample is enough even at 20 seconds, where
    // a movie would get 30.
    EditClip still = testing::makeClip(0, 20);
    still.stillImageURL = "file:///photo.png";
    EXPECT_EQ(AIFramingEvidence::subjectSampleCount(still), 1);
}

TEST(AIFramingEvidence, SubjectNotes) {
    using K = AISubjectFocus::Kind;
    // Spread and overflow default to zero, so a case names them just when it tests them. They are
    // neighbouring doubles passed by position, and swapping two of them would still compile.
    auto choice = [](std::optional<K> kind, double x, double y, int frames, double spreadX = 0, double spreadY = 0,
                     double overflow = 0) {
        return AISubjectFocus::Choice{{x, y}, kind, frames, spreadX, spreadY, overflow};
    };
    // The 12 in this text has to match the key count given in the "following text" case.
    const std::string followNote = "The subject moves around, so the crop follows it with 12 position keyframes. "
                                   "Pass follow=false for one fixed crop.";
    const std::string movesNote = "The subject moves around in this clip, so one fixed crop may lose it. Leave follow on to "
                                  "follow it with keyframes, or split the clip where it moves.";
    struct Case {
        const char* name;
        AISubjectFocus::Choice focus;
        std::optional<int> keys;
        double windowWidth;
        JSONValue expected;
    };
    // Neighbouring cases pin the limits. A spread of 0.3 gets the moving note in a window 0.5
    // wide, where half is 0.25, but not in one 0.6 wide, where half is exactly 0.3, so the spread
    // must exceed half the window. Text overflow of 0.05 goes unreported while 0.234 is reported
    // as 23%. With keyframes the follow note is given alone, even though that text overflows by
    // 0.4.
    const Case cases[] = {
        {"nothing seen", choice(std::nullopt, 0.5, 0.5, 0), std::nullopt, 0.5, "none found: filled around the centre"},
        {"a still face", choice(K::face, 0.4567, 0.5, 7), std::nullopt, 0.5,
         JSONValue::object({{"kind", "face"}, {"x", 0.457}, {"y", 0.5}, {"seen_in_frames", 7}})},
        {"following text", choice(K::text, 0.5, 0.8, 9, 0, 0, 0.4), 12, 0.5,
         JSONValue::object({{"kind", "text"}, {"x", 0.5}, {"y", 0.8}, {"seen_in_frames", 9}, {"follows", 12}, {"note", followNote}})},
        {"text just fits", choice(K::text, 0.5, 0.8, 3, 0, 0, 0.05), std::nullopt, 0.5,
         JSONValue::object({{"kind", "text"}, {"x", 0.5}, {"y", 0.8}, {"seen_in_frames", 3}})},
        {"text cut", choice(K::text, 0.5, 0.8, 3, 0, 0, 0.234), std::nullopt, 0.5,
         JSONValue::object({{"kind", "text"}, {"x", 0.5}, {"y", 0.8}, {"seen_in_frames", 3}, {"text_cut", 0.234},
                            {"note", "The text is wider than the frame: about 23% of it falls outside. fit=fit shows all of "
                                     "it (with bars), or keep this crop if the middle is enough."}})},
        {"salient moving", choice(K::salient, 0.5, 0.5, 5, 0.3), std::nullopt, 0.5,
         JSONValue::object({{"kind", "salient"}, {"x", 0.5}, {"y", 0.5}, {"seen_in_frames", 5}, {"note", movesNote}})},
        {"salient within half the window", choice(K::salient, 0.5, 0.5, 5, 0.3), std::nullopt, 0.6,
         JSONValue::object({{"kind", "salient"}, {"x", 0.5}, {"y", 0.5}, {"seen_in_frames", 5}})},
    };
    // Comparing the encoded text also checks the rounding of numbers, such as 0.4567 becoming
    // 0.457. The last argument stays 1, so the window's width is all that varies in its size.
    for (const Case& c : cases)
        EXPECT_EQ(AIFramingEvidence::subjectJSON(c.focus, c.keys, c.windowWidth, 1).encodedString(), c.expected.encodedString())
            << c.name;
}

TEST(AIClipFraming, CropWindowsFromCropOrBars) {
    struct Case {
        const char* name;
        std::optional<ClipCrop> crop;
        std::optional<TimelineRect> bars;
        AIClipEdit::CropWindow expected;
    };
    // A crop lists top, bottom, left, right, while the bars arrive as the rectangle of picture
    // between them: y 0.125 and height 0.75 leave 1-0.125-0.75 = 0.125 at the bottom. A crop of
    // zeros sets empty, whereas no crop and no bars set nothingRequested. The two must stay apart,
    // since zeros ask for an existing crop to be removed and the absence of a crop does not.
    const Case cases[] = {
        {"nothing", std::nullopt, std::nullopt, {0, 0, 0, 0, false, true}},
        {"crop sides", ClipCrop{0.1, 0.2, 0.3, 0.05}, std::nullopt, {0.1, 0.2, 0.3, 0.05, false, false}},
        {"crop wins over bars", ClipCrop{0.1, 0, 0, 0}, TimelineRect{0, 0.2, 1, 0.6}, {0.1, 0, 0, 0, false, false}},
        {"bars", std::nullopt, TimelineRect{0, 0.125, 1, 0.75}, {0.125, 0.125, 0, 0, false, false}},
        {"sides kept to 0.45", ClipCrop{0.6, 0, 0, 0}, std::nullopt, {0.45, 0, 0, 0, false, false}},
        {"all zero is empty", ClipCrop{0, 0, 0, 0}, std::nullopt, {0, 0, 0, 0, true, false}},
    };
    for (const Case& c : cases) {
        AIFrameFit::Request request;
        request.crop = c.crop;
        const AIClipEdit::CropWindow got = AIClipEdit::cropWindow(request, c.bars);
        EXPECT_NEAR(got.top, c.expected.top, 1e-12) << c.name;
        EXPECT_NEAR(got.bottom, c.expected.bottom, 1e-12) << c.name;
        EXPECT_NEAR(got.left, c.expected.left, 1e-12) << c.name;
        EXPECT_NEAR(got.right, c.expected.right, 1e-12) << c.name;
        EXPECT_EQ(got.empty, c.expected.empty) << c.name;
        EXPECT_EQ(got.nothingRequested, c.expected.nothingRequested) << c.name;
    }
    EXPECT_FALSE(AIClipEdit::blackBarWindow(std::nullopt));
    // Bars of 0.004 are too thin to count, so the result is no window at all instead of one that
    // is nearly the whole picture.
    EXPECT_FALSE(AIClipEdit::blackBarWindow(AIBlackBars::Bars{0.004, 0.004, 0, 0}));
    // The height is 1-0.1-0.2 = 0.7. The side bars add up to 1.1, which would make the width -0.1,
    // so this case reaches the lower limit.
    const auto window = AIClipEdit::blackBarWindow(AIBlackBars::Bars{0.1, 0.2, 0.5, 0.6});
    ASSERT_TRUE(window);
    EXPECT_NEAR(window->height, 0.7, 1e-12);
    EXPECT_NEAR(window->width, 0.01, 1e-12);  // never narrower than a hundredth
}

// a and b are the source's width and height, c and d the canvas's. The result is in fractions of
// the whole source, not of the window.
TEST(AIClipFraming, FillCropSizeKeepsTheCanvasShape) {
    struct Case {
        double a, b, c, d;
        TimelineRect window;
        double width, height;
    };
    // In the first case the full height of 1080 is kept, and a 9:16 crop of it is 607.5 pixels
    // wide: 607.5/1920 = 0.31640625. In the last, the band is half of 1080, so the square is 540
    // pixels a side: 540/1920 = 0.28125 wide and 0.5 high.
    const Case cases[] = {
        {1920, 1080, 1080, 1920, {0, 0, 1, 1}, 0.31640625, 1},   // 16:9 into 9:16
        {1080, 1920, 1920, 1080, {0, 0, 1, 1}, 1, 0.31640625},   // 9:16 into 16:9
        {1920, 1080, 1920, 1080, {0, 0, 1, 1}, 1, 1},             // same shape
        {1920, 1080, 1080, 1080, {0, 0.25, 1, 0.5}, 0.28125, 0.5},  // a square canvas from a band
    };
    for (const Case& c : cases) {
        const auto [w, h] = AIClipEdit::fillCropSize(c.a, c.b, c.c, c.d, c.window);
        EXPECT_NEAR(w, c.width, 1e-9);
        EXPECT_NEAR(h, c.height, 1e-9);
    }
}

TEST(AIClipFraming, ManualPlacementAndPlainModes) {
    // The file is 320x180, but most clips below state 1920x1080. Both are 16:9, so the fitted
    // picture covers the canvas exactly and expected placements can be read as plain fractions of
    // it.
    const auto movie = boxed("bars-none.mp4", "null");
    // Each call starts from a default request and lets setup change just the fields under test.
    // The clip comes in by reference so that a test can look at it again after planning.
    auto framingOf = [&](EditClip& clip, auto setup) {
        AIFrameFit::Request request;
        setup(request);
        return std::get<AIClipEdit::FramingPlan>(plan(clip, request, 1920, 1080));
    };
    {
        // The picture already has the canvas's shape: filled without looking at any frame.
        EditClip clip = movieClip(movie, 1920, 1080, 2);
        const auto p = framingOf(clip, [](auto& r) { r.fit = AIFrameFit::Fit::fill; });
        // No subject entry shows that the search for one was skipped: with equal shapes a fill
        // cuts nothing off, so there is no part of the picture to choose.
        EXPECT_FALSE(p.findings.contains("subject"));
        EXPECT_TRUE(p.framing.replacesMotion);
    }
    {
        // scale alone keeps the clip's centre and scales the fitted size.
        EditClip clip = movieClip(movie, 1920, 1080, 2);
        clip.placement = ClipPlacement{0.3, 0.6, 1, 1};
        const auto p = framingOf(clip, [](auto& r) { r.scale = 0.5; });
        ASSERT_TRUE(p.framing.placement);
        EXPECT_NEAR(p.framing.placement->centerX, 0.3, 1e-9);
        EXPECT_NEAR(p.framing.placement->centerY, 0.6, 1e-9);
        EXPECT_NEAR(p.framing.placement->width, 0.5, 1e-9);
        // Scaling by hand leaves the clip's motion in place, in contrast to the fill above, which
        // replaces it.
        EXPECT_FALSE(p.framing.replacesMotion);
    }
    {
        // A crop of zeros removes the crop in manual mode; within half a pixel is the default.
        EditClip clip = movieClip(movie, 1920, 1080, 2);
        clip.crop = ClipCrop{0.1, 0.1, 0.1, 0.1};
        // 0.4/1920 moves the centre by 0.4 of a canvas pixel, under the half pixel that counts as
        // a move, so no placement results.
        const auto p = framingOf(clip, [](auto& r) { r.crop = ClipCrop{0, 0, 0, 0}, r.x = 0.5 + 0.4 / 1920; });
        EXPECT_FALSE(p.framing.crop);
        // The crop set above is gone from the clip itself, not just absent from the plan: planning
        // clears it through the reference.
        EXPECT_FALSE(clip.crop);
        EXPECT_FALSE(p.framing.placement);
    }
    {
        // In fit mode zeros mean the whole picture.
        EditClip clip = movieClip(movie, 1920, 1080, 2);
        const auto p = framingOf(clip, [](auto& r) { r.fit = AIFrameFit::Fit::fit, r.crop = ClipCrop{0, 0, 0, 0}; });
        EXPECT_FALSE(p.framing.crop);
        EXPECT_FALSE(p.framing.placement);
    }
    {
        EditClip clip = movieClip(movie, 1920, 1080, 2);
        clip.isAudioOnly = true;
        AIFrameFit::Request request;
        // The clip still has its picture size here, so isAudioOnly alone causes the refusal.
        EXPECT_EQ(std::get<AIToolError>(plan(clip, request, 1920, 1080)).message(),
                  clip.mediaName() + " is audio; it has no picture to crop or place.");
        clip.isAudioOnly = false;
        // With the audio flag off again, the missing media info is the one thing left to object
        // to, and the message invites a retry because the size may become known later.
        clip.info.reset();
        EXPECT_EQ(std::get<AIToolError>(plan(clip, request, 1920, 1080)).message(),
                  "Orvik does not know the picture size of " + clip.mediaName() + " yet. Try again in a moment.");
    }
}

// OpenCV's own detector on the picture, as fractions: [x, y, width, height] of each face.
std::vector<TimelineRect> opencvFaces(const std::filesystem::path& picture) {
    // The detector returns boxes in pixels, which the script divides by the picture's width and
    // height so they compare directly with crop fractions. If the script prints nothing the list
    // is empty, and the caller asserts that it isn't.
    const auto r = mediatest::runTool({"/usr/bin/python3", "-c",
                                       "import cv2, sys\n"
                                       "grey = cv2.equalizeHist(cv2.imread(sys.argv[1], cv2.IMREAD_GRAYSCALE))\n"
                                       "c = cv2.CascadeClassifier('/usr/share/opencv4/haarcascades/haarcascade_frontalface_default.xml')\n"
                                       "h, w = grey.shape\n"
                                       "for (x, y, bw, bh) in c.detectMultiScale(grey, 1.1, 5):\n"
                                       "    print(x / w, y / h, bw / w, bh / h)\n",
                                       picture.string()});
    std::vector<TimelineRect> faces;
    std::istringstream lines(r.out);
    // Python prints a point as the decimal separator whatever the locale, so the stream is set to
    // read numbers the same way. The loop below stops at the first line that doesn't parse.
    lines.imbue(std::locale::classic());
    TimelineRect f;
    while (lines >> f.x >> f.y >> f.width >> f.height) faces.push_back(f);
    return faces;
}

// Uses a second detector as an independent check: the faces OpenCV finds must all lie inside what
// the planned fill shows.
TEST(AIClipFraming, FillOfAPortraitCanvasKeepsTheFaceOpenCVFinds) {
    const std::filesystem::path photo = "/usr/share/doc/opencv-doc/examples/data/messi5.jpg";
    ORVIK_REQUIRE_JUDGE(std::filesystem::exists(photo) && std::filesystem::exists("/usr/bin/python3"),
                        "OpenCV's sample picture (opencv-doc) and python3-opencv");
    // The photo padded to 16:9 off to the right, so a centred crop would cut the face, and held
    // for two seconds.
    const auto movie = mediatest::cachedMedia("framing-messi.mp4", {"-loop", "1", "-i", "file:" + photo.string(), "-t", "2",
                                                                   "-vf", "scale=-2:300,pad=854:480:373:90",
                                                                   "-r", "25", "-c:v", "libx264", "-pix_fmt", "yuv420p"});
    // The movie repeats one photo, so its first frame stands for all of it. Taking the frame from
    // the movie, not the photo, puts the detected boxes in the padded frame's coordinates.
    const auto frame = mediatest::fixtures().folder / "framing-messi.png";
    ASSERT_EQ(mediatest::runTool({"ffmpeg", "-v", "error", "-y", "-i", "file:" + movie.string(), "-frames:v", "1",
                                  "file:" + frame.string()})
                  .exitCode,
              0);
    const std::vector<TimelineRect> faces = opencvFaces(frame);
    ASSERT_FALSE(faces.empty()) << "OpenCV finds no face";
    EditClip clip = movieClip(movie, 854, 480, 2);
    AIFrameFit::Request request;
    request.fit = AIFrameFit::Fit::fill;
    const auto p = std::get<AIClipEdit::FramingPlan>(plan(clip, request, 1080, 1920));
    ASSERT_TRUE(p.findings.contains("subject"));
    const JSONValue& subject = p.findings.at("subject");
    ASSERT_TRUE(subject.isObject()) << subject.encodedString();
    EXPECT_EQ(*subject.stringMember("kind"), "face");
    ASSERT_TRUE(p.framing.crop);
    // The part of the source the canvas shows: the crop's visible part, placed (a crop inset
    // stops at 0.45, so the placement carries the rest of the way).
    const TimelineRect visible = AIFrameFit::visibleRect(p.framing.crop);
    // Without a placement of its own, the plan leaves the picture at its fitted position, so that
    // is the one to measure.
    const ClipPlacement placed = p.framing.placement.value_or(clip.fittedPlacement(1080, 1920));
    const double left = placed.centerX - placed.width / 2;
    // Maps the canvas's left edge back into the source. A placement wider than 1 runs past the
    // canvas, which then shows 1/placed.width of the cropped picture. If the crop shows 0.45 to
    // 0.85, with placed.width 1.25 and left -0.25, the canvas starts at 0.45 + 0.25/1.25*0.4 =
    // 0.53 and shows 0.4/1.25 = 0.32 of the source.
    const TimelineRect shown{visible.x + (0 - left) / placed.width * visible.width, 0,
                             visible.width / placed.width, 1};
    // A 9:16 crop of the full 480 rows is 270 pixels wide, and 270/854 is about 0.316.
    EXPECT_NEAR(shown.width, 9.0 / 16 * 480 / 854, 0.005) << subject.encodedString();
    // Every face OpenCV finds lies whole inside the crop.
    for (const TimelineRect& face : faces) {
        // The slack of 0.002 is about 1.7 pixels of the 854-pixel frame.
        EXPECT_GE(face.x, shown.x - 0.002) << subject.encodedString();
        EXPECT_LE(face.x + face.width, shown.x + shown.width + 0.002) << subject.encodedString();
    }
}

// The photo travels from left to right across a dark landscape frame in four seconds.
std::filesystem::path travellingFace() {
    // The photo's left edge moves 200 pixels a second, reaching 800 of 1280 at four seconds. -loop
    // 1 makes the photo endless, so shortest=1 is needed to end the movie with the four-second
    // background.
    return mediatest::cachedMedia("framing-travelling-face.mp4",
                                  {"-f", "lavfi", "-i", "color=c=0x202020:size=1280x720:rate=25:duration=4", "-loop", "1", "-i",
                                   "file:/usr/share/doc/opencv-doc/examples/data/messi5.jpg", "-filter_complex",
                                   "[1]scale=-2:400[p];[0][p]overlay=x='t*200':y=160:shortest=1", "-c:v", "libx264",
                                   "-pix_fmt", "yuv420p"});
}

TEST(AIClipFraming, AFillFollowsAMovingFaceUnlessToldNotTo) {
    ORVIK_REQUIRE_JUDGE(std::filesystem::exists("/usr/share/doc/opencv-doc/examples/data/messi5.jpg"),
                        "OpenCV's sample picture (opencv-doc)");
    const auto movie = travellingFace();
    AIFrameFit::Request request;
    request.fit = AIFrameFit::Fit::fill;
    {
        EditClip clip = movieClip(movie, 1280, 720, 4);
        const auto p = std::get<AIClipEdit::FramingPlan>(plan(clip, request, 1080, 1920));
        const JSONValue& subject = p.findings.at("subject");
        ASSERT_TRUE(subject.isObject()) << subject.encodedString();
        // One key can't follow anything, and the comparisons of first and last key below need two
        // to mean something.
        ASSERT_GE(p.framing.follow.size(), 2u) << subject.encodedString();
        EXPECT_EQ(subject["follows"]->intValue(), static_cast<std::int64_t>(p.framing.follow.size()));
        EXPECT_TRUE(p.framing.replacesMotion);
        // The keys go left to right with the face, in source time order.
        EXPECT_LT(p.framing.follow.front().time, p.framing.follow.back().time);
        // The centre's x falls while the face goes right, because it places the picture on the
        // canvas: to keep showing a point further right, the picture itself has to slide left.
        EXPECT_GT(p.framing.follow.front().center.x, p.framing.follow.back().center.x) << subject.encodedString();
    }
    {
        request.follow = false;
        // A new clip keeps the first plan from influencing this one; the request is reused with
        // follow alone changed.
        EditClip clip = movieClip(movie, 1280, 720, 4);
        const auto p = std::get<AIClipEdit::FramingPlan>(plan(clip, request, 1080, 1920));
        EXPECT_TRUE(p.framing.follow.empty());
        const JSONValue& subject = p.findings.at("subject");
        ASSERT_TRUE(subject.isObject()) << subject.encodedString();
        EXPECT_FALSE(subject["follows"]);
        // One fixed crop cannot keep a face that crosses the frame: the note says so.
        ASSERT_TRUE(subject.stringMember("note")) << subject.encodedString();
        // Checks a phrase and not the whole note, whose full wording is pinned in SubjectNotes.
        EXPECT_NE(subject.stringMember("note")->find("one fixed crop may lose it"), std::string::npos);
    }
}

// A word on the right of a plain landscape frame: focus text aims the portrait fill at it.
TEST(AIClipFraming, TextFocusAimsTheFillAtTheWords) {
    ORVIK_REQUIRE_JUDGE(std::filesystem::exists("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"),
                        "the DejaVu fonts (fonts-dejavu-core)");
    const auto movie = mediatest::cachedMedia(
        "framing-words-right.mp4",
        {"-f", "lavfi", "-i", "color=c=white:size=1280x720:rate=25:duration=2", "-vf",
         "drawtext=fontfile=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf:text=ORVIK:fontsize=120:fontcolor=black:"
         "x=930:y=300",
         "-c:v", "libx264", "-pix_fmt", "yuv420p"});
    EditClip clip = movieClip(movie, 1280, 720, 2);
    AIFrameFit::Request request;
    request.fit = AIFrameFit::Fit::fill;
    request.focus = AIFrameFit::Focus::text;
    const auto p = std::get<AIClipEdit::FramingPlan>(plan(clip, request, 1080, 1920));
    const JSONValue& subject = p.findings.at("subject");
    ASSERT_TRUE(subject.isObject()) << subject.encodedString();
    EXPECT_EQ(*subject.stringMember("kind"), "text");
    // The word starts at 930 of 1280, about 0.727, so its centre must lie beyond 0.7. A fill that
    // stayed on the middle would report about 0.5.
    EXPECT_GT(*subject["x"]->doubleValue(), 0.7) << subject.encodedString();
    // A crop inset stops at 0.45, so the visible part can't start further right than that and any
    // further shift is left to the placement. A centred crop of this shape would start at about
    // 0.34, below the 0.4 asked for here.
    ASSERT_TRUE(p.framing.crop);
    // The crop reaches as far right as the picture allows.
    EXPECT_GT(AIFrameFit::visibleRect(p.framing.crop).x, 0.4);
}

}  // namespace
}  // namespace tavlen
