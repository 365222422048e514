// The voice choice: every road of the decision, its notes in order, its refusals, and the
// rate table of the system synthesizer.
#include "Tavlen/ai/voiceover/AIVoiceChoice.h"
#include "Tavlen/ai/voiceover/AIVoiceRole.h"
#include "Tavlen/tests/ai/AIToolRefusal.h"

#include <gtest/gtest.h>

namespace tavlen {
namespace {

using Gender = AISystemVoice::Gender;
using Names = std::optional<std::vector<std::string>>;
using testing::refusal;

// Builds a system voice with the least a test needs: quality 1 and no novelty flag unless stated.
// At quality 1 the choice's note calls the voice basic, which the voices of quality 2 and 3 below
// escape, so a test that expects no such sentence must pass a higher quality.
AISystemVoice voice(std::string id, std::string name, std::string language, Gender gender, int quality = 1,
                    bool novelty = false) {
    return {std::move(id), std::move(name), std::move(language), gender, quality, novelty};
}

// Carries the same size text that Machine::choose hands over. If the two drift apart, every
// comparison that begins with this note fails.
const std::string kDownload = AIVoiceChoice::downloadNote(std::string("333 MB"));
// The sentence for a cloud voice asked for without a key. It comes last, after the download,
// quality and advice sentences.
const std::string kCloud = "The Pellam voice was not used because no Pellam key is configured.";
// eSpeak NG's voices come in one quality: the advice on a better one says there is none to get.
const std::string kEnglishAdvice =
    "For a better computer voice, the user cannot download a Premium or Enhanced English voice: eSpeak NG's voices "
    "come in one quality.";
// The advice names the language of the voice that is wanted, so Chinese lines need their own copy
// although the rest of the text is the same.
const std::string kChineseAdvice =
    "For a better computer voice, the user cannot download a Premium or Enhanced Chinese voice: eSpeak NG's voices "
    "come in one quality.";

// The choice of a test: the installed on-device names, the system voices, the size of the pack.
struct Machine {
    // An empty optional means the on-device pack is not installed. A list means it is, and holds
    // the names it can speak. The difference decides between an offer to download and a plain use
    // of the pack.
    Names onDevice;
    // Listed in no special order on purpose: the choice must rank the voices itself.
    std::vector<AISystemVoice> system;

    // Without a key by default, so a test that expects the cloud has to say so. The pack size is
    // fixed here to match kDownload.
    AIVoiceChoice choose(std::optional<std::string> asked, const std::string& language, bool key = false) const {
        return AIVoiceChoice::choose(asked, language, onDevice, system, key, std::string("333 MB"));
    }
    // Gives the refusal's message instead of the choice, so that refused requests can be compared
    // by their exact words.
    std::string refused(std::optional<std::string> asked, const std::string& language, bool key = false) const {
        return refusal([&] { choose(asked, language, key); });
    }
};

// The pack is installed and there are no system voices, so without a key a successful choice here
// must come from the pack.
const Machine kModel{Names(std::vector<std::string>{"af_heart", "zf_xiaoxiao", "jf_alpha"}), {}};

// Beth stands first in the list, but her identifier en-us+f3 sorts after Ava's en-us+f1. Ranked,
// Ava is the first woman and Beth the second, which is how the lively and warm roles are told
// apart below. Tests also index this list: 0 is Beth and 2 is Carl.
const std::vector<AISystemVoice> kEnglish{
    voice("en-us+f3", "Beth", "en-US", Gender::female),
    voice("en-us+f1", "Ava", "en-US", Gender::female),
    voice("en-us+m1", "Carl", "en-US", Gender::male),
};

// Throws std::bad_variant_access when another engine was chosen, which fails the test at once. The
// result refers into the choice, so a temporary choice may be used only within the same
// expression.
const AIVoiceChoice::Voice& systemVoice(const AIVoiceChoice& choice) {
    return std::get<AIVoiceChoice::System>(choice.engine).voice;
}

// With a key the cloud comes before the system voices this machine has. The choice is compared
// whole, which also pins a pitch of 1.0 and the absence of any note.
TEST(AIVoiceChoice, CloudVoicesWithAKey) {
    const Machine machine{std::nullopt, kEnglish};
    const std::pair<const char*, const char*> defaults[] = {{"en", "Rachel"}, {"zh", "Sarah"}, {"ja", "Rachel"}};
    // The default cloud voice depends on the language of the lines. Japanese, which has no role of
    // its own, gets the same voice as English.
    for (const auto& [language, cloud] : defaults)
        EXPECT_EQ(machine.choose(std::nullopt, language, true),
                  (AIVoiceChoice{AIVoiceChoice::Pellam{cloud}, 1.0, std::nullopt}))
            << language;
    // A role's pitch is never applied to a cloud voice.
    EXPECT_EQ(machine.choose("EN_MALE", "en", true), (AIVoiceChoice{AIVoiceChoice::Pellam{"Brian"}, 1.0, std::nullopt}));
    // The role table gives this role a pitch of 1.08, so 1.0 here shows that the table's value was
    // dropped for the cloud.
    EXPECT_EQ(machine.choose("zh_female_lively", "en", true).pitch, 1.0);
    // Spaces around a cloud name and its letter case do not matter, and the choice carries the
    // name in its own spelling.
    EXPECT_EQ(machine.choose(" brian ", "en", true).engine, AIVoiceChoice::Engine(AIVoiceChoice::Pellam{"Brian"}));
    // No cloud id: the on-device step decides as without a key.
    EXPECT_EQ(kModel.choose("af_heart", "en", true).engine, AIVoiceChoice::Engine(AIVoiceChoice::Kokoro{"af_heart", "en"}));
}

// Names are folded to lower case before they are looked up. The engine also gets a language to
// speak in, which need not be that of the voice.
TEST(AIVoiceChoice, OnDeviceVoices) {
    // Japanese is a language the pack can speak, so it is kept even for an English voice.
    EXPECT_EQ(kModel.choose("AF_Heart", "ja"), (AIVoiceChoice{AIVoiceChoice::Kokoro{"af_heart", "ja"}, 1.0, std::nullopt}));
    // For German the pack has no voice, so the language falls back to that of the voice: af_heart
    // gives en, and zf_xiaoxiao on the next line gives zh.
    EXPECT_EQ(kModel.choose("AF_Heart", "de").engine, AIVoiceChoice::Engine(AIVoiceChoice::Kokoro{"af_heart", "en"}));
    EXPECT_EQ(kModel.choose("zf_xiaoxiao", "de").engine, AIVoiceChoice::Engine(AIVoiceChoice::Kokoro{"zf_xiaoxiao", "zh"}));
    // The default path: the language's own voice, or the role's.
    EXPECT_EQ(kModel.choose(std::nullopt, "zh").engine, AIVoiceChoice::Engine(AIVoiceChoice::Kokoro{"zf_xiaoxiao", "zh"}));
    // No role exists for Japanese, so this default comes from the table of on-device voices by
    // language and not from a warm role.
    EXPECT_EQ(kModel.choose(std::nullopt, "ja").engine, AIVoiceChoice::Engine(AIVoiceChoice::Kokoro{"jf_alpha", "ja"}));
    // A role brings its own language: the English role speaks as en although the lines were said
    // to be zh.
    EXPECT_EQ(kModel.choose("en_female_warm", "zh").engine, AIVoiceChoice::Engine(AIVoiceChoice::Kokoro{"af_heart", "en"}));
}

// Without the pack, a role is matched to a system voice by language, gender and style, and the
// note offers the download first.
TEST(AIVoiceChoice, RolesAndDefaultsSpokenBySystemVoices) {
    const Machine machine{std::nullopt, kEnglish};
    // The machine has no Chinese voice. The request still succeeds, because the role's language en
    // counts and not the zh of the lines.
    const AIVoiceChoice lively = machine.choose("en_female_lively", "zh");
    EXPECT_EQ(systemVoice(lively).name, "Ava");
    // Unlike a cloud voice, a system voice does take the role's pitch.
    EXPECT_EQ(lively.pitch, 1.08);
    // Pins the order of the sentences: the download, the quality of the voice, then the advice on
    // a better one.
    EXPECT_EQ(lively.note, kDownload + " Ava is a basic-quality voice. " + kEnglishAdvice);
    // Lively takes the first woman in rank and warm the second, so the two roles sound different
    // where there are two voices to choose from.
    const AIVoiceChoice warm = machine.choose("en_female_warm", "zh");
    EXPECT_EQ(systemVoice(warm).name, "Beth");
    EXPECT_EQ(warm.pitch, 1.0);
    EXPECT_EQ(systemVoice(machine.choose("en_male", "en")).name, "Carl");
    // With no voice asked, English lines get the same voice as the warm role, Beth.
    EXPECT_EQ(systemVoice(machine.choose(std::nullopt, "en")).name, "Beth");

    // One female voice is taken although the rule asks for the second.
    const Machine single{std::nullopt, {voice("en-us+f3", "Ava", "en-US", Gender::female), kEnglish[2]}};
    const AIVoiceChoice only = single.choose(std::nullopt, "en");
    EXPECT_EQ(systemVoice(only).name, "Ava");
    EXPECT_EQ(only.note, kDownload + " Ava is a basic-quality voice. " + kEnglishAdvice);

    // Only men: the second of them (the rule looks at the wanted gender), with the gender note.
    const Machine men{std::nullopt, {voice("m2", "Dan", "en-US", Gender::male, 2), voice("m1", "Carl", "en-GB", Gender::male, 2)}};
    const AIVoiceChoice male = men.choose(std::nullopt, "en");
    EXPECT_EQ(systemVoice(male).name, "Dan");
    // Both men are of quality 2, so no sentence calls Dan basic. The advice follows all the same,
    // because the wanted gender was not found.
    EXPECT_EQ(male.note, kDownload + " No female English voice is installed on this computer, so Dan was used. " +
                              kEnglishAdvice);
}

// Candidates are ranked by quality, then by the role's locale, then by identifier. The list is
// given out of that order so that its own order cannot pass by chance.
TEST(AIVoiceChoice, PreferenceOrderOfCandidates) {
    // The novelty voice has the best quality and the British locale, so it would win the British
    // role if it were not left out.
    const Machine machine{std::nullopt,
                          {voice("b", "US Two", "en-US", Gender::male, 2), voice("a", "US One", "en-US", Gender::male, 2),
                           voice("c", "GB", "en-GB", Gender::male, 2), voice("n", "Novelty", "en-GB", Gender::male, 3, true)}};
    // The locale first among equal quality, then the identifier; novelty voices never.
    EXPECT_EQ(systemVoice(machine.choose("en_male_british", "en")).name, "GB");
    // US One and US Two tie on quality and locale. Identifier a comes before b, so US One wins
    // although it is listed second.
    EXPECT_EQ(systemVoice(machine.choose("en_male", "en")).name, "US One");
    // Changed on a copy, so the ranks checked above do not depend on the voice added here.
    Machine premium = machine;
    premium.system.push_back(voice("z", "US Premium", "en-US", Gender::male, 3));
    // Quality 3 in en-US beats quality 2 in en-GB even for the British role: the locale only
    // settles ties in quality.
    EXPECT_EQ(systemVoice(premium.choose("en_male_british", "en")).name, "US Premium");
    // A voice of quality 3 needs neither the basic sentence nor the advice, and the missed locale
    // is not mentioned. The download offer stays, since the pack is still absent.
    EXPECT_EQ(premium.choose("en_male_british", "en").note, kDownload);
}

// A cloud name without a key is not an unknown name: it falls back to the default local voice, and
// the note ends with the reason.
TEST(AIVoiceChoice, CloudNamesWithoutAKey) {
    const Machine machine{std::nullopt, kEnglish};
    const AIVoiceChoice fallback = machine.choose("rachel", "en");
    EXPECT_EQ(systemVoice(fallback).name, "Beth");
    EXPECT_EQ(fallback.note, kDownload + " Beth is a basic-quality voice. " + kEnglishAdvice + " " + kCloud);
    // With the pack installed there is nothing to download and no system voice to judge, so the
    // reason for passing over the cloud is the whole note.
    EXPECT_EQ(kModel.choose("Rachel", "en"), (AIVoiceChoice{AIVoiceChoice::Kokoro{"af_heart", "en"}, 1.0, kCloud}));

    // An installed voice that shares the cloud voice's name is taken as the one meant, so no word
    // about a missing key follows.
    Machine named = machine;
    named.system.push_back(voice("en-us+rachel", "Rachel", "en-US", Gender::female, 2));
    EXPECT_EQ(named.choose("rachel", "en"), (AIVoiceChoice{AIVoiceChoice::System{named.system.back()}, 1.0, std::nullopt}));
    Machine novelty = machine;
    novelty.system.push_back(voice("en-us+rachel", "Rachel", "en-US", Gender::female, 2, true));
    // A novelty voice of that name is not spoken, and the request is refused rather than passed on
    // to the default voice. Finding the text at position 0 tests that the message begins with it.
    EXPECT_EQ(novelty.refused("rachel", "en").rfind("There is no voice called rachel. ", 0), 0u);
}

// A voice asked for by name is found by its name or its identifier, in any letter case. The
// language of the lines does not stand in the way, and no download is offered for a voice the user
// picked.
TEST(AIVoiceChoice, SystemVoicesByName) {
    const Machine machine{std::nullopt, kEnglish};
    EXPECT_EQ(machine.choose("BETH", "zh"),
              (AIVoiceChoice{AIVoiceChoice::System{kEnglish[0]}, 1.0, "Beth is a basic-quality voice. " + kEnglishAdvice}));
    // This is Carl's identifier in capitals, not his name.
    EXPECT_EQ(systemVoice(machine.choose("EN-US+M1", "en")).name, "Carl");
    // The advice is about system voices: the same with the model installed, and for any language.
    const Machine installed{kModel.onDevice, kEnglish};
    EXPECT_EQ(installed.choose("Beth", "en").note, "Beth is a basic-quality voice. " + kEnglishAdvice);
    // The advice speaks of de, the language of the voice, although the lines are English. There is
    // no written-out name for de, so the code itself appears in the sentence.
    const Machine german{std::nullopt, {voice("de", "Greta", "de-DE", Gender::female)}};
    EXPECT_EQ(german.choose("greta", "en").note,
              "Greta is a basic-quality voice. For a better computer voice, the user cannot download a Premium or "
              "Enhanced de voice: eSpeak NG's voices come in one quality.");
}

TEST(AIVoiceChoice, Refusals) {
    const Machine machine{std::nullopt, kEnglish};
    // Begins with the full stop because it follows the quoted name directly. The roles stand in
    // the order of the role table, so a change there changes this text too.
    const std::string noSuch =
        ". Use a role (zh_female_lively, zh_female_warm, zh_male, en_female_lively, en_female_warm, en_male, "
        "en_female_british, en_male_british), one of Orvik's voices (such as af_heart or zf_xiaoxiao), or the name of a "
        "voice installed on this computer.";
    // The message depends on the shape of the name. qf_alpha, af_2 and af_heart_x do not have the
    // shape of an on-device name and are simply unknown. ZF_Xiaoxiao has it, so without the pack
    // the answer is to download. af_nobody has it too, so with the pack installed the answer lists
    // the voices there are.
    const struct {
        // A reference, so the machines must outlive the table: one is local to this test and the
        // other is a constant of the file.
        const Machine& machine;
        // No value means that no voice was asked for, which leads to the default. An empty text is
        // a name like any other and is refused, even with a key.
        std::optional<std::string> asked;
        const char* language;
        bool key;
        std::string message;
    } cases[] = {
        {machine, "Nobody", "en", false, "There is no voice called Nobody" + noSuch},
        {machine, "qf_alpha", "en", false, "There is no voice called qf_alpha" + noSuch},
        {machine, "af_2", "en", false, "There is no voice called af_2" + noSuch},
        {machine, "af_heart_x", "en", false, "There is no voice called af_heart_x" + noSuch},
        {machine, "", "en", false, "There is no voice called " + noSuch},
        {machine, "", "en", true, "There is no voice called " + noSuch},
        {machine, "ZF_Xiaoxiao", "zh", false,
         "zf_xiaoxiao is one of Orvik's own voices, which are not downloaded yet. Call add_voiceover with "
         "download_voices=true first and tell the user."},
        {kModel, "af_nobody", "en", false, "Orvik has no voice called af_nobody. Its voices: af_heart, zf_xiaoxiao, jf_alpha."},
        {machine, std::nullopt, "de", false,
         "No de voice is installed on this computer. For a better computer voice, the user cannot download a Premium "
         "or Enhanced de voice: eSpeak NG's voices come in one quality."},
        {machine, std::nullopt, "zh", false, "No Chinese voice is installed on this computer. " + kChineseAdvice},
    };
    for (const auto& c : cases) EXPECT_EQ(c.machine.refused(c.asked, c.language, c.key), c.message) << c.asked.value_or("(none)");
    // A long asked name is quoted shortened.
    const std::string longName(600, 'x');
    // The name alone has 600 characters and the advice on what to use comes after it, so a message
    // under 600 proves that the name was cut.
    EXPECT_LT(machine.refused(longName, "en").size(), 600u);
}

// When the size is not known, the whole bracket with it is left out, and the sentence still reads
// on without a gap.
TEST(AIVoiceChoice, SizeOfThePackInTheDownloadNote) {
    EXPECT_EQ(AIVoiceChoice::downloadNote(std::string("333 MB")),
              "Orvik's own voices sound much better than this computer's voices, but they are not downloaded: call "
              "add_voiceover with download_voices=true to download them (about 333 MB) and tell the user.");
    EXPECT_EQ(AIVoiceChoice::downloadNote(std::nullopt),
              "Orvik's own voices sound much better than this computer's voices, but they are not downloaded: call "
              "add_voiceover with download_voices=true to download them and tell the user.");
}

// Every note that names the system's voices, as the person reads it here (German voices only, Chinese lines).
TEST(AIVoiceChoice, NotesOnSystemVoicesInThisComputersWords) {
    // Both voices are men of quality 1. That lets the first case reach the gender sentence and the
    // other two the basic-quality sentence.
    const Machine german{std::nullopt, {voice("de", "German", "de", Gender::male),
                                        voice("en-gb", "English (Great Britain)", "en-GB", Gender::male)}};
    const struct {
        // A null pointer stands for a request without a voice.
        const char* asked;
        const char* language;
        // The German case has no download offer, since the pack has no voice for German and would
        // not help. The gender sentence there takes the place of the basic-quality one, although
        // the voice is of quality 1.
        std::string note;
    } cases[] = {
        {nullptr, "de",
         "No female de voice is installed on this computer, so German was used. For a better computer voice, the user "
         "cannot download a Premium or Enhanced de voice: eSpeak NG's voices come in one quality."},
        {"English (Great Britain)", "en", "English (Great Britain) is a basic-quality voice. " + kEnglishAdvice},
        {"en_male_british", "en", kDownload + " English (Great Britain) is a basic-quality voice. " + kEnglishAdvice},
    };
    for (const auto& c : cases) {
        // Turns the null pointer into an empty optional, since a std::string must not be built
        // from null.
        const auto asked = c.asked ? std::optional<std::string>(c.asked) : std::nullopt;
        EXPECT_EQ(german.choose(asked, c.language).note, c.note) << c.language;
    }
    // A voice in another language is not used as a stopgap for Chinese lines: the choice refuses.
    EXPECT_EQ(german.refused(std::nullopt, "zh"), "No Chinese voice is installed on this computer. " + kChineseAdvice);
}

// Speed 1.0 is rate 0.5, and the curve is not a straight line: from 0.5 to 1.0 the rate climbs by
// 0.5, but from 1.0 to 1.5 by only about 0.086. Speeds of 0.5 and below give 0, and both 2.1 and
// 2.5 give 0.7.
TEST(AIVoiceChoice, SystemRate) {
    const std::pair<double, double> cases[] = {{0.3, 0.0},  {0.5, 0.0},    {0.59, 0.1},       {1.0, 0.5},
                                               {1.5, 0.5859375}, {2.1, 0.7}, {2.5, 0.7},     {1.04, 0.51}};
    for (const auto& [speed, rate] : cases) EXPECT_NEAR(AIVoiceChoice::systemRate(speed), rate, 1e-12) << speed;
    // The expected value is rounded to four places, hence the wider tolerance than in the table.
    EXPECT_NEAR(AIVoiceChoice::systemRate(2.0), 0.6815, 1e-4);
}

// The primary language is what stands before the first hyphen, in lower case, so a lone hyphen
// gives an empty text. A language without a written-out name is returned as its code.
TEST(AIVoiceChoice, PrimaryLanguageAndNames) {
    const std::pair<const char*, const char*> cases[] = {
        {"EN-us", "en"}, {"en-US", "en"}, {"zh-Hans-CN", "zh"}, {"-", ""}, {"", ""}, {"ja", "ja"}};
    for (const auto& [tag, primary] : cases) EXPECT_EQ(AIVoiceChoice::primaryLanguage(tag), primary) << tag;
    EXPECT_EQ(AIVoiceChoice::languageName("zh"), "Chinese");
    EXPECT_EQ(AIVoiceChoice::languageName("en"), "English");
    EXPECT_EQ(AIVoiceChoice::languageName("de"), "de");
}

}  // namespace
}  // namespace tavlen
