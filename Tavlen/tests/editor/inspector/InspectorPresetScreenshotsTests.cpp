// Screenshots of the animation, upscale and overview sections and the library column for a
// person to look at (see InspectorShotFixture for when they run and in which language).
#include "Tavlen/editor/inspector/ClipSections.h"
#include "Tavlen/editor/inspector/ClipUpscaleSection.h"
#include "Tavlen/editor/inspector/LibraryColumn.h"
#include "model/timeline/ClipUpscaleRecord.h"
#include "core/coding/IsoDate.h"
#include "Tavlen/tests/editor/inspector/InspectorShotFixture.h"
#include "model/tests/project/ProjectTestSupport.h"
#include "core/media/FileURL.h"

#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace tavlen;

namespace {

// Builds a project whose clips bring up the preset notes and the upscale record, shows the
// inspector and a separate window with the library column, and takes a shot after each step. The
// steps go through the selection or through real button clicks, so the shots show what a user
// would reach that way. Both windows work on the same project, and the library shots name the
// window they are taken of.
class InspectorPresetScreenshots : public tavlen::testing::InspectorShotFixture {};

TEST_F(InspectorPresetScreenshots, AnimationUpscaleOverviewAndLibrary) {
    VideoEditProject& project = *this->project;
    tavlen::testing::TempFolder tmp;
    // Has the file name of the record's original but lies in another folder; the original's own
    // path, under gone/, is not written.
    tavlen::testing::writeFile(tmp / "elsewhere/Beach Walk.mov", "namesake");
    project.setDocumentURL(tmp / "Project.orvik");
    MediaInfo info;
    info.displaySize = {1280, 720};
    info.duration = 75;
    EditClip a, b, c, d;
    a.sourceURL = "file:///media/Beach Walk.mov";
    a.sourceDuration = 5;
    a.info = info;
    // Meant to bring up several notes at once: 3 s in and 3 s out make 6 s on a 5 s clip, and the
    // transition after it covers the exit's seam.
    a.presetAnimation = {ClipPresetKind::fade, ClipPresetKind::zoom, 0.6};
    a.videoFadeInDuration = 3;
    a.videoFadeOutDuration = 3;
    a.transitionAfter = ClipTransition::crossFade;
    b.sourceURL = FileURL::fromPath(tmp / "upscaled/City 4k.mov");
    // At 40 s with a rise, the clip is over the 30 s from which motion gets the slow export note.
    // It starts at 5, where the first clip ends.
    b.sourceDuration = 40;
    b.timelineStart = 5;
    b.info = info;
    b.info.edit().displaySize = {3840, 2160};
    b.presetAnimation = {ClipPresetKind::rise, ClipPresetKind::none, 0.4};
    b.videoFadeInDuration = 0.6;
    ClipUpscaleRecord record;
    record.originalURL = FileURL::fromPath(tmp / "gone/Beach Walk.mov");
    record.tier = "4k";
    record.madeAt = *coding::parseIsoDate("2025-12-09T19:06:40Z");
    record.costUSD = 0.0042;
    b.upscale = record;
    // Goes on an overlay track, so its notes are worded for an upper track.
    c.sourceURL = "file:///media/Overlay.mov";
    c.sourceDuration = 6;
    c.timelineStart = 1;
    c.info = info;
    c.presetAnimation = {ClipPresetKind::wipe, ClipPresetKind::fade, 0.6};
    c.videoFadeInDuration = 0.8;
    c.videoFadeOutDuration = 0.5;
    project.mutate([&](TimelineState& s) {
        s.mainClips = {a, b};
        EditLane lane;
        lane.clips = {c};
        s.overlayTracks = {lane};
        // A long name, to show how the overview fits it into its row.
        s.subtitleURL = "file:///media/Beach%20Walk%20-%20final%20English%20subtitles%20v3.srt";
    });
    VideoEditInspectorView* view = showInspector(1900);
    QWidget libraryWindow;
    libraryWindow.resize(230, 420);
    // The library window owns the column and stands on the stack, so it goes at the end of the
    // test, before the fixture's project.
    auto* library = new LibraryColumn(project, project.clock(), settings.get(), &libraryWindow);
    library->setGeometry(0, 0, 230, 420);
    libraryWindow.show();
    shoot({
        {"animation-clip", [&] { project.selectClips({a.id}); }},
        {"upscaled-clip",
         [&] {
             // Selecting changes the current section, so the section is looked up only after the
             // selection has settled.
             project.selectClips({b.id});
             settle();
             dynamic_cast<ClipSections*>(view->currentSection())->upscale()->revertButton()->click();
         }},
        {"animation-overlay", [&] { project.selectClips({c.id}); }},
        {"animation-several", [&] { project.selectClips({a.id, b.id, c.id}); }},
        {"overview", [&] { project.clearSelection(); }},
        {"library-transitions", [&] { library->segment(LibraryColumn::Tab::transitions)->click(); },
         &libraryWindow},
        {"library-filters", [&] { library->segment(LibraryColumn::Tab::filters)->click(); }, &libraryWindow},
        {"library-audio", [&] { library->segment(LibraryColumn::Tab::audio)->click(); }, &libraryWindow},
    });
}

}  // namespace
