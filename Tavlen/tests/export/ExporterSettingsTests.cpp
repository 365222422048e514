/*
 * Checks what the exporter keeps between runs: its encode settings and its export folder, plus how
 * it answers a start without a video engine. A restart is played by letting one exporter go out of
 * scope and building another on the same ini file. Saved values are also written or read directly
 * through QSettings, which ties these tests to the key names and the JSON form.
 */
#include "Tavlen/tests/media/MediaTestApp.h"
#include "Tavlen/export/VideoEditExporter.h"
#include "core/media/VideoEncodeSettings.h"
#include "platform/system/Uuid.h"

#include <QSettings>

#include <gtest/gtest.h>

#include <filesystem>

using namespace tavlen;
namespace fs = std::filesystem;

namespace {

// Gives each test a new folder with a random name, removed afterwards. file_ is only a path at
// first: nothing is saved there until a test or an exporter writes it.
class ExporterSettings : public ::testing::Test {
protected:
    void SetUp() override {
        mediatest::app();
        dir_ = fs::temp_directory_path() / ("exporter-settings-" + platform::Uuid::random().toString());
        fs::create_directories(dir_);
        file_ = QString::fromStdString((dir_ / "settings.ini").string());
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
    QString file_;
};

}  // namespace

TEST_F(ExporterSettings, SettingsAndFolderComeBackAfterARestart) {
    const fs::path folder = dir_ / "Exports";
    fs::create_directories(folder);
    {
        VideoEditExporter e(file_);
        VideoEncodeSettings s = e.settings();
        s.crf = 18;
        s.resolution = ResolutionLimit::hd720;
        e.setSettings(s);
        e.setExportFolder(folder);
    }
    VideoEditExporter again(file_);
    EXPECT_EQ(again.settings().crf, 18);
    EXPECT_EQ(again.usableExportFolder(), folder);
    EXPECT_FALSE(again.advancedSettingsAreDefault());
    // The reset takes back crf but leaves the resolution, which does not count as an advanced
    // setting: hd720 is still set while the advanced settings read as default.
    again.resetAdvancedSettings();
    EXPECT_TRUE(again.advancedSettingsAreDefault());
    EXPECT_EQ(again.settings().resolution, ResolutionLimit::hd720);

    fs::remove_all(folder);  // deleted after it was saved
    VideoEditExporter third(file_);
    // The saved path is still remembered when its folder is gone; only usableExportFolder() checks
    // for that and comes back empty.
    EXPECT_EQ(third.exportFolder(), folder);
    EXPECT_FALSE(third.usableExportFolder());
}

TEST_F(ExporterSettings, IncompleteSavedSettingsAreTheDefaults) {
    {
        QSettings raw(file_, QSettings::IniFormat);
        // Readable JSON with fields left out. The crf of 18 must be dropped with the rest, not
        // merged into the defaults.
        raw.setValue("videoEditExportSettings", QByteArray(R"({"encoder":"softwareCRF","crf":18})"));
    }
    VideoEditExporter e(file_);
    EXPECT_EQ(e.settings(), VideoEncodeSettings::defaults());
}

TEST_F(ExporterSettings, WithoutTheVideoEngineTheStartSaysSo) {
    VideoEditExporter e(file_);
    e.start({7, "Film"}, std::nullopt, ExportRequest{});
    EXPECT_FALSE(e.isExporting());
    ASSERT_TRUE(e.errorMessage());
    EXPECT_EQ(*e.errorMessage(), "The video engine is not ready yet.");
    // The owner is recorded even though nothing started, so the message can be shown in the right
    // project.
    ASSERT_TRUE(e.owner());
    EXPECT_EQ(e.owner()->name, "Film");
}

// Without a file of its own the exporter reads and writes the application's settings (Tavlen/Orvik.ini), not a
// native-format file beside it.
TEST_F(ExporterSettings, TheApplicationsSettingsAreTheOnesUsed) {
    const QString ini = QString::fromStdString((dir_ / "ini").string());
    const QString native = QString::fromStdString((dir_ / "native").string());
    // Both formats are led into the test's folder, away from the user's own settings. setPath does
    // not reach QSettings objects that already exist, so it comes before the first one is made.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, ini);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, native);
    VideoEncodeSettings wanted = VideoEncodeSettings::defaults();
    wanted.crf = 30;
    wanted.preset = EncodePreset::fast;
    // If the defaults ever became these same values, the comparison below would pass without
    // anything having been read.
    ASSERT_NE(wanted, VideoEncodeSettings::defaults());
    {
        QSettings app(QSettings::IniFormat, QSettings::UserScope, "Tavlen", "Orvik");
        app.setValue("videoEditExportSettings", QByteArray::fromStdString(wanted.toJson().dump()));
    }
    const fs::path folder = dir_ / "Exports";
    fs::create_directories(folder);
    {
        VideoEditExporter e;
        EXPECT_EQ(e.settings(), wanted);
        e.setExportFolder(folder);
    }
    QSettings app(QSettings::IniFormat, QSettings::UserScope, "Tavlen", "Orvik");
    EXPECT_EQ(app.value("videoEditExportFolder").toString().toStdString(), folder.string());
    EXPECT_FALSE(fs::exists(dir_ / "native" / "Tavlen" / "Orvik.conf"));
    EXPECT_FALSE(fs::exists(dir_ / "native" / "Orvik.conf"));
}
