#pragma once
// Finds the interface texts that the code looks up, by reading the sources: the English text is
// the key, so every literal that reaches localized() or localizedFormat() needs a table entry.
//
// A literal counts where it is the looked-up argument of a lookup function: as is, split over
// lines (adjacent literals are one text), as a branch of `?:`, through a constant or a table named
// in the same file, or returned by a function whose result is looked up. Texts kept in the fields
// of records (a menu's table of shapes, say) are not followed. Lookup functions are found too: any
// function that passes one of its parameters (or a member its constructor fills from one) on to a
// lookup is one itself, for that argument. A wrapper defined inside an unnamed namespace counts only
// in its own file; a file that defines another function of the same name uses its own.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace tavlen::testing {

struct TextSource {
    std::string file;  // relative to the scanned folder
    std::string code;
};

struct FoundText {
    std::string text;
    std::vector<std::string> places;  // "file:line" of each lookup
};

// The looked-up texts of `sources`, sorted by text.
std::vector<FoundText> findInterfaceTexts(const std::vector<TextSource>& sources);

// Every string literal of `sources`, adjacent ones joined as the compiler joins them, with the
// one place it starts; comments and preprocessor lines are left out.
std::vector<FoundText> stringLiterals(const std::vector<TextSource>& sources);

// Every .cpp and .h below `folder`, leaving out folders named `tests`.
std::vector<TextSource> readSources(const std::filesystem::path& folder);

}  // namespace tavlen::testing
