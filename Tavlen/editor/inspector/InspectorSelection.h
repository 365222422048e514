#pragma once
// Which section the inspector shows for a selection, which rows one clip gets, and the
// clip header's texts. Plain rules over the timeline values, so tables can test them.
#include "model/edits/TransitionEdits.h"
#include "model/timeline/EditSelection.h"
#include "model/timeline/TimelineState.h"

#include <optional>
#include <string>
#include <vector>

namespace tavlen::InspectorSelection {

// In the order the column tries them; the first that holds decides.
enum class Section { transitionSeam, look, coverShape, drawnShape, textOverlay, clip, multiClip, projectOverview };

Section chooseSection(const TimelineState& state, const EditSelection& selection);

// The selected seam: the main-track clip named by the selection and the one after it.
std::optional<TransitionSeam> selectedTransitionSeam(const TimelineState& state, const EditSelection& selection);

// The optional rows of one clip's sections.
struct ClipRows {
    bool upscale = false;     // neither audio-only nor a still image
    bool sound = false;       // audio-only, or probed with an audio track
    bool transition = false;  // on the main track with a clip after it
    bool transform = false;   // not audio-only (transform and animation)
    friend bool operator==(const ClipRows&, const ClipRows&) = default;
};
ClipRows clipRows(const TimelineState& state, const EditClip& clip);

bool hasSound(const EditClip& clip);
// Selected clips in timeline order (main track, overlay lanes, audio lanes).
std::vector<platform::Uuid> selectedPictureClipIDs(const TimelineState& state, const EditSelection& selection);
std::vector<platform::Uuid> selectedClipIDsWithSound(const TimelineState& state, const EditSelection& selection);

// "1920×1080": each side rounded to a whole number.
std::string formatDimensions(const MediaSize& size);
// The header's caption: dimensions and the whole file's length; empty without media facts
// or for an audio-only clip.
std::string clipCaption(const EditClip& clip);
// "music.note", "photo" or "film": which symbol the header shows.
enum class ClipSymbol { audio, photo, film };
ClipSymbol clipSymbol(const EditClip& clip);

// The time the sound section reads the gain at: the clock's time for a clip with a
// volume curve, else the clip's own start, so a clip without a curve need not follow the
// playhead.
double soundPlayhead(const EditClip& clip, double clockTime);

}  // namespace tavlen::InspectorSelection
