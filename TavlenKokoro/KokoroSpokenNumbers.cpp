// Numbers spelled as words through ICU's spell-out rules, and pinyin through ICU's Han-Latin
// transform.
#include <unicode/locid.h>
#include <unicode/rbnf.h>
#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <charconv>
#include <climits>
#include <cmath>
#include <map>
#include <memory>
#include <string>

#include "TavlenKokoro/KokoroTextSegment.h"
#include "platform/text/Utf8.h"

namespace tavlen {

namespace {

std::string toUtf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

// Full-width digits, comma, full stop and percent sign to their ASCII forms.
std::string narrowed(std::string_view number) {
    std::string out;
    for (std::size_t at = 0; at < number.size();) {
        // Bytes that do not decode are copied as they stand, and full-width １２％ comes out as 12%.
        const auto decoded = platform::text::utf8::decode(number, at);
        const char32_t c = decoded.scalar;
        if (decoded.valid && c >= U'\uFF10' && c <= U'\uFF19') out += static_cast<char>('0' + (c - U'\uFF10'));
        else if (decoded.valid && c == U'\uFF0C') out += ',';
        else if (decoded.valid && c == U'\uFF0E') out += '.';
        else if (decoded.valid && c == U'\uFF05') out += '%';
        else out += number.substr(at, decoded.length);
        at += decoded.length;
    }
    return out;
}

// Plain decimal digits with at most one point between digits, as a number reads without a
// locale; anything else is no number.
bool isPlainDecimal(std::string_view text) {
    // "12" and "12.5" pass, while "", ".5", "5." and "1.2.3" fail. Signs and exponents fail too,
    // so the number parser further on sees digits and at most one point.
    bool digits = false, point = false, digitsAfterPoint = false;
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            digits = true;
            if (point) digitsAfterPoint = true;
        } else if (c == '.' && digits && !point) {
            point = true;
        } else {
            return false;
        }
    }
    return digits && (!point || digitsAfterPoint);
}

std::string spelledOut(std::string_view decimal, const std::string& locale) {
    // A spell-out format loads its rules each time one is built, which costs more than the
    // numbers it reads: one a locale, kept by each thread (formats are not shared between threads).
    thread_local std::map<std::string, std::unique_ptr<icu::RuleBasedNumberFormat>, std::less<>> formats;
    auto kept = formats.find(locale);
    if (kept == formats.end()) {
        UErrorCode status = U_ZERO_ERROR;
        auto made = std::make_unique<icu::RuleBasedNumberFormat>(icu::URBNF_SPELLOUT, icu::Locale(locale.c_str()), status);
        // A failed build is stored as null, so this thread does not try the same locale again for
        // each number; the caller gets an empty string.
        if (U_FAILURE(status)) made.reset();
        kept = formats.emplace(locale, std::move(made)).first;
    }
    if (!kept->second) return {};
    icu::RuleBasedNumberFormat& format = *kept->second;
    icu::UnicodeString words;
    std::int64_t whole = 0;
    const bool integral = decimal.find('.') == std::string_view::npos;
    // Whole numbers are formatted as integers because a double is exact only up to 2^53. "12.5"
    // contains a point and takes the other branch, as does 99999999999999999999, which overflows
    // 64 bits and is spelled from its nearest double.
    const auto [end, error] = std::from_chars(decimal.data(), decimal.data() + decimal.size(), whole);
    if (integral && error == std::errc() && end == decimal.data() + decimal.size()) {
        format.format(static_cast<int64_t>(whole), words);
    } else {
        double value = 0;
        const auto [dend, derror] = std::from_chars(decimal.data(), decimal.data() + decimal.size(), value);
        // Far too many digits give no finite number: nothing to say then.
        if (derror != std::errc() || dend != decimal.data() + decimal.size() || !std::isfinite(value))
            return {};
        format.format(value, words);
    }
    return toUtf8(words);
}

// Chinese puts the wording before the number, so 五十 becomes 百分之五十; the other languages put it
// after. A language not listed gets the English word, in line with the en_US fallback in
// spokenNumber.
std::string withPercentWording(const std::string& words, std::string_view language) {
    if (language == "zh") return "\u767E\u5206\u4E4B" + words;
    if (language == "ja") return words + "\u30D1\u30FC\u30BB\u30F3\u30C8";
    if (language == "fr") return words + " pour cent";
    if (language == "es") return words + " por ciento";
    if (language == "pt") return words + " por cento";
    if (language == "it") return words + " per cento";
    return words + " percent";
}

bool containsLetter(std::string_view piece) {
    for (std::size_t at = 0; at < piece.size();) {
        const auto decoded = platform::text::utf8::decode(piece, at);
        const auto category = U_GET_GC_MASK(static_cast<UChar32>(decoded.scalar));
        if (category & (U_GC_L_MASK | U_GC_M_MASK)) return true;
        at += decoded.length;
    }
    return false;
}

}  // namespace

// Reads "1,250%" by taking off the percent sign, dropping the comma, spelling 1250 and adding the
// percent wording. The sign has to go first, since the decimal check refuses it. Only one is
// removed, so "5%%" fails that check and returns exactly as it was passed in, as does other text
// that is not a plain number.
std::string KokoroTextSegment::spokenNumber(std::string_view number, std::string_view language) {
    std::string text = narrowed(number);
    bool percentage = false;
    if (!text.empty() && text.back() == '%') {
        text.pop_back();
        percentage = true;
    }
    std::erase(text, ',');
    if (!isPlainDecimal(text)) return std::string(number);
    const auto& locales = numberLocales();
    const auto found = locales.find(std::string(language));
    std::string words = spelledOut(text, found == locales.end() ? "en_US" : found->second);
    // When no words can be made, the cleaned digits stand in for them and still receive the
    // percent wording.
    if (words.empty()) words = text;
    return percentage ? withPercentWording(words, language) : words;
}

// Romanises the text and splits it at white space, so 你好 becomes "nǐ hǎo" and then two syllables.
// If this thread's transliterator could not be built, the text is split unromanised, and Han
// characters pass the letter check as they are.
std::vector<std::string> KokoroTextSegment::pinyinSyllables(std::string_view text) {
    // A transliterator is costly to build and not to be shared between threads: one a thread.
    thread_local std::unique_ptr<icu::Transliterator> toLatin = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Transliterator> made(
            icu::Transliterator::createInstance("Han-Latin", UTRANS_FORWARD, status));
        if (U_FAILURE(status)) made.reset();
        return made;
    }();
    // ICU takes the length as a signed 32-bit number, so longer text gives no syllables instead of
    // a wrapped length.
    if (text.size() > static_cast<std::size_t>(INT32_MAX)) return {};
    icu::UnicodeString romanised = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    if (toLatin) toLatin->transliterate(romanised);
    const std::string latin = toUtf8(romanised);

    std::vector<std::string> syllables;
    std::string piece;
    auto flush = [&] {
        // Pieces with no letter or combining mark are dropped: "2024" vanishes, while "hǎo!" stays
        // whole with its mark.
        if (!piece.empty() && containsLetter(piece)) syllables.push_back(piece);
        piece.clear();
    };
    for (std::size_t at = 0; at < latin.size();) {
        const auto decoded = platform::text::utf8::decode(latin, at);
        if (u_isUWhiteSpace(static_cast<UChar32>(decoded.scalar))) flush();
        else piece += latin.substr(at, decoded.length);
        at += decoded.length;
    }
    // The last syllable usually has no white space after it, so without this call it would be
    // lost.
    flush();
    return syllables;
}

}  // namespace tavlen
