// The subtitle files written beside an export: their languages, names, contents and failures.
#include "Tavlen/tests/media/MediaFixtures.h"
#include "model/timeline/TimelineState.h"
#include "Tavlen/export/subtitles/SubtitleExportOptions.h"
#include "Tavlen/export/subtitles/SubtitleFileLanguage.h"
#include "Tavlen/export/subtitles/SubtitleTextLanguage.h"
#include "core/tracks/SubtitleTrackEditing.h"
#include "platform/system/Uuid.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace tavlen;
namespace fs = std::filesystem;

namespace {

// Checks how subtitle tracks become files beside an export: which language each track is taken to
// be, what each file is called, what it holds, and what happens when a write fails or a file is
// already there. The tests build a TimelineState in memory, turn the checked options into targets
// (pairs of item and path) and hand these to write. Contents are read back through ffprobe and
// ffmpeg, so an outside parser has to accept them. The tests of the guess and of its inputs touch
// no files; the others get a folder of their own from the fixture.
SubtitleCue cue(double start, std::string text) {
    SubtitleCue c;
    c.start = start;
    c.end = start + 1;
    c.text = std::move(text);
    return c;
}

SubtitleDocumentModel document(std::vector<SubtitleCue> cues) { return SubtitleDocumentModel(std::move(cues)); }

// Full of common words such as "what", "the", "nicht" and "ist", so the guess has plenty to go on.
// The two English lines also serve to check sorting, so their texts must stay different from each
// other.
const std::vector<std::string> kEnglish{"I don't know what you are talking about.", "This is the way we go home."};
const std::vector<std::string> kGerman{"Ich weiß nicht, was du meinst.", "Das ist nicht mein Haus und es ist auch alt."};

// The cue texts and start times as ffmpeg's subtitle reader sees the file.
struct ReadBack {
    // One entry per cue, holding only the first line of its text.
    std::vector<std::string> texts;
    // In seconds. The starts and the texts come from two separate tool runs, so a test that cares
    // about both has to compare both.
    std::vector<double> starts;
};
ReadBack ffprobeCues(const fs::path& file) {
    // Each cue is one packet of the subtitle stream, and p=0 drops the section name from the csv,
    // so a line of output is a bare number that stod can parse. If the tool prints nothing the
    // list stays empty and the caller's comparison fails.
    const auto r = mediatest::runTool({"ffprobe", "-v", "error", "-show_entries", "packet=pts_time", "-of",
                                       "csv=p=0", file.string()});
    ReadBack back;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) back.starts.push_back(std::stod(line));
    // Converting to SRT on standard output leaves one form to parse below, whether the file is
    // .srt or .vtt.
    const auto text = mediatest::runTool({"ffmpeg", "-v", "error", "-i", file.string(), "-f", "srt", "-"});
    std::istringstream srt(text.out);
    std::string line, block;
    while (std::getline(srt, line)) {
        // In SRT the text comes right after the timing line, so the cue number above it and the
        // blank line below are passed over. A cue with two lines of text would give back only the
        // first.
        if (line.find("-->") != std::string::npos) {
            std::getline(srt, block);
            back.texts.push_back(block);
        }
    }
    return back;
}

// Each test works in a folder with a random id in its name. The planning functions look at real
// paths, so tests running at the same time would otherwise find each other's files and report
// conflicts that are not theirs.
class SubtitleFiles : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("subtitle-files-" + platform::Uuid::random().toString());
        fs::create_directories(folder_);
    }
    // Runs even when an ASSERT has ended the test early, so a test that stops half way does not
    // leave its folder behind.
    void TearDown() override { fs::remove_all(folder_); }
    // Sets the two tracks and leaves the rest of the companion at its defaults. Tests that need
    // recorded languages or hidden cues set them on the returned state.
    TimelineState bilingual(std::vector<SubtitleCue> original, std::vector<SubtitleCue> translation) {
        TimelineState state;
        state.subtitle = document(std::move(original));
        SubtitleCompanion companion;
        companion.translation = document(std::move(translation));
        state.subtitleCompanion = companion;
        return state;
    }
    // Ticks the offered items whose ids are listed. The order of the list has no effect, and an id
    // that is not offered is passed over without an error, so the tests check the number of
    // targets before they index into them.
    static SubtitleExportOptions checked(std::vector<std::string> ids) {
        SubtitleExportOptions options;
        for (const auto& [item, label] : SubtitleExportOptions::offeredItems())
            if (std::find(ids.begin(), ids.end(), item.id()) != ids.end()) options.files.insert(item);
        return options;
    }
    fs::path folder_;
};

}  // namespace

// Each row goes through the same guess. The first rows must name a language; the later ones must
// give nothing, because a wrong language in a file name is worse than none there.
TEST(SubtitleTextLanguageGuess, RecognisesTheWritingSystemAndCommonWords) {
    struct Case {
        std::vector<std::string> texts;
        std::optional<std::string> code;
    };
    // More than half of the letters must belong to one script. "我们 ok" has two Han and two Latin
    // letters, which is exactly half and not enough. The row with three scripts has 10 Latin, 9
    // Cyrillic and 7 Han letters, so its largest share is 10 of 26. Japanese is told from Chinese
    // although both use Han characters, and the two Chinese rows differ only in simplified or
    // traditional forms.
    const std::vector<Case> cases{
        {kEnglish, "en"},
        {kGerman, "de"},
        {{"Je ne sais pas ce que vous dites.", "C'est la vie, mais nous sommes là."}, "fr"},
        {{"No sé lo que dices, pero está muy bien."}, "es"},
        {{"今日はとても暑いですね。", "それでは行きましょう。"}, "ja"},
        {{"我们这个时候说什么？", "没有问题。"}, "zh-Hans"},
        {{"我們這個時候說什麼？", "沒有問題。"}, "zh-Hant"},
        {{"안녕하세요, 만나서 반갑습니다."}, "ko"},
        {{"Привет, как дела? Я не знаю."}, "ru"},
        {{"  ", "\n\t"}, std::nullopt},           // nothing to read
        {{"12:30 — 45!"}, std::nullopt},          // no letters
        {{"Okay"}, std::nullopt},                 // too little to tell
        {{"Hello world 我们这个时候说 Привет мир"}, std::nullopt},  // no script holds half
        // Half and half: no language leads, whichever comes first by its code.
        {{"the house", "und Haus"}, std::nullopt},
        {{"abcd абвг"}, std::nullopt},
        {{"我们 ok"}, std::nullopt},
    };
    // The first text of the row names the failing case, so each row needs at least one text.
    for (const Case& c : cases) EXPECT_EQ(SubtitleTextLanguage::guess(c.texts), c.code) << c.texts.front();
}

// Covers the order of precedence for both tracks: a language read from the text comes first, the
// recorded one is the fallback, and with neither the value stays unset.
TEST(SubtitleFileLanguageChoice, TheTextWinsOverTheRecordedLanguages) {
    TimelineState plain;
    plain.subtitle = document({cue(0, kEnglish[0]), cue(1, kEnglish[1])});
    // Without a companion there is no translation and no recorded language, so the source can only
    // come from the cue texts and the target has to stay empty.
    const SubtitleFileLanguage::Inputs noCompanion(plain);
    EXPECT_FALSE(noCompanion.recordedSource);
    EXPECT_FALSE(noCompanion.recordedTarget);
    EXPECT_EQ(SubtitleFileLanguage(noCompanion).source, "en");
    EXPECT_FALSE(SubtitleFileLanguage(noCompanion).target);

    TimelineState state;
    // Both cues hold nothing but white space, so there is nothing to guess from and the recorded
    // "it" has to step in.
    state.subtitle = document({cue(0, "   "), cue(1, "\n")});
    SubtitleCompanion companion;
    companion.sourceLanguage = "it";
    companion.targetLanguage = "fr";
    companion.translation = document({cue(0, kGerman[0]), cue(1, kGerman[1])});
    state.subtitleCompanion = companion;
    // The braces matter: with round brackets this would declare a function that takes a parameter
    // called state, not create an object.
    const SubtitleFileLanguage decided{SubtitleFileLanguage::Inputs(state)};
    EXPECT_EQ(decided.source, "it");  // blank text: the recorded language
    EXPECT_EQ(decided.target, "de");  // German text beats the recorded French
}

// The document is given its cues at 5, 3 and 1 seconds. Inputs must drop the hidden one at 3 and
// put the others in order of start time.
TEST(SubtitleFileLanguageChoice, HiddenCuesAndOrderShapeTheInputs) {
    TimelineState state;
    SubtitleCue later = cue(5, kEnglish[1]);
    SubtitleCue earlier = cue(1, kEnglish[0]);
    SubtitleCue hidden = cue(3, "我们这个时候说什么？我们这个时候说什么？我们这个时候说什么？");
    state.subtitle = document({later, hidden, earlier});
    SubtitleCompanion companion;
    // Hiding goes by cue id. The document received a copy of the cue, which keeps its id, so the
    // local variable still names the right one.
    companion.hiddenCueIDs.insert(hidden.id);
    state.subtitleCompanion = companion;
    const SubtitleFileLanguage::Inputs inputs(state);
    // The exact list is compared as well as the guess. The hidden cue has 27 Han characters
    // against 51 Latin letters in the other two, so the guess might still say English if the
    // hidden text slipped in.
    EXPECT_EQ(inputs.original, (std::vector<std::string>{kEnglish[0], kEnglish[1]}));
    EXPECT_EQ(SubtitleFileLanguage(inputs).source, "en");

    // Inputs compare by value, so showing the cue again must make them differ from those taken
    // while it was hidden.
    state.subtitleCompanion->hiddenCueIDs.erase(hidden.id);
    EXPECT_NE(SubtitleFileLanguage::Inputs(state), inputs);
}

// The options name the translation first, yet the original has to come back first, because the
// targets follow the item ids and not the order of ticking. A name is the base, the language of
// that track and the format's extension, as in Holiday.zh-Hans.vtt.
TEST_F(SubtitleFiles, NamesCarryTheLanguagesInIdOrder) {
    const TimelineState state = bilingual({cue(0, "a")}, {cue(0, "b")});
    const auto options = checked({"translation.vtt", "original.srt"});
    const auto targets = SubtitleFilesPlan::targets(options, state, folder_, "Holiday", SubtitleFileLanguage{"en", "zh-Hans"});
    ASSERT_EQ(targets.size(), 2u);
    EXPECT_EQ(targets[0].second, folder_ / "Holiday.en.srt");
    EXPECT_EQ(targets[1].second, folder_ / "Holiday.zh-Hans.vtt");

    // A ticked translation item yields no target at all when the timeline has no translation, so
    // no empty file gets planned.
    TimelineState noTranslation = state;
    noTranslation.subtitleCompanion.reset();
    EXPECT_TRUE(SubtitleFilesPlan::targets(checked({"translation.srt"}), noTranslation, folder_, "Holiday", {}).empty());
}

// Without a language (or with the same one for both tracks) the two files of one format
// would share a name, and the translation written second would replace the original.
TEST_F(SubtitleFiles, OriginalAndTranslationNeverShareAName) {
    ORVIK_REQUIRE_TOOL("ffprobe");
    const TimelineState state = bilingual({cue(0, "Original one"), cue(2, "Original two")}, {cue(0, "Übersetzung")});
    // The first pair has no language for either track and the second has "en" for both. Either way
    // the plain scheme would give one name twice.
    for (const SubtitleFileLanguage& languages : {SubtitleFileLanguage{}, SubtitleFileLanguage{"en", "en"}}) {
        const auto targets = SubtitleFilesPlan::targets(checked({"original.srt", "translation.srt"}), state, folder_,
                                                        "Film", languages);
        ASSERT_EQ(targets.size(), 2u);
        EXPECT_NE(targets[0].second, targets[1].second);
        // Searching backwards from position 0 can only match at the very start, so this tests the
        // prefix. What follows the prefix may differ between the two passes.
        EXPECT_EQ(targets[1].second.filename().string().rfind("Film.translation.", 0), 0u);
        const auto result = SubtitleFilesPlan::write(targets, state);
        ASSERT_FALSE(result.error) << *result.error;
        // Both files are read only after both have been written. Had the translation landed on the
        // original's path, the first comparison would find "Übersetzung" there.
        EXPECT_EQ(ffprobeCues(targets[0].second).texts, (std::vector<std::string>{"Original one", "Original two"}));
        EXPECT_EQ(ffprobeCues(targets[1].second).texts, (std::vector<std::string>{"Übersetzung"}));
    }
}

// The original's cues arrive at 4, 1, 0 and 2 seconds and the one at 1 is hidden. The file must
// therefore hold those at 0, 2 and 4, numbered 1 to 3.
TEST_F(SubtitleFiles, WrittenFilesHoldTheVisibleCuesInOrderRenumbered) {
    ORVIK_REQUIRE_TOOL("ffprobe");
    SubtitleCue hidden = cue(1, "hidden");
    TimelineState state = bilingual({cue(4, "third"), hidden, cue(0, "first"), cue(2, "second")}, {cue(0, "x")});
    state.subtitleCompanion->hiddenCueIDs.insert(hidden.id);
    const auto targets = SubtitleFilesPlan::targets(checked({"original.srt", "translation.vtt"}), state, folder_,
                                                    "Cut", {});
    const auto result = SubtitleFilesPlan::write(targets, state);
    ASSERT_FALSE(result.error);
    ASSERT_EQ(result.written.size(), 2u);
    EXPECT_EQ(result.written[0], folder_ / "Cut.srt");  // the original first
    const ReadBack back = ffprobeCues(result.written[0]);
    EXPECT_EQ(back.texts, (std::vector<std::string>{"first", "second", "third"}));
    // Exact comparison of doubles works here because whole seconds survive the trip through the
    // file's millisecond times unchanged.
    EXPECT_EQ(back.starts, (std::vector<double>{0, 2, 4}));
    // The numbering is checked on the raw text, since ffmpeg writes numbers of its own when it
    // converts and would hide a gap left by the hidden cue.
    std::ifstream raw(result.written[0]);
    std::string first;
    std::getline(raw, first);
    EXPECT_EQ(first, "1");
    // Holds what follows the first line. The cue texts are words, so a line with only a digit can
    // be nothing but a cue number: 3 must be there, and a 4 would mean the hidden cue was counted
    // or written.
    const std::string all((std::istreambuf_iterator<char>(raw)), {});
    EXPECT_NE(all.find("\n3\n"), std::string::npos);
    EXPECT_EQ(all.find("\n4\n"), std::string::npos);
}

// The three targets are written in order, and the obstacle sits at the second. This shows all
// three outcomes in one run: the first is done and kept, the second fails, the third is never
// started.
TEST_F(SubtitleFiles, AFailureStopsTheRunAndKeepsWhatWasWritten) {
    const TimelineState state = bilingual({cue(0, "a")}, {cue(0, "b")});
    const auto options = checked({"original.srt", "original.vtt", "translation.srt"});
    const auto targets = SubtitleFilesPlan::targets(options, state, folder_, "Run", {});
    ASSERT_EQ(targets.size(), 3u);
    // The folder has content, so it can neither be opened as a file nor be cleared away by a plain
    // remove. The last check below makes sure that the failed write left its content alone.
    fs::create_directories(targets[1].second / "occupied");  // a folder where the second file goes
    const auto failed = SubtitleFilesPlan::write(targets, state);
    ASSERT_TRUE(failed.error);
    EXPECT_EQ(failed.written, std::vector<fs::path>{targets[0].second});
    EXPECT_FALSE(fs::exists(targets[2].second));  // not attempted
    EXPECT_TRUE(fs::is_directory(targets[1].second / "occupied"));

    // With the obstacle gone the same targets can be used again. The first file is still there
    // from the failed run and is simply written over, so all three count as written.
    fs::remove_all(targets[1].second);
    const auto again = SubtitleFilesPlan::write(targets, state);
    EXPECT_FALSE(again.error);
    EXPECT_EQ(again.written.size(), 3u);
}

// Two questions are kept apart. existing lists the targets that are on disk now, while pending
// takes away those the last run wrote itself, so that the note does not warn about the user's own
// fresh export.
TEST_F(SubtitleFiles, ConflictsCountFilesNotWrittenByTheLastRun) {
    const TimelineState state = bilingual({cue(0, "a")}, {cue(0, "b")});
    auto targets = SubtitleFilesPlan::targets(checked({"original.srt"}), state, folder_, "One", {});
    // The unnamed stream is closed at the end of the statement, so the file is on disk before
    // existing looks for it.
    std::ofstream(targets[0].second) << "old";
    auto existing = SubtitleFilesPlan::existing(targets);
    ASSERT_EQ(existing.size(), 1u);
    EXPECT_EQ(SubtitleFilesPlan::conflictNote(SubtitleFilesPlan::pending(existing, {})),
              "“One.srt” is already in this folder. Exporting will replace it.");
    EXPECT_EQ(SubtitleFilesPlan::replaceTitle(existing), "Replace “One.srt”?");
    // For a single file the message gives only the last part of the folder's path and not the
    // whole path.
    EXPECT_EQ(SubtitleFilesPlan::replaceMessage(existing, folder_),
              "A file with this name is already in “" + folder_.filename().string() +
                  "”. Replacing it overwrites its contents.");
    // The file is still on disk after the write, so pending becomes empty only because the path is
    // in the written list.
    const auto written = SubtitleFilesPlan::write(targets, state).written;
    EXPECT_TRUE(SubtitleFilesPlan::pending(SubtitleFilesPlan::existing(targets), written).empty());
    EXPECT_EQ(SubtitleFilesPlan::existing(targets).size(), 1u);  // pressing again still asks

    // From here on several files conflict and the wording changes: the note and the title give a
    // count, and the message lists the bare names, one per line, in target order.
    targets = SubtitleFilesPlan::targets(checked({"original.srt", "original.vtt", "translation.srt"}), state, folder_,
                                         "Three", {});
    for (const auto& [item, url] : targets) std::ofstream(url) << "old";
    existing = SubtitleFilesPlan::existing(targets);
    EXPECT_EQ(SubtitleFilesPlan::conflictNote(existing),
              "3 of these files are already in this folder. Exporting will replace them.");
    EXPECT_EQ(SubtitleFilesPlan::replaceTitle(existing), "Replace 3 subtitle files?");
    EXPECT_EQ(SubtitleFilesPlan::replaceMessage(existing, folder_),
              "Three.srt\nThree.vtt\nThree.translation.srt");
}

namespace {

// Ordinary lines of dialogue, thirty in each language; most of their words are shared by the
// Romance languages, a few are not.
struct LanguageLines {
    // The code the guess must return for these lines. Tests also use it to pick out a language and
    // to label failures.
    const char* code;
    std::vector<std::string> lines;
};
// Built on the first call and then shared by the tests. The order of the lines counts, since they
// are also read in groups of five from the top: moving a line changes which scenes are tested.
const std::vector<LanguageLines>& ordinaryLines() {
    static const std::vector<LanguageLines> table{
        {"es",
         {
             "¿Dónde estabas anoche?",
             "No lo sé, creo que salí con mis amigos.",
             "Tenemos que hablar de lo que pasó ayer.",
             "Mi madre siempre dice que la verdad es mejor.",
             "¿Quieres un café o prefieres té?",
             "Hace mucho frío esta mañana.",
             "Ya te dije que no puedo ir contigo.",
             "El tren sale a las ocho en punto.",
             "Ellos vienen a cenar el sábado.",
             "¿Por qué no me llamaste?",
             "Estoy muy cansado después del trabajo.",
             "Hoy es el cumpleaños de mi hermana.",
             "Necesito comprar pan y leche.",
             "La película empieza dentro de diez minutos.",
             "No te preocupes, todo va a salir bien.",
             "¿Cuánto cuesta esta camisa?",
             "Vivimos en una casa pequeña cerca del río.",
             "Mañana vamos a la playa con los niños.",
             "Me gusta mucho esta canción.",
             "Él nunca llega tarde a la oficina.",
             "¿Has visto mis llaves?",
             "Perdona, no entiendo lo que quieres decir.",
             "La comida está lista, ven a la mesa.",
             "Hay demasiada gente en la calle.",
             "Gracias por todo, de verdad.",
             "Ella trabaja en un hospital desde hace años.",
             "¿Puedes cerrar la ventana, por favor?",
             "Mi padre llega esta noche de Madrid.",
             "Tengo que terminar esto antes de irme.",
             "Hasta luego, nos vemos pronto."}},
        {"pt",
         {
             "Onde você estava ontem à noite?",
             "Não sei, acho que saí com os meus amigos.",
             "Precisamos falar sobre o que aconteceu.",
             "A minha mãe sempre diz que a verdade é melhor.",
             "Você quer um café ou prefere chá?",
             "Está muito frio esta manhã.",
             "Eu já te disse que não posso ir contigo.",
             "O comboio sai às oito em ponto.",
             "Eles vêm jantar no sábado.",
             "Por que você não me ligou?",
             "Estou muito cansado depois do trabalho.",
             "Hoje é o aniversário da minha irmã.",
             "Preciso comprar pão e leite.",
             "O filme começa daqui a dez minutos.",
             "Não se preocupe, tudo vai dar certo.",
             "Quanto custa esta camisa?",
             "Moramos numa casa pequena perto do rio.",
             "Amanhã vamos à praia com as crianças.",
             "Eu gosto muito desta música.",
             "Ele nunca chega atrasado ao escritório.",
             "Você viu as minhas chaves?",
             "Desculpe, não entendo o que você quer dizer.",
             "A comida está pronta, venha para a mesa.",
             "Tem gente demais na rua.",
             "Obrigado por tudo, de verdade.",
             "Ela trabalha num hospital há muitos anos.",
             "Você pode fechar a janela, por favor?",
             "O meu pai chega hoje à noite de Lisboa.",
             "Tenho que terminar isto antes de ir embora.",
             "Até logo, a gente se vê em breve."}},
        {"it",
         {
             "Dove eri ieri sera?",
             "Non lo so, credo di essere uscito con i miei amici.",
             "Dobbiamo parlare di quello che è successo.",
             "Mia madre dice sempre che la verità è meglio.",
             "Vuoi un caffè o preferisci il tè?",
             "Fa molto freddo stamattina.",
             "Ti ho già detto che non posso venire con te.",
             "Il treno parte alle otto in punto.",
             "Loro vengono a cena sabato.",
             "Perché non mi hai chiamato?",
             "Sono molto stanco dopo il lavoro.",
             "Oggi è il compleanno di mia sorella.",
             "Devo comprare il pane e il latte.",
             "Il film comincia tra dieci minuti.",
             "Non ti preoccupare, andrà tutto bene.",
             "Quanto costa questa camicia?",
             "Abitiamo in una casa piccola vicino al fiume.",
             "Domani andiamo al mare con i bambini.",
             "Mi piace molto questa canzone.",
             "Lui non arriva mai tardi in ufficio.",
             "Hai visto le mie chiavi?",
             "Scusa, non capisco cosa vuoi dire.",
             "Il pranzo è pronto, vieni a tavola.",
             "C'è troppa gente per strada.",
             "Grazie di tutto, davvero.",
             "Lei lavora in un ospedale da molti anni.",
             "Puoi chiudere la finestra, per favore?",
             "Mio padre arriva stasera da Roma.",
             "Devo finire questo prima di andare via.",
             "Ciao, ci vediamo presto."}},
        {"fr",
         {
             "Où étais-tu hier soir ?",
             "Je ne sais pas, je crois que je suis sorti avec mes amis.",
             "Nous devons parler de ce qui s'est passé.",
             "Ma mère dit toujours que la vérité vaut mieux.",
             "Tu veux un café ou tu préfères du thé ?",
             "Il fait très froid ce matin.",
             "Je t'ai déjà dit que je ne peux pas venir avec toi.",
             "Le train part à huit heures précises.",
             "Ils viennent dîner samedi.",
             "Pourquoi tu ne m'as pas appelé ?",
             "Je suis très fatigué après le travail.",
             "Aujourd'hui c'est l'anniversaire de ma sœur.",
             "Je dois acheter du pain et du lait.",
             "Le film commence dans dix minutes.",
             "Ne t'inquiète pas, tout va bien se passer.",
             "Combien coûte cette chemise ?",
             "Nous habitons une petite maison près de la rivière.",
             "Demain nous allons à la plage avec les enfants.",
             "J'aime beaucoup cette chanson.",
             "Il n'arrive jamais en retard au bureau.",
             "Tu as vu mes clés ?",
             "Pardon, je ne comprends pas ce que tu veux dire.",
             "Le repas est prêt, viens à table.",
             "Il y a trop de monde dans la rue.",
             "Merci pour tout, vraiment.",
             "Elle travaille dans un hôpital depuis des années.",
             "Tu peux fermer la fenêtre, s'il te plaît ?",
             "Mon père arrive ce soir de Paris.",
             "Je dois finir ça avant de partir.",
             "À bientôt, on se voit vite."}},
        {"ca",
         {
             "On eres ahir a la nit?",
             "No ho sé, crec que vaig sortir amb els meus amics.",
             "Hem de parlar del que va passar.",
             "La meva mare sempre diu que la veritat és millor.",
             "Vols un cafè o prefereixes un te?",
             "Fa molt de fred aquest matí.",
             "Ja t'he dit que no puc venir amb tu.",
             "El tren surt a les vuit en punt.",
             "Ells vénen a sopar dissabte.",
             "Per què no em vas trucar?",
             "Estic molt cansat després de la feina.",
             "Avui és l'aniversari de la meva germana.",
             "He de comprar pa i llet.",
             "La pel·lícula comença d'aquí a deu minuts.",
             "No pateixis, tot anirà bé.",
             "Quant costa aquesta camisa?",
             "Vivim en una casa petita a prop del riu.",
             "Demà anem a la platja amb els nens.",
             "M'agrada molt aquesta cançó.",
             "Ell mai no arriba tard a l'oficina.",
             "Has vist les meves claus?",
             "Perdona, no entenc què vols dir.",
             "El dinar és a punt, vine a taula.",
             "Hi ha massa gent al carrer.",
             "Gràcies per tot, de debò.",
             "Ella treballa en un hospital des de fa anys.",
             "Pots tancar la finestra, si us plau?",
             "El meu pare arriba aquesta nit de Barcelona.",
             "He d'acabar això abans de marxar.",
             "Fins aviat, ens veiem aviat."}},
        {"en",
         {
             "Where were you last night?",
             "I don't know, I think I went out with my friends.",
             "We need to talk about what happened.",
             "My mother always says the truth is better.",
             "Do you want a coffee or would you rather have tea?",
             "It is very cold this morning.",
             "I already told you that I can't come with you.",
             "The train leaves at eight o'clock sharp.",
             "They are coming for dinner on Saturday.",
             "Why didn't you call me?",
             "I am very tired after work.",
             "Today is my sister's birthday.",
             "I have to buy bread and milk.",
             "The film starts in ten minutes.",
             "Don't worry, everything will be fine.",
             "How much is this shirt?",
             "We live in a small house near the river.",
             "Tomorrow we are going to the beach with the kids.",
             "I really like this song.",
             "He is never late for the office.",
             "Have you seen my keys?",
             "Sorry, I don't understand what you mean.",
             "Dinner is ready, come to the table.",
             "There are too many people in the street.",
             "Thank you for everything, really.",
             "She has worked in a hospital for years.",
             "Can you close the window, please?",
             "My father gets here tonight from London.",
             "I have to finish this before I leave.",
             "See you soon, take care."}},
    };
    return table;
}

}  // namespace

// Thirty lines, and every scene of five of them, read as their own language, Catalan and
// Portuguese beside Spanish included.
TEST(SubtitleTextLanguageGuess, DistinctiveWordsTellTheRomanceLanguagesApart) {
    // Each language is tested at two sizes: all thirty lines at once, where the result must also
    // be confident, and then in short scenes, where there are far fewer telling words.
    for (const LanguageLines& language : ordinaryLines()) {
        ASSERT_EQ(language.lines.size(), 30u) << language.code;
        EXPECT_EQ(SubtitleTextLanguage::guess(language.lines), language.code);
        // dominant takes a single text, so the lines are joined. The line break keeps the last
        // word of one line from running into the first word of the next.
        const std::string joined = [&] {
            std::string text;
            for (const std::string& line : language.lines) text += line + "\n";
            return text;
        }();
        // guess gives only a code; dominant also gives the probability behind it. The value is
        // checked for presence first, because the next line reads through it.
        const auto hypothesis = SubtitleTextLanguage::dominant(joined);
        ASSERT_TRUE(hypothesis) << language.code;
        EXPECT_GT(hypothesis->probability, 0.8) << language.code;
        // Takes steps of five without overlap, so thirty lines make six scenes, starting at 0, 5,
        // 10, 15, 20 and 25. The bound leaves out a last group of fewer than five.
        for (std::size_t at = 0; at + 5 <= language.lines.size(); at += 5) {
            const std::vector<std::string> scene(language.lines.begin() + at, language.lines.begin() + at + 5);
            EXPECT_EQ(SubtitleTextLanguage::guess(scene), language.code) << language.code << " from line " << at + 1;
        }
    }
}

// A Spanish translation is exported as Tr.es.srt from its text; when the text says nothing, the
// name carries the recorded target exactly as the companion holds it.
TEST_F(SubtitleFiles, ATranslationsFileNameCarriesTheGuessOrTheRecordedTag) {
    std::vector<SubtitleCue> spanish, english, blank;
    for (const LanguageLines& language : ordinaryLines())
        for (std::size_t i = 0; i < language.lines.size(); ++i) {
            // The code is a plain char pointer, so it is turned into a string to compare the
            // characters and not the addresses. Each cue lasts one second and starts at its line's
            // index, which keeps the lines in order.
            if (std::string(language.code) == "es") spanish.push_back(cue(double(i), language.lines[i]));
            if (std::string(language.code) == "en") english.push_back(cue(double(i), language.lines[i]));
        }
    // Only punctuation, so the guess finds no letters and the recorded language decides.
    blank.push_back(cue(0, "..."));
    struct Case {
        std::vector<SubtitleCue> translation;
        std::optional<std::string> recorded;
        std::string name;
    };
    // With Spanish text the name says "es" whatever was recorded, even when the record is the
    // longer es-Latn-ES. With blank text the recorded tag appears unshortened, so es-Latn-ES and
    // pt-BR keep all their parts.
    const Case cases[] = {
        {spanish, "es-Latn-ES", "Tr.es.srt"},
        {spanish, std::nullopt, "Tr.es.srt"},
        {blank, "es-Latn-ES", "Tr.es-Latn-ES.srt"},
        {blank, "es", "Tr.es.srt"},
        {blank, "pt-BR", "Tr.pt-BR.srt"},
    };
    for (const Case& c : cases) {
        // The original is English in every case, so the two tracks never share a language and the
        // name needs no "translation" part.
        TimelineState state = bilingual(english, c.translation);
        state.subtitleCompanion->sourceLanguage = "en";
        state.subtitleCompanion->targetLanguage = c.recorded;
        const SubtitleFileLanguage languages{SubtitleFileLanguage::Inputs(state)};
        // Nothing is written here; planning the target is enough to learn the name.
        const auto targets = SubtitleFilesPlan::targets(checked({"translation.srt"}), state, folder_, "Tr", languages);
        ASSERT_EQ(targets.size(), 1u);
        EXPECT_EQ(targets[0].second.filename().string(), c.name) << c.recorded.value_or("no record");
    }
}
