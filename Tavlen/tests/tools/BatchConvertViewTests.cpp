// The batch-convert tool's view: its empty prompt, the rows it shows for listed and converted
// files, which buttons it offers when, drops and the open panels, and the one shared model
// that keeps everything while the view is made again.
#include "EncodeQueueTestSupport.h"

#include "Tavlen/tools/BatchConvertModel.h"
#include "Tavlen/tools/batch/BatchConvertView.h"
#include "Tavlen/editor/widgets/ElidedLabel.h"
#include "Tavlen/tools/queueviews/QueueStatusSymbol.h"

#include <QComboBox>
#include <QDropEvent>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>

using namespace tavlen;
using namespace enctest;

namespace {

const char* kCue = "1\n00:00:00,000 --> 00:00:01,000\nHi\n";

struct BatchTool {
    BatchTool() {
        mediatest::app();
        folder = scratch("batch-view");
        BatchConvertView::Services s;
        s.model = &model;
        // An empty panelFiles plays a cancelled file panel: the count still goes up, but done is
        // not called.
        s.pickFiles = [this](QWidget*, std::function<void(std::vector<fs::path>)> done) {
            ++panelsOpened;
            if (!panelFiles.empty()) done(panelFiles);
        };
        // Unlike the file panel, this one calls done even when cancelled; an empty optional
        // carries the cancel.
        s.pickFolder = [this](QWidget*, std::function<void(std::optional<fs::path>)> done) { done(panelFolder); };
        view = std::make_unique<BatchConvertView>(s);
        view->resize(640, 420);
        view->show();
    }
    ~BatchTool() {
        // The view goes before its folder is deleted and while the model it points to still
        // exists.
        view.reset();
        // With an error code the removal reports failure instead of throwing, which would end the
        // program from inside a destructor.
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
    fs::path write(const std::string& name, const std::string& text = kCue) {
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // the file is complete before its path is returned. Binary mode keeps the line ends as
        // written.
        std::ofstream(folder / name, std::ios::binary) << text;
        return folder / name;
    }
    // The status cell of each row, top to bottom.
    std::vector<ElidedLabel*> statusCells() const {
        std::vector<ElidedLabel*> cells;
        for (int i = 0; i < view->list()->count(); ++i)
            cells.push_back(view->list()->itemWidget(view->list()->item(i))->findChild<ElidedLabel*>("batchRowStatus"));
        return cells;
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (int i = 0; i < view->list()->count(); ++i)
            out.push_back(view->list()->itemWidget(view->list()->item(i))
                              ->findChild<ElidedLabel*>("batchRowName")->fullText().toStdString());
        return out;
    }
    // Sends the enter event before the drop, as Qt does for a real drag, and expects the view to
    // accept both. The closing event pass lets work that the drop has queued run before the caller
    // looks at the rows.
    void drop(const QList<QUrl>& urls) {
        QMimeData data;
        data.setUrls(urls);
        QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view.get(), &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent event(QPointF(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view.get(), &event);
        EXPECT_TRUE(event.isAccepted());
        QCoreApplication::processEvents();
    }
    void convert() {
        view->convertButton()->click();
        QCoreApplication::processEvents();
    }

    // Declared before the view, which is handed its address: members are destroyed in reverse
    // order, so the model outlives the view.
    BatchConvertModel model;
    fs::path folder;
    std::vector<fs::path> panelFiles;
    std::optional<fs::path> panelFolder;
    int panelsOpened = 0;
    std::unique_ptr<BatchConvertView> view;
};

QUrl fileUrl(const fs::path& p) { return QUrl::fromLocalFile(QString::fromStdString(p.string())); }

// Pixels the widget paints over a transparent ground.
int inkedPixels(QWidget& widget) {
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    // The ground starts fully transparent, so whatever alpha is found later was painted by the
    // widget.
    image.fill(Qt::transparent);
    // Without the DrawWindowBackground flag the widget's background stays out of the image; with
    // it, the whole area could count as ink.
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    // Alpha runs from 0 to 255, and a pixel counts above 60, so the faintest antialiased edges are
    // left out.
    int inked = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 60) ++inked;
    return inked;
}

}  // namespace

TEST(BatchConvertTool, AnEmptyListPromptsAndOffersOnlyWhatCanRun) {
    BatchTool tool;
    // isVisible needs the parents shown too, which holds because the constructor has already shown
    // the view.
    EXPECT_TRUE(tool.view->emptyPrompt()->isVisible());
    EXPECT_FALSE(tool.view->list()->isVisible());
    EXPECT_EQ(tool.view->emptyPrompt()->text(), "Drop subtitle files here, or click Add Files…");
    EXPECT_EQ(tool.view->addFilesButton()->text(), "Add Files…");
    EXPECT_TRUE(tool.view->addFilesButton()->isEnabled());
    EXPECT_FALSE(tool.view->clearButton()->isEnabled());
    EXPECT_FALSE(tool.view->convertButton()->isEnabled());
    EXPECT_EQ(tool.view->folderLabel()->fullText(), "Same as source");
    QStringList formats;
    for (int i = 0; i < tool.view->targetPicker()->count(); ++i) formats << tool.view->targetPicker()->itemText(i);
    // The order matters as well as the names: the panels test activates index 2 and expects VTT.
    EXPECT_EQ(formats, (QStringList{"Text", "SRT", "VTT", "ASS", "SSA"}));
    EXPECT_EQ(tool.view->targetPicker()->currentText(), "SRT");
    EXPECT_GE(tool.view->minimumWidth(), 520);
    EXPECT_GE(tool.view->minimumHeight(), 360);
}

TEST(BatchConvertTool, ADropListsOnlySubtitleFilesOnce) {
    BatchTool tool;
    const fs::path a = tool.write("a.srt"), b = tool.write("Lecture.VTT"), notes = tool.write("notes.md"),
                   video = tool.write("clip.mp4", "not really");
    // The mixed list holds two files to take and three to refuse. The upper-case VTT extension is
    // taken, while the web address is refused although it ends in .srt, because it is not a local
    // file. The accepted files keep the order of the drop.
    tool.drop({fileUrl(a), fileUrl(notes), fileUrl(video), QUrl("https://example.com/x.srt"), fileUrl(b)});
    EXPECT_EQ(tool.model.files(), (std::vector<fs::path>{a, b}));
    EXPECT_EQ(tool.names(), (std::vector<std::string>{"a.srt", "Lecture.VTT"}));
    EXPECT_FALSE(tool.view->emptyPrompt()->isVisible());
    EXPECT_TRUE(tool.view->clearButton()->isEnabled());
    EXPECT_TRUE(tool.view->convertButton()->isEnabled());
    // A listed file's format shows until it is converted.
    std::vector<ElidedLabel*> cells = tool.statusCells();
    // An assertion, not an expectation, because the next lines index the cells and would read past
    // a short list.
    ASSERT_EQ(cells.size(), 2u);
    EXPECT_EQ(cells[0]->fullText(), "SRT");
    EXPECT_EQ(cells[1]->fullText(), "VTT");
    // Each row starts with the text page, drawn in the row's ink.
    for (int i = 0; i < tool.view->list()->count(); ++i) {
        auto* symbol = tool.view->list()->itemWidget(tool.view->list()->item(i))->findChild<QueueStatusSymbol*>("batchRowSymbol");
        ASSERT_TRUE(symbol);
        EXPECT_EQ(symbol->mark(), QueueStatusSymbol::Mark::document);
        // A symbol that painted nothing would give 0, so more than 20 inked pixels shows that the
        // page is really drawn.
        EXPECT_GT(inkedPixels(*symbol), 20);
    }

    tool.convert();
    // Taken after the conversion, so the second drop is tested against a result and not against an
    // empty status.
    const std::string status = tool.model.statuses().at(a);
    tool.drop({fileUrl(a)});
    EXPECT_EQ(tool.model.files().size(), 2u) << "dropped again, listed once";
    EXPECT_EQ(tool.model.statuses().at(a), status) << "and its status stays";
}

TEST(BatchConvertTool, EachRowShowsItsOwnResultWhenTheBatchReturns) {
    BatchTool tool;
    const fs::path good = tool.write("good.srt"), gone = tool.write("gone.srt"), other = tool.write("other.srt");
    tool.panelFiles = {good, gone, other};
    tool.view->addFilesButton()->click();
    // Deleted after it was listed, so the file fails during the conversion and not when it is
    // added. It stands between two good files to show that the batch goes on past it.
    fs::remove(gone);
    // Set on the model and not through the picker, so the picker has to follow a change that it
    // did not make.
    tool.model.setTarget(SubtitleFormat::vtt);
    EXPECT_EQ(tool.view->targetPicker()->currentText(), "VTT");

    // Converted inside the button's action: every row has its result when the click returns.
    tool.view->convertButton()->click();
    EXPECT_TRUE(tool.view->convertButton()->isEnabled());
    EXPECT_EQ(tool.view->findChild<QPushButton*>("batchCancel"), nullptr) << "no way to cancel";

    std::vector<ElidedLabel*> cells = tool.statusCells();
    ASSERT_EQ(cells.size(), 3u);
    ASSERT_EQ(tool.model.statuses().size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        // Statuses are keyed by path and have no row order of their own; the file list gives the
        // path that belongs to row i.
        const std::string line = tool.model.statuses().at(tool.model.files()[i]);
        EXPECT_EQ(cells[i]->fullText().toStdString(), line);
        // rfind with position 0 can match at the start of the line alone, which makes it a prefix
        // test.
        const bool converted = line.rfind("✓ ", 0) == 0;
        const QColor ink = cells[i]->palette().color(QPalette::WindowText);
        // A converted row needs more green than red in its ink, a failed one more red than green.
        // Comparing the two channels leaves the exact shades free to differ.
        EXPECT_EQ(converted ? ink.green() > ink.red() : ink.red() > ink.green(), true) << line;
    }
    EXPECT_EQ(cells[0]->fullText(), "✓ good.vtt");
    EXPECT_TRUE(fs::exists(tool.folder / "good.vtt"));
    EXPECT_TRUE(cells[1]->fullText().startsWith("✗ ")) << cells[1]->fullText().toStdString();
    EXPECT_EQ(cells[2]->fullText(), "✓ other.vtt") << "a failure does not stop the batch";
}

TEST(BatchConvertTool, ThePanelsAddFilesAsChosenAndPickTheFolder) {
    BatchTool tool;
    const fs::path readme = tool.write("readme.md"), a = tool.write("a.srt");
    // One file without a subtitle extension and one chosen twice: the first must be kept, the
    // repeat must be listed once.
    tool.panelFiles = {readme, a, a};
    tool.view->addFilesButton()->click();
    EXPECT_EQ(tool.panelsOpened, 1);
    // The panel's own choice gets no extension test; such a file shows no format.
    EXPECT_EQ(tool.model.files(), (std::vector<fs::path>{readme, a}));
    EXPECT_TRUE(tool.statusCells()[0]->fullText().isEmpty());
    tool.convert();
    // The file had no format to show, yet it is still tried, and the failure appears in its own
    // row.
    EXPECT_TRUE(tool.statusCells()[0]->fullText().startsWith("✗ "));

    const fs::path out = tool.folder / "converted";
    fs::create_directories(out);
    tool.panelFolder = std::nullopt;  // the panel was cancelled
    tool.view->outputFolderButton()->click();
    EXPECT_EQ(tool.view->folderLabel()->fullText(), "Same as source");
    tool.panelFolder = out;
    tool.view->outputFolderButton()->click();
    EXPECT_EQ(tool.model.outputDirectory(), out);
    EXPECT_EQ(tool.view->folderLabel()->fullText(), "converted");

    // Emitting the signal by hand imitates a user's choice without moving the picker's current
    // index. Index 2 is VTT in the order Text, SRT, VTT, ASS, SSA.
    tool.view->targetPicker()->activated(2);
    EXPECT_EQ(tool.model.target(), SubtitleFormat::vtt);
    tool.view->clearButton()->click();
    EXPECT_TRUE(tool.model.files().empty());
    EXPECT_TRUE(tool.model.statuses().empty());
    EXPECT_TRUE(tool.view->emptyPrompt()->isVisible());
    EXPECT_EQ(tool.model.target(), SubtitleFormat::vtt) << "Clear keeps the format";
    EXPECT_EQ(tool.view->folderLabel()->fullText(), "converted") << "and the folder";
}

TEST(BatchConvertTool, DeleteRemovesTheChosenRowsAndAViewMadeAgainShowsTheSameList) {
    BatchTool tool;
    const fs::path a = tool.write("a.srt"), b = tool.write("b.srt"), c = tool.write("c.srt");
    tool.drop({fileUrl(a), fileUrl(b), fileUrl(c)});
    // Rows count from zero, so row 1 is b.srt, and a and c must remain.
    tool.view->list()->setCurrentRow(1);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    // The key goes straight to the list, so the test does not depend on which widget has the
    // focus.
    QCoreApplication::sendEvent(tool.view->list(), &press);
    EXPECT_EQ(tool.model.files(), (std::vector<fs::path>{a, c}));
    tool.convert();

    BatchConvertView::Services s;
    s.model = &tool.model;
    // A second view on the same model while the first one is still alive. It gets no panels, since
    // nothing here opens one.
    BatchConvertView again(s);
    again.show();
    ASSERT_EQ(again.list()->count(), 2);
    auto* status = again.list()->itemWidget(again.list()->item(0))->findChild<ElidedLabel*>("batchRowStatus");
    // The target is still SRT and the output goes beside the source, where a.srt already exists,
    // so the result takes the name "a 2.srt". The new view shows it without having converted
    // anything itself.
    EXPECT_EQ(status->fullText(), "✓ a 2.srt");
}
