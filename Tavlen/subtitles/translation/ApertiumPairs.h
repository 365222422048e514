#pragma once
// The language pairs of the on-device translator that are installed: Apertium's mode files
// ("eng-spa.mode", "fr-es.mode") in its data folder. Variants ("eng-cat_valencia") and
// three-part names are left out; each pair's languages are given as short BCP 47 codes.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavlen::ApertiumPairs {

struct Pair {
    std::string mode;    // the mode's name, as apertium takes it ("eng-spa")
    std::string source;  // "en"
    std::string target;  // "es"

    friend bool operator==(const Pair&, const Pair&) = default;
};

// $APERTIUM_DATADIR/modes when set, else Debian's /usr/share/apertium/modes.
std::filesystem::path modesFolder();
// Sorted by mode name; empty when the folder is missing.
std::vector<Pair> installed(const std::filesystem::path& modes = modesFolder());
// Whether two identifiers name one language (language and script; regions don't count).
bool sameLanguage(std::string_view a, std::string_view b);
// The pair that translates `source` into `target`.
std::optional<Pair> find(const std::vector<Pair>& pairs, std::string_view source, std::string_view target);
// An executable of the translator's tool chain, looked up on PATH; empty when missing.
std::filesystem::path tool(std::string_view name);

}  // namespace tavlen::ApertiumPairs
