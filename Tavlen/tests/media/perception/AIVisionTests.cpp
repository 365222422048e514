/*
 * Tests what is found in a picture: text, faces, people and the region that stands out. The
 * filters that tidy raw candidates are tested with plain values, and simple drawn pictures cover
 * the cases with no subject and with one obvious region. For real detection, OpenCV or Tesseract
 * reads the same picture within the test and its answer is the expected one; those tests depend on
 * tools and data files that are required at their start. The last test reads from several threads
 * while the loaded detectors are being released.
 */
#include "Tavlen/media/perception/AIVision.h"

#include "Tavlen/tests/media/MediaFixtures.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <sstream>
#include <thread>

namespace tavlen {
namespace {

using Want = AIVision::Want;

TEST(AIVision, TextCandidatesKeepHalfConfidenceAndTheirBlanks) {
    const TimelineRect b{0.1, 0.1, 0.2, 0.1};
    // A confidence of exactly 0.5 is kept. Candidates made up of blanks are dropped, and that
    // includes Unicode blanks such as the no-break and ideographic spaces, which a plain ASCII
    // check would let through. Text that is kept is not trimmed.
    const auto kept = AIVision::keptTexts({{"exact", 0.5, b}, {"weak", 0.49, b}, {" \t ", 0.9, b},
                                           {"  leading", 0.8, b}, {"", 0.9, b},
                                           {"\u00A0\u3000\u2003", 0.9, b}, {"\u00A0x", 0.9, b}});
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_EQ(kept[0].string, "exact");
    EXPECT_EQ(kept[1].string, "  leading");
    EXPECT_EQ(kept[1].box, b);
    EXPECT_EQ(kept[2].string, "\u00A0x");
}

TEST(AIVision, LabelsKeepTheBestSixAboveThreeTenths) {
    // Seven labels reach 0.3, so the limit of six removes the weakest, "a_b". That the limit
    // itself is inclusive shows further down, where a label at 0.3 stands alone and is kept with
    // its underscores turned into spaces.
    const auto kept = AIVision::keptLabels({{"a_b", 0.3}, {"low", 0.29}, {"c", 0.9}, {"d", 0.5}, {"e", 0.5},
                                            {"f", 0.4}, {"g", 0.35}, {"h", 0.31}});
    ASSERT_EQ(kept.size(), 6u);
    EXPECT_EQ(kept[0].name, "c");
    EXPECT_EQ(kept[1].name, "d");  // equal confidences keep their order
    EXPECT_EQ(kept[2].name, "e");
    EXPECT_EQ(kept[5].name, "h");
    const auto underscores = AIVision::keptLabels({{"golden_retriever_dog", 0.3}});
    ASSERT_EQ(underscores.size(), 1u);
    EXPECT_EQ(underscores[0].name, "golden retriever dog");
}

TEST(AIVision, BottomLeftBoxesTurnTopLeft) {
    // Measured from the bottom, the box reaches up to 0.6 + 0.3 = 0.9, so its top edge is 1 - 0.9
    // = 0.1 from the top.
    const TimelineRect r = AIVision::fromBottomLeft({0.1, 0.6, 0.2, 0.3});
    EXPECT_DOUBLE_EQ(r.x, 0.1);
    EXPECT_NEAR(r.y, 0.1, 1e-12);
    EXPECT_DOUBLE_EQ(r.width, 0.2);
    EXPECT_DOUBLE_EQ(r.height, 0.3);
}

TEST(AIVision, NothingWantedFindsNothing) {
    QImage picture(64, 64, QImage::Format_RGB32);
    picture.fill(Qt::white);
    EXPECT_EQ(AIVision::findings(picture, {}), AIVision::Findings{});
    EXPECT_EQ(AIVision::findings(picture, {Want::labels}), AIVision::Findings{});
    // A null image gives empty findings even when subjects and text are asked for.
    EXPECT_EQ(AIVision::findings(QImage(), {Want::subjects, Want::text}), AIVision::Findings{});
}

TEST(AIVision, FlatPictureHasNoSubject) {
    QImage picture(320, 180, QImage::Format_RGB32);
    // An even colour has no edges, and the salient list must then be empty, not hold the whole
    // picture.
    picture.fill(QColor(20, 20, 20));
    const auto f = AIVision::findings(picture, {Want::subjects});
    EXPECT_TRUE(f.subject.faces.empty());
    EXPECT_TRUE(f.subject.people.empty());
    EXPECT_TRUE(f.subject.salient.empty());
}

TEST(AIVision, SalientRegionIsWhereTheDetailIs) {
    QImage picture(640, 360, QImage::Format_RGB32);
    picture.fill(QColor(90, 90, 90));
    {
        // The inner block ends the painter before the picture is read, since QPainter finishes its
        // work on the image in its destructor.
        QPainter p(&picture);
        // A checkered patch right of centre: the only edges in the picture.
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                p.fillRect(400 + x * 12, 60 + y * 12, 12, 12, (x + y) % 2 ? Qt::white : Qt::black);
    }
    const auto f = AIVision::findings(picture, {Want::subjects});
    ASSERT_FALSE(f.subject.salient.empty());
    const TimelineRect s = f.subject.salient.front();
    const double cx = s.x + s.width / 2, cy = s.y + s.height / 2;
    // The patch is 8 * 12 = 96 pixels on each side, so its centre is 48 pixels from its corner, at
    // 0.7 across and 0.3 down. The tolerances come to about 32 pixels across and 29 down.
    EXPECT_NEAR(cx, (400 + 48) / 640.0, 0.05);
    EXPECT_NEAR(cy, (60 + 48) / 360.0, 0.08);
}

// Shared area divided by the area of the union: 1 for equal boxes, and 1/3 for two equal boxes
// shifted by half their width.
double overlap(const TimelineRect& a, const TimelineRect& b) {
    const double x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    const double x1 = std::min(a.x + a.width, b.x + b.width), y1 = std::min(a.y + a.height, b.y + b.height);
    // Boxes that are apart or merely touch must leave here. If they were apart in both directions,
    // two negative sides would multiply to a positive area.
    if (x1 <= x0 || y1 <= y0) return 0;
    const double inter = (x1 - x0) * (y1 - y0);
    return inter / (a.width * a.height + b.width * b.height - inter);
}

// OpenCV's documentation ships a photograph with a face; OpenCV's own detector, run here on the
// file as OpenCV reads and scales it, is the judge of the boxes.
TEST(AIVision, FaceBoxesAgreeWithOpenCVsDetector) {
    const std::filesystem::path photo = "/usr/share/doc/opencv-doc/examples/data/messi5.jpg";
    ORVIK_REQUIRE_JUDGE(std::filesystem::exists(photo), "OpenCV's sample photograph (package opencv-doc)");
    ORVIK_REQUIRE_JUDGE(!AIVision::faceCascadePath().empty(), "OpenCV's face cascade (package opencv-data)");
    QImage picture(QString::fromStdString(photo.string()));
    ASSERT_FALSE(picture.isNull());
    const auto f = AIVision::findings(picture, {Want::subjects});

    cv::Mat grey = cv::imread(photo.string(), cv::IMREAD_GRAYSCALE);
    ASSERT_FALSE(grey.empty());
    cv::equalizeHist(grey, grey);
    cv::CascadeClassifier judge(AIVision::faceCascadePath());
    std::vector<cv::Rect> expected;
    // The smallest face scales with the shorter side of the picture but is at least 20 pixels.
    // This and the other settings come from AIVision's own constants, so changing them moves both
    // detectors together.
    const int side = std::max(20, int(std::lround(std::min(grey.cols, grey.rows) * AIVision::faceMinSideFraction)));
    judge.detectMultiScale(grey, expected, AIVision::faceScaleFactor, AIVision::faceMinNeighbors, 0,
                           cv::Size(side, side));
    ASSERT_FALSE(expected.empty()) << "the judge finds the face";
    // Equal counts rule out extra boxes, which the loop below would not notice because it starts
    // from the expected ones.
    ASSERT_EQ(f.subject.faces.size(), expected.size());
    for (const cv::Rect& r : expected) {
        const TimelineRect e{double(r.x) / grey.cols, double(r.y) / grey.rows, double(r.width) / grey.cols,
                             double(r.height) / grey.rows};
        double best = 0;
        for (const TimelineRect& got : f.subject.faces) best = std::max(best, overlap(e, got));
        EXPECT_GT(best, 0.8);
    }
}

// OpenCV's documentation ships a street scene; its HOG people detector, run here, is the judge.
TEST(AIVision, PeopleBoxesAgreeWithOpenCVsHOGDetector) {
    const std::filesystem::path movie = "/usr/share/doc/opencv-doc/examples/data/vtest.avi";
    ORVIK_REQUIRE_JUDGE(std::filesystem::exists(movie), "OpenCV's sample street scene (package opencv-doc)");
    ORVIK_REQUIRE_TOOL("ffmpeg");
    // Both sides read one extracted PNG, which is lossless, so differences in video decoding
    // cannot enter the comparison.
    const auto png = mediatest::cachedMedia("vision-people.png", {"-ss", "2", "-i", movie.string(), "-frames:v", "1"});
    QImage picture(QString::fromStdString(png.string()));
    ASSERT_FALSE(picture.isNull());
    const auto f = AIVision::findings(picture, {Want::subjects});

    cv::Mat grey = cv::imread(png.string(), cv::IMREAD_GRAYSCALE);
    cv::HOGDescriptor hog;
    hog.setSVMDetector(cv::HOGDescriptor::getDefaultPeopleDetector());
    std::vector<cv::Rect> found;
    std::vector<double> weights;
    hog.detectMultiScale(grey, found, weights, 0, cv::Size(8, 8), cv::Size(), 1.1, 2);
    std::vector<TimelineRect> expected;
    // The weights run parallel to the found boxes, and weak detections below 0.5 are left out of
    // the expected list.
    for (std::size_t i = 0; i < found.size(); ++i)
        if (weights[i] >= 0.5) {
            // The HOG detector can return boxes that reach past the picture, so they are cut to it
            // before being turned into fractions.
            const cv::Rect r = found[i] & cv::Rect(0, 0, grey.cols, grey.rows);
            expected.push_back({double(r.x) / grey.cols, double(r.y) / grey.rows, double(r.width) / grey.cols,
                                double(r.height) / grey.rows});
        }
    ASSERT_FALSE(expected.empty()) << "the judge finds people";
    // Grey conversions differ by a level here and there, which can tip a window at the threshold.
    EXPECT_NEAR(double(f.subject.people.size()), double(expected.size()), 1.0);
    int matched = 0;
    for (const TimelineRect& e : expected) {
        double best = 0;
        for (const TimelineRect& got : f.subject.people) best = std::max(best, overlap(e, got));
        if (best > 0.7) ++matched;
    }
    // One expected person may go unmatched, in line with the difference of one allowed in the
    // count.
    EXPECT_GE(matched, int(expected.size()) - 1);
}

// A frame with a subtitle line at the bottom centre and a channel mark in the top right corner.
std::filesystem::path subtitleAndMarkPicture() {
    // The subtitle starts 60 pixels above the bottom, at 372 / 432 = 0.86 of the height, and the
    // mark ends 16 pixels from the right edge. The position checks in the text test depend on
    // these numbers.
    return mediatest::cachedMedia(
        "vision-text.png",
        {"-f", "lavfi", "-i", "color=c=0x203040:s=768x432:d=1", "-frames:v", "1", "-vf",
         "drawtext=fontfile=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf:text='Meet me at the harbour':"
         "fontsize=30:fontcolor=white:x=(w-tw)/2:y=h-60,"
         "drawtext=fontfile=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf:text='CHANNEL':"
         "fontsize=18:fontcolor=white:x=w-tw-16:y=14"});
}

// Tesseract's own command line reads the same picture; both must find the words.
TEST(AIVision, TextLinesAgreeWithTesseractsCommandLine) {
    ORVIK_REQUIRE_TOOL("tesseract");
    ORVIK_REQUIRE_TOOL("ffmpeg");
    ORVIK_REQUIRE_JUDGE(AIVision::textRecognitionAvailable(), "Tesseract's English data (tesseract-ocr-eng)");
    const auto png = subtitleAndMarkPicture();
    QImage picture(QString::fromStdString(png.string()));
    ASSERT_FALSE(picture.isNull());
    const auto f = AIVision::findings(picture, {Want::text});
    // Mode 11 looks for sparse text in no particular order, which suits two separate lines far
    // apart; the lone dash sends the text to standard output.
    const auto cli = mediatest::runTool({"tesseract", png.string(), "-", "--psm", "11", "-l", "eng"});
    ASSERT_EQ(cli.exitCode, 0);

    // The line break after each text keeps a word from being matched across two neighbouring
    // lines.
    auto joined = [&] {
        std::string all;
        for (const auto& t : f.texts) all += t.string + "\n";
        return all;
    }();
    for (const char* word : {"harbour", "CHANNEL"}) {
        // The command line has to find the word too, so a picture that Tesseract cannot read shows
        // up as a failure of the judge.
        EXPECT_NE(cli.out.find(word), std::string::npos) << "judge: " << cli.out;
        EXPECT_NE(joined.find(word), std::string::npos) << joined;
    }
    // Lines of text are also reported as subject boxes, one for each.
    ASSERT_EQ(f.subject.texts.size(), f.texts.size());
    // The subtitle line sits in the bottom centre, the mark in the top right corner.
    bool bottom = false, corner = false;
    for (const auto& t : f.texts) {
        const double cx = t.box.x + t.box.width / 2, cy = t.box.y + t.box.height / 2;
        if (t.string.find("harbour") != std::string::npos) bottom = cy > 0.8 && std::abs(cx - 0.5) < 0.1;
        if (t.string.find("CHANNEL") != std::string::npos) corner = cy < 0.15 && cx > 0.8;
    }
    EXPECT_TRUE(bottom);
    EXPECT_TRUE(corner);
}

// Letting go of the loaded detectors while other threads read pictures: a detector in use is
// not taken from its call, and the ones loaded again read the same.
TEST(AIVision, DetectorsLetGoOfWhileInUseReadTheSameAgain) {
    ORVIK_REQUIRE_TOOL("ffmpeg");
    ORVIK_REQUIRE_JUDGE(AIVision::textRecognitionAvailable(), "Tesseract's English data (tesseract-ocr-eng)");
    ORVIK_REQUIRE_JUDGE(!AIVision::faceCascadePath().empty(), "OpenCV's face cascade (package opencv-data)");
    const auto png = subtitleAndMarkPicture();
    const QImage picture(QString::fromStdString(png.string()));
    ASSERT_FALSE(picture.isNull());
    struct Case {
        const char* what;
        AIVision::Wants wants;
    };
    for (const Case& c : std::vector<Case>{{"accurate text and subjects", {Want::text, Want::subjects}},
                                           {"fast text", {Want::fastText}}}) {
        // This first reading, made before other threads exist, loads what the case needs and is
        // the standard for the later ones.
        const AIVision::Findings first = AIVision::findings(picture, c.wants);
        ASSERT_FALSE(first.texts.empty()) << c.what;
        std::atomic<bool> reading = true;
        // The vector has its full size before the threads start. Each reader writes its own
        // element and nothing is moved, so no lock is needed.
        std::vector<AIVision::Findings> got(4);
        std::vector<std::thread> readers;
        for (std::size_t i = 0; i < got.size(); ++i)
            readers.emplace_back([&, i] { got[i] = AIVision::findings(picture, c.wants); });
        std::thread releasing([&] {
            while (reading) {
                // Releasing every 2 milliseconds makes it likely that some calls land in the
                // middle of a reading.
                AIVision::releaseIdleDetectors();
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
        // The readers are joined first so that releasing goes on for as long as they work. The
        // flag must be cleared before the last join, or the releasing thread would loop forever.
        for (std::thread& t : readers) t.join();
        reading = false;
        releasing.join();
        for (const AIVision::Findings& f : got) EXPECT_EQ(f, first) << c.what;
        // No reader is left now, so the detectors are idle when released and the next reading has
        // to load them again.
        AIVision::releaseIdleDetectors();
        EXPECT_EQ(AIVision::findings(picture, c.wants), first) << c.what << ", loaded again";
    }
}

}  // namespace
}  // namespace tavlen
