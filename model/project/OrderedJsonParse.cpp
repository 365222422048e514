#include "model/project/OrderedJsonParse.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tavlen {

namespace {

using OJson = nlohmann::ordered_json;

// Up to this many members a key is looked for among the placed ones directly.
constexpr std::size_t kFewMembers = 16;

// The library's own tree builder inserts each key into its object as it comes. An ordered
// object is a vector of pairs with const keys, which can't be moved: every time it grows, it
// copies the values it already holds, so a project's clip list was copied again for each key
// after it. This builder gathers an object's members first and places them once, moved.
class Builder {
public:
    bool null() { return put(OJson(nullptr)); }
    bool boolean(bool v) { return put(OJson(v)); }
    bool number_integer(std::int64_t v) { return put(OJson(v)); }
    bool number_unsigned(std::uint64_t v) { return put(OJson(v)); }
    bool number_float(double v, const std::string&) { return put(OJson(v)); }
    bool string(std::string& v) { return put(OJson(std::move(v))); }
    bool binary(OJson::binary_t& v) { return put(OJson::binary(std::move(v))); }
    bool start_object(std::size_t) {
        frames_.emplace_back();
        return true;
    }
    bool key(std::string& k) {
        frames_.back().keys.push_back(std::move(k));
        return true;
    }
    bool end_object() {
        Frame f = std::move(frames_.back());
        frames_.pop_back();
        OJson o = OJson::object();
        auto& members = o.get_ref<OJson::object_t&>();
        auto& rows = static_cast<OJson::object_t::Container&>(members);
        rows.reserve(f.keys.size());
        if (f.keys.size() <= kFewMembers) {
            for (std::size_t i = 0; i < f.keys.size(); ++i) {
                auto at = members.find(f.keys[i]);
                if (at != members.end()) at->second = std::move(f.values[i]);
                else rows.emplace_back(std::move(f.keys[i]), std::move(f.values[i]));
            }
            return put(std::move(o));
        }
        // A key given twice is found through a hash of the keys placed so far: a companion's
        // object of 100,000 cue ids would take 5e9 comparisons by the object's own look-up. The
        // room reserved above keeps every placed key where its view points.
        std::unordered_map<std::string_view, std::size_t> placed;
        placed.reserve(f.keys.size());
        for (std::size_t i = 0; i < f.keys.size(); ++i) {
            if (auto at = placed.find(f.keys[i]); at != placed.end()) {
                rows[at->second].second = std::move(f.values[i]);
                continue;
            }
            rows.emplace_back(std::move(f.keys[i]), std::move(f.values[i]));
            placed.emplace(rows.back().first, rows.size() - 1);
        }
        return put(std::move(o));
    }
    bool start_array(std::size_t) {
        frames_.emplace_back();
        return true;
    }
    bool end_array() {
        Frame f = std::move(frames_.back());
        frames_.pop_back();
        OJson a = OJson::array();
        a.get_ref<OJson::array_t&>() = std::move(f.values);
        return put(std::move(a));
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

    OJson result;

private:
    struct Frame {
        std::vector<std::string> keys;  // empty for an array
        std::vector<OJson> values;
    };
    bool put(OJson v) {
        if (frames_.empty()) result = std::move(v);
        else frames_.back().values.push_back(std::move(v));
        return true;
    }
    std::vector<Frame> frames_;
};

}  // namespace

std::optional<OJson> parseOrderedJson(std::string_view text) {
    Builder builder;
    if (!OJson::sax_parse(text.begin(), text.end(), &builder)) return std::nullopt;
    return std::move(builder.result);
}

}  // namespace tavlen
