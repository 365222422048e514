#pragma once
// Stand-ins for the model runtime in the voice module's tests: a model that answers with a
// function of its inputs and logs them, a loader that hands such models out by folder name,
// and a temporary model folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "TavlenKokoro/KokoroModelRuntime.h"

namespace tavlen::testing {

namespace fs = std::filesystem;

class FakeModel : public KokoroModel {
public:
    using Answer = std::function<KokoroFeatures(const KokoroFeatures&)>;
    explicit FakeModel(Answer answer, std::shared_ptr<std::vector<KokoroFeatures>> log)
        : answer(std::move(answer)), log(std::move(log)) {}
    KokoroFeatures predict(const KokoroFeatures& inputs) override {
        log->push_back(inputs);
        return answer(inputs);
    }

private:
    Answer answer;
    std::shared_ptr<std::vector<KokoroFeatures>> log;
};

// Hands out a FakeModel for every folder name it has an answer for; any other folder fails its
// load the way a runtime would. Remembers every load with its compute units.
class FakeLoader {
public:
    std::map<std::string, FakeModel::Answer> answers;           // by file name ("kokoro_5s.mlmodelc")
    std::map<std::string, std::shared_ptr<std::vector<KokoroFeatures>>> runs;  // by file name
    std::vector<std::pair<std::string, KokoroComputeUnits>> loads;

    KokoroModelLoader loader() {
        return [this](const fs::path& folder, KokoroComputeUnits units) -> std::unique_ptr<KokoroModel> {
            const std::string name = folder.filename().string();
            loads.emplace_back(name, units);
            const auto found = answers.find(name);
            if (found == answers.end()) throw std::runtime_error("cannot run the model at " + folder.string());
            auto& log = runs[name];
            if (!log) log = std::make_shared<std::vector<KokoroFeatures>>();
            return std::make_unique<FakeModel>(found->second, log);
        };
    }
    const std::vector<KokoroFeatures>& runsOf(const std::string& name) {
        auto& log = runs[name];
        if (!log) log = std::make_shared<std::vector<KokoroFeatures>>();
        return *log;
    }
};

// A temporary folder, removed with the fixture.
class TemporaryFolder {
public:
    TemporaryFolder() {
        std::string pattern = (fs::temp_directory_path() / "kokoro-test-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        root = pattern;
    }
    ~TemporaryFolder() {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const fs::path& path() const { return root; }
    fs::path write(const std::string& relative, const std::string& contents) const {
        const fs::path file = root / relative;
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << contents;
        return file;
    }
    fs::path folder(const std::string& relative) const {
        fs::create_directories(root / relative);
        return root / relative;
    }

private:
    fs::path root;
};

}  // namespace tavlen::testing
