#include "Tavlen/ai/clip/AIClipReplacement.h"

#include "Tavlen/ai/AIAccessStore.h"
#include "Tavlen/ai/AIConfirmations.h"
#include "Tavlen/ai/AIReadGrants.h"
#include "Tavlen/ai/AIWorkspace.h"
#include "Tavlen/editor/timeline/SettingsStore.h"
#include "platform/system/Uuid.h"

#include <gtest/gtest.h>

#include <fstream>

namespace tavlen {
namespace {

namespace fs = std::filesystem;

// A file the call's folder lacks is taken from beside the project document; one in both is the
// call folder's.
TEST(AIClipReplacement, RelativePathsFallBackToTheProjectFolder) {
    InMemorySettingsStore store;
    AIAccessStore access(store);
    AIReadGrants grants({}, "/home/u", [](const std::vector<std::string>&) {});
    AIConfirmations confirmations;
    AIWorkspace workspace(grants, access, confirmations);
    const fs::path root = fs::temp_directory_path() / ("orvik-replacement-" + platform::Uuid::random().toString());
    const fs::path opened = root / "opened", project = root / "project";
    fs::create_directories(opened);
    fs::create_directories(project);
    std::ofstream(project / "beside.mp4") << "x";
    std::ofstream(project / "both.mp4") << "x";
    std::ofstream(opened / "both.mp4") << "x";
    const AICallContext context{std::string("session"), "AI", std::string("p1"), std::nullopt};
    workspace.open(opened, context);
    const fs::path document = project / "Film.orvik";
    EXPECT_EQ(AIClipEdit::replacementPath("beside.mp4", workspace, context, document), project / "beside.mp4");
    EXPECT_EQ(AIClipEdit::replacementPath("both.mp4", workspace, context, document), opened / "both.mp4");
    // Missing everywhere: the call folder's path, for the refusal to name.
    EXPECT_EQ(AIClipEdit::replacementPath("gone.mp4", workspace, context, document), opened / "gone.mp4");
    EXPECT_EQ(AIClipEdit::replacementPath("beside.mp4", workspace, context, std::nullopt), opened / "beside.mp4");
    fs::remove_all(root);
}

}  // namespace
}  // namespace tavlen
