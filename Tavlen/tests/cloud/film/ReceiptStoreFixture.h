#pragma once
// A private receipt folder for each test ($XDG_DATA_HOME pointed at a fresh temporary folder)
// and the small shell judges the store tests read files with.
#include "Tavlen/cloud/film/PellamOfficialReceipt.h"
#include "Tavlen/cloud/film/PellamOfficialReceiptStore.h"
#include "ReceiptFixtures.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

namespace receiptstoretest {

namespace fs = std::filesystem;
using tavlen::PellamOfficialReceipt;
using tavlen::PellamOfficialReceiptError;
using tavlen::PellamOfficialReceiptStore;
using receipttest::createdReceipt;
using receipttest::receiptFailure;
using ReceiptCase = PellamOfficialReceiptError::Case;

// The admitted receipt of the record's fixtures with its job in `state`.
inline PellamOfficialReceipt admittedIn(const std::string& state) {
    PellamOfficialReceipt r = receipttest::admittedReceipt();
    r.serverState = state;
    return r;
}

inline std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') out += "'\\''";
        else out += c;
    }
    return out + "'";
}

// Standard output of a shell command line; nullopt when it cannot run or exits non-zero.
inline std::optional<std::string> commandOutput(const std::string& command) {
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return std::nullopt;
    std::string out;
    std::array<char, 4096> buffer{};
    std::size_t n = 0;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) out.append(buffer.data(), n);
    const int status = ::pclose(pipe);
    if (status != 0) return std::nullopt;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

inline std::string fileBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void putBytes(const fs::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
}

class ReceiptStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/orvik-receipts-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root = pattern;
        const char* old = std::getenv("XDG_DATA_HOME");
        if (old) previous = old;
        ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    }
    void TearDown() override {
        if (previous) ::setenv("XDG_DATA_HOME", previous->c_str(), 1);
        else ::unsetenv("XDG_DATA_HOME");
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    fs::path fileOf(const PellamOfficialReceipt& r) const {
        return PellamOfficialReceiptStore::fileURL(r.accountID, r.idempotencyKey);
    }
    // The names in the receipt folder other than the receipt files and their locks.
    std::vector<std::string> strayNames() const {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(PellamOfficialReceiptStore::folder(), ec)) {
            const std::string name = entry.path().filename().string();
            const bool receipt = name.size() == 69 && name.ends_with(".json");
            const bool lock = name.size() == 74 && name.ends_with(".json.lock");
            if (!receipt && !lock) names.push_back(name);
        }
        return names;
    }

    fs::path root;
    std::optional<std::string> previous;
};

}  // namespace receiptstoretest
