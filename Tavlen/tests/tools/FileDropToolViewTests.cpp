// Drops on the file tools from a program that quits as soon as it has sent the drop. On X11
// the files of a drag live in the program that drags them: once it has gone, the drop's data
// reads empty. The files read when the drag came in reach the tool all the same.
#include "EncodeQueueTestSupport.h"

#include "Tavlen/tools/BatchConvertModel.h"
#include "Tavlen/tools/batch/BatchConvertView.h"
#include "Tavlen/tools/compress/CompressView.h"

#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include <memory>

using namespace tavlen;
using namespace enctest;

namespace {

std::unique_ptr<QMimeData> uriList(const fs::path& folder, const std::vector<const char*>& names) {
    auto data = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    for (const char* n : names) urls.push_back(QUrl::fromLocalFile(QString::fromStdString((folder / n).string())));
    data->setUrls(urls);
    // Offered, yet nothing comes: what a drop of a program that has gone reads.
    if (names.empty()) data->setData("text/uri-list", QByteArray());
    return data;
}

}  // namespace

TEST(FileDropTools, FilesDroppedByAProgramThatQuitAtOnceReachTheTool) {
    mediatest::app();
    const fs::path folder = scratch("file-drop-tools");
    for (const char* n : {"a.mp4", "b.mov", "c.srt", "d.vtt", "notes.md"}) std::ofstream(folder / n) << "x";
    struct Case {
        const char* what;
        std::vector<const char*> entered;  // what the drag held when it came in
        std::vector<const char*> dropped;  // what the drop's data still reads
        bool left;                         // the drag left the tool before a drop came
        std::size_t videos;                // queued by the compress tool
        std::size_t subtitles;             // listed by the batch-convert tool
    };
    const std::vector<Case> cases = {
        {"the program stays", {"a.mp4", "c.srt", "notes.md"}, {"a.mp4", "c.srt", "notes.md"}, false, 1, 1},
        {"the program quit", {"a.mp4", "b.mov", "c.srt", "d.vtt", "notes.md"}, {}, false, 2, 2},
        {"the drag left, then an empty drop came", {"a.mp4", "c.srt"}, {}, true, 0, 0},
    };
    for (const Case& c : cases) {
        EncodeQueue queue("_compressed", false, std::nullopt);
        CompressHandoff handoff;
        CompressView::Services cs;
        cs.queue = &queue;
        cs.handoff = &handoff;
        CompressView compress(cs);
        BatchConvertModel model;
        BatchConvertView::Services bs;
        bs.model = &model;
        BatchConvertView batch(bs);
        for (QWidget* tool : std::initializer_list<QWidget*>{&compress, &batch}) {
            const std::unique_ptr<QMimeData> entered = uriList(folder, c.entered);
            const std::unique_ptr<QMimeData> dropped = uriList(folder, c.dropped);
            const QPointF at(40, 40);
            QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, entered.get(), Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(tool, &enter);
            if (c.left) {
                QDragLeaveEvent leave;
                QCoreApplication::sendEvent(tool, &leave);
            }
            QDropEvent drop(at, Qt::CopyAction, dropped.get(), Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(tool, &drop);
            if (!c.left) {
                EXPECT_TRUE(drop.isAccepted()) << c.what;
            }
        }
        tavlen::testing::turnEvents(50);
        EXPECT_EQ(queue.items().size(), c.videos) << c.what;
        EXPECT_EQ(model.files().size(), c.subtitles) << c.what;
        queue.cancelAll();
    }
}
