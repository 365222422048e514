#include "Tavlen/export/subtitles/SubtitleFileLanguage.h"

#include "Tavlen/export/subtitles/SubtitleTextLanguage.h"
#include "model/timeline/SubtitleVisibleCues.h"
#include "platform/text/Locales.h"

namespace tavlen {

SubtitleFileLanguage::Inputs::Inputs(const TimelineState& state) {
    for (const SubtitleCue& cue : SubtitleVisibleCues::cues(state, false)) original.push_back(cue.text);
    for (const SubtitleCue& cue : SubtitleVisibleCues::cues(state, true)) translation.push_back(cue.text);
    if (state.subtitleCompanion) {
        recordedSource = state.subtitleCompanion->sourceLanguage;
        recordedTarget = state.subtitleCompanion->targetLanguage;
    }
}

namespace {

// Projects saved earlier recorded the full expansion (es-Latn-ES); a file name says es.
std::optional<std::string> shownTag(const std::optional<std::string>& recorded) {
    if (!recorded) return std::nullopt;
    return platform::text::recordedLanguageTag(*recorded).value_or(*recorded);
}

}  // namespace

SubtitleFileLanguage::SubtitleFileLanguage(const Inputs& inputs) {
    source = SubtitleTextLanguage::guess(inputs.original);
    if (!source) source = shownTag(inputs.recordedSource);
    target = SubtitleTextLanguage::guess(inputs.translation);
    if (!target) target = shownTag(inputs.recordedTarget);
}

}  // namespace tavlen
