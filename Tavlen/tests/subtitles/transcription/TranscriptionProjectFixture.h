#pragma once
// A project with the transcription task and the translation behind it, as the subtitle panels
// and the task meet them: settings, panels and video engine of its own, no magnet and no
// linkage, the translation knowing the language pairs the test gives. TearDown cancels the run
// and waits until the task and the project have settled.
#include "Tavlen/subtitles/transcription/TranscriptionTask.h"
#include "Tavlen/subtitles/translation/SubtitleTranslationService.h"
#include "Tavlen/subtitles/translation/TranslationJobCoordinator.h"
#include "Tavlen/tests/editor/ProjectTestQt.h"
#include "Tavlen/tests/editor/QuietProject.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tavlen::testing {

// An audio-only clip of `seconds` from "/media/`file`" (of `bytes` on disk), at `at` on the
// timeline.
inline EditClip soundClip(const std::string& file, double at, double seconds, std::int64_t bytes) {
    EditClip c;
    c.sourceURL = "/media/" + file;
    c.sourceDuration = seconds;
    c.timelineStart = at;
    c.isAudioOnly = true;
    MediaInfo info;
    info.duration = seconds;
    info.hasAudio = true;
    info.fileBytes = bytes;
    c.info = info;
    return c;
}

class TranscriptionProjectTest : public ::testing::Test {
protected:
    explicit TranscriptionProjectTest(std::vector<ApertiumPairs::Pair> languagePairs) : pairs(std::move(languagePairs)) {}

    void SetUp() override {
        ensureApplication();
        project = quietProject(std::make_shared<InMemorySettingsStore>(), std::make_shared<FakePanels>());
        coordinator = std::make_unique<TranslationJobCoordinator>();
        translation = std::make_unique<SubtitleTranslationService>(*coordinator, [this] { return LanguageAvailability(pairs); });
        task = std::make_unique<TranscriptionTask>(nullptr, translation.get(), coordinator.get());
    }
    void TearDown() override {
        task->cancel();
        waitUntil([&] { return !task->isBusy(); });
        task.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        waitUntil([&] { return project->pendingWork() == 0; });
        project.reset();
    }

    // Changes the project's state as if it had been loaded so: no undo step.
    void changeQuietly(const std::function<void(TimelineState&)>& change) { startQuietly(*project, change); }
    // `clips` on the one audio lane; no undo step.
    void setAudioClips(std::vector<EditClip> clips) {
        changeQuietly([&](TimelineState& s) {
            EditLane lane;
            lane.clips = std::move(clips);
            s.audioTracks = std::vector<EditLane>{lane};
        });
    }

    std::vector<ApertiumPairs::Pair> pairs;
    std::unique_ptr<VideoEditProject> project;
    std::unique_ptr<TranslationJobCoordinator> coordinator;
    std::unique_ptr<SubtitleTranslationService> translation;
    std::unique_ptr<TranscriptionTask> task;
};

}  // namespace tavlen::testing
