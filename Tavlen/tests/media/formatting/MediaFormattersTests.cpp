/*
 * Pins down the texts and small conversions that media facts go through on their way to the
 * screen: durations, remaining time, size changes, byte counts and colour components. Most cases
 * sit on a rounding edge, where the order of rounding and choosing a unit decides the result. The
 * remaining tests cover telling movies from other files and turning a drop into local paths, which
 * are delivered through the event loop after the call has returned.
 */
#include "Tavlen/tests/media/MediaFixtures.h"

#include "Tavlen/media/formatting/MediaFormatters.h"

#include <QColor>
#include <QCoreApplication>
#include <QMimeData>
#include <QUrl>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

using namespace tavlen;

TEST(MediaFormatters, Durations) {
    // Rounding to whole seconds comes before the split into fields: 59.5 becomes 60 and reads
    // 1:00, and 3599.6 becomes 3600 and gains an hour field. The dash is chosen from the unrounded
    // value, so 0.4 still reads 0:00.
    const std::pair<double, const char*> cases[] = {
        {0, "\u2014"},      {-3, "\u2014"},     {INFINITY, "\u2014"}, {NAN, "\u2014"}, {0.4, "0:00"},
        {75.4, "1:15"},     {59.5, "1:00"},     {3599.6, "1:00:00"},  {3661, "1:01:01"}, {36000, "10:00:00"},
    };
    for (auto [v, text] : cases) EXPECT_EQ(formatDuration(v), text) << v;
}

TEST(MediaFormatters, RemainingTimeAndSizeChange) {
    // Here the unit is chosen before rounding: 59.6 is below 60, so it stays in seconds and reads
    // 60 s. Minutes round halves up, so 90 s (1.5) gives 2 and 150 s (2.5) gives 3. Negative zero
    // counts as zero, not as a negative time.
    const std::pair<double, const char*> remaining[] = {
        {0, "0 s left"}, {-0.0, "0 s left"}, {-1, "\u2014"}, {NAN, "\u2014"}, {59.6, "60 s left"},
        {89, "1 min left"}, {90, "2 min left"}, {150, "3 min left"},
    };
    for (auto [v, text] : remaining) EXPECT_EQ(formatTimeRemaining(v), text) << v;
    EXPECT_EQ(formatSizeChange(0.25), "25% smaller");
    EXPECT_EQ(formatSizeChange(0), "0% smaller");
    EXPECT_EQ(formatSizeChange(-0.5), "50% larger");
    // Whole percents, rounded: a change under half a percent reads 0.
    const std::pair<double, const char*> changes[] = {
        {-0.003, "0% larger"}, {0.004, "0% smaller"}, {-0.0049, "0% larger"}, {-0.012, "1% larger"}};
    // The word follows the sign of the unrounded change, so -0.003 reads 0% larger although its
    // percentage rounds to nothing.
    for (auto [v, text] : changes) EXPECT_EQ(formatSizeChange(v), text) << v;
}

TEST(MediaFormatters, ByteCounts) {
    const auto& f = sharedByteCountFormatter();
    // Counts below a kilobyte are shown as 1 KB, not as 0 KB or as bytes.
    EXPECT_EQ(f.string(12), "1 KB");
    EXPECT_EQ(f.string(12'345), "12 KB");
    EXPECT_EQ(f.string(1'234'567), "1.2 MB");
    // 999.99 MB rounds to 1000 at one decimal, so the text moves up to the next unit. Megabytes
    // keep at most one decimal and gigabytes two, as 3.46 GB shows.
    EXPECT_EQ(f.string(999'990'000), "1 GB");
    EXPECT_EQ(f.string(3'456'000'000), "3.46 GB");
    // The file-size style ends a fraction at its last digit that is not zero.
    const std::pair<std::int64_t, const char*> whole[] = {
        {150'000'000, "150 MB"}, {1'536'000, "1.5 MB"},       {50'000'000, "50 MB"},
        {2'500'000'000, "2.5 GB"}, {2'000'000'000, "2 GB"},   {1'000'000, "1 MB"},
        {10'000'000'000, "10 GB"}, {999'950'000, "1 GB"},     {1'204'000'000, "1.2 GB"},
    };
    for (auto [bytes, text] : whole) EXPECT_EQ(f.string(bytes), text) << bytes;
}

TEST(MediaFileTypes, MoviesByTypeThenExtension) {
    const auto& fx = mediatest::fixtures();
    // The contents are no movie, so the extension has to decide, and its upper case must not
    // matter.
    std::filesystem::path unknown = fx.folder / "garbage.MKV";
    std::ofstream(unknown) << "not really a movie";
    std::filesystem::path mp3 = fx.folder / "song.mp3";
    std::ofstream(mp3) << "ID3";
    EXPECT_TRUE(MediaFileTypes::isMovie(unknown));
    EXPECT_TRUE(MediaFileTypes::isMovie(fx.h264Audio));
    // A path with no file behind it can still be judged by its extension.
    EXPECT_TRUE(MediaFileTypes::isMovie(fx.folder / "missing.m2ts"));
    EXPECT_FALSE(MediaFileTypes::isMovie(mp3));
    EXPECT_FALSE(MediaFileTypes::isMovie(fx.still));
}

TEST(MediaFormatters, DropsDeliverLocalFilesOnce) {
    // QCoreApplication keeps references to argc and argv, so they have to live as long as the
    // application object, which outlasts this test.
    static int argc = 1;
    static char name[] = "media-tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    int calls = 0;
    std::vector<std::filesystem::path> got;
    QMimeData withFiles;
    withFiles.setText("a text clipping");
    // Only what the program's one file-URL rule reads as a local file: Qt alone would take the
    // remote host's file as "//other/share.mp4".
    withFiles.setUrls({QUrl::fromLocalFile("/tmp/a b.mp4"), QUrl("https://example.com/x.mp4"),
                       QUrl("file://other/share.mp4"), QUrl::fromLocalFile("/tmp/c.mov"),
                       QUrl::fromLocalFile("/tmp/片 100%.mov")});
    EXPECT_TRUE(loadDroppedURLs(withFiles, [&](std::vector<std::filesystem::path> f) { ++calls; got = f; }));
    QMimeData textOnly;
    textOnly.setText("only text");
    // A drop without files is accepted too, but its callback must never run: the final count of 1
    // belongs to the first drop.
    EXPECT_TRUE(loadDroppedURLs(textOnly, [&](std::vector<std::filesystem::path>) { ++calls; }));
    EXPECT_EQ(calls, 0);  // delivered later, on the main thread
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(got, (std::vector<std::filesystem::path>{"/tmp/a b.mp4", "/tmp/c.mov", "/tmp/片 100%.mov"}));
}

TEST(MediaFormatters, ColourComponentsAndDates) {
    RGBA c = rgbaComponents(QColor(255, 0, 51, 128));
    EXPECT_NEAR(c.red, 1, 1e-6);
    EXPECT_NEAR(c.blue, 0.2, 1e-6);
    EXPECT_NEAR(c.opacity, 128 / 255.0, 1e-6);
    // An invalid colour gives the default components.
    EXPECT_EQ(rgbaComponents(QColor()), RGBA{});
    // A colour built from hue, saturation and value has to be converted first: hue 0 at full
    // strength is pure red.
    RGBA hsv = rgbaComponents(QColor::fromHsvF(0, 1, 1));
    EXPECT_NEAR(hsv.red, 1, 1e-6);
    EXPECT_NEAR(hsv.green, 0, 1e-6);
    EXPECT_TRUE(contentModificationDate(mediatest::fixtures().h264Audio));
    EXPECT_FALSE(contentModificationDate(mediatest::fixtures().folder / "missing"));
}
