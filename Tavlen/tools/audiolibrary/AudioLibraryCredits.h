#pragma once
// Which library items ask for a credit, in the order the credits list shows them, and the credit
// lines copied for publishing. The panel's button, the credits sheet and the AI's credits report
// all apply this one rule.
#include "Tavlen/tools/audiolibrary/AudioLibraryItem.h"

#include <set>
#include <string>
#include <vector>

namespace tavlen::AudioLibraryCredits {

// True unless the licence code, upper-cased, begins with "CC0" or is "OWNED".
bool needsCredit(const AudioLibraryItem& item);
// Whether a timeline's clips (their remote keys) use the item.
bool isUsed(const AudioLibraryItem& item, const std::set<std::string>& usedKeys);
// The items that need credit: those in `usedIDs` first, then by artist, then by title, each
// in plain byte order; otherwise in the given order.
std::vector<AudioLibraryItem> creditItems(const std::vector<AudioLibraryItem>& items, const std::set<std::string>& usedIDs);
// The items of `creditItems` (in that order) that `usedIDs` uses.
std::vector<AudioLibraryItem> usedItems(const std::vector<AudioLibraryItem>& creditItems,
                                        const std::set<std::string>& usedIDs);
// One line per used credit item (every credit item when none is used): the licence text, " — ",
// the licence code; joined by line feeds, none after the last.
std::string copyText(const std::vector<AudioLibraryItem>& items, const std::set<std::string>& usedIDs);

}  // namespace tavlen::AudioLibraryCredits
