// links: TavlenTools
// The Burn In tool's subtitle lines at film length: 2,000, 20,000 and 100,000 cues.
// "Open": the document arrives in the stand-alone store and the shown panel lays its table out
// and paints it. "Keystroke": one letter typed into (or taken out of) a text cell's editor goes
// through the document and back to the painted table. Beside each, in the same run, a bare
// QTableView over a minimal table model holding the same strings does the same: a reset with
// the new rows, or a write of the one cell. Counters: "ours_s", "bare_s", "ours_over_bare".
// Run pinned: `taskset -c 4,5 bench_subtitle_edit_table`.
#include "GuiBenchMain.h"
#include "SideBySide.h"
#include "SubtitleBenchDocument.h"

#include "Tavlen/editor/widgets/TimecodeField.h"
#include "Tavlen/media/ffmpeg/FFmpegRuntime.h"
#include "Tavlen/media/playback/PlayerClock.h"
#include "Tavlen/tools/EncodeQueue.h"
#include "Tavlen/tools/burnin/StandaloneSubtitleStore.h"
#include "Tavlen/tools/burnin/SubtitleEditPanel.h"
#include "Tavlen/tools/burnin/SubtitleLinesModel.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QTableView>

#include <array>
#include <memory>
#include <vector>

namespace {

using namespace tavlen;
using Rows = std::vector<std::array<QString, 4>>;

constexpr int kWidth = 420, kHeight = 700;

// The least a table model can be: the shown strings, read and written by row and column.
class BareModel : public QAbstractTableModel {
public:
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(rows_.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 4; }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole)) return {};
        return rows_[static_cast<std::size_t>(index.row())][static_cast<std::size_t>(index.column())];
    }
    bool setData(const QModelIndex& index, const QVariant& value, int role) override {
        if (!index.isValid() || role != Qt::EditRole) return false;
        rows_[static_cast<std::size_t>(index.row())][static_cast<std::size_t>(index.column())] = value.toString();
        emit dataChanged(index, index);
        return true;
    }
    void replace(Rows rows) {
        beginResetModel();
        rows_ = std::move(rows);
        endResetModel();
    }
    const QString& cell(int row, int column) const {
        return rows_[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
    }

private:
    Rows rows_;
};

Rows rowsOf(const SubtitleDocumentModel& doc) {
    Rows rows;
    rows.reserve(doc.cues.size());
    for (const SubtitleCue& c : doc.cues)
        rows.push_back({QString::number(c.index), TimecodeField::format(c.start), TimecodeField::format(c.end),
                        QString::fromStdString(c.text)});
    return rows;
}

// Lets both windows lay out and paint what changed.
void settle() {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

struct Ours {
    EncodeQueue queue{"_sub", true, std::nullopt};
    StandaloneSubtitleStore store;
    PlayerClock clock{0.05};
    std::unique_ptr<SubtitleEditPanel> panel;
    Ours() {
        queue.setRuntimeLookup([] { return std::nullopt; });
        SubtitleEditPanel::Inputs in;
        in.queue = &queue;
        in.standalone = &store;
        in.clock = &clock;
        in.chooseExportURL = [](const std::string&, SubtitleFormat) { return std::optional<std::filesystem::path>(); };
        panel = std::make_unique<SubtitleEditPanel>(std::move(in));
        panel->resize(kWidth, kHeight);
        panel->show();
    }
};

struct Bare {
    BareModel model;
    QTableView view;
    Bare() {
        view.setModel(&model);
        view.verticalHeader()->hide();
        view.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        view.horizontalHeader()->setStretchLastSection(true);
        view.resize(kWidth, kHeight);
        view.show();
    }
};

SubtitleDocumentModel benchDocument(benchmark::State& state) {
    return bench::subtitleDocument(static_cast<int>(state.range(0)), "<i>", "</i>");
}

void BM_Open(benchmark::State& state) {
    const SubtitleDocumentModel doc = benchDocument(state);
    Ours ours;
    Bare bare;
    bench::SideBySide side("bare");
    for (auto _ : state) {
        ours.store.setDocument(std::nullopt);
        bare.model.replace({});
        settle();
        SubtitleDocumentModel copy = doc;
        Rows rows = rowsOf(doc);
        side.round(
            [&] {
                ours.store.setDocument(std::move(copy));
                settle();
            },
            [&] {
                bare.model.replace(std::move(rows));
                settle();
            });
    }
    side.report(state);
}

void BM_Keystroke(benchmark::State& state) {
    Ours ours;
    Bare bare;
    ours.store.setDocument(benchDocument(state));
    bare.model.replace(rowsOf(*ours.store.document()));
    settle();
    constexpr int kRow = 2;
    QTableView& table = *ours.panel->table();
    const QModelIndex at = ours.panel->model()->index(kRow, SubtitleLinesModel::text);
    table.setCurrentIndex(at);
    table.edit(at);
    settle();
    auto* editor = table.findChild<QPlainTextEdit*>("cueTextEditor");
    if (!editor) {
        state.SkipWithError("the text cell opened no editor");
        return;
    }
    const QModelIndex bareAt = bare.model.index(kRow, 3);
    const QString bareText = bare.model.cell(kRow, 3);
    bench::SideBySide side("bare");
    bool typed = false;
    for (auto _ : state) {
        // A letter, then a backspace: the line stays as long as it was.
        side.round(
            [&] {
                if (typed) editor->textCursor().deletePreviousChar();
                else editor->insertPlainText("x");
                settle();
            },
            [&] {
                bare.model.setData(bareAt, typed ? bareText : bareText + "x", Qt::EditRole);
                settle();
            });
        typed = !typed;
    }
    side.report(state);
}

BENCHMARK(BM_Open)->ArgName("cues")->Arg(2000)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Keystroke)
    ->ArgName("cues")
    ->Arg(2000)
    ->Arg(20000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(40);

}  // namespace

int main(int argc, char** argv) { return bench::runWithGuiApplication<QApplication>(argc, argv); }
