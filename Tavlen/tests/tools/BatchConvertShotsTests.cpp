// The batch-convert tool after a batch, as a person sees it: several files converted and one
// that failed, each with its own result line. On an X server with TAVLEN_SHOTS set, the screen
// is grabbed (import -window root) for a person to look at.
#include "EncodeQueueTestSupport.h"
#include "Tavlen/tools/BatchConvertModel.h"
#include "Tavlen/tools/batch/BatchConvertView.h"

#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>

namespace fs = std::filesystem;
using namespace tavlen;

namespace {

void grabBatchScreen(const std::string& name) {
    const QByteArray folder = qgetenv("TAVLEN_SHOTS");
    if (folder.isEmpty() || QGuiApplication::platformName() != "xcb") return;
    fs::create_directories(folder.toStdString());
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    const std::string file = (fs::path(folder.toStdString()) / ("batch-convert-" + name + ".png")).string();
    EXPECT_EQ(QProcess::execute("import", {"-window", "root", QString::fromStdString(file)}), 0) << file;
}

}  // namespace

TEST(BatchConvertToolOnScreen, ConvertedFilesAndOneFailureEachShowTheirLine) {
    mediatest::app();
    const fs::path folder = enctest::scratch("orvik-batch-shots");
    const fs::path out = folder / "WebVTT for the course site";
    fs::create_directories(out);
    const char* cue = "1\n00:00:00,000 --> 00:00:01,000\nWelcome\n";
    std::vector<fs::path> files;
    for (const char* name : {"01 Introduction.srt", "02 Setting up the workshop and choosing your tools.en.srt",
                             "03 Questions.ass", "04 Missing lecture.srt", "05 Wrap-up.srt"}) {
        files.push_back(folder / name);
        std::ofstream(files.back()) << cue;
    }
    std::ofstream(files[2]) << "[Script Info]\nScriptType: v4.00+\n\n[Events]\nFormat: Layer, Start, End, Style, Text\n"
                               "Dialogue: 0,0:00:00.00,0:00:01.00,Default,Hello\n";

    BatchConvertModel model;
    BatchConvertView::Services services;
    services.model = &model;
    BatchConvertView view(services);
    view.setWindowTitle("Orvik");
    view.resize(720, 460);
    view.show();
    grabBatchScreen("1-empty");

    for (const fs::path& f : files) model.add(f);
    fs::remove(files[3]);  // gone before the batch: its row says why
    model.setTarget(SubtitleFormat::vtt);
    model.setOutputDirectory(out);
    grabBatchScreen("2-listed");

    view.convertButton()->click();
    QCoreApplication::processEvents();
    ASSERT_EQ(model.statuses().size(), files.size());
    int converted = 0, failed = 0;
    for (const auto& [file, line] : model.statuses()) (line.rfind("✓ ", 0) == 0 ? converted : failed)++;
    EXPECT_EQ(converted, 4);
    EXPECT_EQ(failed, 1);
    EXPECT_TRUE(model.statuses().at(files[3]).rfind("✗ ", 0) == 0);
    EXPECT_TRUE(view.convertButton()->isEnabled());
    grabBatchScreen("3-converted");
    std::error_code ec;
    fs::remove_all(folder, ec);
}
