// What the export status view tells a project about the one exporter.
#include "Tavlen/tests/media/MediaTestApp.h"
#include "Tavlen/export/VideoEditExporter.h"
#include "Tavlen/export/ui/ExportStatusTexts.h"
#include "Tavlen/export/ui/VideoEditExportStatus.h"
#include "Tavlen/editor/workspace/AppTheme.h"
#include "platform/system/Uuid.h"

#include <QApplication>

#include <QLabel>

#include <gtest/gtest.h>

using namespace tavlen;
using namespace tavlen::ExportStatusTexts;
using Levels = ExportAudioMixdown::Levels;

TEST(ExportStatusContent, ShowsOnlyWhatBelongsToThisProject) {
    Snapshot running{7, "Trip", true, 0.427, {}, {}, {}};
    EXPECT_EQ(content(running, 7).progressLabel, "Exporting… 43%");
    EXPECT_FALSE(content(running, 7).waiting);
    // Another project, or a newer document of this one, waits.
    for (std::uint64_t other : {3u, 8u}) {
        const Content waiting = content(running, other);
        EXPECT_EQ(waiting.waiting, "“Trip” is exporting… 43%. This project can export when it is done.");
        EXPECT_FALSE(waiting.progressLabel);
    }

    Snapshot failed{7, "Trip", false, 0.3, "ffmpeg failed", {}, Levels{0.5f, 0.5f, 0, 0, -20.0}};
    EXPECT_EQ(content(failed, 7), (Content{{}, "ffmpeg failed", {}, {}, {}}));
    EXPECT_EQ(content(failed, 8), Content{});  // nothing runs: nothing to wait for

    Snapshot cancelled{7, "Trip", false, 0.5, {}, {}, Levels{0.5f, 0.5f, 0, 0, -20.0}};
    EXPECT_EQ(content(cancelled, 7), Content{});  // levels without a file are not shown

    Snapshot finished{7, "Trip", false, 1, {}, "/tmp/Trip.mp4", {}};
    EXPECT_EQ(content(finished, 7), (Content{{}, {}, "Trip.mp4", {}, {}}));
    finished.finishedAudioLevels = Levels{0.9f, 0.5f, 0, 0, {}};
    EXPECT_EQ(content(finished, 7).loudness, (Loudness{"Peak -6.0 dBFS", {}}));
}

TEST(ExportStatusContent, LoudnessReportLines) {
    struct Case {
        Levels levels;
        std::string summary;
        std::optional<std::string> warning;
    };
    auto warn = [](const char* seconds, const char* reduction, bool longForm) {
        // Appended piece by piece: GCC 12 warns falsely about a chain of + on string temporaries.
        std::string text = "The sound went over -1 dBFS for ";
        text.append(seconds).append(" s and was pushed down by up to ").append(reduction).append(" dB.");
        if (longForm) text.append(" Lowering the master volume by ").append(reduction).append(" dB would be cleaner.");
        return text;
    };
    const std::vector<Case> cases{
        {{1, 0.5f, 0, 0, {}}, "Peak -6.0 dBFS", {}},
        {{1, 0.891f, 0, 0, -14.04}, "Loudness -14.0 LUFS · Peak -1.0 dBFS", {}},
        {{1, 0, 0, 0, {}}, "Peak -180.0 dBFS", {}},
        {{1, 0.5f, 24000, 2.3, {}}, "Peak -6.0 dBFS", warn("0.50", "2.3", false)},
        {{1, 0.5f, 24000, 3.0, {}}, "Peak -6.0 dBFS", warn("0.50", "3.0", false)},
        {{1, 0.5f, 24000, 3.04, {}}, "Peak -6.0 dBFS", warn("0.50", "3.0", true)},
        // Any limited frame is told, even one that rounds to nothing in the numbers.
        {{1, 0.5f, 100, 0.02, {}}, "Peak -6.0 dBFS", warn("0.00", "0.0", false)},
        {{1, 0.5f, 24000, 0.04, {}}, "Peak -6.0 dBFS", warn("0.50", "0.0", false)},
        {{1, 0.5f, 480, 0.06, {}}, "Peak -6.0 dBFS", warn("0.01", "0.1", false)},
    };
    for (const Case& c : cases) {
        const Loudness report = loudnessReport(c.levels);
        EXPECT_EQ(report.summary, c.summary);
        EXPECT_EQ(report.warning, c.warning) << c.levels.maxReductionDB;
    }
}

// The widget follows the exporter: a start without a usable engine reports to its owner only.
TEST(ExportStatusView, FollowsTheExportersMessage) {
    mediatest::app();
    const auto file = QString::fromStdString(
        (std::filesystem::temp_directory_path() / ("status-" + platform::Uuid::random().toString() + ".ini")).string());
    VideoEditExporter exporter(file);
    VideoEditExportStatus mine(exporter, [] { return std::uint64_t{4}; });
    VideoEditExportStatus other(exporter, [] { return std::uint64_t{5}; });
    exporter.start({4, "Mine"}, std::nullopt, {});
    auto* error = mine.findChild<QLabel*>(QStringLiteral("error"));
    ASSERT_TRUE(error);
    EXPECT_FALSE(error->isHidden());
    EXPECT_EQ(error->text().toStdString(), "The video engine is not ready yet.");
    EXPECT_TRUE(other.findChild<QLabel*>(QStringLiteral("error"))->isHidden());
    EXPECT_TRUE(other.findChild<QLabel*>(QStringLiteral("waiting"))->isHidden());
    // The red of the message reads on the background of every theme.
    for (const AppTheme theme : {AppTheme::forest, AppTheme::classic}) {
        mine.setPalette(AppThemes::palette(theme, QApplication::palette()));
        mine.refresh();
        const QPalette shown = error->palette();
        EXPECT_GE(AppThemes::contrastRatio(shown.color(QPalette::WindowText), shown.color(QPalette::Window)),
                  AppThemes::kTextContrast)
            << AppThemes::rawValue(theme);
        EXPECT_GT(shown.color(QPalette::WindowText).red(), shown.color(QPalette::WindowText).green() + 40) << "still red";
    }
    std::filesystem::remove(file.toStdString());
}
