#include "Tavlen/ai/access/AIAccessStore.h"
#include "Tavlen/ai/access/AIConfirmations.h"
#include "Tavlen/ai/access/AIReadGrants.h"
#include "Tavlen/ai/access/AIWorkspace.h"
#include "model/timeline/SettingsStore.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace tavlen {
namespace {

// A project saved in the "Projects" folder of any interface language, not only the one in
// force, puts its output beside the product folder.
TEST(AIWorkspace, ProjectsFolderOfEveryLanguageIsRecognised) {
    InMemorySettingsStore store;
    AIAccessStore access(store);
    AIReadGrants grants({}, "/home/u", [](const std::vector<std::string>&) {});
    AIConfirmations confirmations;
    int lookups = 0;
    AIWorkspace workspace(grants, access, confirmations, [&](std::string_view english) {
        ++lookups;
        return std::vector<std::string>{std::string(english), "Proyectos", "\u9879\u76ee"};
    });
    const std::set<std::string>& names = workspace.projectsFolderNames();
    EXPECT_TRUE(names.contains("Projects"));
    EXPECT_TRUE(names.contains("Proyectos"));
    workspace.projectsFolderNames();
    EXPECT_EQ(lookups, 1);

    struct Case {
        const char* document;
        const char* base;
    };
    for (const Case& c : {Case{"/b/Orvik/Proyectos/x.orvik", "/b"}, Case{"/b/Tavlen/\u9879\u76ee/x.orvik", "/b"},
                          Case{"/b/Orvik/Projects/x.orvik", "/b"}, Case{"/b/Other/Proyectos/x.orvik", "/b/Other/Proyectos"},
                          Case{"/b/Orvik/Drafts/x.orvik", "/b/Orvik/Drafts"}})
        EXPECT_EQ(AIWorkspace::productFolderBase(c.document, names), fs::path(c.base)) << c.document;
}

}  // namespace
}  // namespace tavlen
