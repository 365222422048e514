/*
 * Holds the fixed tables of speaking roles and on-device voice names, and the lookups over them.
 * The role table is the base: finding a role by name, finding the warm role of a language and
 * listing the names all walk it in order. The default voice of a language comes from its warm
 * role, or from a second table for languages without roles. Tables are built on first use and not
 * changed afterwards.
 */
#include "Tavlen/ai/voiceover/AIVoiceRole.h"

#include "platform/text/CaseMapping.h"
#include "platform/text/CharacterProperties.h"
#include "platform/text/Graphemes.h"
#include "platform/text/Utf8.h"

namespace tavlen {

namespace {
using RoleGender = AISystemVoice::Gender;
}  // namespace

std::string_view AIVoiceRole::rawValue(Style style) {
    switch (style) {
        case Style::lively: return "lively";
        case Style::warm: return "warm";
        case Style::plain: return "plain";
        case Style::british: return "british";
    }
    // Reached only by a value outside the enumeration.
    return "plain";
}

// Compares against rawValue, so the spellings live in one place; a new style must also join this
// list to be found. Case matters here.
std::optional<AIVoiceRole::Style> AIVoiceRole::styleFromRaw(std::string_view raw) {
    for (Style style : {Style::lively, Style::warm, Style::plain, Style::british})
        if (rawValue(style) == raw) return style;
    return std::nullopt;
}

// The order shows in roleNames, and warmRole takes the first match, so each language should keep a
// single warm role.
const std::vector<AIVoiceRole>& AIVoiceRole::all() {
    static const std::vector<AIVoiceRole> roles{
        {"zh_female_lively", "zh", RoleGender::female, Style::lively, "zf_xiaoyi", 1.08},
        {"zh_female_warm", "zh", RoleGender::female, Style::warm, "zf_xiaoxiao", 1.0},
        {"zh_male", "zh", RoleGender::male, Style::plain, "zm_yunxi", 1.0},
        {"en_female_lively", "en", RoleGender::female, Style::lively, "af_bella", 1.08},
        {"en_female_warm", "en", RoleGender::female, Style::warm, "af_heart", 1.0},
        {"en_male", "en", RoleGender::male, Style::plain, "am_fenrir", 1.0},
        {"en_female_british", "en", RoleGender::female, Style::british, "bf_emma", 1.0},
        {"en_male_british", "en", RoleGender::male, Style::british, "bm_george", 1.0},
    };
    return roles;
}

// The result is compared exactly with the tags of installed voices when the voice choice ranks
// them, so its upper and lower case matter.
std::string AIVoiceRole::locale() const {
    if (language == "en") return style == Style::british ? "en-GB" : "en-US";
    if (language == "zh") return "zh-CN";
    return language;
}

std::optional<AIVoiceRole> AIVoiceRole::named(std::string_view text) {
    const std::string wanted = platform::text::lowercased(text);
    for (const AIVoiceRole& role : all())
        if (role.name == wanted) return role;
    return std::nullopt;
}

std::optional<AIVoiceRole> AIVoiceRole::warmRole(std::string_view language) {
    for (const AIVoiceRole& role : all())
        if (role.language == language && role.style == Style::warm) return role;
    return std::nullopt;
}

// "en" gives af_heart through its warm role, "ja" gives jf_alpha from the table, and "de" gives
// nothing.
std::optional<std::string> AIVoiceRole::defaultOnDeviceVoice(std::string_view language) {
    if (auto role = warmRole(language)) return role->kokoroVoice;
    static const std::map<std::string, std::string, std::less<>> others{
        {"ja", "jf_alpha"}, {"es", "ef_dora"}, {"fr", "ff_siwis"},
        {"it", "if_sara"},  {"pt", "pf_dora"}, {"hi", "hf_alpha"}};
    if (auto found = others.find(language); found != others.end()) return found->second;
    return std::nullopt;
}

const std::string& AIVoiceRole::roleNames() {
    static const std::string names = [] {
        std::string joined;
        for (const AIVoiceRole& role : all()) joined += (joined.empty() ? "" : ", ") + role.name;
        return joined;
    }();
    return names;
}

const std::set<std::string, std::less<>>& AIVoiceRole::onDeviceLanguages() {
    // Has to agree with defaultOnDeviceVoice: a language listed here without a default voice there
    // would always fall back to a system voice when no role is asked for.
    static const std::set<std::string, std::less<>> languages{"zh", "en", "ja", "es", "fr", "it", "pt", "hi"};
    return languages;
}

// Keyed by the first letter of a voice name; a and b both stand for English.
const std::map<char, std::string>& AIVoiceRole::voiceNameLanguages() {
    static const std::map<char, std::string> languages{{'a', "en"}, {'b', "en"}, {'z', "zh"},
                                                       {'j', "ja"}, {'e', "es"}, {'f', "fr"},
                                                       {'i', "it"}, {'p', "pt"}, {'h', "hi"}};
    return languages;
}

// Tests the shape only, not whether the voice exists: "AF_Heart" passes, "af_" and "af_heart2" do
// not.
bool AIVoiceRole::isOnDeviceVoiceName(std::string_view text) {
    const std::string lowered = platform::text::lowercased(text);
    // Split once at "_" with empty pieces dropped: leading underscores give no piece, and
    // whatever follows the one cut is the second piece as it stands.
    std::string_view name = lowered;
    while (!name.empty() && name.front() == '_') name.remove_prefix(1);
    const std::size_t cut = name.find('_');
    if (cut == std::string_view::npos || cut + 1 == name.size()) return false;
    const std::string_view head = name.substr(0, cut);
    const std::string_view rest = name.substr(cut + 1);
    // Two graphemes in two bytes means two single-byte characters, so head[0] and head[1] are
    // whole characters. An accented letter of two bytes is one grapheme and fails.
    if (platform::text::graphemeCount(head) != 2 || head.size() != 2) return false;
    if (!voiceNameLanguages().count(head[0]) || (head[1] != 'f' && head[1] != 'm')) return false;
    // A second underscore is no letter, so "af_a_b" is refused here, as is invalid UTF-8.
    for (std::size_t at = 0; at < rest.size();) {
        const auto decoded = platform::text::utf8::decode(rest, at);
        if (!decoded.valid || !platform::text::isLetterOrMark(decoded.scalar)) return false;
        at += decoded.length;
    }
    return true;
}

}  // namespace tavlen
