// The editor's projects draw and export their subtitles with the Burn In page's style while
// they have none of their own, and follow the page as it changes the style.
#include "EncodeQueueTestSupport.h"

#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/workspace/BurnInStyleSource.h"
#include "Tavlen/tools/burnin/BurnInPageStyle.h"

#include <QSignalSpy>

using namespace tavlen;

TEST(BurnInPageStyle, ProjectsTakeThePagesStyleUntilTheyHaveTheirOwn) {
    mediatest::app();
    auto queue = enctest::makeQueue("_sub");
    BurnInStyle first = BurnInStyle::builtInPresets().at(1);
    queue->setBurnInStyle(first);
    ProjectServices services;
    services.burnInStyle = followBurnInStyle(*queue);
    VideoEditProject project(services);
    EXPECT_EQ(project.subtitleStyle(), first) << "the page's style when the project was made";

    QSignalSpy changed(services.burnInStyle.get(), &BurnInStyleSource::styleChanged);
    BurnInStyle edited = first;
    edited.fontSize = 90;
    edited.position = SubtitlePosition::topLeft;
    queue->setBurnInStyle(edited);
    EXPECT_EQ(project.subtitleStyle(), edited) << "and as the page edits it";
    EXPECT_EQ(changed.count(), 1) << "the preview hears of it";

    TimelineState own = project.state();
    own.projectSubtitleStyle = BurnInStyle::builtInPresets().back();
    project.setState(own);
    queue->setBurnInStyle(first);
    EXPECT_EQ(project.subtitleStyle(), BurnInStyle::builtInPresets().back()) << "the project's own style wins";
    project.useBurnInSubtitleStyle();
    EXPECT_EQ(project.subtitleStyle(), first);
}
