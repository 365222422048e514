// links: TavlenMedia TavlenProjectFile
// The preview's subtitle layer on one long saved cue: a project holding a cue of 10,000,
// 100,000 or 1,000,000 characters (Latin words, or Chinese without spaces) is written and read
// back, and the block the preview draws at the cue's middle is placed and painted into a box of
// the preview's size, as each paint of the preview does. Beside it, in the same run, the bare
// shaping of the same text on one line: the least any drawing of it costs. The ratio stays flat
// when the paint grows with the text, not with its square.
#include "Tavlen/media/subtitles/BurnInSubtitleOverlay.h"
#include "Tavlen/media/subtitles/SubtitleShaper.h"
#include "bench/GuiBenchMain.h"
#include "bench/SideBySide.h"
#include "core/subtitles/SubtitleTimeSlicing.h"
#include "model/project/VideoEditProjectIO.h"
#include "model/timeline/SubtitleScreenBlock.h"
#include "platform/text/Utf16.h"

#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace tavlen;

namespace {

std::string longText(std::size_t characters, bool chinese) {
    const std::u16string unit = chinese ? u"我们在市场上听到的这句话很长" : u"The speaker says something at the market. ";
    std::u16string text;
    while (text.size() < characters) text += unit;
    text.resize(characters);
    return platform::text::toUtf8(text);
}

// The cue as the preview finds it: saved in a project file, read back, sliced at its middle.
std::string savedAndReadBack(const std::string& text) {
    const fs::path file = fs::temp_directory_path() / ("orvik-long-cue-" + std::to_string(getpid()) + ".orvik");
    TimelineState state;
    SubtitleCue cue;
    cue.start = 0;
    cue.end = 4;
    cue.text = text;
    state.subtitle = SubtitleDocumentModel(std::vector<SubtitleCue>{cue});
    VideoEditProjectIO::save(state, file, {}, {});
    const VideoEditProjectIO::LoadResult loaded = VideoEditProjectIO::load(file);
    fs::remove(file);
    const auto blocks = subtitleScreenBlocks(loaded.timeline);
    const auto shown = blocks.empty() ? std::nullopt : SubtitleTimeSlicing::display(2, blocks.front().layers, false);
    return shown ? shown->text : std::string();
}

void BM_PreviewPaintOfALongCueAgainstItsShaping(benchmark::State& state) {
    const bool chinese = state.range(1) != 0;
    const std::string text = savedAndReadBack(longText(static_cast<std::size_t>(state.range(0)), chinese));
    const BurnInStyle style = BurnInStyle::defaultStyle();
    const QSizeF box(1000, 562.5);
    const BurnInSubtitleOverlay overlay{text, {}, std::nullopt, style, box.height() / BurnInStyle::referenceHeight, box,
                                        std::nullopt};
    const std::u16string units = platform::text::toUtf16(text);
    const SubtitleShaper::FaceRef face = SubtitleShaper::face(style.fontName, style.bold, style.italic);
    const std::vector<SubtitleShaper::Piece> pieces{
        SubtitleShaper::Piece{0, static_cast<std::int64_t>(units.size()), face, style.fontSize}};
    QImage image(1000, 563, QImage::Format_ARGB32_Premultiplied);
    bench::SideBySide sides("shaping");
    for (auto _ : state) {
        sides.round(
            [&] {
                benchmark::DoNotOptimize(overlay.place());
                image.fill(Qt::transparent);
                QPainter painter(&image);
                benchmark::DoNotOptimize(overlay.paint(painter));
            },
            [&] { benchmark::DoNotOptimize(SubtitleShaper::shape(units, pieces, style.letterSpacing)); });
    }
    sides.report(state);
    state.counters["characters"] = static_cast<double>(units.size());
}
BENCHMARK(BM_PreviewPaintOfALongCueAgainstItsShaping)
    ->ArgNames({"characters", "chinese"})
    ->Args({10000, 0})
    ->Args({100000, 0})
    ->Args({1000000, 0})
    ->Args({10000, 1})
    ->Args({100000, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

}  // namespace

int main(int argc, char** argv) { return bench::runWithGuiApplication(argc, argv); }
