#pragma once
// cut_speech and the sound of a clip as the speech tools hear it: the clip's waveform peaks
// within a deadline (or a still-reading verdict), the clip that carries its sound, and its
// stored transcript. Main thread; the waits never block it.
#include "Tavlen/ai/audio/AIListenAudioWindow.h"
#include "core/tracks/TimedWord.h"

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tavlen {

struct EditClip;
struct TimelineState;

class AISpeechCutTool {
public:
    struct ClipPeaks {
        enum class Kind { noSound, stillReading, peaks };
        Kind kind = Kind::noSound;
        std::optional<WaveformPeaks> peaks;  // with `peaks` only
    };
    struct Transcript {
        std::vector<TimedWord> words;  // source seconds
        SubtitleClipWindow window;
    };

    // Carries sound: audio only, or probed with an audio track. Mute and volume aside.
    static bool carriesSound(const EditClip& clip);
    // Carries sound, is not muted and plays above volume 0.
    static bool isAudible(const EditClip& clip);

    static void clipPeaks(const EditClip& clip, AIListenAudioWindow::Deadline until, std::function<void(ClipPeaks)> done);
    // The clip itself when audible, else an audible linked clip overlapping it, else the clip.
    static EditClip soundClip(const EditClip& clip, const TimelineState& state);
    // The clip's stored words in `language` ("auto" to find it); reads, never transcribes.
    static std::optional<Transcript> transcript(const EditClip& clip, const TimelineState& state,
                                                const std::string& language);
};

}  // namespace tavlen
