/*
 * Gives the subtitle tests their fixture bytes, scratch folders and short cues. Fixture names are
 * resolved in the subtitles folder below ORVIK_TEST_DATA_DIR, which has to be defined when a test
 * is compiled. A scratch folder lives exactly as long as its TempDir object, so paths taken from
 * it must not be used later.
 */
#pragma once
// Shared helpers of the subtitle reading and writing tests.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/subtitles/SubtitleDocumentModel.h"
#include "platform/system/AtomicFile.h"

namespace subtitle_test {

inline std::filesystem::path fixture(const std::string& name) {
    return std::filesystem::path(ORVIK_TEST_DATA_DIR) / "subtitles" / name;
}

inline std::string readFixture(const std::string& name) {
    return platform::AtomicFile::read(fixture(name));
}

// A fresh folder under the system temporary folder, removed with the object.
class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "subio-XXXXXX").string();
        // mkdtemp replaces the six X's in the buffer itself, so pattern holds the real path
        // afterwards.
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempDir() {
        // The error_code form reports a failed removal without throwing, which a destructor must
        // not do.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    // A copy would remove the folder while the other object still uses it.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Fields other than times and text keep the defaults of SubtitleCue.
inline tavlen::SubtitleCue cue(double start, double end, std::string text) {
    tavlen::SubtitleCue c;
    c.start = start;
    c.end = end;
    c.text = std::move(text);
    return c;
}

}  // namespace subtitle_test
