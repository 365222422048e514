// Screenshots of the shape, cover, look, text and number sections for a person to look at:
// runs only when ORVIK_INSPECTOR_SHOTS names a folder (under xvfb-run with QT_QPA_PLATFORM=xcb),
// in the interface language of ORVIK_INSPECTOR_LANGUAGE_FILE when that names a translation table.
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/edits/TextOverlayEdits.h"
#include "Tavlen/editor/inspector/VideoEditInspectorView.h"
#include "Tavlen/editor/project/Localized.h"
#include "Tavlen/editor/timeline/SettingsStore.h"
#include "Tavlen/media/playback/PlayerClock.h"
#include "Tavlen/tests/editor/ProjectTestQt.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace tavlen;

namespace {

class ItemShotsNoPreview : public PreviewEngine {
public:
    Build build(const TimelineState&) override { return {}; }
    void install(const TimelineState&, const Build&) override {}
};

TEST(InspectorItemScreenshots, ShapeCoverLookTextAndNumber) {
    const QString folder = qEnvironmentVariable("ORVIK_INSPECTOR_SHOTS");
    if (folder.isEmpty()) GTEST_SKIP() << "ORVIK_INSPECTOR_SHOTS is not set";
    tavlen::testing::ensureApplication();
    const QString table = qEnvironmentVariable("ORVIK_INSPECTOR_LANGUAGE_FILE");
    if (!table.isEmpty()) {
        QFile f(table);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QJsonObject texts = QJsonDocument::fromJson(f.readAll()).object();
        setLocalizedLookup([texts](std::string_view english) {
            const QJsonValue v = texts.value(QString::fromUtf8(english.data(), static_cast<int>(english.size())));
            return v.isString() ? v.toString().toStdString() : std::string(english);
        });
    }
    ProjectServices services;
    services.preview = std::make_shared<ItemShotsNoPreview>();
    services.settings = std::make_shared<InMemorySettingsStore>();
    services.videoEngine = [] { return std::nullopt; };
    VideoEditProject project(std::move(services));
    ShapeAnnotation arc(platform::Uuid::random(), ShapeKind::arc, 0, 1, SubtitleColor(0.2, 0.6, 1, 0.8), 6, 0.5, 0.5,
                        0.3, 0.3, -45);
    arc.animation = {ShapeAnimationKind::fade, ShapeAnimationKind::draw, 0.6, 0.6};
    ShapeAnnotation mosaic(platform::Uuid::random(), ShapeKind::mosaic, 0, 4, SubtitleColor::white, 6, 0.3, 0.3, 0.2,
                           0.1, 0);
    FilterClip look;
    look.preset = FilterPreset::warmSun;
    look.duration = 12.34;
    look.strength = 0.75;
    TextOverlay text = TextOverlayEdits::newText(0);
    text.text = "Summer in the city";
    text.style.fill = TextFill::gradient(SubtitleColor::white, SubtitleColor(1, 0.7, 0.2, 1), 90);
    text.style.stroke = TextStroke::defaultValue();
    text.style.background = TextBackground::defaultValue();
    text.animation.entrance = TextAnimationKind::focus;
    text.animation.focusStartOpacity = 1;
    text.animation.exit = TextAnimationKind::rise;
    TextOverlay number = TextOverlayEdits::newNumberRoll(0);
    number.number->prefix = "$";
    project.mutate([&](TimelineState& s) {
        s.shapes = {arc, mosaic};
        s.filters = {look};
        TextOverlayEdits::appendTextOverlayOnNewRow(s, text);
        TextOverlayEdits::appendTextOverlayOnNewRow(s, number);
    });
    QWidget window;
    window.setWindowTitle("Inspector");
    window.resize(330, 1500);
    auto* view = new VideoEditInspectorView(project, project.clock(), &project.clock().whilePaused(), {}, &window);
    view->setGeometry(0, 0, 330, 1500);
    window.show();
    struct Shot {
        const char* name;
        std::function<void()> select;
    };
    const Shot shots[] = {
        {"drawn-shape", [&] { project.selectShapes({arc.id}); }},
        {"cover", [&] { project.selectShapes({mosaic.id}); }},
        {"look", [&] { project.selectFilters({look.id}); }},
        {"text", [&] { project.selectTextOverlays({text.id}); }},
        {"number", [&] { project.selectTextOverlays({number.id}); }},
    };
    for (const Shot& shot : shots) {
        shot.select();
        for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
        EXPECT_TRUE(window.grab().save(folder + "/" + shot.name + ".png"));
    }
    setLocalizedLookup({});
}

}  // namespace
