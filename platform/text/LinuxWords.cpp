/*
 * Rewrites text in single left-to-right passes, copying whatever they do not recognise one byte at
 * a time. The key pass gathers a run of modifiers into a set of bits, looks for the key after it
 * and has one helper write the combination; a key glyph on its own becomes its name. The Finder
 * pass tries a table of phrases, then the bare word. Replacements are not scanned again, and the
 * passes share only constant tables and stateless helpers.
 */
#include "platform/text/LinuxWords.h"

#include <array>
#include <cstddef>

namespace platform::text {

namespace {

// Single bits, so that a run can be gathered with OR: order and repeats vanish, and "⌘⇧" and "⇧⌘"
// both give 9.
enum Modifier : unsigned { command = 1, control = 2, alt = 4, shift = 8 };

struct Named {
    std::string_view written;
    std::string_view name;
};

constexpr std::array<std::pair<std::string_view, unsigned>, 4> kModifierGlyphs{{
    {"\u2318", command},  // ⌘
    {"\u2303", control},  // ⌃
    {"\u2325", alt},      // ⌥
    {"\u21E7", shift},    // ⇧
}};

// Mac key names that read differently here; only as whole words.
constexpr std::array<std::pair<std::string_view, unsigned>, 2> kModifierWords{{
    {"Command", command},
    {"Option", alt},
}};

constexpr std::array<Named, 5> kKeyGlyphs{{
    {"\u232B", "Backspace"},  // ⌫
    {"\u23CE", "Return"},     // ⏎
    {"\u21A9", "Return"},     // ↩
    {"\u2326", "Delete"},     // ⌦
    {"\u238B", "Esc"},        // ⎋
}};

// Punctuation that stands for its own key right after a modifier ("⌘,", "⌘-", "⌘=").
constexpr std::string_view kPunctuationKeys = ",-=.;/[]'`\\";

bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isAsciiAlnum(char c) { return isAsciiLetter(c) || (c >= '0' && c <= '9'); }

// `at` may equal the text's size, where no word or glyph matches, but must not exceed it: substr
// would throw.
bool startsAt(std::string_view text, std::size_t at, std::string_view what) {
    return text.substr(at, what.size()) == what;
}

// A whole word at `at`: no letter just before or just after it.
bool wordAt(std::string_view text, std::size_t at, std::string_view word) {
    if (!startsAt(text, at, word)) return false;
    if (at > 0 && isAsciiLetter(text[at - 1])) return false;
    const std::size_t end = at + word.size();
    return end >= text.size() || !isAsciiLetter(text[end]);
}

const Named* keyGlyphAt(std::string_view text, std::size_t at) {
    for (const Named& g : kKeyGlyphs)
        if (startsAt(text, at, g.written)) return &g;
    return nullptr;
}

struct ModifierFound {
    unsigned bit = 0;
    std::size_t length = 0;
    bool spelled = false;
};

// The modifier glyph (or, with `wordsToo`, the spelled name) at `at`; a zero bit when none.
ModifierFound modifierAt(std::string_view text, std::size_t at, bool wordsToo) {
    for (const auto& [glyph, bit] : kModifierGlyphs)
        if (startsAt(text, at, glyph)) return {bit, glyph.size(), false};
    if (wordsToo)
        for (const auto& [word, bit] : kModifierWords)
            if (wordAt(text, at, word)) return {bit, word.size(), true};
    return {};
}

// Writes the names in one fixed order, whatever order they came in. Command and control share a
// single "Ctrl", so "⌃⌘C" gives "Ctrl+C". F11 needs exactly those two modifiers: with shift added,
// F gives "Ctrl+Shift+F". An empty key leaves just the modifier names.
std::string combination(unsigned modifiers, std::string_view key) {
    // The platform's full-screen key.
    if (modifiers == (command | control) && (key == "F" || key == "f")) return "F11";
    std::string out;
    auto add = [&out](std::string_view name) {
        if (!out.empty()) out += '+';
        out += name;
    };
    if (modifiers & (command | control)) add("Ctrl");
    if (modifiers & alt) add("Alt");
    if (modifiers & shift) add("Shift");
    if (!key.empty()) add(key);
    return out;
}

}  // namespace

std::string keyGlyphs(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        if (const Named* key = keyGlyphAt(text, i)) {
            out += key->name;
            i += key->written.size();
            continue;
        }
        ModifierFound found = modifierAt(text, i, true);
        if (found.bit == 0) {
            out += text[i++];
            continue;
        }
        // A run of modifiers: glyphs side by side, spelled names joined by hyphens.
        unsigned modifiers = 0;
        std::size_t j = i;
        bool spelled = false;
        while (found.bit != 0) {
            spelled = spelled || found.spelled;
            modifiers |= found.bit;
            j += found.length;
            found = modifierAt(text, j, false);
            // A hyphen is passed here only when another modifier follows it. In "Command-Option-S"
            // the first hyphen is consumed, the second is left for the key, and the result is
            // "Ctrl+Alt+S".
            if (found.bit == 0 && j + 1 < text.size() && text[j] == '-') {
                found = modifierAt(text, j + 1, true);
                if (found.bit != 0) ++j;
            }
        }
        // The key: a hyphen joins the Mac's spelled combinations ("Command-Z", "⌥-click").
        std::string key;
        const bool joined = j + 1 < text.size() && text[j] == '-' &&
                            (isAsciiAlnum(text[j + 1]) || keyGlyphAt(text, j + 1) != nullptr);
        if (joined) ++j;
        if (const Named* named = keyGlyphAt(text, j)) {
            key = named->name;
            j += named->written.size();
        } else if (j < text.size() && isAsciiAlnum(text[j]) && (joined || !spelled)) {
            // The whole run of letters and digits is the key, so "⌘F5" gives "Ctrl+F5".
            std::size_t end = j;
            while (end < text.size() && isAsciiAlnum(text[end])) ++end;
            key = text.substr(j, end - j);
            // Only a lone letter is capitalised: "⌘s" gives "Ctrl+S", while "⌥-click" keeps its
            // "click".
            if (key.size() == 1 && key[0] >= 'a' && key[0] <= 'z') key[0] = static_cast<char>(key[0] - 'a' + 'A');
            j = end;
        } else if (!spelled && j < text.size() && kPunctuationKeys.find(text[j]) != std::string_view::npos) {
            // Punctuation is a key only after glyphs: "⌘," gives "Ctrl+,", but in "press Command,
            // then" the comma stays part of the sentence.
            key = text.substr(j, 1);
            ++j;
        }
        out += combination(modifiers, key);
        // The modifier found has a length above zero, so `i` moves on even when no key follows.
        i = j;
    }
    return out;
}

std::string finderWords(std::string_view text) {
    // Tried in this order at each place; the first that matches is taken.
    constexpr std::array<Named, 8> kPhrases{{
        {"Show in Finder", "Show in Folder"},
        {"Reveal in Finder", "Show in Folder"},
        {"show in Finder", "show in folder"},
        {"reveal in Finder", "show in folder"},
        {"the Finder", "the file manager"},
        {"The Finder", "The file manager"},
        {"Finder window", "file manager window"},
        {"Finder selection", "file manager selection"},
    }};
    std::string out;
    out.reserve(text.size() + 16);
    std::size_t i = 0;
    while (i < text.size()) {
        const Named* phrase = nullptr;
        // A letter just before rules a phrase out, so "bathe Finder" does not match "the Finder".
        for (const Named& p : kPhrases)
            if (startsAt(text, i, p.written) && (i == 0 || !isAsciiLetter(text[i - 1]))) {
                phrase = &p;
                break;
            }
        if (phrase) {
            // Phrases that hold the article are tried before the bare word; otherwise "the Finder"
            // would become "the the file manager".
            out += phrase->name;
            i += phrase->written.size();
        } else if (wordAt(text, i, "Finder")) {
            // An apostrophe is no letter, so "Finder's" becomes "the file manager's", while
            // "Finders" is left alone.
            out += "the file manager";
            i += 6;
        } else {
            out += text[i++];
        }
    }
    return out;
}

}  // namespace platform::text
