// links: TavlenVoice
// The voices' settings row through the 100 progress reports of a download: each report goes
// through the pack's state to the row, whose changes are then laid out and painted (the posted
// layout and update requests, as the event loop runs them). Beside it, in the same run, a bare
// QLabel and QProgressBar in a shown parent get the same percentage text and value and are
// laid out and painted the same way. Counters: "ours_s", "bare_s" per download and "ours_over_bare"
// (goal: within 1.3).
#include "GuiBenchMain.h"
#include "SideBySide.h"

#include "Tavlen/voice/pack/KokoroVoicePack.h"
#include "Tavlen/voice/pack/KokoroVoicePackSource.h"
#include "Tavlen/voice/pack/KokoroVoiceStatus.h"
#include "Tavlen/voice/settings/KokoroVoiceSettingsRow.h"
#include "platform/system/AtomicFile.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>

#include <stdlib.h>

using namespace tavlen;

namespace {

namespace fs = std::filesystem;

constexpr int kSteps = 100;

// One listed file whose transfer never ends by itself: the benchmark hands its progress in.
struct Transfer {
    KokoroVoicePackSource::Progress progress;
    KokoroVoicePackSource::FileDone done;
};

class SteppedSource : public KokoroVoicePackSource {
public:
    explicit SteppedSource(std::shared_ptr<std::optional<Transfer>> transfer) : transfer_(std::move(transfer)) {}
    void fetchManifest(ManifestDone done) override {
        done(R"({"name": "Kokoro-82M-CoreML", "version": 1, "files": [{"path": "model.bin", "size": 1000000, "sha256": ")" +
                 std::string(64, 'a') + "\"}]}",
             nullptr);
    }
    void fetchFile(const KokoroVoiceManifest::File&, const fs::path&, Progress progress, FileDone done) override {
        *transfer_ = Transfer{std::move(progress), std::move(done)};
    }
    void cancel() override {
        if (!*transfer_) return;
        FileDone done = std::move((*transfer_)->done);
        transfer_->reset();
        done(std::make_exception_ptr(KokoroVoiceCancelled()));
    }

private:
    std::shared_ptr<std::optional<Transfer>> transfer_;
};

// The fraction of step `i`: a hundredth apart, a hair more, so that every one is passed on.
double stepFraction(int i) { return i * 0.0100001; }

void BM_VoiceRowProgress(benchmark::State& state) {
    const fs::path folder = fs::temp_directory_path() / ("orvik-bench-voice-row-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    ::setenv("TAVLEN_VOICES_DIR", (folder / "Voices" / "Kokoro-82M-CoreML").c_str(), 1);
    auto transfer = std::make_shared<std::optional<Transfer>>();
    KokoroVoicePack pack({.makeSource = [transfer] { return std::make_unique<SteppedSource>(transfer); },
                          .poster = [](std::function<void()> fn) { fn(); }});

    QWidget ours;
    auto* oursLayout = new QVBoxLayout(&ours);
    auto* row = new KokoroVoiceSettingsRow(pack, &ours);
    oursLayout->addWidget(row);
    ours.resize(480, 110);
    ours.show();

    QWidget bare;
    auto* bareLayout = new QVBoxLayout(&bare);
    auto* line = new QHBoxLayout;
    auto* label = new QLabel("0%", &bare);
    line->addStretch(1);
    line->addWidget(label);
    bareLayout->addLayout(line);
    auto* bar = new QProgressBar(&bare);
    bar->setRange(0, KokoroVoiceSettingsRow::kProgressSteps);
    bar->setTextVisible(false);
    bar->setFixedHeight(6);
    bareLayout->addWidget(bar);
    bare.resize(480, 110);
    bare.show();
    QCoreApplication::processEvents();

    bench::SideBySide sides("bare");
    for (auto _ : state) {
        // A fresh install for each download, outside the measured rounds.
        pack.cancel();
        pack.install();
        QCoreApplication::processEvents();
        if (!*transfer) {
            state.SkipWithError("the install did not reach its transfer");
            break;
        }
        for (int i = 1; i <= kSteps; ++i) {
            const double f = std::min(stepFraction(i), 1.0);
            sides.round(
                [&] {
                    (*transfer)->progress(f);
                    // Laid out and painted as the event loop would: what changed, no more.
                    QCoreApplication::sendPostedEvents();
                },
                [&] {
                    label->setText(QString::fromStdString(KokoroVoiceStatus::percentText(f)));
                    bar->setValue(static_cast<int>(std::lround(f * KokoroVoiceSettingsRow::kProgressSteps)));
                    QCoreApplication::sendPostedEvents();
                });
        }
    }
    pack.cancel();
    sides.report(state);
    std::printf("voice row over bare widgets: %.3f\n", static_cast<double>(state.counters["ours_over_bare"]));
    std::error_code ec;
    fs::remove_all(folder, ec);
}
BENCHMARK(BM_VoiceRowProgress)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) { return bench::runWithGuiApplication<QApplication>(argc, argv); }
