// Reading, writing, naming, ordering and merging editing styles.
#include "Tavlen/tests/ai/AIBridgeTestSupport.h"

#include "Tavlen/ai/recipes/AIRecipe.h"

#include <gtest/gtest.h>

namespace tavlen {
namespace {

using Source = AIRecipe::Source;

AIRecipe parsed(std::string_view text, std::string_view file = "my-style.md", Source source = Source::user) {
    auto recipe = AIRecipe::parse(text, file, source);
    if (!recipe) throw std::runtime_error("no style");
    return *recipe;
}

AIRecipe style(std::string id, std::string title = {}, Source source = Source::user) {
    AIRecipe r;
    r.id = std::move(id);
    r.title = title.empty() ? r.id : std::move(title);
    r.body = "# " + r.title;
    r.source = source;
    return r;
}

std::vector<std::string> ids(const std::vector<AIRecipe>& list) {
    std::vector<std::string> out;
    for (const AIRecipe& r : list) out.push_back(r.id);
    return out;
}

TEST(AIRecipeParse, WithoutFrontMatterTheFileNameAndHeadingName) {
    const AIRecipe r = parsed("Intro line\n# Night drive\nCut slowly.\n");
    EXPECT_EQ(r.id, "my-style");
    EXPECT_EQ(r.title, "Night drive");
    EXPECT_EQ(r.useFor, "");
    EXPECT_EQ(r.body, "Intro line\n# Night drive\nCut slowly.");
    EXPECT_EQ(r.source, Source::user);
}

TEST(AIRecipeParse, FrontMatterKeysAndTheirFallbacks) {
    // Blank lines before the front matter, CRLF line ends, keys in any case and with spaces.
    const AIRecipe r = parsed("\r\n  \n --- \r\nID: Documentary\r\nTitle: Part 1: Intro\r\nUse For: Interviews\r\n"
                              "when: never read\r\n---\t\r\n\r\n# Heading\r\nBody\r\n\r\n");
    EXPECT_EQ(r.id, "documentary");
    EXPECT_EQ(r.title, "Part 1: Intro");
    EXPECT_EQ(r.useFor, "Interviews");
    EXPECT_EQ(r.body, "# Heading\nBody");

    EXPECT_EQ(parsed("---\nUSE_FOR: loud\n---\nx").useFor, "loud");
    // An empty use_for wins over when; when alone is the second name.
    EXPECT_EQ(parsed("---\nuse_for:\nwhen: later\n---\nx").useFor, "");
    EXPECT_EQ(parsed("---\nwhen: later\n---\nx").useFor, "later");
    // A later key line wins; quotes and lines without a colon stay as they are or are skipped.
    const AIRecipe twice = parsed("---\ntitle: First\nnot a key\ntitle: \"Second\"\n---\nx");
    EXPECT_EQ(twice.title, "\"Second\"");
    // An empty title falls back to the heading, then to the file's stem.
    EXPECT_EQ(parsed("---\ntitle:\n---\n# From heading\n").title, "From heading");
    EXPECT_EQ(parsed("---\ntitle:\n---\nplain", "recipe-sci-fi.md").title, "recipe-sci-fi");
    // An id that normalises to nothing gives way to the file name.
    EXPECT_EQ(parsed("---\nid: !!!\n---\nx", "Good Name.md").id, "good-name");
    EXPECT_EQ(parsed("x", "!!!.md").id, "!!!");
}

TEST(AIRecipeParse, HeadingsAndDelimitersAtTheEdges) {
    // "##", "#" without a space and an indented "#" are no heading.
    EXPECT_EQ(parsed("## Two\n#Tight\n # Indented\n").title, "my-style");
    // An opening delimiter without a closing one: everything is the body.
    const AIRecipe open = parsed("---\ntitle: Lost\n# Kept heading\n", "open.md");
    EXPECT_EQ(open.body, "---\ntitle: Lost\n# Kept heading");
    EXPECT_EQ(open.title, "Kept heading");
    EXPECT_EQ(open.id, "open");
    EXPECT_EQ(parsed("\n---\n\n").body, "---");
    // Only a front matter, or a body of white space: no style.
    EXPECT_FALSE(AIRecipe::parse("---\ntitle: x\n---\n", "a.md", Source::user));
    EXPECT_FALSE(AIRecipe::parse("---\n---\n \n\t\n", "a.md", Source::user));
    EXPECT_FALSE(AIRecipe::parse("", "a.md", Source::user));
}

TEST(AIRecipeWrite, TheFileReadsBackAsTheStyle) {
    AIRecipe r;
    r.id = "night-drive";
    r.title = "Night\ndrive  ";
    r.useFor = " late\nat night ";
    r.body = "\n\n# Night drive\nSlow cuts.\n\n";
    EXPECT_EQ(r.markdown(), "---\nid: night-drive\ntitle: Night drive\nuse_for: late at night\n---\n# Night drive\nSlow cuts.\n");
    const AIRecipe back = parsed(r.markdown(), "whatever.md");
    EXPECT_EQ(back.id, "night-drive");
    EXPECT_EQ(back.title, "Night drive");
    EXPECT_EQ(back.useFor, "late at night");
    EXPECT_EQ(back.body, "# Night drive\nSlow cuts.");
}

TEST(AIRecipeIDs, NamesBecomeIDs) {
    struct Case {
        std::string name;
        std::optional<std::string> id;
    };
    for (const Case& c : std::vector<Case>{
             {"My Cool Style!", "my-cool-style"},
             {"  Sci_Fi  ", "sci-fi"},
             {"Product \xE2\x80\x94 Promo", "product-promo"},  // an em dash is dropped, the spaces separate
             {"Look 2.0", "look-20"},
             {"!!!", std::nullopt},
             {"", std::nullopt},
             {"纪录片风格", "纪录片风格"},
             {"Café Crème", "café-crème"},
             {"Cafe\xCC\x81", "cafe\xCC\x81"},  // the accent stays with its letter
             {"a--b__c \t\nd", "a-b-c-d"},
             {"-lead", "lead"},
         })
        EXPECT_EQ(AIRecipe::normalizedID(c.name), c.id) << c.name;
    // The cut after 60 characters comes after the ends were cleaned, so it can end in a hyphen.
    EXPECT_EQ(AIRecipe::normalizedID(std::string(70, 'a')), std::string(60, 'a'));
    struct Cut {
        const char* tail;
        const char* kept;
    };
    for (const Cut& c : {Cut{" b", "-"}, Cut{"\xC3\xA9z", "\xC3\xA9"}}) {
        std::string name(59, 'a'), id(59, 'a');
        name.append(c.tail);
        id.append(c.kept);
        EXPECT_EQ(AIRecipe::normalizedID(name), id) << c.tail;
    }
}

TEST(AIRecipeSources, RawValuesReadBack) {
    for (Source s : {Source::builtIn, Source::user, Source::customized})
        EXPECT_EQ(AIRecipe::sourceFromRaw(AIRecipe::rawValue(s)), s);
    EXPECT_EQ(AIRecipe::rawValue(Source::customized), "yours_replacing_built_in");
    EXPECT_FALSE(AIRecipe::sourceFromRaw("Yours"));
}

TEST(AIRecipeMerge, PresetsInTheirOrderThenOwnStylesByTitle) {
    testing::eventLoop();
    const std::vector<AIRecipe> presets{style("zeta", "Zeta", Source::builtIn), style("daily-vlog", "Vlog", Source::builtIn),
                                        style("alpha", "Alpha", Source::builtIn), style("sci-fi", "Sci", Source::builtIn),
                                        style("product-promo", "Promo", Source::builtIn),
                                        style("documentary", "Doc", Source::builtIn)};
    AIRecipe mine = parsed("---\nid: Documentary\ntitle: My documentary\n---\nmine");
    const std::vector<AIRecipe> user{style("b", "style 10"), mine, style("c", "Style 9"), style("d", "alpha"),
                                     style("twin", "Twin"), style("twin", "Twin")};
    const std::vector<AIRecipe> all = AIRecipe::merged(presets, user);
    EXPECT_EQ(ids(all), (std::vector<std::string>{"product-promo", "sci-fi", "documentary", "daily-vlog", "alpha",
                                                    "zeta", "d", "c", "b", "twin", "twin"}));
    EXPECT_EQ(all[2].title, "My documentary");
    EXPECT_EQ(all[2].source, Source::customized);
    EXPECT_EQ(all[0].source, Source::builtIn);
    EXPECT_EQ(all[6].source, Source::user);

    // Of two user files with a preset's id, the later replaces the preset.
    const auto replaced = AIRecipe::merged({style("sci-fi", "Sci", Source::builtIn)},
                                           {style("sci-fi", "First"), style("sci-fi", "Second")});
    ASSERT_EQ(replaced.size(), 1u);
    EXPECT_EQ(replaced[0].title, "Second");
    EXPECT_TRUE(AIRecipe::merged({}, {}).empty());
}

TEST(AIRecipeFind, ByIDNameOrTitleWithoutCaseOrAccents) {
    const std::vector<AIRecipe> list{style("cinematic-opening", "Cinematic opening"), style("mine", "Café Nuit"),
                                     style("42", "Answer")};
    for (const char* name : {"Cinematic Opening", "CINEMATIC-OPENING", "cinematic-opening"})
        EXPECT_EQ(AIRecipe::find(list, name), &list[0]) << name;
    EXPECT_EQ(AIRecipe::find(list, "cafe nuit"), &list[1]);
    EXPECT_EQ(AIRecipe::find(list, "42"), &list[2]);
    EXPECT_EQ(AIRecipe::find(list, "answer"), &list[2]);
    EXPECT_EQ(AIRecipe::find(list, "nothing"), nullptr);
}

}  // namespace
}  // namespace tavlen
