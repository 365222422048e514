#pragma once
// What the export panel's tests share: a scratch folder holding the export folder, the one
// exporter, a project (with the services a test hands in), a panel that runs the installed
// ffmpeg, and the wait for an export to end.
#include "Tavlen/tests/EventTurn.h"
#include "Tavlen/tests/media/MediaFixtures.h"
#include "Tavlen/tests/media/MediaTestApp.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/export/VideoEditExporter.h"
#include "Tavlen/export/ui/VideoEditExportSheet.h"
#include "platform/system/Uuid.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace tavlen::testing {

class ExportSheetFixture : public ::testing::Test {
protected:
    explicit ExportSheetFixture(ProjectServices services = {}) : services_(std::move(services)) {}

    void SetUp() override {
        mediatest::app();
        dir_ = std::filesystem::temp_directory_path() / ("export-sheet-" + platform::Uuid::random().toString());
        std::filesystem::create_directories(dir_ / "out");
        exporter_ = std::make_unique<VideoEditExporter>(QString::fromStdString((dir_ / "settings.ini").string()));
        exporter_->setExportFolder(dir_ / "out");
        project_ = std::make_unique<VideoEditProject>(services_);
    }
    void TearDown() override {
        project_.reset();
        exporter_.reset();
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    // The panel's exports run the ffmpeg installed on this machine.
    static void useInstalledFFmpeg(VideoEditExportSheet& sheet) {
        sheet.setRuntimeSource([] {
            FFmpegRuntime runtime;
            runtime.url = mediatest::ffmpegPath();
            return std::optional(runtime);
        });
    }
    // Runs the event loop until the exporter is done (two minutes at most).
    void waitForTheExport() {
        QElapsedTimer clock;
        clock.start();
        while (exporter_->isExporting() && clock.elapsed() < 120000)
            tavlen::testing::turnEvents(50);
    }

    ProjectServices services_;
    std::filesystem::path dir_;
    std::unique_ptr<VideoEditExporter> exporter_;
    std::unique_ptr<VideoEditProject> project_;
};

}  // namespace tavlen::testing
