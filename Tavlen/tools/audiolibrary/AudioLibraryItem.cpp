/*
 * Turns the JSON objects of a parsed manifest into library items, searches lists of them and
 * hashes them. Item parsing checks the required values first and gives up at the first one that
 * breaks its rule; after that, a bad optional value falls back to a default or stays unset and the
 * item survives. Tags and the licence have parsers of their own that the item parser calls. Search
 * folds the query and the item texts through the same function, so both sides compare alike. The
 * hashes build on one another, an item's taking in those of its tags and licence.
 */
#include "Tavlen/tools/audiolibrary/AudioLibraryItem.h"

#include "Tavlen/tools/audiolibrary/AudioLibraryJSON.h"
#include "Tavlen/tools/audiolibrary/AudioLibraryURL.h"
#include "model/project/AudioLibraryFolder.h"
#include "platform/text/CaseMapping.h"
#include "platform/text/Normalization.h"
#include "platform/text/Spaces.h"

#include <algorithm>

namespace tavlen {
namespace {

namespace IJ = AudioLibraryJSON;

// The fallback covers a missing key, a value of another type and an overlong text alike. A present
// but empty string is returned as it is.
std::string itemTextOr(const nlohmann::json& object, std::string_view key, std::string_view fallback) {
    const auto v = IJ::string(object, key, kAudioLibraryMaxTextBytes);
    return std::string(v ? *v : fallback);
}

// Copies the text, because the view read from the JSON points into the document and must not
// outlive it.
std::optional<std::string> itemOptionalText(const nlohmann::json& object, std::string_view key) {
    const auto v = IJ::string(object, key, kAudioLibraryMaxTextBytes);
    if (!v) return std::nullopt;
    return std::string(*v);
}

// A searched text or query word: composed (NFC) first, so that canonically equivalent spellings
// ("é" as one character or as "e" and a combining acute) fold alike, then case-folded.
std::string searchKey(std::string_view text) { return platform::text::caseFolded(platform::text::composedNFC(text)); }

// The words of a query: split at every Unicode white-space character, empty words dropped.
std::vector<std::string> searchWords(std::string_view query) {
    // For "a  b" with two spaces, "a" is pushed at index 1, nothing at index 2 because the word
    // there would be empty, and "b" after the loop.
    std::vector<std::string> words;
    std::size_t start = 0;
    std::size_t at = 0;
    while (at < query.size()) {
        const auto d = platform::text::utf8::decode(query, at);
        // Bytes that do not decode count as part of the word. The loop ends only if the decoded
        // length is at least 1 for those too.
        if (d.valid && platform::text::isWhiteSpace(d.scalar)) {
            if (at > start) words.push_back(searchKey(query.substr(start, at - start)));
            start = at + d.length;
        }
        at += d.length;
    }
    // The last word has no white space after it to trigger the push in the loop.
    if (query.size() > start) words.push_back(searchKey(query.substr(start)));
    return words;
}

// Mixing in the shifted seed makes the result depend on order, so a tag with its two texts swapped
// normally hashes differently; a plain XOR would give the same value for both.
void mixItemHash(std::size_t& seed, std::size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); }

}  // namespace

std::string_view AudioLibraryItem::rawValue(Kind kind) { return kind == Kind::sfx ? "sfx" : "music"; }

// The match is exact and case-sensitive; the caller decides what an unknown word means.
std::optional<AudioLibraryItem::Kind> AudioLibraryItem::fromRaw(std::string_view raw) {
    if (raw == "music") return Kind::music;
    if (raw == "sfx") return Kind::sfx;
    return std::nullopt;
}

// An argument that is not an object has no members for the readers, so it ends as a tag without
// texts does. The group may be missing and is then empty.
std::optional<AudioLibraryTag> AudioLibraryTag::parse(const nlohmann::json& object) {
    const auto zh = IJ::string(object, "zh", kAudioLibraryMaxTextBytes);
    const auto en = IJ::string(object, "en", kAudioLibraryMaxTextBytes);
    if (!zh || zh->empty() || !en || en->empty()) return std::nullopt;
    return AudioLibraryTag{std::string(*zh), std::string(*en), itemTextOr(object, "group", "")};
}

// Takes a pointer so that the result of a member lookup, null when the key is absent, can be
// passed straight in.
std::optional<AudioLibraryLicense> AudioLibraryLicense::parse(const nlohmann::json* object) {
    if (!object || !object->is_object()) return std::nullopt;
    const auto code = IJ::string(*object, "code", kAudioLibraryMaxTextBytes);
    if (!code || code->empty()) return std::nullopt;
    AudioLibraryLicense license;
    license.code = std::string(*code);
    license.by = itemTextOr(*object, "by", "");
    // A source that is not a web address is dropped, but the licence stands without it.
    if (const auto src = IJ::string(*object, "src", AudioLibraryURL::kMaxBytes); src && AudioLibraryURL::isWeb(*src))
        license.src = std::string(*src);
    // Only an unreadable or missing text is composed from the other two fields: "Studio" and "CC0"
    // give "Studio — CC0".
    if (const auto text = IJ::string(*object, "text", kAudioLibraryMaxTextBytes))
        license.text = std::string(*text);
    else
        license.text = license.by + " \u2014 " + license.code;
    return license;
}

std::string AudioLibraryItem::key() const { return AudioLibraryFolder::libraryKey(id, kind == Kind::sfx); }

std::optional<AudioLibraryItem> AudioLibraryItem::parse(const nlohmann::json& object, Kind defaultKind) {
    if (!object.is_object()) return std::nullopt;
    AudioLibraryItem item;
    const auto id = IJ::string(object, "id", kAudioLibraryMaxIdBytes);
    if (!id || id->empty()) return std::nullopt;
    item.id = std::string(*id);
    // Files are fetched from this address, so plain-text and other schemes are not followed.
    const auto url = IJ::string(object, "url", AudioLibraryURL::kMaxBytes);
    if (!url || !AudioLibraryURL::isHTTPS(*url)) return std::nullopt;
    item.url = std::string(*url);
    const auto duration = IJ::number(object, "duration");
    // Zero and negative lengths are refused here; the reader has already turned infinite ones into
    // a missing value.
    if (!duration || !(*duration > 0)) return std::nullopt;
    item.duration = *duration;
    // The licence is required, so an item whose licence lacks a code is left out altogether.
    auto license = AudioLibraryLicense::parse(IJ::member(object, "license"));
    if (!license) return std::nullopt;
    item.license = std::move(*license);

    // An unknown or missing kind takes the default passed in, which is the kind of the whole
    // manifest.
    const auto kind = IJ::string(object, "kind", 16);
    const auto known = kind ? fromRaw(*kind) : std::nullopt;
    item.kind = known ? *known : defaultKind;
    // The title falls back to the id, which is known to be non-empty by now.
    item.title = itemTextOr(object, "title", item.id);
    item.artist = itemTextOr(object, "artist", "");
    item.album = itemTextOr(object, "album", "");
    item.size = IJ::integer(object, "size").value_or(0);
    if (const auto cover = IJ::string(object, "cover", AudioLibraryURL::kMaxBytes); cover && AudioLibraryURL::isHTTPS(*cover))
        item.cover = std::string(*cover);
    item.loudness = IJ::number(object, "loudness");
    item.peakLimited = IJ::boolean(object, "peak_limited").value_or(false);
    item.hasVocals = IJ::boolean(object, "has_vocals").value_or(false);
    // Stays within 1 to 5: 9 becomes 5 and 0 becomes 1, while a missing value or a fractional one
    // such as 2.5 becomes 3.
    item.intensity = std::clamp<std::int64_t>(IJ::integer(object, "intensity").value_or(3), 1, 5);
    // One element that is not an object discards the whole tag list, whereas an object that fails
    // as a tag is skipped alone.
    if (const nlohmann::json* tags = IJ::member(object, "tags"); tags && tags->is_array()) {
        const bool allObjects = std::all_of(tags->begin(), tags->end(), [](const nlohmann::json& t) { return t.is_object(); });
        if (allObjects) {
            for (const nlohmann::json& t : *tags)
                if (auto tag = AudioLibraryTag::parse(t)) item.tags.push_back(std::move(*tag));
        }
    }
    item.titleZh = itemOptionalText(object, "title_zh");
    // Needs the duration set above: in an item of 2.5 seconds a hit at 2.5 is kept and one at 3 is
    // dropped.
    if (const auto hit = IJ::number(object, "hit"); hit && *hit >= 0 && *hit <= item.duration) item.hit = *hit;
    // Kept as written (bounded): a digest that is not 64 hexadecimal digits fails the download's
    // check rather than letting the file in unchecked.
    if (const auto digest = IJ::string(object, "sha256", 128)) item.sha256 = std::string(*digest);
    return item;
}

// Words may match in different fields, so "rain loop" finds an item titled "Rain" with a tag
// "Loop". A word matches anywhere inside a text, so "ain" finds "Rain" too.
std::vector<AudioLibraryItem> AudioLibraryItem::search(const std::vector<AudioLibraryItem>& items, std::string_view query) {
    const std::vector<std::string> words = searchWords(query);
    if (words.empty()) return items;
    std::vector<AudioLibraryItem> found;
    std::vector<std::string> texts;
    for (const AudioLibraryItem& item : items) {
        // The texts stay separate entries rather than one joined string, so a word cannot match
        // across the end of one field and the start of the next.
        texts.clear();
        texts.push_back(searchKey(item.title));
        if (item.titleZh) texts.push_back(searchKey(*item.titleZh));
        texts.push_back(searchKey(item.artist));
        for (const AudioLibraryTag& tag : item.tags) {
            texts.push_back(searchKey(tag.zh));
            texts.push_back(searchKey(tag.en));
        }
        const bool all = std::all_of(words.begin(), words.end(), [&](const std::string& word) {
            return std::any_of(texts.begin(), texts.end(),
                               [&](const std::string& text) { return text.find(word) != std::string::npos; });
        });
        if (all) found.push_back(item);
    }
    return found;
}

}  // namespace tavlen

// Specialisations of std::hash sit outside the namespace; the qualified name still reaches the
// mixing helper in the unnamed namespace above.
std::size_t std::hash<tavlen::AudioLibraryTag>::operator()(const tavlen::AudioLibraryTag& tag) const noexcept {
    std::size_t seed = std::hash<std::string>{}(tag.zh);
    tavlen::mixItemHash(seed, std::hash<std::string>{}(tag.en));
    tavlen::mixItemHash(seed, std::hash<std::string>{}(tag.group));
    return seed;
}

std::size_t std::hash<tavlen::AudioLibraryLicense>::operator()(const tavlen::AudioLibraryLicense& license) const noexcept {
    std::size_t seed = std::hash<std::string>{}(license.code);
    tavlen::mixItemHash(seed, std::hash<std::string>{}(license.by));
    tavlen::mixItemHash(seed, std::hash<std::optional<std::string>>{}(license.src));
    tavlen::mixItemHash(seed, std::hash<std::string>{}(license.text));
    return seed;
}

// Equal items must hash equally, so only fields that equality compares may be mixed in. The digest
// is not among them: two items differing only there share a hash and are told apart by ==.
std::size_t std::hash<tavlen::AudioLibraryItem>::operator()(const tavlen::AudioLibraryItem& item) const noexcept {
    std::size_t seed = std::hash<std::string>{}(item.id);
    tavlen::mixItemHash(seed, static_cast<std::size_t>(item.kind));
    for (const std::string* s : {&item.title, &item.artist, &item.album, &item.url})
        tavlen::mixItemHash(seed, std::hash<std::string>{}(*s));
    tavlen::mixItemHash(seed, std::hash<double>{}(item.duration));
    tavlen::mixItemHash(seed, std::hash<std::int64_t>{}(item.size));
    tavlen::mixItemHash(seed, std::hash<std::optional<std::string>>{}(item.cover));
    tavlen::mixItemHash(seed, std::hash<std::optional<double>>{}(item.loudness));
    tavlen::mixItemHash(seed, item.peakLimited ? 1 : 2);
    tavlen::mixItemHash(seed, item.hasVocals ? 3 : 4);
    tavlen::mixItemHash(seed, std::hash<std::int64_t>{}(item.intensity));
    // Tags are mixed in list order, which matches equality, where the order of the vector counts
    // as well.
    for (const tavlen::AudioLibraryTag& tag : item.tags) tavlen::mixItemHash(seed, std::hash<tavlen::AudioLibraryTag>{}(tag));
    tavlen::mixItemHash(seed, std::hash<tavlen::AudioLibraryLicense>{}(item.license));
    tavlen::mixItemHash(seed, std::hash<std::optional<std::string>>{}(item.titleZh));
    tavlen::mixItemHash(seed, std::hash<std::optional<double>>{}(item.hit));
    return seed;
}
