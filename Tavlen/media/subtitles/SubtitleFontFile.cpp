/*
 * Picks the installed outline face that a family name, weight and slant lead to, and remembers the
 * answer. A request goes from cached to select, which collects the names that may stand for the
 * family and has find scan the installed faces name by name; failing that, the sans-serif order
 * supplies another family. The installed list, the sorted set, the cache and the table of fallback
 * faces are function statics kept for the process and guarded by one mutex. fallbackFace fills
 * that last table and face reads it, so a name handed out earlier leads back to its file.
 */
#include "Tavlen/media/subtitles/SubtitleFontFile.h"

#include <fontconfig/fontconfig.h>

#include <climits>
#include <cstdlib>
#include <map>
#include <mutex>
#include <tuple>
#include <vector>

namespace tavlen::SubtitleFontFile {
namespace {

// One installed outline face as the renderer lists it.
struct Installed {
    std::vector<std::string> families;
    std::vector<std::string> fullNames;
    std::string postScriptName;
    int weight = 400;  // OpenType scale
    int slant = 0;     // fontconfig's: 0 roman, 100 italic, 110 oblique
    int width = 100;
    int index = 0;
    std::string file;
    FcCharSet* charset = nullptr;  // owned by the font set, which lives as long as the process
};

// Folds case for A to Z alone. Bytes of non-ASCII letters must match exactly, so two names that
// differ in the case of an accented letter count as different.
bool sameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
        if (lower(static_cast<unsigned char>(a[i])) != lower(static_cast<unsigned char>(b[i]))) return false;
    }
    return true;
}

// Reads values 0, 1, 2 and so on until fontconfig reports no match; a missing property gives an
// empty list. The values are copied because the pattern owns the strings, and substitutes destroys
// its pattern after reading.
std::vector<std::string> strings(FcPattern* pattern, const char* object) {
    std::vector<std::string> out;
    FcChar8* value = nullptr;
    for (int i = 0; FcPatternGetString(pattern, object, i, &value) == FcResultMatch; ++i)
        out.emplace_back(reinterpret_cast<const char*>(value));
    return out;
}

// All calls into fontconfig and the tables below are made under this lock.
std::mutex& lock() {
    // Not recursive: a function that holds it must not call cached, styleFace or fallbackFace,
    // which take it themselves.
    static std::mutex m;
    return m;
}

FcConfig* config() {
    static FcConfig* const current = [] {
        FcInit();
        return FcConfigGetCurrent();
    }();
    return current;
}

// The system's fonts in fontconfig's own order, without faces the renderer would not list.
const std::vector<Installed>& installed() {
    static const std::vector<Installed> fonts = [] {
        std::vector<Installed> out;
        FcFontSet* set = FcConfigGetFonts(config(), FcSetSystem);
        for (int i = 0; set && i < set->nfont; ++i) {
            FcPattern* p = set->fonts[i];
            FcBool outline = FcFalse;
            if (FcPatternGetBool(p, FC_OUTLINE, 0, &outline) != FcResultMatch || !outline) continue;
            Installed f;
            double weight = 0;
            FcChar8* file = nullptr;
            // A face that lacks one of these values is left out, since find could not score it or
            // faceOf could not point to its file.
            if (FcPatternGetInteger(p, FC_SLANT, 0, &f.slant) != FcResultMatch ||
                FcPatternGetInteger(p, FC_WIDTH, 0, &f.width) != FcResultMatch ||
                FcPatternGetDouble(p, FC_WEIGHT, 0, &weight) != FcResultMatch ||
                FcPatternGetInteger(p, FC_INDEX, 0, &f.index) != FcResultMatch ||
                FcPatternGetString(p, FC_FILE, 0, &file) != FcResultMatch)
                continue;
            // Converts fontconfig's weight scale to the OpenType one that select asks in, rounded
            // to the nearest integer: fontconfig's 80 (regular) becomes 400 and its 200 (bold)
            // becomes 700.
            f.weight = static_cast<int>(FcWeightToOpenTypeDouble(weight) + 0.5);
            f.file = reinterpret_cast<const char*>(file);
            f.families = strings(p, FC_FAMILY);
            f.fullNames = strings(p, FC_FULLNAME);
            const auto ps = strings(p, FC_POSTSCRIPT_NAME);
            if (!ps.empty()) f.postScriptName = ps.front();
            // The result may be ignored: without a character set the pointer stays null, and holds
            // then refuses every character but 0.
            FcPatternGetCharSet(p, FC_CHARSET, 0, &f.charset);
            out.push_back(std::move(f));
        }
        return out;
    }();
    return fonts;
}

// The names to look for, in order: the family itself and what the configuration substitutes
// for it, up to the defaults that every pattern gets at its end.
std::vector<std::string> substitutes(const std::string& family) {
    // A marker family placed right after the requested one. Substitutes bound to the request land
    // before it, while families appended to the end of the pattern land after it and are cut off
    // by the loop below.
    static constexpr const char* kEnd = "\x01substitutes end";
    std::vector<std::string> out;
    FcPattern* pattern = FcPatternCreate();
    if (!pattern) return {family};
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(kEnd));
    FcPatternAddBool(pattern, FC_OUTLINE, FcTrue);
    if (FcConfigSubstitute(config(), pattern, FcMatchPattern))
        for (const std::string& name : strings(pattern, FC_FAMILY)) {
            if (name == kEnd) break;
            out.push_back(name);
        }
    FcPatternDestroy(pattern);
    // Also reached when the substitution fails, so the caller has at least the requested name to
    // look for.
    if (out.empty()) out.push_back(family);
    return out;
}

// Character 0 stands for "no character asked for" and accepts any face.
bool holds(const Installed& font, char32_t character) {
    return character == 0 || (font.charset && FcCharSetHasChar(font.charset, character));
}

Face faceOf(const Installed& font, const std::string& family) {
    return Face{font.file, font.index, family, font.postScriptName};
}

// The nearest face of the first of `names` that is installed (holding `character` unless 0).
std::optional<Face> find(const std::vector<std::string>& names, int weight, int slant, char32_t character) {
    for (const std::string& name : names) {
        const Installed* best = nullptr;
        std::string bestFamily;
        // The largest value means "no match". As a candidate must score strictly lower, a face
        // that carries the name in no form can never become the best.
        unsigned bestScore = UINT_MAX;
        for (const Installed& font : installed()) {
            unsigned score = UINT_MAX;
            std::string family;
            for (const std::string& f : font.families)
                if (sameName(f, name)) {
                    family = f;
                    // The distances are simply added: asked for weight 700 and slant 0, a face of
                    // weight 600, slant 0 and width 75 scores 100 + 0 + 25 = 125.
                    score = static_cast<unsigned>(std::abs(font.weight - weight) + std::abs(font.slant - slant) +
                                                  std::abs(font.width - 100));
                    break;
                }
            // Full and PostScript names are tried only when no family name matched. Such a hit
            // names one exact face, so it scores 0 whatever its weight or slant.
            if (family.empty()) {
                bool full = sameName(font.postScriptName, name);
                for (const std::string& f : font.fullNames) full = full || sameName(f, name);
                if (full) {
                    score = 0;
                    family = font.families.empty() ? name : font.families.front();
                }
            }
            // The strict comparison keeps the earlier face on a tie, so the order of the installed
            // list decides between equals.
            if (score < bestScore && holds(font, character)) {
                bestScore = score;
                best = &font;
                bestFamily = family;
            }
            if (score == 0 && best == &font) break;
        }
        // The order of names outranks closeness: a poor match under the first name is returned
        // even if a later name has an exact one.
        if (best) return faceOf(*best, bestFamily);
    }
    return std::nullopt;
}

// Every outline font in fontconfig's sans-serif order, languages left out.
FcFontSet* sansSerifOrder() {
    static FcFontSet* const set = [] {
        FcPattern* pattern = FcPatternCreate();
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
        FcPatternAddBool(pattern, FC_OUTLINE, FcTrue);
        FcConfigSubstitute(config(), pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        // The default substitution adds the languages of the locale; left in, they would change
        // the order from one system setting to another.
        FcPatternDel(pattern, FC_LANG);
        FcResult result = FcResultNoMatch;
        // The FcTrue asks for trimming, which drops fonts that add no characters to those before
        // them. The first font holding a given character is kept, so orderFamily finds the same
        // one.
        FcFontSet* sorted = FcFontSort(config(), pattern, FcTrue, nullptr, &result);
        FcPatternDestroy(pattern);
        return sorted;
    }();
    return set;
}

// The family of the first font of that order that holds `character` (any, for 0).
std::optional<std::string> orderFamily(char32_t character) {
    FcFontSet* set = sansSerifOrder();
    for (int i = 0; set && i < set->nfont; ++i) {
        FcCharSet* charset = nullptr;
        if (character != 0 && (FcPatternGetCharSet(set->fonts[i], FC_CHARSET, 0, &charset) != FcResultMatch ||
                               !FcCharSetHasChar(charset, character)))
            continue;
        const auto families = strings(set->fonts[i], FC_FAMILY);
        if (!families.empty()) return families.front();
    }
    return std::nullopt;
}

// Looks for the character among the family's own names first, then in one family of the sans-serif
// order. An empty family goes straight to the second step. Bold asks for weight 700, otherwise
// 400; italic asks for slant 100, otherwise 0.
std::optional<Face> select(const std::string& family, bool bold, bool italic, char32_t character) {
    const int weight = bold ? 700 : 400, slant = italic ? 100 : 0;
    if (!family.empty())
        if (auto face = find(substitutes(family), weight, slant, character)) return face;
    if (const auto other = orderFamily(character)) return find(substitutes(*other), weight, slant, character);
    return std::nullopt;
}

// Holds the lock through the whole selection, because select reads fontconfig and the static
// tables. A search that found nothing is stored as well, so it is not repeated.
std::optional<Face> cached(const std::string& family, bool bold, bool italic, char32_t character) {
    static std::map<std::tuple<std::string, bool, bool, char32_t>, std::optional<Face>> faces;
    std::lock_guard guard(lock());
    const auto key = std::make_tuple(family, bold, italic, character);
    if (auto it = faces.find(key); it != faces.end()) return it->second;
    auto face = select(family, bold, italic, character);
    faces.emplace(key, face);
    return face;
}

}  // namespace

// Passes character 0, so the face is chosen by name and style without regard to what it can draw.
std::optional<Face> styleFace(const std::string& family, bool bold, bool italic) {
    return cached(family, bold, italic, 0);
}

// The fallback faces given out, by PostScript name: several files may carry one name (a font
// installed as OpenType and as Type 1), and the name must lead back to the file given.
static std::map<std::string, Face>& given() {
    static std::map<std::string, Face> faces;
    return faces;
}

// Asks for a space in place of character 0, which cached would take as "any face". The lock is
// taken anew for the table because cached has already released it.
std::optional<Face> fallbackFace(const std::string& family, bool bold, bool italic, char32_t character) {
    auto face = cached(family, bold, italic, character == 0 ? U' ' : character);
    if (face && !face->postScriptName.empty()) {
        std::lock_guard guard(lock());
        // emplace leaves an existing entry alone, so a PostScript name keeps leading to the first
        // face given out under it.
        given().emplace(face->postScriptName, *face);
    }
    return face;
}

// Tries the fallback faces given out, then the installed PostScript names, compared with case, and
// last the name as a family. Bold and italic count only in that last step, since a PostScript name
// already stands for one face.
std::optional<Face> face(const std::string& name, bool bold, bool italic) {
    {
        // The block ends the lock before styleFace, which locks the same mutex and would otherwise
        // deadlock.
        std::lock_guard guard(lock());
        if (const auto it = given().find(name); it != given().end()) return it->second;
        for (const Installed& font : installed())
            if (!name.empty() && font.postScriptName == name)
                return faceOf(font, font.families.empty() ? name : font.families.front());
    }
    return styleFace(name, bold, italic);
}

}  // namespace tavlen::SubtitleFontFile
