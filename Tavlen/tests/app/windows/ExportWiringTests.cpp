// The export sheet follows the editor's switch both ways: on opens one sheet, off (a scripted
// run's "dismiss") closes it, and on again opens a new one.
#include "Tavlen/app/windows/ExportWiring.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/shell/SmokeUIRequests.h"
#include "Tavlen/editor/shell/VideoEditView.h"
#include "Tavlen/export/VideoEditExporter.h"
#include "Tavlen/export/ui/VideoEditExportSheet.h"
#include "Tavlen/tests/editor/ProjectTestQt.h"

#include <gtest/gtest.h>

using namespace tavlen;
using namespace tavlen::testing;

namespace {
int shownSheets(const VideoEditView& view) {
    int n = 0;
    for (auto* s : view.findChildren<VideoEditExportSheet*>(QString(), Qt::FindDirectChildrenOnly)) n += s->isVisible();
    return n;
}
}  // namespace

TEST(ExportWiring, ScriptedWordsOpenAndCloseTheExportSheet) {
    ensureApplication();
    VideoEditProject project;
    VideoEditView view(project, EditorHost::mainWindow, nullptr, {});
    attachExport(view, VideoEditExporter::shared());
    view.show();
    SmokeUIRequests::shared().send("export");
    EXPECT_EQ(shownSheets(view), 1);
    SmokeUIRequests::shared().send("export");
    EXPECT_EQ(shownSheets(view), 1) << "opening it while it is open changes nothing";
    SmokeUIRequests::shared().send("dismiss");
    EXPECT_EQ(shownSheets(view), 0);
    EXPECT_FALSE(view.showsExportSheet());
    // Before the closed sheet is deleted, a new request opens a new one.
    SmokeUIRequests::shared().send("export");
    EXPECT_EQ(shownSheets(view), 1);
    EXPECT_TRUE(view.showsExportSheet());
    SmokeUIRequests::shared().send("dismiss");
    QCoreApplication::processEvents();
}
