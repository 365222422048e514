// The subtitle lines beside the Burn In preview: edits of a queue job's document or of the
// file open on its own, the spoken line, saving back and exporting.
#include "EncodeQueueTestSupport.h"
#include "Tavlen/tests/media/MediaTestApp.h"
#include "Tavlen/editor/widgets/ElidedLabel.h"
#include "Tavlen/editor/widgets/TimecodeField.h"
#include "Tavlen/media/playback/PlayerClock.h"
#include "Tavlen/media/ffmpeg/FFmpegRuntime.h"
#include "Tavlen/tools/EncodeQueue.h"
#include "Tavlen/tools/burnin/StandaloneSubtitleStore.h"
#include "Tavlen/tools/burnin/SubtitleEditPanel.h"
#include "Tavlen/tools/burnin/SubtitleLinesModel.h"
#include "model/tests/project/ProjectTestSupport.h"
#include "platform/system/Uuid.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QToolButton>

#include <gtest/gtest.h>

#include <fstream>

namespace fs = std::filesystem;
using namespace tavlen;

namespace {

// Drives a SubtitleEditPanel against a real queue, store and clock, while fixture members stand in
// for the preview's line index and the export dialog. A document reaches the panel either as a
// queue job, by addJob and setItemID, or as a file of its own, by open. Edits made through the
// panel or its table model land in that job or in the store, and the tests read them back from
// there, from the model or from disk. Tests that depend on layout, painting or cell editors show
// the panel and let the event loop run before they look.
bool waitFor(const std::function<bool()>& done, int ms = 10000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// A file that cannot be opened gives an empty string, so a missing file shows up as a failed text
// comparison.
std::string readBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

SubtitleCue cue(double start, double end, std::string text) {
    SubtitleCue c;
    c.start = start;
    c.end = end;
    c.text = std::move(text);
    return c;
}

SubtitleDocumentModel sixLines() {
    SubtitleDocumentModel doc;
    for (int i = 0; i < 6; ++i) doc.cues.push_back(cue(i * 2.0, i * 2.0 + 1.5, "line " + std::to_string(i + 1)));
    doc.reindex();
    return doc;
}

class EditPanel : public ::testing::Test {
protected:
    void SetUp() override {
        mediatest::app();
        fs::create_directories(folder);
        // The lookup finds no runtime. The jobs serve here as holders of documents and are not
        // encoded.
        queue.setRuntimeLookup([] { return std::nullopt; });
        SubtitleEditPanel::Inputs in;
        in.queue = &queue;
        in.standalone = &store;
        in.clock = &clock;
        in.cueIndex = [this] { return cueIndex; };
        // The writes are counted as well as stored, so a test can tell a repeated write of the
        // same index from no write at all.
        in.setCueIndex = [this](int i) {
            cueIndex = i;
            ++cueIndexWrites;
        };
        // Takes the place of the export dialog: it notes the proposed name and format, then
        // answers with exportTo. An empty exportTo is a cancelled dialog.
        in.chooseExportURL = [this](const std::string& name, SubtitleFormat format) {
            proposed.emplace_back(name, format);
            return exportTo;
        };
        panel = std::make_unique<SubtitleEditPanel>(std::move(in));
    }
    // The temporary stream is closed at the end of its statement, so the text is on disk before
    // the store opens it. The path comes back even if the store refused the file, so a test with
    // unsaved edits must clear the flag or close the store first.
    fs::path open(const std::string& name, const std::string& text) {
        const fs::path file = folder / name;
        std::ofstream(file, std::ios::binary) << text;
        store.open(file);
        EXPECT_TRUE(waitFor([&] { return !store.isOpening(); }));
        return file;
    }
    // Without a subtitle path the job has a document but no file of its own, which makes save ask
    // for a place. The returned id lets a test find the job again after others have been removed.
    platform::Uuid addJob(SubtitleDocumentModel doc, std::optional<fs::path> subtitle = std::nullopt) {
        EncodeItem item;
        item.inputURL = folder / "clip.mp4";
        item.outputURL = folder / "clip_sub.mp4";
        item.burnIn = BurnInRequest{subtitle, std::move(doc), std::nullopt, std::nullopt, false};
        queue.append(item);
        return item.id;
    }
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const SubtitleCue& c : panel->document()->cues) out.push_back(c.text);
        return out;
    }
    // Refers into the document being shown, with no check of the index. Copy what is needed before
    // the next edit, which can move or remove the cue.
    const SubtitleCue& line(std::size_t i) const { return panel->document()->cues[i]; }

    fs::path folder = tavlen::testing::caseFolder("orvik-editpanel");
    EncodeQueue queue{"_sub", true, std::nullopt};
    StandaloneSubtitleStore store;
    PlayerClock clock{0.05};
    int cueIndex = 0, cueIndexWrites = 0;
    std::optional<fs::path> exportTo;
    std::vector<std::pair<std::string, SubtitleFormat>> proposed;
    // Declared last and so destroyed first, while the queue, store and clock it was given pointers
    // to still exist.
    std::unique_ptr<SubtitleEditPanel> panel;
};

const char* kSRT = "1\n00:00:01,000 --> 00:00:02,000\nOne\n\n2\n00:00:03,000 --> 00:00:04,000\nTwo\n\n";

}  // namespace

TEST_F(EditPanel, WithNothingShownTheEmptyStateInvitesAFile) {
    EXPECT_FALSE(panel->document());
    EXPECT_FALSE(panel->isStandalone());
    // The panel itself is not shown in this test, so isVisible would be false. isVisibleTo asks
    // whether the widget would appear if the panel did.
    EXPECT_TRUE(panel->emptyState()->isVisibleTo(panel.get()));
    EXPECT_EQ(panel->titleLabel()->fullText().toStdString(), "Subtitles");
    panel->addLine();
    panel->save();
    EXPECT_FALSE(panel->document()) << "nothing to edit, nothing happens";
}

TEST_F(EditPanel, AddingALineInsertsAfterTheLastSelectedOneAndSelectsIt) {
    addJob(sixLines());
    panel->setItemID(queue.items()[0].id);
    // Nothing selected: appended at the end, timed at the last line's end.
    panel->addLine();
    ASSERT_EQ(panel->document()->cues.size(), 7u);
    // The sixth line ends at 5 * 2 + 1.5 = 11.5, and the new line takes that time as both its
    // start and its end.
    EXPECT_DOUBLE_EQ(line(6).start, 11.5);
    EXPECT_DOUBLE_EQ(line(6).end, 11.5);
    EXPECT_EQ(panel->selection(), (std::unordered_set<platform::Uuid>{line(6).id}));
    EXPECT_TRUE(panel->hasUnsavedEdits());
    // Lines 2 and 5 selected: the new line goes after line 5 and alone is selected.
    panel->setSelection({line(1).id, line(4).id});
    panel->addLine();
    EXPECT_EQ(line(5).text, "");
    EXPECT_EQ(line(5).index, 6);
    EXPECT_EQ(panel->selection(), (std::unordered_set<platform::Uuid>{line(5).id}));
    // An empty document: the line starts and ends at 0.
    SubtitleDocumentModel empty;
    const platform::Uuid other = addJob(empty);
    queue.remove(queue.items()[0].id);
    panel->setItemID(other);
    panel->addLine();
    ASSERT_EQ(panel->document()->cues.size(), 1u);
    EXPECT_DOUBLE_EQ(line(0).start, 0);
    EXPECT_DOUBLE_EQ(line(0).end, 0);
}

TEST_F(EditPanel, DeletingNeedsASelectionAndClearsIt) {
    addJob(sixLines());
    panel->setItemID(queue.items()[0].id);
    EXPECT_FALSE(panel->deleteButton()->isEnabled());
    // The method has to hold back by itself, since a disabled button does not stop a direct call.
    // Doing nothing must also leave the document unmarked.
    panel->deleteSelectedLines();
    EXPECT_EQ(panel->document()->cues.size(), 6u);
    EXPECT_FALSE(panel->hasUnsavedEdits());
    panel->setSelection({line(0).id, line(2).id});
    EXPECT_TRUE(panel->deleteButton()->isEnabled());
    panel->deleteSelectedLines();
    EXPECT_EQ(texts(), (std::vector<std::string>{"line 2", "line 4", "line 5", "line 6"}));
    // The former second line is now number 1: deleting renumbers what is left.
    EXPECT_EQ(line(0).index, 1);
    EXPECT_TRUE(panel->selection().empty());
    EXPECT_FALSE(panel->deleteButton()->isEnabled());
}

TEST_F(EditPanel, OneSelectedLineMovesThePreviewsLineAndTwoDoNot) {
    addJob(sixLines());
    panel->setItemID(queue.items()[0].id);
    panel->setSelection({line(3).id});
    EXPECT_EQ(cueIndex, 3);
    const int writes = cueIndexWrites;
    panel->setSelection({line(1).id, line(2).id});
    EXPECT_EQ(cueIndex, 3);
    // Selecting two lines left the index at 3, so going back to the line at row 3 finds it already
    // in place.
    panel->setSelection({line(3).id});
    EXPECT_EQ(cueIndexWrites, writes) << "the same position is not written again";
    // The table's own selection drives it too.
    panel->table()->selectRow(5);
    EXPECT_EQ(cueIndex, 5);
}

TEST_F(EditPanel, TheSpokenLineIsTheLaterOfOverlappingLinesInPlaybackOnly) {
    SubtitleDocumentModel doc;
    doc.cues = {cue(1, 5, "long"), cue(2, 3, "inside"), cue(6, 6, "empty")};
    doc.reindex();
    addJob(doc);
    panel->setItemID(queue.items()[0].id);
    // No video is loaded and no event loop runs before the checks, so the panel has to answer for
    // the new time at once. At 2.5 both the cue from 1 to 5 and the one from 2 to 3 apply, and the
    // later start wins; at 4 the first is the one left.
    clock.seek(2.5);
    EXPECT_EQ(panel->currentCueID(), line(1).id);
    EXPECT_EQ(panel->model()->currentCue(), line(1).id);
    const QModelIndex number = panel->model()->index(1, SubtitleLinesModel::number);
    // The spoken row is set apart by its font weight, which the model hands out through the font
    // role; the row of the overlapped line keeps the normal weight.
    EXPECT_EQ(panel->model()->data(number, Qt::FontRole).value<QFont>().weight(), QFont::DemiBold);
    EXPECT_EQ(panel->model()->data(panel->model()->index(0, SubtitleLinesModel::text), Qt::FontRole).value<QFont>().weight(),
              QFont::Normal);
    clock.seek(4);
    EXPECT_EQ(panel->currentCueID(), line(0).id);
    clock.seek(6);
    EXPECT_FALSE(panel->currentCueID()) << "a line that ends where it starts is never spoken";
    // Back to a time that had a spoken line above, so that the change of preview mode is what
    // takes it away.
    clock.seek(2.5);
    panel->setPreviewMode(BurnInPreviewMode::exactFrame);
    EXPECT_FALSE(panel->currentCueID());
    // A file on its own never has a spoken line.
    queue.remove(queue.items()[0].id);
    open("alone.srt", kSRT);
    panel->setPreviewMode(BurnInPreviewMode::playback);
    // 1.5 lies inside the first cue, from 1 to 2, so the missing spoken line is not a matter of
    // time.
    clock.seek(1.5);
    EXPECT_TRUE(panel->isStandalone());
    EXPECT_FALSE(panel->currentCueID());
}

TEST_F(EditPanel, TimesAndTextAreWrittenThroughTheTableAndEveryWriteIsAnEdit) {
    const fs::path file = open("talk.srt", kSRT);
    SubtitleLinesModel& model = *panel->model();
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.data(model.index(0, SubtitleLinesModel::start), Qt::DisplayRole).toString(), "00:00:01,000");
    // Committing the shown value again still marks the document edited.
    EXPECT_TRUE(model.setData(model.index(0, SubtitleLinesModel::start), 1.0, Qt::EditRole));
    EXPECT_TRUE(store.hasUnsavedEdits());
    // Cleared so that the check further down proves that the next writes raise the flag again.
    store.setHasUnsavedEdits(false);
    // A start after its end stays as written.
    model.setData(model.index(1, SubtitleLinesModel::start), 9.5, Qt::EditRole);
    model.setData(model.index(1, SubtitleLinesModel::text), QString("Two\nlines"), Qt::EditRole);
    EXPECT_DOUBLE_EQ(store.document()->cues[1].start, 9.5);
    EXPECT_EQ(store.document()->cues[1].text, "Two\nlines");
    EXPECT_TRUE(store.hasUnsavedEdits());
    EXPECT_FALSE(model.flags(model.index(0, SubtitleLinesModel::number)) & Qt::ItemIsEditable);

    // The field of a time cell: Return with a well-formed time writes it, anything else reverts.
    double value = 3.0;
    int writes = 0;
    // The field knows its value through a getter and a setter only, so a plain double can take the
    // place of a cue's time.
    TimecodeField field({[&] { return value; }, [&](double v) {
                             value = v;
                             ++writes;
                         }});
    struct Typed {
        const char* text;
        double value;
        const char* shown;
    };
    // The digits after the separator are a decimal fraction, so ",5" is half a second, and hours
    // may be left out: 1:02.250 is 60 + 2.25 = 62.25. The last three have no fraction and are
    // turned down, so they show the value left by the second row; the order of the rows matters.
    const Typed typed[] = {{"00:01:02,5", 62.5, "00:01:02,500"}, {"1:02.250", 62.25, "00:01:02,250"},
                           {"00:00:05", 62.25, "00:01:02,250"}, {"5", 62.25, "00:01:02,250"},
                           {"", 62.25, "00:01:02,250"}};
    for (const Typed& t : typed) {
        field.setText(t.text);
        field.commit();
        EXPECT_DOUBLE_EQ(value, t.value) << t.text;
        EXPECT_EQ(field.text().toStdString(), t.shown) << t.text;
    }
    EXPECT_EQ(writes, 2);
    field.commit();
    EXPECT_EQ(writes, 3) << "committing without a change writes the same value again";
    // Changed behind the field's back, so it takes a refresh to show it. 3725.0456 is 1 h, 2 min
    // and 5.0456 s, and the milliseconds are rounded to 046 rather than cut to 045.
    value = 3725.0456;
    field.refresh();
    EXPECT_EQ(field.text().toStdString(), "01:02:05,046");
    (void)file;
}

TEST_F(EditPanel, SaveWritesTheOwnFormatAndExportMarksSavedOnlyForTheSameFileAndFormat) {
    const fs::path vtt = open("talk.vtt", "WEBVTT\n\n00:00:01.000 --> 00:00:02.000\nOne\n\n00:00:03.000 --> 00:00:04.000\nTwo\n");
    EXPECT_FALSE(panel->saveButton()->isEnabled());
    panel->model()->setData(panel->model()->index(0, SubtitleLinesModel::text), QString("Uno"), Qt::EditRole);
    EXPECT_TRUE(panel->saveButton()->isEnabled());
    EXPECT_TRUE(panel->unsavedDot()->isVisibleTo(panel.get()));
    // No format is passed: the document keeps the one it was opened with, so the file is written
    // as WEBVTT again.
    panel->save();
    EXPECT_FALSE(panel->hasUnsavedEdits());
    const std::string saved = readBytes(vtt);
    EXPECT_EQ(saved.rfind("WEBVTT", 0), 0u) << saved;
    EXPECT_NE(saved.find("Uno"), std::string::npos);

    // Export to another file, or in another format: the mark stays.
    panel->model()->setData(panel->model()->index(1, SubtitleLinesModel::text), QString("Dos"), Qt::EditRole);
    exportTo = folder / "copy.srt";
    panel->exportAs(SubtitleFormat::srt);
    ASSERT_EQ(proposed.size(), 1u);
    // The proposal joins the open file's stem with the extension of the requested format. Taking
    // filename allows for a folder in front of it.
    EXPECT_EQ(fs::path(proposed[0].first).filename(), "talk.srt");
    EXPECT_EQ(readBytes(folder / "copy.srt").rfind("1\n", 0), 0u);
    EXPECT_TRUE(panel->hasUnsavedEdits());
    exportTo = vtt;
    // The path is the open file's own, but it now holds SRT while the document is VTT, so the
    // edits still count as unsaved until the VTT export below.
    panel->exportAs(SubtitleFormat::srt);
    EXPECT_TRUE(panel->hasUnsavedEdits());
    panel->exportAs(SubtitleFormat::vtt);
    EXPECT_FALSE(panel->hasUnsavedEdits());
    // A cancelled panel does nothing.
    exportTo.reset();
    panel->model()->setData(panel->model()->index(1, SubtitleLinesModel::text), QString("Tres"), Qt::EditRole);
    panel->exportAs(SubtitleFormat::ass);
    EXPECT_TRUE(panel->hasUnsavedEdits());

    // A file whose name names no format is saved as plain text, numbered 1 to n.
    store.setHasUnsavedEdits(false);
    // The store would refuse this open while the last edit was unsaved, which is why the flag is
    // cleared first.
    const fs::path notes = open("notes.md", "first\nsecond\n");
    panel->model()->setData(panel->model()->index(0, SubtitleLinesModel::text), QString("first!"), Qt::EditRole);
    panel->save();
    EXPECT_FALSE(panel->hasUnsavedEdits());
    const std::string text = readBytes(notes);
    EXPECT_NE(text.find("first!"), std::string::npos);
    // Plain text carries no time lines, so the arrow between two times must be absent.
    EXPECT_EQ(text.find("-->"), std::string::npos) << text;
}

// The unsaved mark has to outlive a failed write: closeStandaloneFile goes by it, and a cleared
// mark would let the file close with the changes lost.
TEST_F(EditPanel, AFailedSaveShowsWhyAndKeepsTheEdits) {
    const fs::path file = open("talk.srt", kSRT);
    panel->model()->setData(panel->model()->index(0, SubtitleLinesModel::text), QString("changed"), Qt::EditRole);
    // The folder goes away: the write cannot land.
    fs::remove_all(folder);
    panel->save();
    ASSERT_TRUE(panel->saveError());
    EXPECT_TRUE(panel->hasUnsavedEdits());
    EXPECT_EQ(store.url(), file);
    panel->clearSaveError();
    EXPECT_FALSE(panel->saveError());
}

TEST_F(EditPanel, AQueueJobsDocumentIsSavedToItsFileAndMarkedSaved) {
    fs::create_directories(folder);
    const fs::path file = folder / "clip.srt";
    const platform::Uuid id = addJob(sixLines(), file);
    panel->setItemID(id);
    EXPECT_FALSE(panel->isStandalone());
    EXPECT_FALSE(panel->closeButton()->isVisibleTo(panel.get()));
    panel->setSelection({line(0).id});
    panel->deleteSelectedLines();
    // Read from the queue and not from the panel: the job holds the document and its flag, and the
    // panel edits them there.
    EXPECT_TRUE(queue.item(id)->burnIn->hasUnsavedEdits);
    panel->save();
    EXPECT_FALSE(queue.item(id)->burnIn->hasUnsavedEdits);
    const std::string saved = readBytes(file);
    // The first line was deleted, so the file opens with the second, from 2 to 3.5 seconds, under
    // number 1.
    EXPECT_EQ(saved.rfind("1\n00:00:02,000 --> 00:00:03,500\nline 2", 0), 0u) << saved;

    // A job without a file of its own asks where to export in its own format.
    const platform::Uuid loose = addJob(sixLines());
    queue.remove(id);
    panel->setItemID(loose);
    panel->setSelection({line(0).id});
    panel->deleteSelectedLines();
    exportTo = folder / "chosen.srt";
    panel->save();
    // Exactly one question so far, which also shows that the earlier save, with a file of its own,
    // asked nothing. The format is the one a new SubtitleDocumentModel starts with, as sixLines
    // sets none.
    ASSERT_EQ(proposed.size(), 1u);
    EXPECT_EQ(proposed[0].second, SubtitleFormat::srt);
    EXPECT_TRUE(fs::exists(folder / "chosen.srt"));
}

TEST_F(EditPanel, AStandaloneFileClosesOnlyWhenClean) {
    open("talk.srt", kSRT);
    EXPECT_TRUE(panel->isStandalone());
    EXPECT_TRUE(panel->closeButton()->isVisibleTo(panel.get()));
    EXPECT_TRUE(panel->standaloneCaption()->isVisibleTo(panel.get()));
    EXPECT_EQ(panel->lineCountLabel()->text().toStdString(), "2 lines");
    // Even an empty new line is an unsaved edit, enough to keep the file open.
    panel->addLine();
    panel->closeStandaloneFile();
    EXPECT_TRUE(store.document());
    EXPECT_EQ(store.notice(), "Save the changes first, or export a copy.");
    EXPECT_TRUE(panel->noticeLabel()->isVisibleTo(panel.get()));
    store.setHasUnsavedEdits(false);
    panel->closeStandaloneFile();
    EXPECT_FALSE(store.document());
    EXPECT_FALSE(panel->isStandalone());
}

namespace {

// What the table's model told its views since the last clear.
struct TableSignals {
    // Rows and columns are both inclusive. The signals for inserted and removed rows carry no
    // columns, so left and right are 0 there.
    struct Range {
        int first, last, left, right;
        bool operator==(const Range&) const = default;
    };
    // The connections have context as their receiver, so they end when this object does. The
    // lambdas write through this, so the object has to stay where it was built.
    explicit TableSignals(QAbstractItemModel& model) {
        QObject::connect(&model, &QAbstractItemModel::dataChanged, &context,
                         [this](const QModelIndex& tl, const QModelIndex& br) {
                             changed.push_back({tl.row(), br.row(), tl.column(), br.column()});
                         });
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, &context,
                         [this](const QModelIndex&, int a, int b) { inserted.push_back({a, b, 0, 0}); });
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved, &context,
                         [this](const QModelIndex&, int a, int b) { removed.push_back({a, b, 0, 0}); });
        QObject::connect(&model, &QAbstractItemModel::modelReset, &context, [this] { ++resets; });
    }
    void clear() {
        changed.clear();
        inserted.clear();
        removed.clear();
        resets = 0;
    }
    QObject context;
    std::vector<Range> changed, inserted, removed;
    int resets = 0;
};

// The cue at index i runs from 3i to 3i + 2.5. Odd indexes get two lines of text and even ones a
// single line, so both kinds are on show from the first rows on.
SubtitleDocumentModel filmLength(int count) {
    SubtitleDocumentModel doc;
    doc.cues.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        doc.cues.push_back(cue(i * 3.0, i * 3.0 + 2.5,
                               i % 2 ? "Line " + std::to_string(i + 1) + "\nand its second line"
                                     : "Line " + std::to_string(i + 1)));
    doc.reindex();
    return doc;
}

// Lets the table lay out and paint what changed.
void settle() {
    // Several short rounds, because work done in one can queue more for the next, as a layout does
    // with a repaint.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

}  // namespace

// A feature film holds thousands of lines: an edit tells the table about the rows it changed
// only, and the table reads only the cells it shows, however long the file.
TEST_F(EditPanel, AnEditOfAFilmLengthFileSignalsOnlyItsRowsAndReadsOnlyShownCells) {
    constexpr int kLines = 20000;
    const platform::Uuid id = addJob(filmLength(kLines));
    panel->setItemID(id);
    // The size limits how many rows are on show, and with them the number of cells that may be
    // read.
    panel->resize(420, 640);
    panel->show();
    settle();
    SubtitleLinesModel& model = *panel->model();
    QTableView& table = *panel->table();
    ASSERT_EQ(model.rowCount(), kLines);
    // One row height for all, room for a two-line cue.
    const int lineSpacing = QFontMetrics(table.font()).lineSpacing();
    // Row 0 has one line of text and row 1 has two, so equal heights show that a row's height does
    // not depend on its text.
    EXPECT_GE(table.rowHeight(0), 2 * lineSpacing);
    EXPECT_EQ(table.rowHeight(1), table.rowHeight(0));
    EXPECT_EQ(table.rowHeight(kLines - 1), table.rowHeight(0));

    // A keystroke in a text cell's editor, the way a person types.
    const QModelIndex typedAt = model.index(2, SubtitleLinesModel::text);
    table.setCurrentIndex(typedAt);
    table.edit(typedAt);
    settle();
    auto* editor = table.findChild<QPlainTextEdit*>("cueTextEditor");
    ASSERT_TRUE(editor);
    // After an insertion or deletion the later rows change in their number cell alone, so the
    // expected range covers that one column.
    const auto lastRows = [](int from, int to) {
        return TableSignals::Range{from, to, SubtitleLinesModel::number, SubtitleLinesModel::number};
    };
    using Range = TableSignals::Range;
    struct Case {
        const char* what;
        std::function<void()> edit;
        std::vector<Range> changed, inserted, removed;
    };
    // The cases run in this order on one document and build on each other, and the later row
    // numbers count on it. The first needs the editor opened above, before another case changes
    // the selection.
    const Case cases[] = {
        {"a typed letter", [&] { editor->insertPlainText("x"); },
         {{2, 2, SubtitleLinesModel::text, SubtitleLinesModel::text}}, {}, {}},
        {"a start time far down",
         [&] { model.setData(model.index(12000, SubtitleLinesModel::start), 36001.0, Qt::EditRole); },
         {{12000, 12000, SubtitleLinesModel::start, SubtitleLinesModel::start}}, {}, {}},
        {"an end time",
         [&] { model.setData(model.index(0, SubtitleLinesModel::end), 2.75, Qt::EditRole); },
         {{0, 0, SubtitleLinesModel::end, SubtitleLinesModel::end}}, {}, {}},
        // The lines after an insertion or deletion are numbered again.
        {"a line added after the sixth",
         [&] {
             // The new line takes row 6 and brings the file to 20001 lines, so rows 7 to 20000 get
             // new numbers.
             panel->setSelection({line(5).id});
             panel->addLine();
         },
         {lastRows(7, kLines)}, {{6, 6, 0, 0}}, {}},
        {"two lines deleted apart",
         [&] {
             // Removal goes from the back, row 9000 and then row 1, so the smaller row number
             // still holds when its turn comes. 19999 lines are left, numbered again from row 1 to
             // row 19998.
             panel->setSelection({line(1).id, line(9000).id});
             panel->deleteSelectedLines();
         },
         {lastRows(1, kLines - 2)}, {}, {{9000, 9000, 0, 0}, {1, 1, 0, 0}}},
        {"an edit through the panel that changes nothing", [&] { panel->edit([](SubtitleDocumentModel&) {}); }, {}, {}, {}},
    };
    // Connected after the document was loaded and the editor opened, so the signals from those
    // steps are not counted.
    TableSignals seen(model);
    for (const Case& c : cases) {
        seen.clear();
        const std::uint64_t before = model.cellReads();
        c.edit();
        // Painting happens in here, so the reads are counted after it and include what the table
        // fetched to redraw itself.
        settle();
        const std::uint64_t reads = model.cellReads() - before;
        EXPECT_EQ(seen.changed, c.changed) << c.what;
        EXPECT_EQ(seen.inserted, c.inserted) << c.what;
        EXPECT_EQ(seen.removed, c.removed) << c.what;
        // A reset would give the right content too, but it makes a view drop its selection and
        // start over.
        EXPECT_EQ(seen.resets, 0) << c.what;
        // The shown rows' cells with their roles, not the file's.
        EXPECT_LT(reads, 2000u) << c.what;
    }
    // The table still shows the document row for row.
    for (const int row : {0, 1, 2, 5, 6, 7, 8998, 8999, 11999, kLines - 2}) {
        // The chosen rows lie on both sides of each insertion and deletion. The line whose start
        // was changed went from row 12000 to 12001 with the added line and to 11999 with the two
        // deletions.
        const SubtitleCue& shown = line(static_cast<std::size_t>(row));
        EXPECT_EQ(model.data(model.index(row, SubtitleLinesModel::text), Qt::DisplayRole).toString().toStdString(),
                  shown.text) << row;
        EXPECT_EQ(model.data(model.index(row, SubtitleLinesModel::number), Qt::DisplayRole).toString(),
                  QString::number(shown.index)) << row;
        EXPECT_EQ(model.rowOf(shown.id), row);
        EXPECT_EQ(model.idAt(row), shown.id);
    }
    EXPECT_EQ(line(1).text, "Line 3x") << "the typed line moved up with the deletion above it";
    EXPECT_DOUBLE_EQ(line(11999).start, 36001.0) << "the row moved up with the deletion above it";
}

// Another document, or one put in a new order, starts the table over; the rows then find their
// cues by id again.
TEST_F(EditPanel, ReorderedOrReplacedLinesStartTheTableOver) {
    const platform::Uuid id = addJob(sixLines());
    panel->setItemID(id);
    SubtitleLinesModel& model = *panel->model();
    TableSignals seen(model);
    const platform::Uuid first = line(0).id;
    // A swap changes neither the number of lines nor their ids, only the order, and must still be
    // noticed.
    panel->edit([](SubtitleDocumentModel& d) { std::swap(d.cues[0], d.cues[5]); });
    EXPECT_EQ(seen.resets, 1);
    EXPECT_EQ(model.rowOf(first), 5);
    EXPECT_EQ(model.data(model.index(0, SubtitleLinesModel::text), Qt::DisplayRole).toString(), "line 6");

    seen.clear();
    const platform::Uuid other = addJob(filmLength(3));
    panel->setItemID(other);
    EXPECT_EQ(seen.resets, 1);
    EXPECT_EQ(model.rowCount(), 3);
    // An id from the former document has no row, and rowOf answers with an empty value.
    EXPECT_FALSE(model.rowOf(first));
    EXPECT_EQ(model.data(model.index(2, SubtitleLinesModel::text), Qt::DisplayRole).toString(), "Line 3");
}

// The unsaved mark follows the file's name; the flexible space lies between it and the count,
// and a long name is shortened rather than pushing the count out.
TEST_F(EditPanel, TheUnsavedMarkSitsRightAfterTheFileName) {
    const struct {
        const char* name;
        int width;
    } cases[] = {{"talk.srt", 420}, {"a-rather-long-name-of-a-subtitle-file-from-the-client.srt", 300}};
    for (const auto& c : cases) {
        store.close();
        open(c.name, kSRT);
        panel->resize(c.width, 500);
        panel->show();
        // An edit is what brings up the unsaved mark, whose place is measured below.
        panel->model()->setData(panel->model()->index(0, SubtitleLinesModel::text), QString("Uno"), Qt::EditRole);
        QCoreApplication::processEvents();
        QWidget* name = panel->titleLabel();
        QWidget* dot = panel->unsavedDot();
        QWidget* count = panel->lineCountLabel();
        ASSERT_TRUE(dot->isVisible()) << c.name;
        // Positions are turned into the panel's coordinates, so they can be compared whatever
        // widget each label lies in.
        const int nameEnd = name->mapTo(panel.get(), QPoint(name->width(), 0)).x();
        const int dotStart = dot->mapTo(panel.get(), QPoint(0, 0)).x();
        const int countStart = count->mapTo(panel.get(), QPoint(0, 0)).x();
        EXPECT_LE(dotStart - nameEnd, 12) << c.name;
        // A label wider than its text would take up the free space itself, and the mark would then
        // sit far from the last letter even though it touches the label.
        EXPECT_LE(name->width(), name->sizeHint().width()) << c.name;
        EXPECT_GE(countStart - (dotStart + dot->width()), 6) << c.name;
        EXPECT_LE(count->mapTo(panel.get(), QPoint(count->width(), 0)).x(), c.width) << c.name;
        store.setHasUnsavedEdits(false);
    }
}

// A line's text is written when its content changes; opening its field and leaving it, or
// typing back what was there, leaves the document as it was saved.
TEST_F(EditPanel, LeavingATextFieldWithoutAChangeLeavesTheFileSaved) {
    // A typed letter is written at once, so typing s and taking it back passes through "Ones": the
    // document counts as edited although its text ends as "One".
    const struct {
        const char* what;
        const char* typed;  // appended to the line's text; "\b" takes the last character back
        bool edited;
        const char* text;
    } cases[] = {{"opened and left", "", false, "One"},
                 {"a word added", " more", true, "One more"},
                 {"typed and taken back", "s\b", true, "One"}};
    for (const auto& c : cases) {
        store.close();
        open("talk.srt", kSRT);
        panel->resize(420, 500);
        panel->show();
        QTableView* table = panel->table();
        const QModelIndex cell = panel->model()->index(0, SubtitleLinesModel::text);
        table->setCurrentIndex(cell);
        table->edit(cell);
        QCoreApplication::processEvents();
        auto* editor = qobject_cast<QPlainTextEdit*>(table->indexWidget(cell));
        ASSERT_TRUE(editor) << c.what;
        // Typing has to start behind the existing text, or "One more" would not come out.
        editor->moveCursor(QTextCursor::End);
        for (const char* k = c.typed; *k; ++k) {
            if (*k == '\b') editor->textCursor().deletePreviousChar();
            else editor->insertPlainText(QString(QChar(*k)));
        }
        // The field loses focus to the table, which closes the editor.
        table->setCurrentIndex(panel->model()->index(1, SubtitleLinesModel::number));
        QCoreApplication::processEvents();
        EXPECT_FALSE(table->indexWidget(cell)) << c.what << ": the editor closed";
        // A closed editor is deleted later, through a posted event. Sending such events here
        // clears it away before the next round reopens the file.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(store.hasUnsavedEdits(), c.edited) << c.what;
        EXPECT_EQ(store.document()->cues[0].text, c.text) << c.what;
        store.setHasUnsavedEdits(false);
    }
}

// While the video plays, the table slides (not jumps) to centre the line being spoken; paused,
// or with following off, a change of the spoken line leaves the table where it is.
TEST_F(EditPanel, TheSpokenLineSlidesIntoTheMiddleOnlyWhilePlayingAndFollowing) {
    const fs::path video = folder / "talk.mp4";
    enctest::makeClip(video, "320x180", 8);
    SubtitleDocumentModel doc;
    // Eighty cues of a tenth of a second cover 0 to 8 s. The seeks below aim at the middle of a
    // cue, as 6.05 does for row 60, which runs from 6.0 to 6.1.
    for (int i = 0; i < 80; ++i) doc.cues.push_back(cue(i * 0.1, i * 0.1 + 0.1, "line " + std::to_string(i + 1)));
    doc.reindex();
    addJob(doc, folder / "talk.srt");
    panel->setItemID(queue.items()[0].id);
    panel->resize(360, 320);
    panel->show();
    clock.load(video, false);
    ASSERT_TRUE(waitFor([&] { return clock.hasVideo(); }));
    QTableView* table = panel->table();
    QScrollBar* bar = table->verticalScrollBar();
    // The first case leaves the table near row 60. The seeks to 2.05 and 1.05, rows 20 and 10,
    // would therefore move it visibly if it followed them.
    const struct {
        const char* what;
        bool playing;
        bool follows;
        double at;
        bool slides;
    } cases[] = {{"playing and following", true, true, 6.05, true},
                 {"paused", false, true, 2.05, false},
                 {"following off", true, false, 1.05, false}};
    for (const auto& c : cases) {
        panel->setFollowsPlayback(c.follows);
        // togglePlayback flips the state, so it is called only when the state differs from the
        // wanted one.
        if (clock.isPlaying() != c.playing) clock.togglePlayback();
        ASSERT_TRUE(waitFor([&] { return clock.isPlaying() == c.playing; })) << c.what;
        const int before = bar->value();
        clock.seek(c.at);
        // Read before events are processed again, so a sliding table is still at its old place and
        // a jump would already show.
        const int atOnce = bar->value();
        // Paused so that the spoken line stops changing; a slide that has begun still runs to its
        // end during the wait below.
        if (clock.isPlaying()) clock.togglePlayback();
        ASSERT_TRUE(waitFor([&] { return !clock.isPlaying(); })) << c.what;
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < SubtitleEditPanel::followScrollMilliseconds * 3) QCoreApplication::processEvents();
        if (!c.slides) {
            EXPECT_EQ(bar->value(), before) << c.what;
            continue;
        }
        EXPECT_EQ(atOnce, before) << c.what << ": the table slides rather than jumping";
        // Asked from the panel and not worked out from 6.05, since playback may have gone on to a
        // later line before it paused.
        const auto spoken = panel->currentCueID();
        ASSERT_TRUE(spoken) << c.what;
        const auto row = panel->model()->rowOf(*spoken);
        ASSERT_TRUE(row) << c.what;
        const QRect shown = table->visualRect(panel->model()->index(static_cast<int>(*row), 0));
        const int middle = table->viewport()->height() / 2;
        EXPECT_TRUE(table->viewport()->rect().contains(shown.center())) << c.what;
        // Two row heights of slack, as the line need not come to rest on the exact middle.
        EXPECT_LE(std::abs(shown.center().y() - middle), shown.height() * 2) << c.what << ": near the middle";
    }
}
