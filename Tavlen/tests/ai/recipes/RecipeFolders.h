#pragma once
// A temporary world for the editing-style tests: a user style folder, resource folders and a
// retire function that records what it moved (and where), instead of the desktop's Trash.
#include "Tavlen/tests/ai/AIBridgeTestSupport.h"

#include "Tavlen/ai/recipes/AIRecipeStore.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace tavlen::testing {

class RecipeFolders : public ::testing::Test {
protected:
    void SetUp() override {
        eventLoop();
        static int made = 0;
        root = std::filesystem::temp_directory_path() /
               ("orvik-recipes-" + std::to_string(::getpid()) + "-" + std::to_string(++made));
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root / "resources");
        std::filesystem::create_directories(root / "retired");
        userFolder = root / "data" / "Tavlen" / "Recipes";
        retiredLog = std::make_shared<std::vector<std::filesystem::path>>();
    }
    void TearDown() override { std::filesystem::remove_all(root); }

    // Moves a retired file into "retired", numbered, as a Trash would keep every version.
    AIRecipeStore store() const {
        auto log = retiredLog;
        const std::filesystem::path into = root / "retired";
        return {userFolder, [log, into](const std::filesystem::path& file) -> std::optional<std::filesystem::path> {
                    const std::filesystem::path target =
                        into / (std::to_string(log->size() + 1) + "-" + file.filename().string());
                    std::filesystem::rename(file, target);
                    log->push_back(file);
                    return target;
                }};
    }

    static void write(const std::filesystem::path& file, const std::string& text) {
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << text;
    }
    static std::string read(const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static std::string preset(const std::string& id, const std::string& title) {
        return "---\nid: " + id + "\ntitle: " + title + "\nuse_for: " + title + " videos\n---\n# " + title + "\nCut it.\n";
    }
    // The five presets in a resource folder, in an order the listing need not keep.
    void writePresets(const std::filesystem::path& folder) const {
        write(folder / "recipe-daily-vlog.md", preset("daily-vlog", "Daily vlog"));
        write(folder / "recipe-sci-fi.md", preset("sci-fi", "Sci-fi"));
        write(folder / "recipe-documentary.md", preset("documentary", "Documentary"));
        write(folder / "recipe-product-promo.md", preset("product-promo", "Product promo"));
        write(folder / "recipe-cinematic-opening.md", preset("cinematic-opening", "Cinematic opening"));
    }

    std::filesystem::path root;
    std::filesystem::path userFolder;
    std::shared_ptr<std::vector<std::filesystem::path>> retiredLog;
};

}  // namespace tavlen::testing
