#pragma once
// What the inspector's screenshot cases share: they run only when ORVIK_INSPECTOR_SHOTS names a
// folder (under xvfb-run with QT_QPA_PLATFORM=xcb), in the interface language of
// ORVIK_INSPECTOR_LANGUAGE_FILE when that names a translation table and in the colour theme
// ORVIK_INSPECTOR_THEME names ("forest" or "classic", else the default); a project that builds no
// preview; the inspector in a window of the column's width; one picture per selection.
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/inspector/VideoEditInspectorView.h"
#include "Tavlen/editor/workspace/AppTheme.h"
#include "model/project/Localized.h"
#include "model/timeline/SettingsStore.h"
#include "Tavlen/media/playback/PlayerClock.h"
#include "Tavlen/tests/editor/ProjectTestQt.h"
#include "Tavlen/tests/editor/inspector/NoPreviewEngine.h"

#include <QApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace tavlen::testing {

class InspectorShotFixture : public ::testing::Test {
protected:
    struct Shot {
        const char* name;
        std::function<void()> select;
        QWidget* target = nullptr;  // none: the inspector's window
    };

    void SetUp() override {
        folder = qEnvironmentVariable("ORVIK_INSPECTOR_SHOTS");
        if (folder.isEmpty()) GTEST_SKIP() << "ORVIK_INSPECTOR_SHOTS is not set";
        ensureApplication();
        const QString table = qEnvironmentVariable("ORVIK_INSPECTOR_LANGUAGE_FILE");
        if (!table.isEmpty()) {
            QFile f(table);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << table.toStdString();
            const QJsonObject texts = QJsonDocument::fromJson(f.readAll()).object();
            setLocalizedLookup([texts](std::string_view english) {
                const QJsonValue v = texts.value(QString::fromUtf8(english.data(), static_cast<int>(english.size())));
                return v.isString() ? v.toString().toStdString() : std::string(english);
            });
        }
        if (const auto theme = AppThemes::fromRaw(qEnvironmentVariable("ORVIK_INSPECTOR_THEME").toStdString()))
            AppThemeStore::shared().setThemeValue(*theme);
        ProjectServices services;
        services.preview = std::make_shared<NoPreviewEngine>();
        services.settings = settings;
        services.videoEngine = [] { return std::nullopt; };
        project = std::make_unique<VideoEditProject>(std::move(services));
    }
    void TearDown() override {
        window.reset();
        setLocalizedLookup({});
    }

    // The inspector at the column's default width and `height` tall, in a shown window.
    VideoEditInspectorView* showInspector(int height) {
        constexpr int width = VideoEditInspectorView::idealWidth;
        window = std::make_unique<QWidget>();
        window->setWindowTitle("Inspector");
        window->setPalette(AppThemes::palette(AppThemeStore::shared().theme(), QApplication::palette()));
        window->setAutoFillBackground(true);
        window->resize(width, height);
        auto* view = new VideoEditInspectorView(*project, project->clock(), &project->clock().whilePaused(), {},
                                                window.get());
        view->setGeometry(0, 0, width, height);
        window->show();
        return view;
    }
    static void settle() {
        for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    }
    // Each selection in turn, its window saved as <name>.png in the folder.
    void shoot(const std::vector<Shot>& shots) {
        for (const Shot& shot : shots) {
            shot.select();
            settle();
            QWidget* target = shot.target ? shot.target : window.get();
            EXPECT_TRUE(target->grab().save(folder + "/" + shot.name + ".png")) << shot.name;
        }
    }

    QString folder;
    std::shared_ptr<InMemorySettingsStore> settings = std::make_shared<InMemorySettingsStore>();
    std::unique_ptr<VideoEditProject> project;
    std::unique_ptr<QWidget> window;
};

}  // namespace tavlen::testing
