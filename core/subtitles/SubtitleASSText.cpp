/*
 * Builds the text of one ASS event from plain text, font runs and spoken-word ranges. Without a
 * usable font run it hands the whole text to the highlight or to the serializer. Otherwise it cuts
 * the text at every range boundary, so that font and highlight are constant within a piece, and
 * writes an override block wherever either changes.
 */
#include "core/subtitles/SubtitleASSText.h"

#include <algorithm>

#include "core/subtitles/SubtitleSerializer.h"
#include "core/subtitles/SubtitleWordHighlight.h"
#include "platform/text/Utf16.h"

namespace tavlen::SubtitleASSText {

std::string text(const std::string& text, const std::optional<SubtitleWordHighlight>& highlight,
                 const std::vector<SubtitleTextRange>& lit,
                 const std::vector<SubtitleFontOverride>& fonts) {
    // Ranges count UTF-16 units, so the text is cut in that form and each piece is converted back.
    const std::u16string units = platform::text::toUtf16(text);
    const auto length = static_cast<std::int64_t>(units.size());

    std::vector<SubtitleFontOverride> runs;
    for (const auto& f : fonts)
        if (f.range.isValid(length)) runs.push_back(f);
    std::vector<SubtitleTextRange> spoken;
    if (highlight)
        for (const auto& r : lit)
            if (r.isValid(length)) spoken.push_back(r);

    if (runs.empty()) {
        if (highlight && !spoken.empty()) return highlight->assText(text, spoken);
        return SubtitleSerializer::assText(text);
    }

    // With length 10, a font run at 2 of length 3 and a lit range at 4 of length 4, the cuts are
    // 0, 2, 4, 5, 8, 10.
    std::vector<std::int64_t> cuts{0, length};
    for (const auto& f : runs) {
        cuts.push_back(f.range.location);
        cuts.push_back(f.range.location + f.range.length);
    }
    for (const auto& r : spoken) {
        cuts.push_back(r.location);
        cuts.push_back(r.location + r.length);
    }
    std::sort(cuts.begin(), cuts.end());
    // Ranges that touch or start at 0 repeat a cut, which would otherwise make empty pieces.
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());

    // The end is exclusive. Testing a piece's start is enough, since no range begins or ends
    // inside a piece.
    auto contains = [](const SubtitleTextRange& r, std::int64_t a) {
        return r.location <= a && a < r.location + r.length;
    };

    std::string out;
    const std::string* family = nullptr;
    bool wasSpoken = false;
    for (std::size_t k = 0; k + 1 < cuts.size(); ++k) {
        std::int64_t a = cuts[k], b = cuts[k + 1];
        const std::string* pieceFamily = nullptr;
        // Where font runs overlap, the first in the list wins.
        for (const auto& f : runs)
            if (contains(f.range, a)) {
                pieceFamily = &f.family;
                break;
            }
        bool pieceSpoken = std::any_of(spoken.begin(), spoken.end(),
                                       [&](const SubtitleTextRange& r) { return contains(r, a); });
        // Compares names rather than pointers, so neighbouring runs of the same family need no new
        // tag.
        bool sameFamily = (!family && !pieceFamily) ||
                          (family && pieceFamily && *family == *pieceFamily);
        if (!sameFamily || pieceSpoken != wasSpoken) {
            // \r returns to the event's style and so clears both font and highlight; whichever
            // still applies must be written again. In the example above, the piece from 5 to 8
            // drops the font but repeats the highlight tags, and the piece from 8 gets a bare
            // {\r}.
            out.append("{\\r");
            if (pieceFamily) out.append("\\fn").append(*pieceFamily);
            if (pieceSpoken && highlight) out.append(highlight->assTags());
            out.push_back('}');
            family = pieceFamily;
            wasSpoken = pieceSpoken;
        }
        // A cut inside a surrogate pair leaves a replacement character rather than losing the
        // piece.
        out.append(SubtitleSerializer::assText(platform::text::toUtf8(
            std::u16string_view(units).substr(static_cast<std::size_t>(a),
                                              static_cast<std::size_t>(b - a)))));
    }
    return out;
}

}  // namespace tavlen::SubtitleASSText
