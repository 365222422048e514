/*
 * Passes the strings of a document by reference to TextLimit::hold and tallies those for which it
 * returns a count. Cue lines are also recorded by number, while every other text only raises the
 * total.
 */
#include "core/subtitles/SubtitleTextHold.h"

#include "core/coding/TextLimit.h"

namespace tavlen {

SubtitleTextHold SubtitleTextHold::apply(SubtitleDocumentModel& document) {
    SubtitleTextHold held;
    auto hold = [&](std::string& text) {
        const std::optional<std::size_t> characters = TextLimit::hold(text);
        if (characters) ++held.texts;
        return characters;
    };
    for (std::size_t i = 0; i < document.cues.size(); ++i) {
        SubtitleCue& cue = document.cues[i];
        if (const std::optional<std::size_t> characters = hold(cue.text)) {
            // Must come before the push_back: lines is empty only at the first held cue, so later
            // cues leave its count alone.
            if (held.lines.empty()) held.firstLineCharacters = *characters;
            held.lines.push_back(static_cast<std::int64_t>(i) + 1);
        }
        hold(cue.styleName);
        hold(cue.name);
        hold(cue.effect);
        if (cue.rawOverride) hold(*cue.rawOverride);
    }
    for (SubtitleStyle& style : document.styles)
        for (std::string* text : {&style.name, &style.fontName, &style.primaryColour, &style.secondaryColour,
                                  &style.outlineColour, &style.backColour})
            hold(*text);
    hold(document.title);
    // Only the values are held; the keys stay as they are.
    for (auto& [key, value] : document.scriptInfo) hold(value);
    hold(document.eventsFormat);
    hold(document.stylesFormat);
    if (document.associatedVideoPath) hold(*document.associatedVideoPath);
    return held;
}

}  // namespace tavlen
