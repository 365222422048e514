// The inspector's upscale host exists from the delegate's making on: the main window's
// inspector is made before the launch finishes, and one made without the host has no presenter,
// so its "Upscale…" would name a clip that no window opens a panel for.
#include "Tavlen/app/launch/AppDelegate.h"
#include "Tavlen/cloud/upscale/ui/UpscalePanel.h"
#include "Tavlen/cloud/upscale/ui/UpscalePresenter.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/inspector/UpscaleInspectorHost.h"
#include "Tavlen/editor/inspector/VideoEditInspectorView.h"
#include "Tavlen/editor/workspace/OpenProjects.h"
#include "Tavlen/editor/workspace/UpscaleActivity.h"
#include "Tavlen/tests/app/AppTestSupport.h"
#include "Tavlen/tests/editor/QuietProject.h"
#include "Tavlen/tests/media/MediaTestApp.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace tavlen;

TEST(UpscaleHostLaunch, AnInspectorMadeBeforeTheLaunchFinishesOpensTheUpscalePanel) {
    tavlen::testing::isolateSettings();
    mediatest::app();
    OpenProjects registry;
    auto delegate = std::make_unique<AppDelegate>(registry);
    ASSERT_NE(UpscaleInspectorHost::installed(), nullptr) << "installed before didFinishLaunching";
    EXPECT_NE(delegate->spendStore(), nullptr);

    auto project = tavlen::testing::quietProject();
    EditClip clip;
    clip.sourceURL = "file:///media/films/Holiday.mov";
    clip.sourceDuration = 4;
    MediaInfo info;
    info.displaySize = {1920, 1080};
    info.duration = 10;
    info.frameRate = 24;
    clip.info = info;
    tavlen::testing::startQuietly(*project, [&](TimelineState& s) { s.mainClips = {clip}; });
    QWidget window;
    auto* inspector = new VideoEditInspectorView(*project, project->clock(), nullptr, {}, &window);
    auto* presenter = inspector->findChild<UpscalePresenter*>();
    ASSERT_NE(presenter, nullptr) << "the inspector made its window's presenter";

    // What the inspector's "Upscale…" does: the panel opens over this window.
    UpscaleActivity::shared().setPanel(UpscalePanelTarget{clip.id});
    ASSERT_NE(presenter->panel(), nullptr);
    EXPECT_EQ(presenter->panel()->parentWidget(), &window);
    presenter->panel()->reject();
    EXPECT_FALSE(UpscaleActivity::shared().panel());

    delete inspector;
    delegate.reset();
    EXPECT_EQ(UpscaleInspectorHost::installed(), nullptr) << "the host goes with the delegate";
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
