/*
 * Finds out which styling of an ASS or SSA document burning leaves out and words it as one
 * sentence. A scan over the cues fills three flags, and the two note functions turn the set flags
 * into a list, one in plain English and one through the translations. Both build the list in the
 * same order.
 */
#include "Tavlen/tools/burnin/BurnInSourceStyling.h"

#include "model/project/Localized.h"

#include <string_view>
#include <vector>

namespace tavlen {

namespace {

// The override blocks of one line: positions apart from every other tag.
void scanBlocks(std::string_view text, BurnInSourceStyling& found) {
    // Flags are only set here, never cleared, so the calls for successive cues add up.
    // "{\b1\pos(10,20)}" sets both: b1 counts as an override, pos( as a position.
    for (std::size_t open = text.find('{'); open != std::string_view::npos; open = text.find('{', open + 1)) {
        const std::size_t close = text.find('}', open);
        // Without a closing brace after this point no later block can be complete either, so the
        // scan ends.
        if (close == std::string_view::npos) return;
        std::string_view block = text.substr(open + 1, close - open - 1);
        // A block without a backslash is a comment, which burning leaves out as any player does.
        for (std::size_t tag = block.find('\\'); tag != std::string_view::npos; tag = block.find('\\', tag + 1)) {
            const std::string_view name = block.substr(tag + 1);
            if (name.starts_with("pos(") || name.starts_with("move(")) found.positions = true;
            else if (!name.empty() && name.front() != '\\') found.overrides = true;
        }
    }
}

std::string joined(const std::vector<std::string>& parts, const std::string& andWord) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        // The last part is joined by the word, the others by a comma: two parts read "a and b",
        // three read "a, b and c".
        if (i > 0) out += i + 1 == parts.size() ? " " + andWord + " " : ", ";
        out += parts[i];
    }
    return out;
}

}  // namespace

BurnInSourceStyling BurnInSourceStyling::of(const SubtitleDocumentModel& document) {
    BurnInSourceStyling found;
    if (document.format != SubtitleFormat::ass && document.format != SubtitleFormat::ssa) return found;
    // Points into document.cues, which does not change during the loop. The first cue gives the
    // style the others are compared with.
    const std::string* firstStyle = nullptr;
    for (const SubtitleCue& cue : document.cues) {
        // Once both flags are set the text needs no more scanning, but the loop goes on for the
        // style names.
        if (!found.overrides || !found.positions) scanBlocks(cue.text, found);
        if (!firstStyle) firstStyle = &cue.styleName;
        else if (cue.styleName != *firstStyle) found.styles = true;
    }
    return found;
}

std::string BurnInSourceStyling::englishNote() const {
    if (!any()) return {};
    std::vector<std::string> parts;
    if (overrides) parts.push_back("inline overrides");
    if (positions) parts.push_back("\\pos positions");
    if (styles) parts.push_back("other styles");
    return "Burning keeps the text and timing of this file's lines in the page's style; its " + joined(parts, "and") +
           " are left out.";
}

std::string BurnInSourceStyling::note() const {
    if (!any()) return {};
    std::vector<std::string> parts;
    if (overrides) parts.push_back(localized("inline overrides"));
    if (positions) parts.push_back(localized("\\pos positions"));
    if (styles) parts.push_back(localized("other styles"));
    return localizedFormat("Burning keeps the text and timing of this file's lines in the style set here; its %@ are left out.",
                           joined(parts, localized("and")));
}

}  // namespace tavlen
