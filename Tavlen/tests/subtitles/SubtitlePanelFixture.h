/*
 * Sets up a project on in-memory settings and fake panels, fills it with cues and shows the
 * subtitle panel over it. A test gives the project its lines first, then makes the panel, and only
 * then reaches for the header or a row, because those go through the panel pointer. Cues are read
 * back from the project's state, not from the panel, so a test can compare what the widgets did
 * with what was stored. The panel is built on the project, its clock and the settings, so it has
 * to go before them.
 */
#pragma once
// A project with subtitle lines and the subtitle list panel over it, shown in a window of the
// column's size, for the panel's and the rows' tests.
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "model/timeline/SettingsStore.h"
#include "Tavlen/media/playback/PlayerClock.h"
#include "Tavlen/subtitles/SubtitleCueList.h"
#include "Tavlen/subtitles/SubtitleListHeader.h"
#include "Tavlen/subtitles/VideoEditSubtitleCueRow.h"
#include "Tavlen/subtitles/VideoEditSubtitlePanel.h"
#include "Tavlen/tests/editor/ProjectTestQt.h"
#include "Tavlen/tests/editor/QuietProject.h"
#include "model/tests/timeline/CueFixture.h"

#include <QCoreApplication>
#include <QToolButton>
#include <QEvent>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tavlen::testing {

class SubtitlePanelFixture : public ::testing::Test {
public:
    // A line of a track: its times and text.
    struct Line {
        double start, end;
        std::string text;
    };

protected:
    void SetUp() override {
        ensureApplication();
        settings = std::make_shared<InMemorySettingsStore>();
        panels = std::make_shared<FakePanels>();
        project = quietProject(settings, panels);
    }
    // The panel goes first because it refers to the project. Objects it left to deleteLater() are
    // then deleted by sending DeferredDelete explicitly, since processEvents() alone needn't
    // deliver those. The project is released last, once its pending work has reached zero.
    void TearDown() override {
        panel.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        waitUntil([&] { return project->pendingWork() == 0; });
        project.reset();
    }

    // The state built by `build`, with no undo step before it.
    void start(const std::function<void(TimelineState&)>& build) { startQuietly(*project, build); }
    // Original lines, and when given the translation's.
    void lines(const std::vector<Line>& original, const std::vector<Line>& translated = {}) {
        start([&](TimelineState& s) {
            std::vector<SubtitleCue> cues;
            for (const Line& l : original) cues.push_back(cueAt(l.start, l.end, l.text));
            SubtitleDocumentModel document(cues);
            document.reindex();
            s.subtitle = document;
            // A companion is made just for a non-empty translation, so translated() may be used
            // only after lines() was given a second list.
            if (!translated.empty()) {
                std::vector<SubtitleCue> other;
                for (const Line& l : translated) other.push_back(cueAt(l.start, l.end, l.text));
                SubtitleCompanion companion;
                companion.translation = SubtitleDocumentModel(other);
                companion.translation->reindex();
                s.subtitleCompanion = companion;
            }
        });
    }
    // The reference points into the project's state, so copy what is needed, such as the id,
    // before an edit or an undo. An index past the end throws.
    const SubtitleCue& original(std::size_t i) const { return project->state().subtitle->cues.at(i); }
    const SubtitleCue& translated(std::size_t i) const {
        return project->state().subtitleCompanion->translation->cues.at(i);
    }

    // A second call replaces the panel of the first. The callback counts requests to open the
    // generator, so a test can check a click by its number.
    VideoEditSubtitlePanel& makePanel(bool followsPlayback = false, int height = 600) {
        panel = std::make_unique<VideoEditSubtitlePanel>(*project, project->clock(), [this] { ++generatorOpened; },
                                                         followsPlayback, settings.get());
        panel->resize(300, height);
        panel->show();
        settle();
        return *panel;
    }
    // Handling one event can post others, such as a layout after a show, so several passes are
    // made. It doesn't wait for timers that are due later.
    static void settle() {
        for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
    }
    // Counts by undoing to the start, then redoes the same number: after two edits it undoes
    // twice, redoes twice and returns 2. The comparison checks that the walk left the state as it
    // was. The panel, if there is one, lives through every state on the way.
    int undoSteps() {
        int n = 0;
        const TimelineState now = project->state();
        while (project->canUndo()) {
            project->undo();
            ++n;
        }
        for (int i = 0; i < n; ++i) project->redo();
        EXPECT_EQ(project->state(), now);
        return n;
    }
    SubtitleListHeader& header() const { return *panel->header(); }
    VideoEditSubtitleCueRow* row(const platform::Uuid& id) const { return panel->row(id); }

    std::shared_ptr<InMemorySettingsStore> settings;
    std::shared_ptr<FakePanels> panels;
    std::unique_ptr<VideoEditProject> project;
    std::unique_ptr<VideoEditSubtitlePanel> panel;
    int generatorOpened = 0;
};

}  // namespace tavlen::testing
