/*
 * Picks the library items that must be credited and writes their credit lines. creditItems()
 * filters and orders, usedItems() narrows that list without reordering it, and copyText() runs
 * both before joining the lines. The functions share no state and return copies, so the caller's
 * list stays as it was.
 */
#include "Tavlen/tools/audiolibrary/AudioLibraryCredits.h"

#include "platform/text/CaseMapping.h"

#include <algorithm>

namespace tavlen::AudioLibraryCredits {

// "CC0" counts as a prefix but "OWNED" must be the whole code: "cc0-1.0" and "Owned" need no
// credit, while "Owned work" and an empty code do.
bool needsCredit(const AudioLibraryItem& item) {
    const std::string code = platform::text::uppercased(item.license.code);
    return !(code.starts_with("CC0") || code == "OWNED");
}

bool isUsed(const AudioLibraryItem& item, const std::set<std::string>& usedKeys) {
    if (usedKeys.contains(item.key())) return true;
    // A sound effect placed before the two kinds were kept apart was remembered by its bare id.
    return item.kind == AudioLibraryItem::Kind::sfx && usedKeys.contains(item.id);
}

std::vector<AudioLibraryItem> creditItems(const std::vector<AudioLibraryItem>& items, const std::set<std::string>& usedIDs) {
    std::vector<AudioLibraryItem> out;
    std::copy_if(items.begin(), items.end(), std::back_inserter(out), needsCredit);
    // Stable, so that items equal in use, artist and title keep their given order.
    std::stable_sort(out.begin(), out.end(), [&](const AudioLibraryItem& a, const AudioLibraryItem& b) {
        const bool usedA = isUsed(a, usedIDs), usedB = isUsed(b, usedIDs);
        if (usedA != usedB) return usedA;
        if (a.artist != b.artist) return a.artist < b.artist;
        return a.title < b.title;
    });
    return out;
}

std::vector<AudioLibraryItem> usedItems(const std::vector<AudioLibraryItem>& credited, const std::set<std::string>& usedIDs) {
    std::vector<AudioLibraryItem> out;
    std::copy_if(credited.begin(), credited.end(), std::back_inserter(out),
                 [&](const AudioLibraryItem& item) { return isUsed(item, usedIDs); });
    return out;
}

std::string copyText(const std::vector<AudioLibraryItem>& items, const std::set<std::string>& usedIDs) {
    const std::vector<AudioLibraryItem> credited = creditItems(items, usedIDs);
    std::vector<AudioLibraryItem> lines = usedItems(credited, usedIDs);
    // A project that uses no credit item still gets the whole list; the text is empty only when no
    // item needs a credit.
    if (lines.empty()) lines = credited;
    std::string text;
    for (const AudioLibraryItem& item : lines) {
        // Compares addresses, not values, so an item equal to the first one still gets its line
        // feed.
        if (&item != &lines.front()) text += '\n';
        text += item.license.text + " \u2014 " + item.license.code;
    }
    return text;
}

}  // namespace tavlen::AudioLibraryCredits
