/*
 * Guesses the language of subtitle text and how sure that guess is. The cue texts are joined into
 * one string and walked once, letter by letter, counting writing systems and gathering lower-case
 * Latin words on the way. Those counts then choose the language, with Japanese tested before the
 * leading script. Latin text needs a further step, in which its words are looked up in a table
 * that is built on first use and shared by later calls. A tie at the top gives no answer, and a
 * weak result is dropped at the end.
 */
#include "Tavlen/export/subtitles/SubtitleTextLanguage.h"

#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <map>
#include <string>
#include <vector>

namespace tavlen::SubtitleTextLanguage {
namespace {

// The commonest words of each language written in Latin letters. A word listed for several
// languages (the Romance languages share many: de, que, la, un, no) tells none of them apart and
// weighs nothing; only a word listed for one language alone counts for it.
struct WordTable {
    const char* code;
    // Each word must be a plain run of letters: the text is cut at anything that is not a letter,
    // so an entry with an apostrophe or hyphen could not match.
    std::string_view words;  // separated by spaces, in lower case
};
// Adding a word to a second language also takes it away from the first. "casa" stands under es,
// it, pt and ca and so counts for none of them, while "the" stands under en alone and counts.
constexpr std::array<WordTable, 11> kLatinWords{{
    {"en", "the and is you that it of to what this are was with have for not be we they my your do don can "
           "a i in me he she his her him them there here will would all just know like about so if no yes "
           "go going get got been were how why when where who an at on or but our out up one now then want "
           "come think see tell right well could should did does said time good"},
    {"fr", "le la les et est un une des je tu vous nous pas que qui ce dans pour avec sur mais oui du c "
           "il elle ils sont suis es ai as a au aux mon ma mes ton ta son sa ses leur plus moins bien très "
           "tout tous rien quoi où quand comment pourquoi parce ici là ça cette cet faire fait veux peux "
           "dit sais vais va y en ne me te se lui on avoir être non merci monsieur madame alors aussi "
           "encore jamais toujours peut"},
    {"de", "der die das und ist nicht ich du sie wir ein eine zu mit auf den dem es was ja auch noch wie bin "
           "er ihr mein dein sein haben hat habe bist sind war wird kann muss will hier da dann wenn aber "
           "oder nur schon so mich dich uns euch wo warum wer kein keine nichts alles gut danke bitte nein "
           "jetzt immer heute"},
    {"es", "el los las y es que un una de no por para con yo lo se del pero muy qué está sí como al "
           "la le les me te tu mi su sus nos en a o ni hay tiene tengo puedo quiero hacer bien ahora "
           "cuando donde dónde también porque todo todos nada algo siempre nunca aquí hoy mañana gracias "
           "hola señor usted ustedes ellos ella él vamos era fue ser estar más después antes entonces "
           "mucho poco casa día noche tiempo hombre mujer niño años estoy estás están somos son eres soy "
           "ya esto eso ese esta este hasta desde sin sobre cosa creo sé dice dijo verdad mejor gente "
           "solo otra otro he"},
    {"it", "il di che e un una non per sono io gli mi ma con della questo cosa sei ci anche è del lo come "
           "la le ti si tu lui lei noi voi loro mio mia tuo tua suo sua nel nella alla al dei delle "
           "perché quando dove chi cosa qui ora adesso sempre mai niente tutto tutti bene molto più "
           "fare fatto voglio posso può sta sto stai siamo siete hanno ho hai ha abbiamo era casa giorno "
           "notte tempo uomo donna bambino anni grazie ciao signore sì no quello quella questa allora "
           "poi già ancora dopo prima oggi domani niente qualcosa penso so detto vero meglio gente c"},
    {"pt", "o os as e um uma não que de do da eu você com para se mas isso está muito em no na é "
           "a ao aos dos das nos nas meu minha seu sua ele ela eles elas nós vocês tem tenho posso quero "
           "fazer bem agora quando onde também porque todo todos tudo nada algo sempre nunca aqui hoje "
           "amanhã obrigado obrigada olá senhor vamos era foi ser estar mais depois antes então pouco "
           "casa dia noite tempo homem mulher menino anos estou estão somos são sou já isto esse essa "
           "este esta até desde sem sobre coisa acho sei diz disse verdade melhor gente só outra outro "
           "pelo pela num numa lá cá por"},
    {"ca", "el els les i és que un una de no per amb jo ho es del però molt què està sí com al la li "
           "em et ens us en a o ni hi ha té tinc puc vull fer bé ara quan on també perquè tot tots res "
           "alguna sempre mai aquí avui demà gràcies hola senyor vostè ells elles ell ella anem era va "
           "ser estar més després abans llavors molta poc casa dia nit temps home dona nen anys estic "
           "estàs estan som són ets sóc ja això aquest aquesta fins des sense sobre cosa crec sé diu "
           "veritat millor gent només altra altre pas doncs nosaltres vosaltres seu seva meu meva teu "
           "teva mateix he"},
    {"nl", "de het een en is niet ik je van dat wat zijn op te met hij ze maar voor er ook nog wij dit "
           "in we jij u mijn jouw zijn haar hebben heb heeft was kan moet wil hier daar dan als of "
           "alleen al zo mij ons waar waarom wie geen niets alles goed dank ja nee nu altijd vandaag"},
    {"sv", "och att det som en är jag du inte på med för har vi den till av om så men ett kan var vad "
           "i han hon de min din sin hade ska vill här där då när eller bara redan mig dig oss varför "
           "vem ingen inget allt bra tack ja nej nu alltid idag"},
    {"pl", "i w nie się na to że jest z do jak co ale tak mnie jestem czy już ja ty był tym od po "
           "on ona my wy oni mój twój jego jej mam masz ma są być może tu tam kiedy gdzie dlaczego kto "
           "nic wszystko dobrze dziękuję proszę teraz zawsze dzisiaj"},
    {"tr", "bir ve bu ne da de için ben sen çok var değil mi ile o gibi ama daha evet hayır şey olarak "
           "nasıl neden biz siz onlar benim senin onun burada orada şimdi her zaman bugün yarın teşekkür"},
}};

// Every listed word with the languages that list it.
const std::map<std::string, std::vector<const char*>, std::less<>>& latinWordLanguages() {
    // Initialising a function-local static runs once even when several threads arrive together.
    // The map is never deleted, so it stays usable while other static objects are being destroyed
    // at exit.
    static const auto* table = [] {
        auto* words = new std::map<std::string, std::vector<const char*>, std::less<>>;
        for (const WordTable& t : kLatinWords) {
            std::string_view rest = t.words;
            while (!rest.empty()) {
                const std::size_t space = rest.find(' ');
                // For the last word space is npos, so substr takes all that is left and the next
                // line empties rest, which ends the loop.
                const std::string_view word = rest.substr(0, space);
                rest = space == std::string_view::npos ? std::string_view{} : rest.substr(space + 1);
                // Two spaces in a row would yield an empty word, which must not become a key.
                if (word.empty()) continue;
                std::vector<const char*>& codes = (*words)[std::string(word)];
                // A word repeated within one list must add its code once. "niente" occurs twice in
                // the Italian list; with two entries it would look like a word of two languages
                // and stop counting.
                if (std::find(codes.begin(), codes.end(), t.code) == codes.end()) codes.push_back(t.code);
            }
        }
        return words;
    }();
    return *table;
}

// Characters written in only one of the two forms of Chinese, in matching order.
constexpr std::u32string_view kSimplifiedOnly = U"们这说个时来为国会对还过发后样点问学见长开关门车东书语话电没让请经认谁吗";
// The lookups below test membership and nothing else, so a character's position in these strings
// affects no result.
constexpr std::u32string_view kTraditionalOnly = U"們這說個時來為國會對還過發後樣點問學見長開關門車東書語話電沒讓請經認誰嗎";

// Turns a collected word back into bytes so that it can be compared with the table's keys. Four
// bytes are the most one code point takes in UTF-8; one that cannot be encoded sets error and is
// left out.
std::string utf8(const std::u32string& word) {
    std::string out;
    for (char32_t c : word) {
        char buffer[4];
        std::int32_t length = 0;
        UBool error = false;
        U8_APPEND(buffer, length, 4, static_cast<UChar32>(c), error);
        if (!error) out.append(buffer, static_cast<std::size_t>(length));
    }
    return out;
}

// Scores Latin words by the languages that alone list them. With three English hits, one French
// hit and nine tenths of the letters Latin, the result is en at 0.9 × 0.75 × 1 = 0.675.
std::optional<Hypothesis> latinLanguage(const std::vector<std::u32string>& words, double scriptShare) {
    const auto& table = latinWordLanguages();
    std::map<std::string, int> hits;
    int distinctive = 0;
    for (const std::u32string& word : words) {
        const auto it = table.find(utf8(word));
        // A word of several languages says nothing about which one this is.
        if (it == table.end() || it->second.size() != 1) continue;
        ++hits[it->second.front()];
        ++distinctive;
    }
    // Text without a single telling word gets no language instead of a default one. Past this
    // point distinctive is at least 1, so the division below has a non-zero divisor.
    if (hits.empty()) return std::nullopt;
    const auto best = std::max_element(hits.begin(), hits.end(),
                                       [](const auto& a, const auto& b) { return a.second < b.second; });
    // Languages level at the top leave none of them dominant: naming the first by its code
    // would pass an even mixture off as one language.
    const auto level = std::count_if(hits.begin(), hits.end(), [&](const auto& h) { return h.second == best->second; });
    // The best entry counts itself, so level is 1 for a clear winner. Two English and two French
    // hits make it 2.
    if (level > 1) return std::nullopt;
    // The divisor is the number of telling words, not of all words; shared and unknown words do
    // not lower the share.
    const double share = static_cast<double>(best->second) / distinctive;
    // Very short texts with a single telling word are not trusted.
    const double evidence = std::min(1.0, distinctive / 2.0);
    // One telling word gives evidence 0.5 and halves the result; two or more give 1 and leave it
    // unchanged.
    return Hypothesis{best->first, scriptShare * share * evidence};
}

}  // namespace

// Works in two stages: one pass fills the counters and the Latin word list, then the counters are
// compared. The probability starts from the leading script's share of all letters, so digits,
// spaces and punctuation do not dilute it.
std::optional<Hypothesis> dominant(std::string_view text) {
    std::map<UScriptCode, int> scripts;
    int letters = 0, kana = 0, simplified = 0, traditional = 0, ukrainian = 0;
    std::vector<std::u32string> latinWords;
    std::u32string word;
    // Runs at each break between words and once after the loop. Breaks often follow one another,
    // as in a comma and a space, so an empty word is not stored.
    auto endWord = [&] {
        if (!word.empty()) latinWords.push_back(word);
        word.clear();
    };
    std::int32_t i = 0;
    // The ICU macro is used with 32-bit offsets, so the text has to be shorter than 2 GiB.
    const auto length = static_cast<std::int32_t>(text.size());
    while (i < length) {
        UChar32 c = 0;
        // Moves i past at least one byte, which guarantees that the loop ends. Malformed UTF-8
        // gives a negative c and is treated below as a word break.
        U8_NEXT(reinterpret_cast<const std::uint8_t*>(text.data()), i, length, c);
        // Apostrophes break words too: "don't" becomes "don" and "t", and the English list holds
        // "don". A combining accent is not a letter either, so an accented letter written as two
        // code points cuts its word there.
        if (c < 0 || !u_isalpha(c)) {
            endWord();
            continue;
        }
        UErrorCode status = U_ZERO_ERROR;
        const UScriptCode script = uscript_getScript(c, &status);
        if (U_FAILURE(status)) continue;
        ++letters;
        ++scripts[script];
        if (script == USCRIPT_HIRAGANA || script == USCRIPT_KATAKANA) ++kana;
        if (kSimplifiedOnly.find(static_cast<char32_t>(c)) != std::u32string_view::npos) ++simplified;
        if (kTraditionalOnly.find(static_cast<char32_t>(c)) != std::u32string_view::npos) ++traditional;
        // These letters belong to the Ukrainian alphabet and not to the modern Russian one; a
        // single occurrence decides between the two below.
        if (c == U'і' || c == U'ї' || c == U'є' || c == U'ґ' || c == U'І' || c == U'Ї' || c == U'Є') ++ukrainian;
        // Lower-casing matches the form of the table's words. A letter of another script ends the
        // Latin word, so mixed runs are not glued together.
        if (script == USCRIPT_LATIN) word.push_back(static_cast<char32_t>(u_tolower(c)));
        else endWord();
    }
    // Text that ends in a letter has no break after it; without this call its last word would be
    // lost.
    endWord();
    if (letters == 0) return std::nullopt;

    // Reading with [] may add a zero entry for Han, but some script has at least one letter by
    // now, so that entry can neither lead nor tie. Kana need to be only a tenth of kana plus Han:
    // 2 kana with 18 Han pass (20 >= 20), 1 with 18 do not (10 < 19). Testing this first keeps
    // Japanese with many Chinese characters from being read as Chinese.
    const int han = scripts[USCRIPT_HAN];
    // Japanese mixes kana with Chinese characters: both count for it.
    if (kana > 0 && kana * 10 >= kana + han) return Hypothesis{"ja", static_cast<double>(kana + han) / letters};
    const auto top = std::max_element(scripts.begin(), scripts.end(),
                                      [](const auto& a, const auto& b) { return a.second < b.second; });
    // Two writing systems level at the top: no language leads.
    if (std::count_if(scripts.begin(), scripts.end(), [&](const auto& s) { return s.second == top->second; }) > 1)
        return std::nullopt;
    // With 30 Cyrillic and 10 Latin letters the share is 0.75.
    const double share = static_cast<double>(top->second) / letters;
    // Scripts that are mapped straight to one language. A leading script found neither here nor in
    // the switch gives no result.
    static const std::map<UScriptCode, const char*> kByScript{
        {USCRIPT_HANGUL, "ko"},   {USCRIPT_GREEK, "el"},      {USCRIPT_HEBREW, "he"}, {USCRIPT_ARABIC, "ar"},
        {USCRIPT_THAI, "th"},     {USCRIPT_DEVANAGARI, "hi"}, {USCRIPT_ARMENIAN, "hy"},
        {USCRIPT_GEORGIAN, "ka"}, {USCRIPT_BENGALI, "bn"},    {USCRIPT_TAMIL, "ta"}};
    switch (top->first) {
        case USCRIPT_LATIN: return latinLanguage(latinWords, share);
        // Equal counts, including none of either, fall to zh-Hans.
        case USCRIPT_HAN: return Hypothesis{traditional > simplified ? "zh-Hant" : "zh-Hans", share};
        // Cyrillic text without a Ukrainian letter is reported as ru, whatever other language it
        // may be.
        case USCRIPT_CYRILLIC: return Hypothesis{ukrainian > 0 ? "uk" : "ru", share};
        default: break;
    }
    if (const auto it = kByScript.find(top->first); it != kByScript.end()) return Hypothesis{it->second, share};
    return std::nullopt;
}

std::optional<std::string> guess(const std::vector<std::string>& texts) {
    std::string joined;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        // The line feed is a word break: without it "go" and "now" from neighbouring cues would
        // merge into the unknown word "gonow".
        if (i) joined += '\n';
        joined += texts[i];
    }
    const auto first = joined.find_first_not_of(" \t\r\n\f\v");
    // Covers an empty list as well as texts of nothing but white space.
    if (first == std::string::npos) return std::nullopt;
    const auto last = joined.find_last_not_of(" \t\r\n\f\v");
    // The view points into joined, which lives until the function returns. Both positions are
    // inclusive, hence the + 1.
    const auto hypothesis = dominant(std::string_view(joined).substr(first, last - first + 1));
    // A probability of exactly 0.5 is accepted.
    if (!hypothesis || hypothesis->probability < 0.5) return std::nullopt;
    return hypothesis->code;
}

}  // namespace tavlen::SubtitleTextLanguage
