/*
 * Collects the distinct tags of a list of items in display order, and narrows such a list by
 * search text and then by chosen tags. Both sides identify a tag by its English name.
 */
#include "Tavlen/tools/audiolibrary/AudioLibraryTags.h"

#include <algorithm>

namespace tavlen::AudioLibraryTags {

int groupRank(std::string_view group) {
    if (group == "type") return 0;
    if (group == "mood") return 1;
    if (group == "scene") return 2;
    if (group == "texture") return 3;
    return 9;
}

std::vector<AudioLibraryTag> availableTags(const std::vector<AudioLibraryItem>& items) {
    std::vector<AudioLibraryTag> tags;
    // The views point into `items`, not into `tags`, whose storage moves as it grows.
    std::set<std::string_view> seen;
    for (const AudioLibraryItem& item : items)
        for (const AudioLibraryTag& tag : item.tags)
            if (seen.insert(tag.en).second) tags.push_back(tag);
    // English names are unique by now, so no two tags compare equal and the order is fully
    // determined.
    std::sort(tags.begin(), tags.end(), [](const AudioLibraryTag& a, const AudioLibraryTag& b) {
        const int ra = groupRank(a.group), rb = groupRank(b.group);
        if (ra != rb) return ra < rb;
        return a.en < b.en;
    });
    return tags;
}

std::vector<AudioLibraryItem> filteredItems(const std::vector<AudioLibraryItem>& items, std::string_view query,
                                            const std::set<std::string>& activeTags) {
    std::vector<AudioLibraryItem> found = AudioLibraryItem::search(items, query);
    if (activeTags.empty()) return found;
    std::erase_if(found, [&](const AudioLibraryItem& item) {
        std::set<std::string_view> names;
        for (const AudioLibraryTag& tag : item.tags) names.insert(tag.en);
        // An item must carry all chosen names: with two chosen, an item with just one of them is
        // removed.
        return !std::all_of(activeTags.begin(), activeTags.end(),
                            [&](const std::string& name) { return names.contains(name); });
    });
    return found;
}

}  // namespace tavlen::AudioLibraryTags
