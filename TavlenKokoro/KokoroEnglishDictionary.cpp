/*
 * Turns JSON dictionary text into a table of words and readings, and picks one reading from an
 * entry by its tag. Loading reads the bytes under a size cap and passes them to the parser, which
 * keeps just the members that convert to an entry. Adding the other-case spellings is a separate
 * step that loading does not run, so a caller who wants them runs it on the finished table. Size,
 * read and syntax errors come out as platform::FileError with the file's name, shortened if long.
 */
#include "TavlenKokoro/KokoroEnglishDictionary.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <unicode/uchar.h>

#include <nlohmann/json.hpp>

#include "platform/system/AtomicFile.h"
#include "platform/system/RegularFile.h"
#include "platform/text/CaseMapping.h"
#include "platform/text/Elided.h"
#include "platform/text/Graphemes.h"
#include "platform/text/Utf8.h"

namespace tavlen {

std::string KokoroEnglishDictEntry::phonemes(std::optional<std::string_view> tag) const {
    if (const auto* plain = std::get_if<std::string>(&readings)) return *plain;
    const Heteronym& byTag = std::get<Heteronym>(readings);
    if (tag) {
        if (const auto found = byTag.find(*tag); found != byTag.end()) return found->second;
    }
    if (const auto found = byTag.find("DEFAULT"); found != byTag.end()) return found->second;
    // The map is sorted, so readings for "Noun" and "Verb" asked for "Adverb" give the "Noun" one.
    // An empty map gives an empty string, since begin() could not be dereferenced.
    return byTag.empty() ? std::string() : byTag.begin()->second;
}

namespace KokoroEnglishDictionaries {

namespace {

using Json = nlohmann::json;

std::string quotedName(std::string_view name) {
    return "\u201C" + platform::text::middleElided(name, 120) + "\u201D";
}

std::string readBounded(const std::filesystem::path& file) {
    const std::string name = file.filename().string();
    const int fd = platform::RegularFile::openForReading(file);
    // Closes the descriptor on each way out, the throws below included.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }  // a reader has nothing to lose when close fails
    } closer{fd};
    struct stat st {};
    // Refuses an oversized file before any of it is read. A failed fstat is no error here, because
    // the loop below enforces the same limit on the bytes that really arrive.
    if (::fstat(fd, &st) == 0 && static_cast<std::uintmax_t>(st.st_size) > maxFileBytes)
        throw platform::FileError("Could not read " + quotedName(name) + ": it is larger than " +
                                  std::to_string(maxFileBytes >> 20) + " MB.");
    std::string bytes;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            // A signal interrupted the call before it read anything, so the read is simply tried
            // again.
            if (errno == EINTR) continue;
            throw platform::FileError("Could not read " + quotedName(name) + ": " + std::strerror(errno) + ".");
        }
        if (n == 0) break;
        // The size can grow while the file is read.
        if (bytes.size() + static_cast<std::size_t>(n) > maxFileBytes)
            throw platform::FileError("Could not read " + quotedName(name) + ": it is larger than " +
                                      std::to_string(maxFileBytes >> 20) + " MB.");
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    return bytes;
}

// A null reading is passed over, but one of any other non-string type rejects the whole entry:
// {"DEFAULT": "a", "Noun": null} keeps "DEFAULT", while {"DEFAULT": "a", "Noun": 3} gives nothing.
// An object with nulls alone is rejected too, which keeps a parsed heteronym from ever being
// empty.
std::optional<KokoroEnglishDictEntry> entryOf(const Json& value) {
    if (value.is_string()) return KokoroEnglishDictEntry::simple(value.get<std::string>());
    if (!value.is_object()) return std::nullopt;
    KokoroEnglishDictEntry::Heteronym byTag;
    for (const auto& [tag, reading] : value.items()) {
        if (reading.is_null()) continue;
        if (!reading.is_string()) return std::nullopt;
        byTag.insert_or_assign(tag, reading.get<std::string>());
    }
    if (byTag.empty()) return std::nullopt;
    return KokoroEnglishDictEntry::heteronym(std::move(byTag));
}

std::string firstCluster(std::string_view text) {
    const std::vector<std::size_t> bounds = platform::text::graphemeBoundaries(text);
    // The boundaries include both ends of the text, so fewer than two means there is no cluster to
    // return.
    return bounds.size() < 2 ? std::string() : std::string(text.substr(0, bounds[1]));
}

bool startsWithCapital(std::string_view text) {
    if (text.empty()) return false;
    const auto decoded = platform::text::utf8::decode(text, 0);
    const auto c = static_cast<UChar32>(decoded.scalar);
    return u_isUAlphabetic(c) && u_isUUppercase(c);
}

}  // namespace

KokoroEnglishDictionary parse(std::string_view json, std::string_view name) {
    Json root;
    try {
        root = Json::parse(json);
    } catch (const Json::exception& error) {
        throw platform::FileError("Could not read " + quotedName(name) + ": it is not valid JSON (" +
                                  platform::text::middleElided(error.what(), 200) + ").");
    }
    KokoroEnglishDictionary dictionary;
    if (!root.is_object()) return dictionary;
    dictionary.reserve(root.size());
    for (const auto& [word, value] : root.items()) {
        // The table compares keys canonically, so two JSON keys that differ just in composed and
        // decomposed letters share one slot, and the later one's reading replaces the earlier
        // one's.
        if (auto entry = entryOf(value)) dictionary.insert_or_assign(word, std::move(*entry));
    }
    return dictionary;
}

KokoroEnglishDictionary load(const std::filesystem::path& file) {
    const std::string bytes = readBounded(file);
    return parse(bytes, file.filename().string());
}

// Works in two passes: the new keys are collected first and inserted afterwards. Inserting during
// the first loop could rehash the table under its iterator and let added keys produce further
// ones.
void grow(KokoroEnglishDictionary& dictionary) {
    // New key → the key it was made from. Two keys can make the same new key ("Polish" and
    // "POLISH" both make "polish"); the byte-greatest source wins, the one with more small
    // letters in front, so the result does not hang on the table's order.
    std::unordered_map<std::string, std::string, KokoroCanonicalHash, KokoroCanonicalEqual> extra;
    extra.reserve(dictionary.size() / 4);
    const auto offer = [&](std::string key, const std::string& source) {
        // A spelling the dictionary already holds keeps its own reading: with both "polish" and
        // "Polish" present, neither is offered.
        if (dictionary.contains(key)) return;
        const auto [at, added] = extra.try_emplace(std::move(key), source);
        if (!added && source > at->second) at->second = source;
    };
    for (const auto& [key, entry] : dictionary) {
        if (key.empty()) continue;
        const std::string lower = platform::text::lowercased(key);
        // Also true of keys without case, such as digits. Their capitalised form is the key
        // itself, which offer turns down as already present.
        if (platform::text::canonicallyEquivalent(key, lower)) {
            const std::string first = firstCluster(key);
            offer(platform::text::uppercased(first) + key.substr(first.size()), key);
        }
        if (startsWithCapital(key)) offer(lower, key);
    }
    dictionary.reserve(dictionary.size() + extra.size());
    for (const auto& [key, source] : extra) {
        const auto from = dictionary.find(source);
        if (from == dictionary.end()) continue;
        // A copy, because the source word keeps its own entry.
        KokoroEnglishDictEntry entry = from->second;
        dictionary.emplace(key, std::move(entry));
    }
}

}  // namespace KokoroEnglishDictionaries

}  // namespace tavlen
