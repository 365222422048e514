#pragma once
// Everything a project needs from the shell, handed in when the project is made: panels and
// questions, the settings store, the library audio, the video engine, the recorder, the
// linkage, the preview and its audio, the interface-text lookup and the clock's notes. Missing
// entries fall back to the application's own (Qt dialogs, QSettings) or to hooks that do nothing.

#include "Tavlen/editor/controller/PreviewHooks.h"
#include "model/edits/TimelineLinkageHook.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace tavlen {

class AudioMeterEngine;
class BurnInStyleSource;
class FilePanels;
class PlayerClock;
class SaveQuestion;
class SettingsStore;
class TimelineLibraryDrop;
class VideoEditProject;

// The live preview of one project: the engine that builds and shows its pictures and the
// audio that plays its sound, both around the project's own clock and meters.
struct ProjectPreview {
    std::shared_ptr<PreviewEngine> engine;
    std::shared_ptr<PreviewAudio> audio;
};
using ProjectPreviewMaker = std::function<ProjectPreview(PlayerClock& clock, AudioMeterEngine& meters)>;
// Makes the audio page of a project's library column, a child of `parent`.
using LibraryAudioPanelMaker = std::function<QWidget*(VideoEditProject& project, PlayerClock& clock, QWidget* parent)>;

// Where the files of the downloadable audio library come from.
class LibraryAudioSource {
public:
    virtual ~LibraryAudioSource() = default;
    // The keys of the items the catalogue lists (waiting at most `timeoutSeconds`).
    virtual std::vector<std::string> loadedItemKeys(double timeoutSeconds) = 0;
    // The local file of an item, downloaded when needed. Throws on failure, also once
    // `cancelled` turns true while it waits. Runs on a worker thread.
    virtual std::filesystem::path fetch(const std::string& key, const std::atomic<bool>& cancelled) = 0;
};

struct ProjectServices {
    std::shared_ptr<FilePanels> panels;
    std::shared_ptr<SaveQuestion> question;
    std::shared_ptr<SettingsStore> settings;
    std::shared_ptr<LibraryAudioSource> libraryAudio;
    // Where the timeline hands drags of audio-library items; unset: they are refused.
    std::shared_ptr<TimelineLibraryDrop> libraryDrop;
    // The ffmpeg executable once the media toolchain has one; nothing while it has none.
    // Unset: the shared media toolchain is asked.
    std::function<std::optional<std::filesystem::path>()> videoEngine;
    // Whether a screen recording is running; unset means never.
    std::function<bool()> recorderBusy;
    std::shared_ptr<TimelineLinkageHook> linkage;
    std::shared_ptr<PreviewEngine> preview;
    std::shared_ptr<PreviewAudio> audio;
    // Makes each project's own preview when `preview` and `audio` are not given; unset: the
    // project builds nothing and plays no sound.
    ProjectPreviewMaker makePreview;
    // Interface texts in the interface language; unset: the application's lookup.
    std::function<std::string(std::string_view)> text;
    // The application-wide burn-in style (the Burn In page's); unset: the default style.
    std::shared_ptr<BurnInStyleSource> burnInStyle;
    // The library column's audio page (the library lives above the editor); unset: the page
    // says the library is not available.
    LibraryAudioPanelMaker libraryAudioPanel;
    // Where the project's playback clock writes its diagnostic notes (the stall log lives in
    // the shell); unset: they are dropped.
    std::function<void(const std::string&)> clockNotes;
};

}  // namespace tavlen
