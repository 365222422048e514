#pragma once
// What the voice pack's tests share: a temporary folder, packs written into folders with
// their manifest (digests by coreutils' sha256sum), and TAVLEN_VOICES_DIR set for one test.
#include "platform/system/AtomicFile.h"

#include <QApplication>
#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <stdlib.h>

namespace voicetest {

namespace fs = std::filesystem;

// A widget application (the settings row's tests show widgets), off screen unless told.
inline QCoreApplication& app() {
    if (QCoreApplication* existing = QCoreApplication::instance()) return *existing;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "voice-tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* created = new QApplication(argc, argv);
    return *created;
}

inline fs::path makeTemporaryFolder(const char* stem) {
    std::string pattern = "/tmp/" + std::string(stem) + "-XXXXXX";
    if (!::mkdtemp(pattern.data())) return {};
    return pattern;
}

inline std::string readAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// coreutils' digest of the file, the judge of ours.
inline std::string sha256sum(const fs::path& file) {
    const std::string command = "sha256sum '" + file.string() + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return {};
    char line[512] = {};
    const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
    ::pclose(pipe);
    return read ? std::string(line).substr(0, 64) : std::string{};
}

struct PackFile {
    std::string path;
    std::size_t size;
};

// Five files of the model's kind of layout; the third is the largest, so that a transfer
// held in its middle has reported progress.
inline std::vector<PackFile> fiveFiles() {
    return {{"vocab_index.json", 40'000},
            {"model/Kokoro.bin", 300'000},
            {"c.bin", 2'000'000},
            {"voices/af_heart.json", 60'000},
            {"voices/bm_lewis.json", 50'000}};
}

// Writes the files (bytes from the path and the index) and manifest.json into `folder`; the
// manifest states a wrong digest for the entry `damaged` when given. Returns the manifest's bytes.
inline std::string writePack(const fs::path& folder, const std::vector<PackFile>& files,
                             std::optional<std::size_t> damaged = std::nullopt, bool upperCaseDigests = false) {
    std::string entries;
    for (std::size_t i = 0; i < files.size(); ++i) {
        std::string bytes(files[i].size, '\0');
        for (std::size_t k = 0; k < bytes.size(); ++k) bytes[k] = static_cast<char>((k * 31 + i * 7 + k / 997) & 0xFF);
        const fs::path file = folder / files[i].path;
        fs::create_directories(file.parent_path());
        platform::AtomicFile::write(file, bytes);
        std::string digest = sha256sum(file);
        if (damaged && *damaged == i) digest = std::string(64, '0');
        if (upperCaseDigests)
            for (char& c : digest) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (!entries.empty()) entries += ",\n";
        entries += "    {\"path\": \"" + files[i].path + "\", \"size\": " + std::to_string(files[i].size) +
                   ", \"sha256\": \"" + digest + "\"}";
    }
    const std::string manifest = "{\n  \"name\": \"Kokoro-82M-CoreML\",\n  \"version\": 1,\n  \"files\": [\n" + entries + "\n  ]\n}\n";
    platform::AtomicFile::write(folder / "manifest.json", manifest);
    return manifest;
}

// TAVLEN_VOICES_DIR for the life of one test, restored afterwards.
class VoicesDir {
public:
    explicit VoicesDir(const std::optional<std::string>& value) {
        if (const char* old = std::getenv("TAVLEN_VOICES_DIR")) old_ = old;
        if (value) ::setenv("TAVLEN_VOICES_DIR", value->c_str(), 1);
        else ::unsetenv("TAVLEN_VOICES_DIR");
    }
    ~VoicesDir() {
        if (old_) ::setenv("TAVLEN_VOICES_DIR", old_->c_str(), 1);
        else ::unsetenv("TAVLEN_VOICES_DIR");
    }
    VoicesDir(const VoicesDir&) = delete;
    VoicesDir& operator=(const VoicesDir&) = delete;

private:
    std::optional<std::string> old_;
};

}  // namespace voicetest
