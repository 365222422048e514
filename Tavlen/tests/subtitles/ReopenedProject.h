#pragma once
// A saved project file opened again by another project, as after a quit, and what a file that
// holds nothing damaged opens with: no repair said, nothing left unsaved.
#include "Tavlen/editor/controller/DocumentSession.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/tests/editor/ProjectTestQt.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace tavlen::testing {

// Nothing when the file did not open.
inline std::unique_ptr<VideoEditProject> openedAgain(const std::filesystem::path& file) {
    auto reopened = std::make_unique<VideoEditProject>();
    reopened->setFilePanels(std::make_shared<FakePanels>());
    reopened->setVideoEngineLocator([] { return std::nullopt; });
    bool opened = false;
    reopened->open(file, [&] { opened = true; });
    if (!waitUntil([&] { return opened; })) return nullptr;
    return reopened;
}

inline void expectNothingPutRight(VideoEditProject& reopened) {
    EXPECT_EQ(reopened.document().loadRepairs(), std::vector<std::string>{});
    EXPECT_EQ(reopened.notice().value_or(""), "");
    EXPECT_FALSE(reopened.hasUnsavedChanges());
    waitUntil([&] { return reopened.pendingWork() == 0; });
}

}  // namespace tavlen::testing
