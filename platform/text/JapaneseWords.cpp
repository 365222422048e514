#include "platform/text/JapaneseWords.h"

#include <mecab.h>
#include <sys/stat.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>

#include <array>
#include <memory>
#include <mutex>

#include "platform/text/CharacterProperties.h"
#include "platform/text/Transliterate.h"
#include "platform/text/Utf16.h"
#include "platform/text/Utf8.h"

#ifndef ORVIK_MECAB_DICDIR
#define ORVIK_MECAB_DICDIR ""
#endif

namespace platform::text {

namespace {
namespace mecab_words {

// The analyser is built once from the first dictionary folder that loads; the model may be
// shared between threads, each call makes its own tagger and lattice from it.
struct JapaneseAnalyser {
    std::unique_ptr<MeCab::Model> model;
    std::string problem;
};

bool isRegularFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool isUtf8Charset(std::string_view charset) {
    std::string lower;
    for (char c : charset) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return lower == "utf-8" || lower == "utf8";
}

std::vector<std::string> dictionaryCandidates() {
    const std::string configured = ORVIK_MECAB_DICDIR;
    std::vector<std::string> out;
    if (!configured.empty()) {
        for (const char* sub : {"/ipadic-utf8", "/ipadic", "/debian", ""}) out.push_back(configured + sub);
    }
    for (const char* dir : {"/var/lib/mecab/dic/debian", "/var/lib/mecab/dic/ipadic-utf8",
                            "/usr/lib/x86_64-linux-gnu/mecab/dic/ipadic-utf8",
                            "/usr/lib/x86_64-linux-gnu/mecab/dic/ipadic", "/usr/share/mecab/dic/ipadic",
                            "/usr/local/lib/mecab/dic/ipadic"})
        out.emplace_back(dir);
    return out;
}

JapaneseAnalyser loadAnalyser() {
    JapaneseAnalyser analyser;
    std::string tried;
    for (const std::string& dir : dictionaryCandidates()) {
        if (!isRegularFile(dir + "/sys.dic") || !isRegularFile(dir + "/dicrc")) continue;
        // An empty resource file keeps a user's ~/.mecabrc (its own dictionaries and output
        // formats) out of the analysis.
        std::array<std::string, 5> args{"mecab", "-r", "/dev/null", "-d", dir};
        std::array<char*, 5> argv{};
        for (std::size_t k = 0; k < args.size(); ++k) argv[k] = args[k].data();
        std::unique_ptr<MeCab::Model> model(MeCab::createModel(static_cast<int>(argv.size()), argv.data()));
        if (!model) {
            tried += (tried.empty() ? "" : "; ") + dir + " does not load";
            continue;
        }
        const MeCab::DictionaryInfo* info = model->dictionary_info();
        if (!info || !info->charset || !isUtf8Charset(info->charset)) {
            tried += (tried.empty() ? "" : "; ") + dir + " is not a UTF-8 dictionary";
            continue;
        }
        analyser.model = std::move(model);
        return analyser;
    }
    analyser.problem = "No MeCab dictionary for Japanese was found (package mecab-ipadic-utf8)";
    if (!tried.empty()) analyser.problem += ": " + tried;
    return analyser;
}

const JapaneseAnalyser& analyser() {
    static const JapaneseAnalyser loaded = loadAnalyser();
    return loaded;
}

std::u32string scalars(std::string_view text) {
    std::u32string out;
    for (std::size_t at = 0; at < text.size();) {
        const auto decoded = utf8::decode(text, at);
        out += decoded.scalar;
        at += decoded.length;
    }
    return out;
}

bool isKatakana(char32_t c) { return (c >= 0x30A1 && c <= 0x30FF) || (c >= 0x31F0 && c <= 0x31FF); }
bool isHiragana(char32_t c) { return (c >= 0x3041 && c <= 0x3096) || (c >= 0x3099 && c <= 0x309F); }

bool allOf(std::string_view text, bool (*test)(char32_t)) {
    const std::u32string s = scalars(text);
    if (s.empty()) return false;
    for (char32_t c : s)
        if (!test(c)) return false;
    return true;
}

bool isGapCharacter(char32_t c) {
    return isPunctuationOrSymbol(c) || isControlOrFormat(c) || u_isUWhiteSpace(static_cast<UChar32>(c));
}

bool isLatinLetter(char32_t c) {
    UErrorCode status = U_ZERO_ERROR;
    return isLetterOrMark(c) && uscript_getScript(static_cast<UChar32>(c), &status) == USCRIPT_LATIN;
}

bool isKana(char32_t c) { return isKatakana(c) || isHiragana(c); }

std::vector<std::string_view> fields(std::string_view feature) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    for (std::size_t at = 0; at <= feature.size(); ++at) {
        if (at < feature.size() && feature[at] != ',') continue;
        out.push_back(feature.substr(start, at - start));
        start = at + 1;
    }
    return out;
}

// The pronunciation field of the IPA dictionary (は as the particle reads ワ, 東京 トーキョー),
// else its reading field; a word the dictionary does not know and that is written in kana
// reads as written.
std::string readingOf(std::string_view surface, std::string_view feature) {
    const std::vector<std::string_view> parts = fields(feature);
    for (std::size_t index : {std::size_t{8}, std::size_t{7}}) {
        if (index < parts.size() && parts[index] != "*" && allOf(parts[index], isKatakana))
            return std::string(parts[index]);
    }
    if (allOf(surface, isKana)) return transliterate(surface, "Hiragana-Katakana").value_or(std::string());
    return {};
}

// Words of one stretch of valid UTF-8 whose first byte lies at UTF-16 offset `base`.
void analyse(MeCab::Tagger& tagger, MeCab::Lattice& lattice, std::string_view chunk, std::int64_t base,
             std::vector<JapaneseWord>& out) {
    lattice.set_sentence(chunk.data(), chunk.size());
    if (!tagger.parse(&lattice)) return;
    std::size_t countedTo = 0;
    std::int64_t offset = base;
    for (const MeCab::Node* node = lattice.bos_node(); node; node = node->next) {
        if (node->stat == MECAB_BOS_NODE || node->stat == MECAB_EOS_NODE || node->length == 0) continue;
        const auto at = static_cast<std::size_t>(node->surface - chunk.data());
        if (at < countedTo || at + node->length > chunk.size()) continue;
        offset += utf16Length(chunk.substr(countedTo, at - countedTo));
        const std::string_view surface = chunk.substr(at, node->length);
        const std::int64_t length = utf16Length(surface);
        countedTo = at + node->length;
        const std::int64_t start = offset;
        offset += length;
        if (allOf(surface, isGapCharacter)) continue;
        JapaneseWord word;
        word.start = start;
        word.end = start + length;
        word.reading = readingOf(surface, node->feature ? node->feature : "");
        if (!word.reading.empty()) {
            word.latin = transliterate(word.reading, "Katakana-Latin");
        } else if (allOf(surface, isLatinLetter)) {
            word.latin = std::string(surface);
        }
        out.push_back(std::move(word));
    }
}

// The analyser's lattice grows with its input: long texts are read in stretches that end at a
// line break, a blank or a full stop where one is near.
constexpr std::size_t maxChunk = 8192;

std::size_t chunkEnd(std::string_view text, std::size_t start) {
    if (text.size() - start <= maxChunk) return text.size();
    std::size_t end = start + maxChunk;
    while (end > start && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    const std::string_view window = text.substr(start, end - start);
    for (std::string_view mark : {std::string_view("\n"), std::string_view("\u3002"), std::string_view(" ")}) {
        const std::size_t found = window.rfind(mark);
        if (found != std::string_view::npos && found > maxChunk / 2) return start + found + mark.size();
    }
    return end > start ? end : start + maxChunk;
}

}  // namespace mecab_words
}  // namespace

std::optional<std::string> japaneseWordsUnavailable() {
    if (mecab_words::analyser().model) return std::nullopt;
    return mecab_words::analyser().problem;
}

std::vector<JapaneseWord> japaneseWords(std::string_view utf8) {
    std::vector<JapaneseWord> out;
    const mecab_words::JapaneseAnalyser& loaded = mecab_words::analyser();
    if (!loaded.model || utf8.empty()) return out;
    // Ill-formed bytes become U+FFFD, one UTF-16 unit each as in the offsets of the original,
    // and NUL a blank, so the analyser sees text and every offset still fits the caller's text.
    std::string text = toUtf8(toUtf16(utf8));
    for (char& c : text)
        if (c == '\0') c = ' ';
    std::unique_ptr<MeCab::Tagger> tagger(loaded.model->createTagger());
    std::unique_ptr<MeCab::Lattice> lattice(loaded.model->createLattice());
    if (!tagger || !lattice) return out;
    std::int64_t base = 0;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = mecab_words::chunkEnd(text, start);
        const std::string_view chunk = std::string_view(text).substr(start, end - start);
        mecab_words::analyse(*tagger, *lattice, chunk, base, out);
        base += utf16Length(chunk);
        start = end;
    }
    return out;
}

}  // namespace platform::text
