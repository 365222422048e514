#pragma once
// The English pronunciation dictionaries: one JSON object per file, word → reading, where a
// word said differently by its part of speech holds one reading per lexical-class tag name.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>

#include "platform/text/CanonicalEquivalence.h"

namespace tavlen {

// Keys compare under canonical equivalence: a precomposed letter finds its decomposed twin.
struct KokoroCanonicalHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept { return platform::text::canonicalHash(text); }
};
struct KokoroCanonicalEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const {
        return platform::text::canonicallyEquivalent(a, b);
    }
};

struct KokoroEnglishDictEntry {
    // Tag name ("Noun", "Verb", "DEFAULT", ...) → reading; never empty.
    using Heteronym = std::map<std::string, std::string, std::less<>>;

    std::variant<std::string, Heteronym> readings;

    static KokoroEnglishDictEntry simple(std::string phonemes) { return {std::move(phonemes)}; }
    static KokoroEnglishDictEntry heteronym(Heteronym byTag) { return {std::move(byTag)}; }

    // The reading under the tag when it has one, else the "DEFAULT" one, else the first by tag
    // name, so that the choice does not change from run to run.
    std::string phonemes(std::optional<std::string_view> tag) const;

    bool operator==(const KokoroEnglishDictEntry&) const = default;
};

using KokoroEnglishDictionary =
    std::unordered_map<std::string, KokoroEnglishDictEntry, KokoroCanonicalHash, KokoroCanonicalEqual>;

namespace KokoroEnglishDictionaries {

// The largest dictionary file read; the model's own are a few megabytes.
inline constexpr std::uintmax_t maxFileBytes = 64u << 20;

// Reads one dictionary file. Members that are neither a string nor an object of strings and
// nulls are skipped, and a top level that is no object gives an empty dictionary. Throws
// platform::FileError naming the file when it cannot be read, is too large or is not JSON.
KokoroEnglishDictionary load(const std::filesystem::path& file);

// The same from JSON text already in memory; `name` names it in errors.
KokoroEnglishDictionary parse(std::string_view json, std::string_view name);

// Adds the capitalised form of every lower-case key and the lower-case form of every key that
// starts with a capital, where the dictionary lacks them; no entry that is there changes.
void grow(KokoroEnglishDictionary& dictionary);

}  // namespace KokoroEnglishDictionaries

}  // namespace tavlen
