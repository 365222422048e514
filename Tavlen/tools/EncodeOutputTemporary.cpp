/*
 * Names the temporary file of an encode, records it on disk and cleans up after a run that was
 * killed. note() stores the temporary's path in a folder of its own and forget() deletes that
 * folder once the encode is over. At a later launch left() lists the surviving notes and
 * removeLeft() deletes the files they name. Since a note's text decides what gets deleted, the
 * path is checked by name, type and owner first.
 */
#include "Tavlen/tools/EncodeOutputTemporary.h"

#include "platform/system/AtomicFile.h"
#include "platform/system/Places.h"
#include "platform/system/Uuid.h"
#include "platform/system/WorkFolders.h"

#include <cctype>
#include <string>
#include <string_view>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace tavlen::EncodeOutputTemporary {

namespace {

constexpr std::string_view kMarker = ".encoding-";
// One list serves making, listing and removing the notes, so the three agree on the folder names.
const std::initializer_list<std::string_view> kNotePrefixes = {"Encode-"};
constexpr const char* kNoteFile = "temporary";
constexpr std::size_t kMostNoteBytes = 8192;  // a path, with room to spare

}  // namespace

fs::path beside(const fs::path& output) {
    return platform::AtomicFile::temporaryPath(output.parent_path(), output.filename().string(), kMarker);
}

bool isTemporaryName(const fs::path& path) {
    const std::string name = path.filename().string();
    constexpr std::size_t kStem = 8;
    // In ".encoding-0a1b2c3d-film.mp4" the marker fills positions 0 to 9, the digits 10 to 17 and
    // the dash 18, so a name needs at least 20 characters to have an output name after it.
    if (name.size() <= kMarker.size() + kStem + 1 || !name.starts_with(kMarker)) return false;
    for (std::size_t i = kMarker.size(); i < kMarker.size() + kStem; ++i)
        if (!std::isxdigit(static_cast<unsigned char>(name[i]))) return false;
    return name[kMarker.size() + kStem] == '-';
}

fs::path defaultRoot() { return platform::Places::cacheHome("Tavlen") / "encodes"; }

std::optional<fs::path> note(const fs::path& temporary, const fs::path& root) {
    std::optional<fs::path> folder;
    try {
        folder = platform::WorkFolders::makePrivate(root, std::string(*kNotePrefixes.begin()) +
                                                              platform::Uuid::random().toString(),
                                                    "Could not note the encode's temporary file");
        // Stored absolute, because the launch that reads it may have another working directory.
        platform::WorkFolders::writePrivateFile(*folder / kNoteFile, fs::absolute(temporary).string());
        return folder;
    } catch (const std::exception&) {
        // If only the write failed, the folder exists and is removed; if making it failed,
        // `folder` is empty and this does nothing.
        forget(folder, root);
        return std::nullopt;
    }
}

void forget(const std::optional<fs::path>& note, const fs::path& root) {
    if (note) platform::WorkFolders::removeLeft({*note}, root, kNotePrefixes);
}

std::vector<fs::path> left(const fs::path& root) { return platform::WorkFolders::left(root, kNotePrefixes); }

void removeLeft(const std::vector<fs::path>& notes, const fs::path& root) {
    for (const fs::path& folder : notes) {
        std::string noted;
        try {
            // An unreadable note leaves `noted` empty. That is not an absolute path, so no file is
            // deleted, but the note itself still goes below.
            noted = platform::AtomicFile::read(folder / kNoteFile);
        } catch (const std::exception&) {
        }
        const fs::path temporary(noted);
        // Only what the note can name: an absolute path of this kind's temporary name, a regular
        // file of this user, never a link.
        struct stat st {};
        // A NUL would end the path early for lstat, so the file examined would not be the one
        // whose name was checked. lstat reports a link as a link, which S_ISREG then rejects.
        if (noted.size() <= kMostNoteBytes && noted.find('\0') == std::string::npos && temporary.is_absolute() &&
            isTemporaryName(temporary) && ::lstat(temporary.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            st.st_uid == ::geteuid()) {
            std::error_code ignored;
            fs::remove(temporary, ignored);
        }
    }
    platform::WorkFolders::removeLeft(notes, root, kNotePrefixes);
}

}  // namespace tavlen::EncodeOutputTemporary
