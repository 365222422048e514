// A project file whose film production plan fails the strict reading still opens: the editor
// says so in its notice, and every save writes the plan back as it was. jq takes the member out
// of both files and cmp compares the bytes.
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/tests/editor/ProjectTestQt.h"
#include "core/media/FileURL.h"
#include "model/tests/project/ProjectTestSupport.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>
#include <string>

namespace fs = std::filesystem;
using namespace tavlen;
using namespace tavlen::testing;

namespace {

using Json = nlohmann::ordered_json;

// Runs a shell command; its exit status.
int damagedPlanRun(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string damagedPlanQuoted(const fs::path& path) { return "'" + path.string() + "'"; }

std::string damagedPlanText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A plan the strict reading would take, but for the damage each case puts in.
Json damagedPlanBase() {
    return Json{{"revision", 2},
                {"story", "A pilot repairs the ship."},
                {"shots", Json::array({Json{{"film", "e30="}, {"render", "e30="}, {"anchors", Json::array()}}})},
                {"soundCues", Json::array()}};
}

}  // namespace

class ProjectDamagedPlan : public ::testing::Test {
protected:
    void SetUp() override { ensureApplication(); }
    void TearDown() override {
        waitUntil([&] { return project->pendingWork() == 0; });
        project.reset();
        QCoreApplication::processEvents();
    }

    TempFolder tmp;
    ScopedEnv data{"XDG_DATA_HOME", (tmp / "data").string()};
    ScopedEnv cache{"XDG_CACHE_HOME", (tmp / "cache").string()};
    std::unique_ptr<VideoEditProject> project = [] {
        auto p = std::make_unique<VideoEditProject>();
        p->setFilePanels(std::make_shared<FakePanels>());
        p->setSaveQuestion(std::make_shared<FakeQuestion>());
        p->setVideoEngineLocator([] { return std::nullopt; });
        return p;
    }();

    // A project file of one clip whose timeline holds `plan`, put in with jq as another program
    // (or a later version) could have written it, keys sorted as every project file has them.
    fs::path damagedFile(const std::string& name, const Json& plan) {
        TimelineState state;
        EditClip clip;
        clip.sourceURL = FileURL::fromPath(writeFile(tmp / "Media/a.mov", "aaaa"));
        clip.sourceDuration = 2;
        state.mainClips = {clip};
        const fs::path plain = tmp / ("plain-" + name);
        VideoEditProjectIO::save(state, plain, {}, {});
        const fs::path planFile = writeFile(tmp / ("plan-" + name + ".json"), plan.dump());
        const fs::path file = tmp / "Projects" / name;
        fs::create_directories(file.parent_path());
        EXPECT_EQ(damagedPlanRun("jq -S --slurpfile p " + damagedPlanQuoted(planFile) +
                                 " '.timeline.production = $p[0]' " + damagedPlanQuoted(plain) + " > " +
                                 damagedPlanQuoted(file)),
                  0);
        return file;
    }

    // The production member of a project file as jq writes it, into a file of its own.
    fs::path productionOf(const fs::path& file, const std::string& tag) {
        const fs::path out = tmp / (file.filename().string() + "." + tag + ".production");
        EXPECT_EQ(damagedPlanRun("jq -c '.timeline.production' " + damagedPlanQuoted(file) + " > " +
                                 damagedPlanQuoted(out)),
                  0);
        return out;
    }
};

TEST_F(ProjectDamagedPlan, OpensWithANoticeAndEverySaveWritesThePlanBackUnchanged) {
    ORVIK_REQUIRE_TOOL("jq");
    ORVIK_REQUIRE_TOOL("cmp");
    struct Case {
        const char* name;
        const char* pointer;
        Json value;
        const char* field;  // what the notice names
        bool floatRevision = false;  // the revision written as 2.0, which must stay so
    };
    const Case cases[] = {
        {"missing-story.orvik", "/story", nullptr, "story"},
        {"unknown-role.orvik", "/shots/0/anchors",
         Json::array({Json{{"role", "firstUsed"}, {"sourceEdge", "lastUsed"}, {"fromShotID", "s0"},
                           {"assetURL", "file:///tmp/a.png"}, {"sourceFrame", "e30="}, {"fingerprint", "ab"}}}),
         "shots[0].anchors[0].role"},
        {"film-not-base64.orvik", "/shots/0/film", "not base64!", "shots[0].film"},
        {"revision-text.orvik", "/revision", "two", "revision"},
        {"shots-not-a-list.orvik", "/shots", "one", "shots"},
        {"cue-layer-case.orvik", "/soundCues", Json::array({Json{{"id", "c1"}, {"layer", "Music"}}}), "soundCues[0]",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Json plan = damagedPlanBase();
        if (c.value.is_null()) plan.erase(std::string(c.pointer).substr(1));
        else plan[Json::json_pointer(c.pointer)] = c.value;
        if (c.floatRevision) plan["revision"] = 2.0;
        plan["laterKey"] = Json{{"kept", true}};
        const fs::path file = damagedFile(c.name, plan);
        const fs::path before = productionOf(file, "before");

        bool opened = false;
        project->open(file, [&] { opened = true; });
        ASSERT_TRUE(waitUntil([&] { return opened; }));
        ASSERT_EQ(project->documentURL(), file) << project->notice().value_or("");
        ASSERT_TRUE(project->state().production);
        const std::string notice = project->notice().value_or("");
        EXPECT_NE(notice.find("film production plan could not be read"), std::string::npos) << notice;
        // The notice stays short; the strict reading names the field (get_timeline tells the AI).
        try {
            (void)project->state().production->plan();
            ADD_FAILURE() << "the damaged plan was read";
        } catch (const std::exception& e) {
            EXPECT_NE(std::string(e.what()).find(c.field), std::string::npos) << e.what();
        }

        // An edit elsewhere and a save, then a save as: the plan is written back unchanged.
        project->mutate([](TimelineState& s) { s.masterVolume = 0.5; }, false);
        ASSERT_TRUE(project->saveIfNeeded());
        const fs::path saved = productionOf(file, "saved");
        EXPECT_EQ(damagedPlanRun("cmp -s " + damagedPlanQuoted(before) + " " + damagedPlanQuoted(saved)), 0)
            << damagedPlanText(before) << " became " << damagedPlanText(saved);
        const fs::path copy = tmp / "Projects" / ("copy-" + std::string(c.name));
        ASSERT_TRUE(project->saveAs(copy));
        const fs::path copied = productionOf(copy, "copy");
        EXPECT_EQ(damagedPlanRun("cmp -s " + damagedPlanQuoted(before) + " " + damagedPlanQuoted(copied)), 0)
            << damagedPlanText(before) << " became " << damagedPlanText(copied);
        EXPECT_EQ(VideoEditProjectIO::load(copy).timeline.masterVolume, 0.5);
    }
}
