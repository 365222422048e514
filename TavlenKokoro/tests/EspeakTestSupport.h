#pragma once
// A model folder for the eSpeak models, made in a temporary folder from the shipped vocabulary
// files, and the candidate folders' descriptors.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include <nlohmann/json.hpp>

namespace tavlen::testing {

class EspeakModelFolder : public ::testing::Test {
protected:
    void SetUp() override {
        folder = std::filesystem::temp_directory_path() /
                 ("orvik-espeak-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        for (const char* name : {"vocab_index.json", "g2p_vocab.json"})
            std::filesystem::copy_file(resources() / name, folder / name);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    static std::filesystem::path resources() { return std::filesystem::path(ORVIK_SOURCE_DIR) / "resources" / "voice"; }

    static nlohmann::json readJson(const std::filesystem::path& file) {
        std::ifstream in(file);
        return nlohmann::json::parse(in);
    }

    // A candidate folder holding `descriptor` as its model.json.
    std::filesystem::path candidate(const std::string& name, const std::string& descriptor) {
        const std::filesystem::path path = folder / name;
        std::filesystem::create_directories(path);
        std::ofstream(path / "model.json") << descriptor;
        return path;
    }

    std::filesystem::path folder;
};

}  // namespace tavlen::testing
