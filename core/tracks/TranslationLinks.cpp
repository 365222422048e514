/*
 * Keeps the links by translation cue, with a reverse index of (original, translation) pairs that
 * naming searches. The index is a sorted list plus a short unsorted tail, and it counts only while
 * indexed_ is true. Single writes update it through add and remove; replacing the whole map drops
 * it through forget, and the next naming call rebuilds it from the map.
 */
#include "core/tracks/TranslationLinks.h"

#include <algorithm>

namespace tavlen {

// An empty index is already right for an empty map; a filled map waits for the first naming call.
TranslationLinks::TranslationLinks(Map links) : map_(std::move(links)) { indexed_ = map_.empty(); }

TranslationLinks::TranslationLinks(std::initializer_list<value_type> links) : map_(links) { indexed_ = map_.empty(); }

TranslationLinks& TranslationLinks::operator=(Map links) {
    map_ = std::move(links);
    forget();
    return *this;
}

std::pair<TranslationLinks::const_iterator, bool> TranslationLinks::emplace(const key_type& id, TranslationLink link) {
    // try_emplace leaves an existing link as it is, so the index changes only on a real insertion.
    // The sources are read from the map because the argument has been moved from.
    auto [at, inserted] = map_.try_emplace(id, std::move(link));
    if (inserted && indexed_) add(id, at->second.sourceIDs);
    return {at, inserted};
}

std::pair<TranslationLinks::const_iterator, bool> TranslationLinks::insert_or_assign(const key_type& id,
                                                                                     TranslationLink link) {
    auto at = map_.find(id);
    if (at == map_.end()) return emplace(id, std::move(link));
    // Must come before the assignment, which overwrites the old source list. remove may drop the
    // index, hence the second test of indexed_.
    if (indexed_) remove(id, at->second.sourceIDs);
    at->second = std::move(link);
    if (indexed_) add(id, at->second.sourceIDs);
    return {at, false};
}

TranslationLinks::size_type TranslationLinks::erase(const key_type& id) {
    auto at = map_.find(id);
    if (at == map_.end()) return 0;
    erase(at);
    return 1;
}

TranslationLinks::const_iterator TranslationLinks::erase(const_iterator at) {
    // Erasing from the map destroys the key and source list needed here, so the index goes first.
    if (indexed_) remove(at->first, at->second.sourceIDs);
    return map_.erase(at);
}

void TranslationLinks::clear() {
    map_.clear();
    sorted_.clear();
    added_.clear();
    indexed_ = true;
}

std::vector<platform::Uuid> TranslationLinks::naming(const platform::Uuid& originalCueID) {
    if (!indexed_) rebuild();
    std::vector<platform::Uuid> found;
    // Starts at the first pair for this original cue. This relies on a default Uuid sorting no
    // later than any translation cue id.
    auto from = std::lower_bound(sorted_.begin(), sorted_.end(), Entry{originalCueID, platform::Uuid{}});
    for (; from != sorted_.end() && from->first == originalCueID; ++from) found.push_back(from->second);
    for (const Entry& e : added_)
        if (e.first == originalCueID) found.push_back(e.second);
    // A link that lists one source twice has two entries.
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
}

void TranslationLinks::forget() {
    indexed_ = false;
    sorted_.clear();
    added_.clear();
}

void TranslationLinks::rebuild() {
    sorted_.clear();
    added_.clear();
    for (const auto& [id, link] : map_)
        for (const auto& source : link.sourceIDs) sorted_.emplace_back(source, id);
    std::sort(sorted_.begin(), sorted_.end());
    indexed_ = true;
}

// With 160 sorted entries the limit is 32, so the 33rd tail entry triggers the merge; with 1600 it
// is 100.
void TranslationLinks::add(const key_type& id, const std::vector<platform::Uuid>& sources) {
    for (const auto& source : sources) added_.emplace_back(source, id);
    // The unsorted tail is searched in full on each question: it is merged in while it is short
    // beside the rest, so loading many links costs a few merges, not one per link.
    if (added_.size() > std::max<std::size_t>(32, sorted_.size() / 16)) settle();
}

// Takes out one entry per listed source, so a source listed twice loses both of its entries. The
// tail has no order, so its last entry can fill the hole; the sorted list must close up instead.
void TranslationLinks::remove(const key_type& id, const std::vector<platform::Uuid>& sources) {
    for (const auto& source : sources) {
        const Entry e{source, id};
        if (auto tail = std::find(added_.begin(), added_.end(), e); tail != added_.end()) {
            *tail = added_.back();
            added_.pop_back();
            continue;
        }
        auto at = std::lower_bound(sorted_.begin(), sorted_.end(), e);
        if (at != sorted_.end() && *at == e) {
            sorted_.erase(at);
            continue;
        }
        // An entry the index never had: it cannot be trusted any more.
        forget();
        return;
    }
}

void TranslationLinks::settle() {
    // Kept as an offset, since the insert may reallocate and invalidate iterators. inplace_merge
    // needs both halves sorted, hence the sort of the tail first.
    const auto middle = static_cast<std::ptrdiff_t>(sorted_.size());
    std::sort(added_.begin(), added_.end());
    sorted_.insert(sorted_.end(), added_.begin(), added_.end());
    std::inplace_merge(sorted_.begin(), sorted_.begin() + middle, sorted_.end());
    added_.clear();
}

}  // namespace tavlen
