#pragma once
// The tag chips a library list offers, and the list narrowed by a search and the chosen chips.
#include "Tavlen/tools/audiolibrary/AudioLibraryItem.h"

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tavlen::AudioLibraryTags {

// 0 "type", 1 "mood", 2 "scene", 3 "texture", 9 any other group (the empty one included).
int groupRank(std::string_view group);
// The first tag seen for each English name (items and their tags in order), sorted by group
// rank, then by English name in plain byte order.
std::vector<AudioLibraryTag> availableTags(const std::vector<AudioLibraryItem>& items);
// The items the search keeps whose tags carry every English name of `activeTags`, in order.
std::vector<AudioLibraryItem> filteredItems(const std::vector<AudioLibraryItem>& items, std::string_view query,
                                            const std::set<std::string>& activeTags);

}  // namespace tavlen::AudioLibraryTags
