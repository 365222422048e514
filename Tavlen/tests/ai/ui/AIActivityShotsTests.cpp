// Pictures of the AI activity banner as a user sees it in the editor's toolbar: while a slow
// tool call of an AI client runs (with its export job's share) and after the user pressed
// Stop, with the details open. Run under Xvfb with QT_QPA_PLATFORM=xcb to include the
// popovers, which are windows of their own; TAVLEN_SHOTS names the folder.
#include "Tavlen/tests/EventTurn.h"
#include "Tavlen/ai/router/AIToolRouter.h"
#include "Tavlen/ai/ui/AIActivityBanner.h"
#include "Tavlen/editor/toolbar/VideoEditWorkbenchToolbar.h"
#include "Tavlen/editor/toolbar/WorkbenchServices.h"
#include "Tavlen/tests/ai/ui/AIActivityViewsTestSupport.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <chrono>

namespace tavlen {
namespace {

using mcpkit::JSONValue;
using Phase = AIRound::Phase;

std::filesystem::path shots() {
    const QByteArray env = qgetenv("TAVLEN_SHOTS");
    const std::filesystem::path folder = env.isEmpty() ? std::filesystem::temp_directory_path() / "orvik-ai-shots"
                                                       : std::filesystem::path(env.toStdString()) / "ai";
    std::filesystem::create_directories(folder);
    return folder;
}

// The screen where there is one (the popovers are their own windows), else the window alone.
QImage picture(QWidget& window) {
    // Layout and painting settle, and the X server has the new pixels, before the grab.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    while (std::chrono::steady_clock::now() < until) tavlen::testing::turnEvents(20);
    if (QGuiApplication::platformName() == "xcb")
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect area = window.frameGeometry().adjusted(-4, -4, 4, 220);
            return screen->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
        }
    return window.grab().toImage();
}

TEST(AIActivityShots, TheBannerWhileASlowCallRunsAndAfterStop) {
    testing::AIActivityWorld world;
    VideoEditProject& project = world.registry.primary();
    AIToolRouter router;
    AIToolRouter::Projects projects;
    projects.mainProjectID = [] { return std::optional<std::string>("p1"); };
    projects.isOpen = [](const std::string& id) { return id == "p1"; };
    projects.project = [&](const std::string&) { return &project; };
    router.setProjects(projects);
    router.rounds().setJobCanceller([&](const std::string& id) { world.jobs.cancelJobs(id); });
    world.views.attach({&world.registry, &world.session, &router.rounds(), &world.jobs, &world.queue, &world.sessions});

    // A slow edit: it runs an export-like job and answers when that job ends, cancelled by
    // Stop (or, at the latest, after half a minute).
    double share = 0.43;
    bool cancelled = false;
    QObject scope;  // the call's timers go with the test
    router.setBody(mcpkit::MCPToolName::editClip, [&](const AIToolRouter::Call&, const AICallContext& context,
                                                      AIToolRouter::Done done) {
        auto answered = std::make_shared<bool>(false);
        auto answer = [answered, done] {
            if (*answered) return;
            *answered = true;
            done(AIToolResult::ok(JSONValue::object({{"done", true}}), true));
        };
        auto job = world.jobs.registerJob(AIJobs::Kind::exportVideo, context, [&cancelled, &scope, answer] {
            cancelled = true;
            QTimer::singleShot(200, &scope, answer);
        });
        job->progress = [&] { return std::optional<double>(share); };
        QTimer::singleShot(30000, &scope, answer);
    });

    QWidget window;
    window.setWindowTitle("Orvik");
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    WorkbenchServices services;
    world.views.install(services);
    VideoEditWorkbenchToolbar::Switches switches{[] { return true; }, [](bool) {}, [] {}};
    auto* bar = new VideoEditWorkbenchToolbar(project, switches, services, &window);
    column->addWidget(bar);
    auto* canvas = new QLabel(&window);
    canvas->setMinimumHeight(220);
    canvas->setAutoFillBackground(true);
    QPalette dark = canvas->palette();
    dark.setColor(QPalette::Window, QColor(24, 24, 26));
    canvas->setPalette(dark);
    column->addWidget(canvas, 1);
    window.resize(1200, 300);
    bar->setAvailableWidth(1200);
    window.show();
    ASSERT_TRUE(testing::pumpUntil([&] { return window.isVisible(); }));
    auto* banner = dynamic_cast<AIActivityBanner*>(bar->aiBanner());
    ASSERT_NE(banner, nullptr);
    EXPECT_FALSE(banner->isActive()) << "no AI work yet: no banner";
    picture(window).save(QString::fromStdString((shots() / "banner-0-idle.png").string()));

    mcpkit::MCPBridge::Request request;
    request.bridge = mcpkit::MCPBridge::version;
    request.tool = "edit_clip";
    request.client = "claude-code";
    request.session = "A";
    request.arguments = JSONValue::object({{"clip_id", "C1"}});
    std::optional<AIToolRouter::Answer> answer;
    router.handleToolCall(request, {}, [&](AIToolRouter::Answer a) { answer = std::move(a); });
    ASSERT_TRUE(testing::pumpUntil([&] { return banner->isActive(); }));
    EXPECT_FALSE(answer) << "the call still runs";
    EXPECT_EQ(banner->badge()->title().toStdString(), "AI is editing");
    // The share shows at the next of the badge's once-a-second drawings.
    ASSERT_TRUE(testing::pumpUntil([&] { return banner->badge()->percent() == "43%"; }));
    ASSERT_TRUE(testing::pumpUntil([&] { return banner->stopButton()->isVisible(); }));
    picture(window).save(QString::fromStdString((shots() / "banner-1-working.png").string()));
    banner->toggleDetails();
    ASSERT_TRUE(testing::pumpUntil([&] { return banner->details() && banner->details()->isVisible(); }));
    EXPECT_EQ(banner->statusLine(), "Claude Code is editing this project…");
    picture(window).save(QString::fromStdString((shots() / "banner-2-working-details.png").string()));
    banner->toggleDetails();

    // The share follows the job each second without a notice.
    share = 0.71;
    ASSERT_TRUE(testing::pumpUntil([&] { return banner->badge()->percent() == "71%"; }));

    banner->stopButton()->click();
    EXPECT_TRUE(cancelled) << "Stop cancels the job that stops with the project";
    EXPECT_EQ(banner->badge()->iconName(), "stop.circle");
    EXPECT_EQ(banner->badge()->title().toStdString(), "AI stopped");
    EXPECT_FALSE(banner->stopButton()->isVisible());
    picture(window).save(QString::fromStdString((shots() / "banner-3-stopped.png").string()));
    banner->toggleDetails();
    ASSERT_TRUE(testing::pumpUntil([&] { return banner->details() && banner->details()->isVisible(); }));
    EXPECT_EQ(banner->details()->statusLine()->text().toStdString(), "You stopped the AI.");
    EXPECT_TRUE(banner->details()->hideButton()->isVisible());
    picture(window).save(QString::fromStdString((shots() / "banner-4-stopped-details.png").string()));

    // The slow call still answers; the AI's next call is refused while the Stop is fresh.
    ASSERT_TRUE(testing::pumpUntil([&] { return answer.has_value(); }));
    std::optional<AIToolRouter::Answer> next;
    router.handleToolCall(request, {}, [&](AIToolRouter::Answer a) { next = std::move(a); });
    ASSERT_TRUE(next);
    EXPECT_TRUE(testing::isError(next->result));
    EXPECT_EQ(testing::resultText(next->result).rfind("The user pressed Stop on project p1 in Orvik.", 0), 0u);
    banner->details()->hideButton()->click();
    EXPECT_FALSE(banner->isActive());
}

}  // namespace
}  // namespace tavlen
