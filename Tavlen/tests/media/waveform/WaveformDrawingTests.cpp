/*
 * Checks the waveform from its arithmetic up to the finished view. The painter tests build peaks
 * or columns in memory and examine gain, column positions and painted pixels. The detail cache
 * tests cover the raw sample tiles used beside the peaks: eviction, failed reads, channel counts
 * and files that change on disk. Loading runs in the background, so tests that need it make a
 * request and then poll with a time limit. The view test joins the parts on a tone file, turning
 * the event loop until the peaks are complete.
 */
#include "Tavlen/media/waveform/WaveformDetailCache.h"
#include "Tavlen/media/waveform/WaveformPainter.h"
#include "Tavlen/media/waveform/WaveformStore.h"
#include "Tavlen/media/waveform/WaveformView.h"

#include "Tavlen/tests/media/MediaFixtures.h"
#include "Tavlen/tests/media/MediaTestApp.h"
#include "core/media/FileURL.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <thread>
#include <unistd.h>

using namespace tavlen;
namespace fs = std::filesystem;

namespace {

// Peaks of a square wave between -v and v on every channel, `seconds` long at 48 kHz.
WaveformPeaks constant(float v, int channels, double seconds) {
    // Samples are interleaved, so i / channels is the frame number and all channels change sign
    // together: with two channels, samples 2 and 3 are frame 1 and become -v. append hands over
    // the chunks it fills, and finish returns the remainder, if there is one.
    ChunkBuilder b(channels, 0);
    WaveformPeaks p;
    p.sampleRate = 48000;
    p.channelCount = channels;
    std::vector<float> s(static_cast<std::size_t>(48000 * seconds) * channels, v);
    for (std::size_t i = 0; i < s.size(); ++i)
        if ((i / channels) % 2) s[i] = -v;
    b.append(s.data(), s.size(), p.chunks);
    if (auto c = b.finish()) p.chunks.push_back(c);
    p.isComplete = true;
    return p;
}

EditClip clipOf(double seconds) {
    EditClip c;
    c.sourceURL = "file:///nonexistent/clip.wav";
    c.sourceDuration = seconds;
    return c;
}

// The fill is a fixed blue that callers compare against: a pixel that still has this colour was
// not painted.
QImage render(const WaveformPainter& p, QSize size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(30, 60, 110));
    QPainter painter(&image);
    p.draw(painter, QSizeF(size), QRectF(QPointF(0, 0), QSizeF(size)));
    return image;
}

// The upper limits on green and blue keep a white or pale waveform from counting as red.
bool isRed(QRgb c) { return qRed(c) > 200 && qGreen(c) < 120 && qBlue(c) < 120; }

}  // namespace

TEST(WaveformPainterTest, GainFollowsVolumeCurveFadesAndMute) {
    WaveformPainter p;
    p.clip = clipOf(10);
    EXPECT_DOUBLE_EQ(p.gainAt(3), 1);
    p.clip.volume = 0.5;
    EXPECT_DOUBLE_EQ(p.gainAt(3), 0.5);  // a curve without keys uses the volume
    p.clip.fadeInDuration = 2;
    // A quarter of the 2 s fade has passed at 0.5 s, which gives 0.25 on top of the volume of 0.5.
    // The fade is then switched off, or it would halve the gains read at 1 s.
    EXPECT_NEAR(p.gainAt(0.5), 0.5 * 0.25, 1e-12);
    p.clip.fadeInDuration = 0;
    // -60 dB counts as silence: the plain formula would give 0.001, which the tolerance of 1e-4
    // tells from 0. +12 dB would be almost 4 but is held at 2. The volume is still 0.5 here, so a
    // gain of 1 at 0 dB shows that a curve with keys replaces it.
    const std::vector<std::pair<double, double>> curve = {{-60, 0}, {-80, 0}, {12, 2}, {0, 1}, {-6.0206, 0.5}};
    for (auto [db, gain] : curve) {
        p.clip.volumeCurve = KeyframeTrack({Keyframe{0, db}});
        EXPECT_NEAR(p.gainAt(1), gain, 1e-4) << db;
    }
    p.trackGain = 0.5;
    // The last curve left -6.0206 dB, a gain of 0.5, and the track's 0.5 multiplies it.
    EXPECT_NEAR(p.gainAt(1), 0.25, 1e-6);
    p.clip.isMuted = true;
    EXPECT_EQ(p.gainAt(1), 0);
    // 0.6156 is 0.5 to the power 0.7, which draws quiet sound taller than a linear scale would.
    // Input beyond full scale is held at 1 and keeps its sign.
    EXPECT_NEAR(WaveformPainter::shape(0.5), 0.6156, 1e-4);
    EXPECT_EQ(WaveformPainter::shape(-2), -1);
}

TEST(WaveformPainterTest, ColumnsSitOnThePixelGridAndStopAtTheDecodedEnd) {
    WaveformPainter p;
    p.clip = clipOf(4);
    p.peaks = constant(0.5f, 1, 2);  // only 2 of the clip's 4 s decoded
    p.pps = 100;
    p.pixel = 0.5;
    // With pixel at 0.5 the columns are half a point wide and their centres fall at 0.25, 0.75 and
    // so on. The range asked for runs to 300 points, but 2 s at 100 pps end at 200.
    auto cols = p.columns(std::nullopt, 0, 300);
    ASSERT_GE(cols.size(), 2u);
    EXPECT_DOUBLE_EQ(cols[1].x - cols[0].x, 0.5);
    EXPECT_DOUBLE_EQ(cols[0].x, 0.25);
    EXPECT_LE(cols.back().x, 200.0);  // nothing past the decoded 2 s
    EXPECT_NEAR(cols[10].high, 0.5f, 1e-4);
    EXPECT_NEAR(cols[10].low, -0.5f, 1e-4);
}

TEST(WaveformPainterTest, LanesClippingMarksAndMutedBands) {
    struct Case {
        const char* name;
        int channels;
        int height;
        float level;
        double volumeDb;
        bool muted;
        bool expectRed;
        int lanes;
    };
    // Two channels get separate lanes from a height of 40. 3.52 dB is a factor of about 1.5, so
    // 0.8 becomes 1.2 and passes full scale. The muted row would clip too, at full level with 6 dB
    // more, and shows that muting removes the marks.
    const std::vector<Case> cases = {
        {"stereo 40 high", 2, 40, 0.5f, 0, false, false, 2},
        {"stereo 39 high", 2, 39, 0.5f, 0, false, false, 1},
        {"mono", 1, 60, 0.5f, 0, false, false, 1},
        {"over full scale", 1, 40, 0.8f, 3.52, false, true, 1},  // 0.8 × 1.5
        {"muted", 1, 40, 1.0f, 6, true, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WaveformPainter p;
        p.clip = clipOf(2);
        p.clip.isMuted = c.muted;
        if (c.volumeDb != 0) p.clip.volumeCurve = KeyframeTrack({Keyframe{0, c.volumeDb}});
        p.peaks = constant(c.level, c.channels, 2);
        QImage image = render(p, QSize(200, c.height));
        const QRgb background = QColor(30, 60, 110).rgb();
        bool red = false;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) red = red || isRed(image.pixel(x, y));
        EXPECT_EQ(red, c.expectRed);
        // Count the filled bands down the middle column.
        int bands = 0;
        // A band starts where a filled row follows an unfilled one, so two lanes count as two only
        // if background shows between them.
        bool inside = false;
        int filledRows = 0;
        for (int y = 0; y < image.height(); ++y) {
            bool filled = image.pixel(100, y) != background;
            filledRows += filled;
            if (filled && !inside) ++bands;
            inside = filled;
        }
        if (c.muted) {
            EXPECT_LE(filledRows, 2);  // a flat band half a point thick
        } else {
            EXPECT_EQ(bands, c.lanes);
        }
    }
}

TEST(WaveformDetailCacheTest, TilesLoadOnceAndEvictLeastRecentlyUsed) {
    WaveformDetailCache cache;
    const fs::path file = "/nonexistent/x.wav";
    auto tileOf = [](std::int64_t i) {
        WaveformDetailTile t;
        t.startFrame = i * 48000;
        t.samples = {0.1f, -0.2f};
        return t;
    };
    // Storing 49 tiles, 0 to 48, is one more than the cache keeps, so tile 0, the oldest, is
    // dropped.
    for (std::int64_t i = 0; i < 49; ++i) cache.store(tileOf(i), {file, i});
    EXPECT_FALSE(cache.tile(file, 0));
    // This lookup counts as a use and has to come before the next store. Tile 2 is then the least
    // recently used and goes in place of tile 1.
    EXPECT_TRUE(cache.tile(file, 1));  // now the most recent
    cache.store(tileOf(49), {file, 49});
    EXPECT_TRUE(cache.tile(file, 1));
    EXPECT_FALSE(cache.tile(file, 2));
    // Storing nothing, as after a failed read, must not leave an entry that looks like a tile.
    cache.store(std::nullopt, {file, 60});
    EXPECT_FALSE(cache.tile(file, 60));

    WaveformDetailTile mono;
    mono.startFrame = 100;
    mono.samples = {0.5f, -0.25f, 0.75f};
    EXPECT_EQ(mono.peak(1, 100, 103), (std::pair{-0.25f, 0.75f}));  // channel 1 reads channel 0
    // The end frame is exclusive: 0 to 100 stops just before the tile's first frame, 100, so there
    // is no peak. 101 to 102 covers the single sample -0.25.
    EXPECT_FALSE(mono.peak(std::nullopt, 0, 100));
    EXPECT_EQ(mono.peak(std::nullopt, 101, 102), (std::pair{-0.25f, -0.25f}));
}

TEST(WaveformDetailCacheTest, ReadsOneSecondOfRawSamples) {
    const fs::path file = mediatest::fixtures().mono44k;
    auto tile = readWaveformDetailTile(file, 0, 1, 44100);
    ASSERT_TRUE(tile);
    EXPECT_EQ(tile->samples.size(), 44100u);
    auto peak = tile->peak(std::nullopt, 0, 44100);
    EXPECT_NEAR(peak->second, 0.125, 0.002);
    EXPECT_FALSE(readWaveformDetailTile(file, 5, 1, 44100));  // past the end
    EXPECT_FALSE(readWaveformDetailTile(file, 0, 1, 0));      // no rate

    WaveformDetailCache cache;
    cache.request(file, 0, 1, 2, 0);  // a rate of 0 loads nothing but clears the pending keys
    // A key that stayed pending after its failed load would hold this loop for its full 5 s and
    // then fail the check.
    for (int i = 0; i < 500 && (cache.isPending({file, 0}) || cache.isPending({file, 1})); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(cache.isPending({file, 0}));
    EXPECT_FALSE(cache.tile(file, 0));
}

TEST(WaveformViewTest, DrawsTheStoresPeaksAsAPersonExpects) {
    ORVIK_REQUIRE_TOOL("sox");
    mediatest::app();
    // mkdtemp writes the directory's name over the X characters, so it needs an array it may
    // change, not a literal.
    char tmpl[] = "/tmp/orvik-waveview-XXXXXX";
    fs::path dir = ::mkdtemp(tmpl);
    fs::path file = dir / "speech-like.wav";
    // Left: a swelling 220 Hz tone; right: a louder 330 Hz tone that clips once boosted.
    ASSERT_EQ(mediatest::runTool({"sox", "-n", "-r", "48000", "-c", "2", file.string(), "synth", "4", "sine", "220",
                                  "sine", "330", "tremolo", "1", "90", "remix", "1v0.6", "2v0.9"})
                  .exitCode,
              0);
    WaveformStore store;
    WaveformDetailCache detail;
    WaveformView view(nullptr, &store, &detail);
    EditClip clip;
    clip.sourceURL = FileURL::fromPath(file);
    clip.sourceDuration = 4;
    clip.fadeOutDuration = 1;
    // The curve reaches 3 dB, a factor of about 1.41, at 2.5 s. That lifts the right channel's 0.9
    // to about 1.27, past full scale, but the left one's 0.6 only to about 0.85.
    clip.volumeCurve = KeyframeTrack({Keyframe{0, 0}, Keyframe{2.5, 3}});
    view.resize(480, 64);
    view.setPixelsPerSecond(120);
    view.setClip(clip);
    // peaks() can be null at first and incomplete after that, so both are tested, for about 3 s at
    // most.
    for (int i = 0; i < 300 && !(view.peaks() && view.peaks()->isComplete); ++i) {
        mediatest::app().processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(view.peaks());
    EXPECT_TRUE(view.peaks()->isComplete);
    QImage shot(view.size(), QImage::Format_ARGB32_Premultiplied);
    shot.fill(QColor(38, 74, 120));
    view.render(&shot, QPoint(), QRegion(), QWidget::DrawChildren);
    shot.save("/tmp/orvik-waveform-view.png");
    // Something drawn in both lanes, clipping marks where the boost pushes past full scale.
    int upper = 0, lower = 0, red = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            QRgb c = shot.pixel(x, y);
            // At a height of 64 the lanes meet at row 32. Asking for high green as well as red
            // keeps the clipping marks out of the lane counts.
            if (qRed(c) > 150 && qGreen(c) > 150) (y < 32 ? upper : lower)++;
            red += isRed(c);
        }
    EXPECT_GT(upper, 1000);
    EXPECT_GT(lower, 1000);
    EXPECT_GT(red, 0);
    fs::remove_all(dir);
}

TEST(WaveformPainterTest, TheEnvelopeIsOneFigureThatBridgesSkippedColumns) {
    // Columns one point apart at gain 1 reaching half way up and down the lane, with the ones in
    // the middle missing (frames the painter found no peak for).
    struct Case {
        const char* name;
        std::vector<double> xs;
        int probeX;
        bool filled;
    };
    // In the first row the centres 3.5 to 5.5 are missing, and pixel 4 lies inside that gap. In
    // the other two the probe lies outside the outermost centres, where the figure must not be
    // stretched to the edge of the lane.
    const std::vector<Case> cases = {
        {"a skipped column is bridged", {0.5, 1.5, 2.5, 6.5, 7.5, 8.5}, 4, true},
        {"nothing before the first centre", {3.5, 4.5, 5.5, 6.5}, 1, false},
        {"nothing after the last centre", {0.5, 1.5, 2.5, 3.5}, 7, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WaveformPainter p;
        p.normalColor = QColor(255, 255, 255);
        std::vector<WaveformPainter::Column> cols;
        for (double x : c.xs) cols.push_back({x, -0.5f, 0.5f, 1.0});
        QImage image(QSize(10, 40), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        {
            // The inner block ends the painter before the image is read.
            QPainter painter(&image);
            p.drawLane(painter, cols, QRectF(0, 0, 10, 40));
        }
        EXPECT_EQ(qRed(image.pixel(c.probeX, 20)) > 200, c.filled) << qRed(image.pixel(c.probeX, 20));
    }
}

namespace {

// Writes a 48 kHz tone with one expression per channel, separated by a bar. Float samples keep the
// amplitudes as given, and -y lets a second call replace the file. A failed run is recorded with
// EXPECT, as ASSERT cannot be used in a function that returns a value.
fs::path toneFile(const fs::path& file, const std::string& expression, const std::string& seconds) {
    const auto r = mediatest::runTool({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                       "aevalsrc=" + expression + ":s=48000:d=" + seconds, "-c:a", "pcm_f32le",
                                       file.string()});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    return file;
}

// Requests a single tile and waits up to about 5 s for it. The result is null if the load failed
// or did not finish in time. The pending key is built from the standardised path.
std::shared_ptr<const WaveformDetailTile> loadedTile(WaveformDetailCache& cache, const fs::path& file, std::int64_t index,
                                                     std::int64_t channels) {
    cache.request(file, index, index, channels, 48000);
    for (int i = 0; i < 1000 && cache.isPending({standardizedPath(file), index}); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return cache.tile(file, index);
}

}  // namespace

// A tile holds every channel asked for, each as it is in the file, not a stereo mix of them.
TEST(WaveformDetailCacheTest, ATileHoldsTheGivenChannelCount) {
    ORVIK_REQUIRE_TOOL("ffmpeg");
    const fs::path dir = fs::temp_directory_path() / ("orvik-detail-ch-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::string expression;
    // Channel c gets the amplitude 0.1 * (c + 1), from 0.1 to 0.6. With a different level in each,
    // a mix or a swap of channels would miss the expected peak.
    for (int c = 0; c < 6; ++c) expression += (c ? "|" : "") + std::to_string(c + 1) + "*0.1*sin(2*PI*440*t)";
    const fs::path six = toneFile(dir / "six.wav", expression, "2");
    const auto tile = readWaveformDetailTile(six, 0, 6, 48000);
    ASSERT_TRUE(tile);
    EXPECT_EQ(tile->channels, 6);
    EXPECT_EQ(tile->samples.size(), 6u * 48000u);
    for (int c = 0; c < 6; ++c) {
        SCOPED_TRACE(c);
        const auto peak = tile->peak(c, 0, 48000);
        ASSERT_TRUE(peak);
        EXPECT_NEAR(peak->second, 0.1 * (c + 1), 0.002);
        EXPECT_NEAR(peak->first, -0.1 * (c + 1), 0.002);
    }
    fs::remove_all(dir);
}

// A file written again under the same name (a render saved over the one a clip uses) shows its
// new sound: a tile read before the change is not drawn for it.
TEST(WaveformDetailCacheTest, AFileWrittenAgainIsReadAgain) {
    ORVIK_REQUIRE_TOOL("ffmpeg");
    const fs::path dir = fs::temp_directory_path() / ("orvik-detail-again-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path file = dir / "render.wav";
    WaveformDetailCache cache;
    toneFile(file, "0.2*sin(2*PI*440*t)", "2");
    auto before = loadedTile(cache, file, 0, 1);
    ASSERT_TRUE(before);
    EXPECT_NEAR(before->peak(std::nullopt, 0, 48000)->second, 0.2, 0.002);
    // Same path, but louder and a second longer. A cache that went by the name alone would hand
    // back the old tile with its peak of 0.2.
    toneFile(file, "0.6*sin(2*PI*440*t)", "3");
    auto after = loadedTile(cache, file, 0, 1);
    ASSERT_TRUE(after);
    EXPECT_NEAR(after->peak(std::nullopt, 0, 48000)->second, 0.6, 0.002);
    fs::remove_all(dir);
}
