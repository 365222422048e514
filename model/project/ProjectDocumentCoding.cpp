/*
 * Turns a project document into its JSON text and back. Encoding walks the document once and
 * appends to a single string: the top-level keys are laid down by hand, and the writer recurses
 * through the trees below them, sorting each object as it reaches it. Decoding guards the text,
 * parses it into one tree, checks the document's own keys and moves the timeline out undecoded. It
 * applies no version steps itself, so the format version it gives back has to travel with that raw
 * timeline.
 */
#include "model/project/ProjectDocumentCoding.h"

#include "core/coding/IsoDate.h"

#include "model/project/JsonTextGuard.h"
#include "model/project/OrderedJsonParse.h"
#include "model/timeline/SavedTextBound.h"
#include "model/timeline/JsonRead.h"
#include "core/coding/FieldTableJson.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <ctime>

namespace tavlen::ProjectDocumentCoding {

using OJson = nlohmann::ordered_json;

namespace {

// Writes a tree as pretty-printed JSON with the keys of every object in sorted order and
// every slash inside strings escaped, straight from the tree that the records built: no
// sorted copy, no second pass over the text. The layout is the library's own dump(2)
// (two-space indent, "key": value), and numbers and non-ASCII strings go through the
// library's serializer, so the bytes are those of a dump of the sorted tree.
class SortedWriter {
public:
    explicit SortedWriter(std::string& out)
        : out_(out), scalars_(nlohmann::detail::output_adapter<char>(out), ' ',
                              nlohmann::json::error_handler_t::replace) {}

    // Writes the value where the text now ends. The indent is that of the line the value starts
    // on: members go two columns deeper, and the closing bracket comes back to it.
    void value(const OJson& v, unsigned indent) {
        switch (v.type()) {
            case OJson::value_t::object: object(v, indent); break;
            case OJson::value_t::array: array(v, indent); break;
            case OJson::value_t::string: string(v.get_ref<const std::string&>()); break;
            case OJson::value_t::number_float:
                // Repaired at encode already; a stray one keeps the document readable.
                if (!std::isfinite(v.get<double>())) {
                    out_ += "null";
                    break;
                }
                scalars_.dump(v, false, false, 0);
                break;
            case OJson::value_t::number_integer: integer(v.get<std::int64_t>()); break;
            case OJson::value_t::number_unsigned: integer(v.get<std::uint64_t>()); break;
            case OJson::value_t::boolean: out_ += v.get<bool>() ? "true" : "false"; break;
            default: out_ += "null"; break;
        }
    }

    // The opening of an object whose keys the caller writes in sorted order itself.
    void key(std::string_view k, unsigned indent, bool first) {
        // Here the indent is the key's own column, and the value after it takes the same number.
        // With 2 for both, the key stands at column 2, its members at 4 and its closing bracket at
        // 2 again.
        out_ += first ? "{\n" : ",\n";
        out_.append(indent, ' ');
        string(k);
        out_ += ": ";
    }

    // Plain ASCII is escaped here byte by byte. One byte of 0x80 or above sends the whole string
    // through the library instead, which puts U+FFFD in place of broken UTF-8 rather than
    // throwing.
    void string(std::string_view s) {
        out_ += '"';
        bool ascii = true;
        for (unsigned char c : s)
            if (c >= 0x80) {
                ascii = false;
                break;
            }
        if (ascii) {
            for (char c : s) escaped(c);
        } else {
            // The library checks and repairs UTF-8; only its slashes need escaping after.
            scratch_.clear();
            nlohmann::detail::serializer<OJson> ser(nlohmann::detail::output_adapter<char>(scratch_), ' ',
                                                    nlohmann::json::error_handler_t::replace);
            ser.dump(OJson(std::string(s)), false, false, 0);
            // The first and last bytes are the library's own quotes, which this method writes
            // itself. The library leaves slashes bare, so each one found here belongs to the text
            // and needs its backslash.
            for (std::size_t i = 1; i + 1 < scratch_.size(); ++i) {
                if (scratch_[i] == '/') out_ += '\\';
                out_ += scratch_[i];
            }
        }
        out_ += '"';
    }

private:
    void object(const OJson& v, unsigned indent) {
        if (v.empty()) {
            out_ += "{}";
            return;
        }
        // Pointers into the tree are sorted, not the members, so no subtree is copied however
        // large it is. Keys compare byte by byte, which puts "Z" before "a".
        std::vector<std::pair<const std::string*, const OJson*>> entries;
        entries.reserve(v.size());
        for (auto it = v.begin(); it != v.end(); ++it) entries.emplace_back(&it.key(), &it.value());
        std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return *a.first < *b.first; });
        out_ += "{\n";
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (i) out_ += ",\n";
            out_.append(indent + 2, ' ');
            string(*entries[i].first);
            out_ += ": ";
            value(*entries[i].second, indent + 2);
        }
        out_ += '\n';
        out_.append(indent, ' ');
        out_ += '}';
    }

    void array(const OJson& v, unsigned indent) {
        if (v.empty()) {
            out_ += "[]";
            return;
        }
        out_ += "[\n";
        bool first = true;
        for (const OJson& e : v) {
            if (!first) out_ += ",\n";
            first = false;
            out_.append(indent + 2, ' ');
            value(e, indent + 2);
        }
        out_ += '\n';
        out_.append(indent, ' ');
        out_ += ']';
    }

    template <class I>
    void integer(I n) {
        // The longest 64-bit number, signed or unsigned, takes 20 characters, so the conversion
        // can't run out of room.
        char buf[24];
        auto r = std::to_chars(buf, buf + sizeof buf, n);
        out_.append(buf, r.ptr);
    }

    void escaped(char c) {
        switch (c) {
            case '"': out_ += "\\\""; return;
            case '\\': out_ += "\\\\"; return;
            case '/': out_ += "\\/"; return;
            case '\b': out_ += "\\b"; return;
            case '\f': out_ += "\\f"; return;
            case '\n': out_ += "\\n"; return;
            case '\r': out_ += "\\r"; return;
            case '\t': out_ += "\\t"; return;
            default: break;
        }
        // Control characters without a short form get four hex digits. Byte 0x1b gives 1 and then
        // b after the two zeros; below 0x20 the first of these digits is 0 or 1.
        if (static_cast<unsigned char>(c) < 0x20) {
            static const char hex[] = "0123456789abcdef";
            out_ += "\\u00";
            out_ += hex[(c >> 4) & 0xF];
            out_ += hex[c & 0xF];
            return;
        }
        out_ += c;
    }

    std::string& out_;
    // Appends to the same string as out_, so floats land in order between the pieces written
    // directly.
    nlohmann::detail::serializer<OJson> scalars_;
    std::string scratch_;
};

}  // namespace

std::string formatDate(std::chrono::system_clock::time_point t) { return coding::formatIsoDate(t); }

std::optional<std::chrono::system_clock::time_point> parseDate(std::string_view s) { return coding::parseIsoDate(s); }

std::string encode(const VideoEditProjectFile& doc) {
    std::string out;
    out.reserve(1 << 16);
    SortedWriter w(out);
    // The top-level keys, written in their sorted order.
    w.key("formatVersion", 2, true);
    w.value(OJson(doc.formatVersion), 2);
    w.key("media", 2, false);
    // Written by hand so that only one record's tree exists at a time. The layout has to match
    // what array() gives at indent 2: "[]" when empty, otherwise elements at column 4 and the
    // bracket at column 2.
    if (doc.media.empty()) {
        out += "[]";
    } else {
        out += "[\n";
        for (std::size_t i = 0; i < doc.media.size(); ++i) {
            if (i) out += ",\n";
            out.append(4, ' ');
            w.value(doc.media[i].toJson(), 4);
        }
        out += "\n  ]";
    }
    // Left out when there are no heights; decode then keeps the default ones.
    if (!doc.rowHeights.isEmpty()) {
        w.key("rowHeights", 2, false);
        w.value(doc.rowHeights.toJson(), 2);
    }
    w.key("savedAt", 2, false);
    w.string(formatDate(doc.savedAt));
    w.key("timeline", 2, false);
    w.value(doc.timeline, 2);
    // Closes the brace that the first key opened.
    out += "\n}\n";
    return out;
}

// The number under a key of the document; when the conversion gives none, the error names that
// key.
static std::int64_t wholeNumber(const OJson& v, const char* key) {
    if (auto n = coding::wholeNumber<std::int64_t>(v)) return *n;
    throw json::DecodingError(key, "expected a whole number");
}

// Each failed check throws, so the caller gets a whole document or none.
VideoEditProjectFile decode(std::string_view text, std::chrono::system_clock::time_point now) {
    // Checked before any tree is built: a deep one would overflow the stack when copied.
    if (std::optional<std::string> why = JsonTextGuard::problem(text)) throw json::DecodingError("", *why);
    std::optional<OJson> parsed = parseOrderedJson(text);
    if (!parsed) throw json::DecodingError("", "not JSON");
    OJson top = std::move(*parsed);
    json::requireObject(top, "the project document");
    VideoEditProjectFile doc;
    // Without this key the version stays 1, low enough for every step of migrateRaw to apply.
    if (const OJson* v = json::find(top, "formatVersion")) doc.formatVersion = wholeNumber(*v, "formatVersion");
    // Set first and replaced only by a date that parses; one that is present but unreadable is an
    // error, not a reason to fall back to now.
    doc.savedAt = now;
    if (const OJson* v = json::find(top, "savedAt")) {
        if (!v->is_string()) throw json::DecodingError("savedAt", "expected a date");
        auto t = parseDate(v->get_ref<const std::string&>());
        if (!t) throw json::DecodingError("savedAt", "expected an ISO 8601 date between 1678 and 2261");
        doc.savedAt = *t;
    }
    const OJson* timeline = json::find(top, "timeline");
    if (!timeline) throw json::DecodingError("timeline", "missing");
    if (!timeline->is_object()) throw json::DecodingError("timeline", "expected an object");
    // Moved, since a copy would double a large tree. The key stays in its place with an emptied
    // value, so the look-ups below still work, but the timeline pointer has nothing left to read.
    doc.timeline = std::move(top["timeline"]);
    if (const OJson* m = json::find(top, "media")) {
        if (!m->is_array()) throw json::DecodingError("media", "expected a list");
        // Cuts the texts inside the tree that m points into, so it has to run before the records
        // are read from there.
        doc.cutTexts = SavedTextBound::cut(top["media"], "media");
        for (std::size_t i = 0; i < m->size(); ++i)
            doc.media.push_back(json::nested("media" + json::indexKey(i), [&] { return MediaRecord::fromJson((*m)[i]); }));
    }
    if (const OJson* r = json::find(top, "rowHeights"))
        doc.rowHeights = json::nested("rowHeights", [&] { return TimelineRowHeights::fromJson(*r); });
    return doc;
}

}  // namespace tavlen::ProjectDocumentCoding
