/*
 * Settles a file-name language code for each of the two subtitle tracks. The first constructor
 * reduces a timeline to plain inputs: visible cue texts per track and the companion's recorded
 * codes. The second turns those inputs into codes, track by track, and leaves a code empty when
 * neither text nor record supplies one.
 */
#include "Tavlen/export/subtitles/SubtitleFileLanguage.h"

#include "Tavlen/export/subtitles/SubtitleTextLanguage.h"
#include "model/timeline/SubtitleVisibleCues.h"

namespace tavlen {

SubtitleFileLanguage::Inputs::Inputs(const TimelineState& state) {
    for (const SubtitleCue& cue : SubtitleVisibleCues::cues(state, false)) original.push_back(cue.text);
    for (const SubtitleCue& cue : SubtitleVisibleCues::cues(state, true)) translation.push_back(cue.text);
    // Without a companion both recorded codes stay empty, so the text guess is then the sole
    // source of a code.
    if (state.subtitleCompanion) {
        recordedSource = state.subtitleCompanion->sourceLanguage;
        recordedTarget = state.subtitleCompanion->targetLanguage;
    }
}

SubtitleFileLanguage::SubtitleFileLanguage(const Inputs& inputs) {
    source = SubtitleTextLanguage::guess(inputs.original);
    // What the text says wins; the recorded language is taken as the companion holds it.
    if (!source) source = inputs.recordedSource;
    target = SubtitleTextLanguage::guess(inputs.translation);
    if (!target) target = inputs.recordedTarget;
}

}  // namespace tavlen
