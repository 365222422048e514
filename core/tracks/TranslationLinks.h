#pragma once
// The links of the translation cues, by translation cue id, with an index of the translation
// cues whose links name each original cue: an edit of a few original cues (a merge) looks up
// the links that name them instead of walking every link of the document.
//
// It reads like the map it holds. The writes below keep the index in step; a link changed in
// place through mutable access (operator[], a mutable find or at) cannot be followed, so such
// access sets the index aside and the next question rebuilds it. Const access never touches
// the index, so a shared document can be read from any thread.
#include "core/tracks/TranslationLink.h"

#include <initializer_list>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tavlen {

class TranslationLinks {
public:
    using Map = std::unordered_map<platform::Uuid, TranslationLink>;
    using key_type = Map::key_type;
    using mapped_type = Map::mapped_type;
    using value_type = Map::value_type;
    using size_type = Map::size_type;
    using iterator = Map::iterator;
    using const_iterator = Map::const_iterator;

    TranslationLinks() = default;
    TranslationLinks(Map links);
    TranslationLinks(std::initializer_list<value_type> links);
    TranslationLinks& operator=(Map links);
    TranslationLinks& operator=(std::initializer_list<value_type> links) { return *this = Map(links); }

    const Map& map() const { return map_; }
    const_iterator begin() const { return map_.begin(); }
    const_iterator end() const { return map_.end(); }
    const_iterator cbegin() const { return map_.cbegin(); }
    const_iterator cend() const { return map_.cend(); }
    const_iterator find(const key_type& id) const { return map_.find(id); }
    const TranslationLink& at(const key_type& id) const { return map_.at(id); }
    size_type count(const key_type& id) const { return map_.count(id); }
    bool contains(const key_type& id) const { return map_.contains(id); }
    size_type size() const { return map_.size(); }
    bool empty() const { return map_.empty(); }

    // Mutable access: the index is rebuilt when next asked.
    iterator begin() {
        forget();
        return map_.begin();
    }
    iterator end() { return map_.end(); }
    iterator find(const key_type& id) {
        forget();
        return map_.find(id);
    }
    TranslationLink& at(const key_type& id) {
        forget();
        return map_.at(id);
    }
    TranslationLink& operator[](const key_type& id) {
        forget();
        return map_[id];
    }

    // Writes that keep the index.
    std::pair<const_iterator, bool> emplace(const key_type& id, TranslationLink link);
    std::pair<const_iterator, bool> insert_or_assign(const key_type& id, TranslationLink link);
    size_type erase(const key_type& id);
    const_iterator erase(const_iterator at);
    void clear();
    template <class Predicate>
    friend size_type erase_if(TranslationLinks& links, Predicate predicate) {
        const size_type erased = std::erase_if(links.map_, predicate);
        if (erased > 0) links.forget();
        return erased;
    }

    // Changes the link of `id` in place (a source list changed there is followed); false when
    // there is none.
    template <class Change>
    bool update(const key_type& id, Change change) {
        auto at = map_.find(id);
        if (at == map_.end()) return false;
        if (!indexed_) {
            change(at->second);
            return true;
        }
        const std::vector<platform::Uuid> before = at->second.sourceIDs;
        change(at->second);
        if (at->second.sourceIDs != before) {
            remove(id, before);
            if (indexed_) add(id, at->second.sourceIDs);
        }
        return true;
    }

    // The translation cues whose links name `originalCueID`, each once, in no set order.
    std::vector<platform::Uuid> naming(const platform::Uuid& originalCueID);

    friend bool operator==(const TranslationLinks& a, const TranslationLinks& b) { return a.map_ == b.map_; }
    friend bool operator==(const TranslationLinks& a, const Map& b) { return a.map_ == b; }

private:
    using Entry = std::pair<platform::Uuid, platform::Uuid>;  // (original cue, translation cue)

    void forget();
    void rebuild();
    void add(const key_type& id, const std::vector<platform::Uuid>& sources);
    void remove(const key_type& id, const std::vector<platform::Uuid>& sources);
    void settle();

    Map map_;
    // While `indexed_`, every source id of every link has one entry, in `sorted_` (in order)
    // or in `added_` (the latest, merged into `sorted_` once they are many).
    bool indexed_ = true;
    std::vector<Entry> sorted_;
    std::vector<Entry> added_;
};

}  // namespace tavlen
