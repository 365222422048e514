// The built-in Spanish and Italian word readings, used as written: stress and length are
// already marked.
#include "TavlenKokoro/LatinPhonemizer.h"

#include <initializer_list>
#include <utility>

#include "TavlenKokoro/KokoroWordText.h"

namespace tavlen {

namespace {

// Turns the literal entries into a map that owns its strings. The pairs hold only views of the
// literals, so nothing is copied until the loop below makes a key and a value for each entry. Both
// dictionaries are built through here, which gives their keys one and the same Unicode form.
std::unordered_map<std::string, std::string> dictionary(
    std::initializer_list<std::pair<std::string_view, std::string_view>> entries) {
    std::unordered_map<std::string, std::string> out;
    // Room for every entry is set aside at once, so the table isn't rehashed while it fills.
    out.reserve(entries.size());
    // Only the key is composed: an accented letter can be stored as one code point or as a letter
    // plus a combining mark, and the map compares bytes, so "día" in the other form would miss.
    // The reading is copied byte for byte, with its stress and length marks. emplace keeps the
    // first of two entries whose keys compose to the same text and silently drops the later one,
    // so a corrected reading has to replace the old entry, not follow it.
    for (const auto& [word, reading] : entries) out.emplace(kokoro::composed(word), std::string(reading));
    return out;
}

}  // namespace

// The reference stays valid until the program ends, because it points at a function-local static.
// A lookup needs the exact key, in lower case and with its accents: "qué" is found, while "Qué"
// and "que" are not.
const std::unordered_map<std::string, std::string>& LatinPhonemizer::spanishDictionary() {
    // Built on the first call, and only once even if several threads make that call together. The
    // stress mark stands right before the stressed vowel, not before its syllable: "amigo" is
    // amˈiɣo, and in "bueno" it follows the glide, bwˈeno. A longer word may carry a secondary
    // mark as well, as "corazón" does in kˌoɾaθˈon. New entries have to keep this placement, since
    // nothing here checks or moves the marks.
    static const std::unordered_map<std::string, std::string> words = dictionary({
        {"adiós", "aðjˈos"}, {"agua", "ˈaɣwa"}, {"ahora", "aˈoɾa"}, {"al", "ˈal"}, {"alto", "ˈalto"},
        {"amarillo", "ˌamaɾˈiʎo"}, {"amigo", "amˈiɣo"}, {"antes", "ˈantes"}, {"aquí", "akˈi"},
        {"azul", "aθˈul"}, {"año", "ˈaɲo"}, {"bajo", "bˈaxo"}, {"bien", "bjˈen"}, {"blanco", "blˈanko"},
        {"boca", "bˈoka"}, {"brazo", "bɾˈaθo"}, {"bueno", "bwˈeno"}, {"buenos", "bwˈenos"},
        {"cabeza", "kaβˈeθa"}, {"café", "kafˈe"}, {"calle", "kˈaʎe"}, {"casa", "kˈasa"},
        {"cinco", "θˈinko"}, {"ciudad", "θjuðˈad"}, {"comida", "komˈiða"}, {"como", "kˈomo"},
        {"con", "kˈon"}, {"corazón", "kˌoɾaθˈon"}, {"cosa", "kˈosa"}, {"cuando", "kwˈando"},
        {"cuatro", "kwˈatɾo"}, {"dar", "dˈaɾ"}, {"de", "dˈe"}, {"decir", "deθˈiɾ"}, {"del", "dˈel"},
        {"desde", "dˈesðe"}, {"después", "despwˈes"}, {"donde", "dˈonde"}, {"dos", "dˈos"},
        {"día", "dˈia"}, {"días", "dˈias"}, {"el", "ˈel"}, {"ella", "ˈeʎa"}, {"ellas", "ˈeʎas"},
        {"ellos", "ˈeʎos"}, {"en", "ˈen"}, {"entre", "ˈɛntɾe"}, {"eso", "ˈeso"}, {"estar", "estˈaɾ"},
        {"esto", "ˈesto"}, {"familia", "famˈilja"}, {"gracias", "ɡɾˈaθjas"}, {"grande", "ɡɾˈande"},
        {"haber", "aβˈeɾ"}, {"hacer", "aθˈeɾ"}, {"hasta", "ˈasta"}, {"hermana", "eɾmˈana"},
        {"hermano", "eɾmˈano"}, {"hija", "ˈixa"}, {"hijo", "ˈixo"}, {"hola", "ˈola"},
        {"hombre", "ˈombɾe"}, {"ir", "ˈiɾ"}, {"joven", "xˈoβen"}, {"la", "lˈa"}, {"las", "lˈas"},
        {"leche", "lˈetʃe"}, {"llegar", "ʎeɣˈaɾ"}, {"los", "lˈos"}, {"madre", "mˈaðɾe"},
        {"malo", "mˈalo"}, {"mano", "mˈano"}, {"mesa", "mˈesa"}, {"mujer", "muxˈeɾ"},
        {"mundo", "mˈundo"}, {"muy", "mˈuj"}, {"más", "mˈas"}, {"negro", "nˈeɣɾo"}, {"niña", "nˈiɲa"},
        {"niño", "nˈiɲo"}, {"no", "nˈo"}, {"nosotros", "nosˈotɾos"}, {"nuevo", "nwˈeβo"},
        {"nunca", "nˈunka"}, {"ojo", "ˈoxo"}, {"padre", "pˈaðɾe"}, {"pan", "pˈan"}, {"para", "pˈaɾa"},
        {"país", "paˈis"}, {"pequeño", "pekˈeɲo"}, {"perdón", "peɾðˈon"}, {"pero", "pˈeɾo"},
        {"pie", "pjˈe"}, {"poder", "poðˈeɾ"}, {"por", "pˈoɾ"}, {"porque", "pˈoɾke"},
        {"prueba", "pɾuˈeβa"}, {"puerta", "pwˈeɾta"}, {"querer", "keɾˈeɾ"}, {"qué", "kˈe"},
        {"rojo", "rˈoxo"}, {"saber", "saβˈeɾ"}, {"ser", "sˈer"}, {"siempre", "sjˈempɾe"},
        {"sin", "sˈin"}, {"sobre", "sˈoβɾe"}, {"sí", "sˈi"}, {"también", "tambjˈen"},
        {"tener", "tenˈeɾ"}, {"tiempo", "tjˈempo"}, {"todo", "tˈoðo"}, {"tres", "tɾˈes"}, {"tú", "tˈu"},
        {"un", "ˈun"}, {"una", "ˈuna"}, {"uno", "ˈuno"}, {"usted", "ustˈed"}, {"ventana", "bentˈana"},
        {"ver", "bˈeɾ"}, {"verde", "bˈeɾðe"}, {"vida", "bˈiða"}, {"viejo", "bjˈexo"}, {"vino", "bˈino"},
        {"yo", "ʝˈo"}, {"él", "ˈel"},
    });
    // Handing out the map itself avoids a copy per lookup, and const keeps callers from changing
    // the readings that others share.
    return words;
}

// Kept apart from the Spanish map because the same spelling can need another reading: "vino" is
// vˈino here and bˈino there, "casa" is kˈaza here and kˈasa there. It has the same lifetime and
// the same exact-key lookup, so "è" is found and a plain "e" is not.
const std::unordered_map<std::string, std::string>& LatinPhonemizer::italianDictionary() {
    // The readings hold what Italian spelling leaves open, such as the vowel quality in "bene"
    // (bˈɛne) against "bere" (bˈere). Long consonants come in two notations: a length mark after
    // the sound, as in "notte" (nˈɔtːe) and "oggi" (ˈɔdʒːɪ), or the letter written twice, as in
    // "anno" (ˈanno). Both reach the caller unchanged, so code that reads these strings has to
    // accept either.
    static const std::unordered_map<std::string, std::string> words = dictionary({
        {"acqua", "ˈakːwa"}, {"alto", "ˈalto"}, {"altro", "ˈaltro"}, {"amico", "amˈiko"},
        {"anche", "ˈanke"}, {"andare", "andˈare"}, {"anno", "ˈanno"}, {"avere", "avˈere"},
        {"bambina", "bambˈina"}, {"bambino", "bambˈino"}, {"basso", "bˈasso"}, {"bella", "bˈɛlla"},
        {"bello", "bˈɛllo"}, {"bene", "bˈɛne"}, {"bere", "bˈere"}, {"bianco", "bjˈanko"},
        {"blu", "blˈu"}, {"bocca", "bˈokːa"}, {"braccio", "brˈatʃːo"}, {"brutto", "brˈutːo"},
        {"buonasera", "bwˌɔnasˈera"}, {"buongiorno", "bʊondʒˈɔrno"}, {"buono", "bʊˈɔno"},
        {"caffè", "kaffˈɛ"}, {"caldo", "kˈaldo"}, {"casa", "kˈaza"}, {"cattivo", "katːˈivo"},
        {"che", "kˈe"}, {"chi", "kˈi"}, {"ciao", "tʃˈao"}, {"cibo", "tʃˈibo"}, {"cinque", "tʃˈinkwe"},
        {"città", "tʃitːˈa"}, {"come", "kˈome"}, {"cosa", "kˈɔza"}, {"cuore", "kʊˈɔre"},
        {"dal", "dˈal"}, {"dalla", "dˈalla"}, {"dare", "dˈare"}, {"debole", "dˈebole"}, {"dei", "dˈeɪ"},
        {"del", "dˈel"}, {"della", "dˈella"}, {"delle", "dˈelle"}, {"dello", "dˈello"}, {"di", "dˈi"},
        {"dieci", "djˈɛtʃɪ"}, {"dire", "dˈire"}, {"domani", "domˈanɪ"}, {"donna", "dˈɔnna"},
        {"dopo", "dˈopo"}, {"dormire", "dormˈire"}, {"dove", "dˈove"}, {"dovere", "dovˈere"},
        {"due", "dˈue"}, {"erano", "ˈɛrano"}, {"essere", "ˈɛssere"}, {"famiglia", "famˈiʎa"},
        {"fare", "fˈare"}, {"felice", "felˈitʃe"}, {"figlia", "fˈiʎa"}, {"figlio", "fˈiʎo"},
        {"finestra", "finˈɛstra"}, {"forte", "fˈɔrte"}, {"fratello", "fratˈɛllo"},
        {"freddo", "frˈedːo"}, {"gamba", "ɡˈamba"}, {"giallo", "dʒˈallo"}, {"giorno", "dʒˈorno"},
        {"giovane", "dʒˈovane"}, {"gli", "ʎˈɪ"}, {"grande", "ɡrˈande"}, {"grazie", "ɡrˈatsje"},
        {"ieri", "jˈɛrɪ"}, {"il", "ˈiːl"}, {"io", "ˈio"}, {"la", "lˈa"}, {"latte", "lˈatːe"},
        {"le", "lˈe"}, {"leggere", "lˈɛdʒːere"}, {"lei", "lˈɛi"}, {"lo", "lˈo"}, {"loro", "lˈɔro"},
        {"lui", "lˈui"}, {"lungo", "lˈuŋɡo"}, {"ma", "mˈa"}, {"madre", "mˈadre"}, {"mai", "mˈaj"},
        {"mangiare", "mandʒˈare"}, {"mano", "mˈano"}, {"mattina", "matːˈina"}, {"migliore", "miʎˈore"},
        {"molto", "mˈolto"}, {"mondo", "mˈondo"}, {"nero", "nˈero"}, {"noi", "nˈoi"}, {"non", "nˈon"},
        {"notte", "nˈɔtːe"}, {"nove", "nˈɔve"}, {"nuovo", "nʊˈɔvo"}, {"occhio", "ˈɔkːio"},
        {"oggi", "ˈɔdʒːɪ"}, {"ogni", "ˈoɲɲɪ"}, {"ora", "ˈora"}, {"otto", "ˈɔtːo"}, {"padre", "pˈadre"},
        {"paese", "paˈeze"}, {"pane", "pˈane"}, {"parlare", "parlˈare"}, {"peggiore", "pedʒːˈore"},
        {"pensare", "pensˈare"}, {"perché", "perkˈe"}, {"piccolo", "pˈikːolo"}, {"piede", "pjˈɛde"},
        {"più", "pjˈu"}, {"porta", "pˈɔrta"}, {"potere", "potˈere"}, {"prego", "prˈɛɡo"},
        {"prima", "prˈima"}, {"primo", "prˈimo"}, {"prova", "prˈɔva"}, {"quale", "kwˈale"},
        {"quando", "kwˈando"}, {"quanto", "kwˈanto"}, {"quattro", "kwˈatːro"}, {"quello", "kwˈello"},
        {"questa", "kwˈesta"}, {"questo", "kwˈesto"}, {"qui", "kwˈi"}, {"rosso", "rˈosso"},
        {"sapere", "sapˈere"}, {"scrivere", "skrˈivere"}, {"scusi", "skˈuzɪ"}, {"secondo", "sekˈondo"},
        {"sedia", "sˈɛdia"}, {"sei", "sˈɛi"}, {"sempre", "sˈɛmpre"}, {"sentire", "sentˈire"},
        {"sera", "sˈera"}, {"sette", "sˈɛtːe"}, {"siamo", "sjˈamo"}, {"siete", "sjˈete"},
        {"sole", "sˈole"}, {"sono", "sˈono"}, {"sorella", "sorˈɛlla"}, {"splende", "splˈɛnde"},
        {"stare", "stˈare"}, {"stata", "stˈata"}, {"stato", "stˈato"}, {"stesso", "stˈesso"},
        {"strada", "strˈada"}, {"sì", "sˈiː"}, {"tavola", "tˈavola"}, {"tempo", "tˈɛmpo"},
        {"terzo", "tˈɛrtso"}, {"testa", "tˈɛsta"}, {"tre", "trˈe"}, {"triste", "trˈiste"},
        {"tu", "tˈu"}, {"tutto", "tˈutːo"}, {"ultimo", "ˈultimo"}, {"un", "ˈun"}, {"una", "ˈuna"},
        {"uno", "ˈuno"}, {"uomo", "wˈɔmo"}, {"vecchio", "vˈɛkːio"}, {"vedere", "vedˈere"},
        {"venire", "venˈire"}, {"verde", "vˈerde"}, {"vino", "vˈino"}, {"vita", "vˈita"},
        {"voi", "vˈoi"}, {"volere", "volˈere"}, {"è", "ˈɛː"},
    });
    // Later calls skip the building and return this same object, so a caller may keep the
    // reference or an iterator into it.
    return words;
}

}  // namespace tavlen
