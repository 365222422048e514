// The scope of official film work on a project saved in a temporary folder: its members (the key
// digest judged by sha256sum), its refusals, and its confirmation after a wait, which refuses
// every change of key, account or project.
#include "Tavlen/tests/EventTurn.h"
#include "Tavlen/tests/ai/cloud/GenerateMediaToolTest.h"

#include "Tavlen/ai/cloud/film/PellamOfficialGenerateTool.h"
#include "Tavlen/media/read/MainThread.h"
#include "Tavlen/tests/editor/QuietProject.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <QCoreApplication>

#include <array>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <unistd.h>

namespace tavlen {
namespace {

namespace fs = std::filesystem;
namespace Tool = PellamOfficialGenerateTool;
using mcpkit::JSONValue;

// The first word sha256sum prints for `text`.
std::string sha256sumOf(const std::string& text) {
    // The process id in the name keeps test processes that run at the same time from overwriting
    // each other's file.
    const fs::path file = fs::temp_directory_path() / ("orvik-scope-digest-" + std::to_string(::getpid()));
    std::FILE* out = std::fopen(file.c_str(), "wb");
    if (!out) return "";
    // The exact bytes go out with no newline added, since even one extra byte would give another
    // digest.
    std::fwrite(text.data(), 1, text.size(), out);
    std::fclose(out);
    std::string printed;
    if (std::FILE* pipe = ::popen(("sha256sum '" + file.string() + "'").c_str(), "r")) {
        // A line longer than the buffer arrives in pieces, so the output is joined before it is
        // cut.
        std::array<char, 256> buffer{};
        while (std::fgets(buffer.data(), buffer.size(), pipe)) printed += buffer.data();
        ::pclose(pipe);
    }
    // The file goes only after pclose, which waits for the command to finish reading it.
    fs::remove(file);
    // The digest ends at the first space, before the file name. If nothing was printed, find gives
    // npos and the result is "".
    return printed.substr(0, printed.find(' '));
}

// The account, whose reads answer the key the test sets, later, on the main thread.
class ScopeAccount : public testing::FakePellamAccount {
public:
    // The answer is posted and so never comes inside the call itself. The posted work holds this
    // object's address, so the account must live until the events have been turned.
    void readKey(bool, Answer<std::string> done) override {
        ++keyReads;
        MainThread::post([this, done] {
            // The hook is emptied before it runs, so one setting makes one change. It runs ahead
            // of the two lines below, so a key or key problem it sets is already in this answer.
            if (meanwhile) std::exchange(meanwhile, nullptr)();
            if (keyProblem) done(Failure{*keyProblem});
            else done(key);
        });
    }
    std::string key = "key-1";
    std::function<void()> meanwhile;
};

// The fixture starts from a state in which a scope can be made: the project saved as Film.orvik,
// with the services pointing at the registry and at the account above. The tests then spoil one
// part at a time.
class OfficialScope : public testing::GenerateMediaToolTest {
public:
    void SetUp() override {
        GenerateMediaToolTest::SetUp();
        base = fs::path(folder.path().toStdString());
        ASSERT_TRUE(project().saveAs(base / "Film.orvik"));
        services.projects = &registry;
        services.account = &scoped;
    }
    // The confirmation's one answer: "" when it passed.
    std::string confirmed(const Tool::Scope& expected, QPointer<VideoEditProject> of, const std::string& key) {
        // Two levels are needed: the outer optional tells whether an answer came, and a null
        // pointer inside it means the confirmation passed.
        std::optional<std::exception_ptr> answer;
        int answers = 0;
        Tool::confirmScope(services, expected, of, key, [&](std::exception_ptr refused) {
            ++answers;
            answer = refused;
        });
        while (!answer) tavlen::testing::turnEvents(20);
        // One more round of events after the first answer lets a second one that is already queued
        // be counted.
        QCoreApplication::processEvents();
        EXPECT_EQ(answers, 1);
        if (!*answer) return "";
        try {
            // Rethrowing is the way to reach the message. An exception of another type is not
            // caught here and fails the test.
            std::rethrow_exception(*answer);
        } catch (const AIToolError& error) {
            return error.message();
        }
        return "?";
    }

    PellamOfficialServices services;
    ScopeAccount scoped;
    fs::path base;
};

TEST_F(OfficialScope, TheScopeNamesTheAccountTheKeyAndTheSavedProject) {
    ORVIK_REQUIRE_TOOL("sha256sum");
    // The path as the project was saved, spelled with a detour; the scope names it standardised.
    fs::create_directories(base / "Shots");
    ASSERT_TRUE(project().saveAs(base / "Shots" / ".." / "Film.orvik"));
    const Tool::Scope made = Tool::scope(services, project(), "pk_live_1");
    EXPECT_EQ(made.accountID, "acct-7");
    // The digested text is 11 characters long: the 9 of the key and its two quotes.
    EXPECT_EQ(made.keyDigest, sha256sumOf("\"pk_live_1\"")) << "the key as a JSON string, quotes included";
    // The length also rules out that both sides were equal only because both were empty.
    EXPECT_EQ(made.keyDigest.size(), 64u);
    // The saved path base/Shots/../Film.orvik must come back as base/Film.orvik, compared as text.
    EXPECT_EQ(made.projectPath, (base / "Film.orvik").string());
    EXPECT_EQ(made.projectGeneration, static_cast<std::int64_t>(project().documentGeneration()));
    EXPECT_NE(Tool::scope(services, project(), "pk_live_2").keyDigest, made.keyDigest);
}

TEST_F(OfficialScope, AScopeNeedsAnOpenSavedProjectAndAVerifiedAccount) {
    // This project is saved but never added to the registry, so not being open is the one thing
    // wrong with it.
    auto closed = testing::quietProject();
    ASSERT_TRUE(closed->saveAs(base / "Closed.orvik"));
    struct Case {
        const char* name;
        std::function<void(OfficialScope&)> arrange;
        std::function<const VideoEditProject&(OfficialScope&)> of;
    };
    // The return type is written out because a lambda would otherwise deduce a value, not a
    // reference to the project.
    const auto primary = [](OfficialScope& t) -> const VideoEditProject& { return t.project(); };
    const Case cases[] = {
        {"a project that is not open", {}, [&](OfficialScope&) -> const VideoEditProject& { return *closed; }},
        {"a project never saved", [](OfficialScope& t) { t.project().setDocumentURL(std::nullopt); }, primary},
        {"no account answer", [](OfficialScope& t) { t.scoped.account.reset(); }, primary},
        {"an empty account id", [](OfficialScope& t) { t.scoped.account = ""; }, primary},
        {"no account at all", [](OfficialScope& t) { t.services.account = nullptr; }, primary},
        {"no open projects to ask", [](OfficialScope& t) { t.services.projects = nullptr; }, primary},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // These four lines undo the row before; without them the null account pointer of one row
        // would also decide the next.
        scoped.account = "acct-7";
        services.account = &scoped;
        services.projects = &registry;
        project().setDocumentURL(base / "Film.orvik");
        if (c.arrange) c.arrange(*this);
        try {
            Tool::scope(services, c.of(*this), "key-1");
            ADD_FAILURE() << "no refusal";
        } catch (const AIToolError& error) {
            EXPECT_EQ(error.message(), Tool::scopeRequiredText);
        }
    }
}

// Each row changes one thing while the key is read again; any difference is message C, a key
// that cannot be read says so, a project no longer open is the scope's own refusal.
TEST_F(OfficialScope, TheConfirmationRefusesWhatChangedDuringTheWait) {
    // An empty message means that the confirmation must pass.
    struct Case {
        const char* name;
        std::function<void(OfficialScope&)> meanwhile;
        std::string message;
    };
    const Case cases[] = {
        {"nothing", {}, ""},
        {"an edit that is no save", [](OfficialScope& t) { t.project().setRenderSize({1280, 720}); }, ""},
        {"another key", [](OfficialScope& t) { t.scoped.key = "key-2"; }, Tool::scopeChangedText},
        {"another account", [](OfficialScope& t) { t.scoped.account = "acct-8"; }, Tool::scopeChangedText},
        {"saved under another name",
         [](OfficialScope& t) { ASSERT_TRUE(t.project().saveAs(t.base / "Other.orvik")); }, Tool::scopeChangedText},
        {"its document replaced", [](OfficialScope& t) { t.project().startNewDocumentGeneration(); },
         Tool::scopeChangedText},
        {"no longer saved", [](OfficialScope& t) { t.project().setDocumentURL(std::nullopt); }, Tool::scopeRequiredText},
        {"the account forgotten", [](OfficialScope& t) { t.scoped.account.reset(); }, Tool::scopeRequiredText},
        {"the key gone",
         [](OfficialScope& t) { t.scoped.keyProblem = "No Pellam API key is stored in the keyring."; },
         "No Pellam API key is stored in the keyring."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Assigning into the same object clears the count, key and problem of the last row, while
        // services.account still points at it.
        scoped = ScopeAccount();
        // Saving again brings back the path after the rows that rename or unsave the project. It
        // must come before the scope, which records path and generation.
        ASSERT_TRUE(project().saveAs(base / "Film.orvik"));
        const Tool::Scope expected = Tool::scope(services, project(), "key-1");
        // An empty function must stay empty: wrapped in the lambda it would look set, and calling
        // it would throw.
        scoped.meanwhile = c.meanwhile ? std::function<void()>([this, &c] { c.meanwhile(*this); }) : nullptr;
        EXPECT_EQ(confirmed(expected, &project(), "key-1"), c.message);
        EXPECT_EQ(scoped.keyReads, 1) << "a fresh read each time";
    }

    // The project itself gone during the wait.
    auto other = testing::quietProject();
    ASSERT_TRUE(other->saveAs(base / "Second.orvik"));
    // Registered as well as saved, this project can have a scope until the hook removes it.
    registry.add(other.get());
    scoped = ScopeAccount();
    const Tool::Scope expected = Tool::scope(services, *other, "key-1");
    // The guarded pointer turns null when the project is destroyed, where a raw one would dangle.
    QPointer<VideoEditProject> guarded(other.get());
    scoped.meanwhile = [&] {
        // The project leaves the registry before it is destroyed, so the registry is not left
        // listing a dead one.
        registry.remove(other.get());
        other.reset();
    };
    EXPECT_EQ(confirmed(expected, guarded, "key-1"), Tool::scopeRequiredText);

    // Without an account nothing is read: there is no key.
    services.account = nullptr;
    // The expected scope is still that of the second project, yet the missing key is the answer,
    // so the account is looked at before the scopes are compared.
    EXPECT_EQ(confirmed(expected, &project(), "key-1"), AIGenerateMediaTool::noKeyText);
}

}  // namespace
}  // namespace tavlen
