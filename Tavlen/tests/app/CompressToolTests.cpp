// Videos handed to the application open the compress tool with them in its queue.
#include "Tavlen/app/launch/AppDelegate.h"
#include "Tavlen/app/windows/MainWindowView.h"
#include "Tavlen/editor/workspace/MainWindowState.h"
#include "Tavlen/editor/workspace/OpenProjects.h"
#include "Tavlen/tests/app/AppTestSupport.h"
#include "Tavlen/tests/media/MediaFixtures.h"
#include "Tavlen/tools/EncodeQueue.h"
#include "Tavlen/tools/compress/CompressView.h"
#include "Tavlen/tools/queueviews/EncodeQueueListView.h"

#include <QLabel>
#include <QStackedWidget>

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace tavlen;
using namespace tavlen::testing;

namespace {

// The ids are copied first, because removing items while walking the queue's own list would
// disturb the loop.
void clearQueue(EncodeQueue& queue) {
    std::vector<platform::Uuid> ids;
    for (const EncodeItem& i : queue.items()) ids.push_back(i.id);
    for (const platform::Uuid& id : ids) queue.remove(id);
}

}  // namespace

TEST(CompressToolHandoff, MediaHandedToTheApplicationOpenTheCompressToolWithThem) {
    isolateSettings();
    EncodeQueue& queue = EncodeQueue::compress();
    // The queue is shared by the process, so items from other tests would spoil the counts below.
    clearQueue(queue);
    // Starts in another tool, so that the change to compress can only come from the handover.
    MainWindowState::shared().setSection(ToolSection::videoEdit);
    OpenProjects registry;
    AppDelegate delegate(registry);
    MainWindowView main;
    main.show();
    auto* stack = main.findChild<QStackedWidget*>("toolStack");
    ASSERT_NE(stack, nullptr);

    const fs::path movie = mediatest::fixtures().h264Audio;
    const fs::path other = mediatest::fixtures().hevcAudio;
    // The PDF between the two videos is dropped, and the videos keep their order in the queue.
    delegate.openFiles({movie, fs::path("/nowhere/letter.pdf"), other});
    EXPECT_EQ(MainWindowState::shared().section(), ToolSection::compress);
    EXPECT_EQ(stack->currentWidget(), main.compressView());
    ASSERT_TRUE(waitUntil([&] { return queue.items().size() == 2; }));
    EXPECT_EQ(queue.items()[0].inputURL, movie);
    EXPECT_EQ(queue.items()[1].inputURL, other);
    // The queue has taken the videos over, so none are left to be added a second time.
    EXPECT_TRUE(CompressHandoff::shared().pendingVideos().empty());
    // The rows show the probed facts of the real files.
    ASSERT_TRUE(waitUntil([&] { return queue.items()[0].info.has_value(); }));
    QCoreApplication::processEvents();
    const auto rows = main.compressView()->list()->rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]->nameLabel()->text().toStdString(), movie.filename().string());
    EXPECT_TRUE(rows[0]->detailsLabel()->text().startsWith("320×240"));

    // Handed over while another tool shows: taken as soon as the compress tool appears.
    MainWindowState::shared().setSection(ToolSection::batchConvert);
    // Emptied again, so that the single item awaited below must come from the second handover.
    clearQueue(queue);
    // Goes around the delegate: append() alone is enough to bring the compress tool forward.
    CompressHandoff::shared().append({movie});
    EXPECT_EQ(MainWindowState::shared().section(), ToolSection::compress);
    ASSERT_TRUE(waitUntil([&] { return queue.items().size() == 1; }));
    EXPECT_TRUE(CompressHandoff::shared().pendingVideos().empty());
    // Leaves the shared queue and section in a known state for later tests.
    clearQueue(queue);
    MainWindowState::shared().setSection(ToolSection::videoEdit);
}
