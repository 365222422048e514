/*
 * Keeps a small JSON record beside each audio library file, saying which key it was fetched for
 * and what its bytes were. `write` and `read` share the field names, so a name changed in one must
 * change in the other. Reading answers with nothing at the first check that fails, while writing
 * lets errors out. `ofItemFile` builds on `read` and adds the checks against the key and the item
 * file itself.
 */
#include "model/project/AudioLibraryFileRecord.h"

#include "platform/system/AtomicFile.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <sys/stat.h>

namespace tavlen {
namespace {

namespace fs = std::filesystem;

// A record is a few hundred bytes; anything far larger is not one.
constexpr std::uintmax_t kMaxRecordBytes = 16 * 1024;

// A missing field and one of the wrong type look the same to the caller. The type is tested first
// because `get` throws on a mismatch and would cut 3.7 down to 3 for an integer; a double field
// also accepts a whole number such as 12.
template <typename T>
std::optional<T> recordField(const nlohmann::json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end()) return std::nullopt;
    if constexpr (std::is_same_v<T, std::string>) {
        if (!it->is_string()) return std::nullopt;
    } else if constexpr (std::is_same_v<T, double>) {
        if (!it->is_number()) return std::nullopt;
    } else {
        if (!it->is_number_integer()) return std::nullopt;
    }
    return it->get<T>();
}

}  // namespace

fs::path AudioLibraryFileRecord::fileFor(const fs::path& itemFile) { return fs::path(itemFile.string() + ".json"); }

std::optional<AudioLibraryFileRecord> AudioLibraryFileRecord::read(const fs::path& itemFile) {
    const fs::path file = fileFor(itemFile);
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) return std::nullopt;
    const std::uintmax_t size = fs::file_size(file, ec);
    // Checked before the file is loaded, so an oversized one is not read into memory.
    if (ec || size > kMaxRecordBytes) return std::nullopt;
    std::string text;
    try {
        text = platform::AtomicFile::read(file);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    // With exceptions turned off, malformed text gives a discarded value, which the object test
    // below refuses.
    const nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
    if (!json.is_object()) return std::nullopt;
    const auto key = recordField<std::string>(json, "key");
    const auto sha = recordField<std::string>(json, "sha256");
    const auto bytes = recordField<std::int64_t>(json, "bytes");
    const auto modified = recordField<std::int64_t>(json, "modified_ns");
    // These four are required; the address, stated size and stated duration fall back to defaults
    // when absent.
    if (!key || !sha || !bytes || !modified) return std::nullopt;
    AudioLibraryFileRecord record;
    record.key = *key;
    record.sha256 = *sha;
    record.bytes = *bytes;
    record.modifiedNs = *modified;
    record.url = recordField<std::string>(json, "url").value_or("");
    record.statedSize = recordField<std::int64_t>(json, "stated_size").value_or(0);
    const double duration = recordField<double>(json, "stated_duration").value_or(0);
    record.statedDuration = std::isfinite(duration) ? duration : 0;
    return record;
}

void AudioLibraryFileRecord::write(const fs::path& itemFile, const AudioLibraryFileRecord& record) {
    nlohmann::ordered_json json;
    json["key"] = record.key;
    json["sha256"] = record.sha256;
    json["url"] = record.url;
    json["stated_size"] = record.statedSize;
    // JSON has no NaN or infinity; the library would write null in their place.
    json["stated_duration"] = std::isfinite(record.statedDuration) ? record.statedDuration : 0.0;
    json["bytes"] = record.bytes;
    json["modified_ns"] = record.modifiedNs;
    platform::AtomicFile::write(fileFor(itemFile), json.dump(2) + "\n");
}

void AudioLibraryFileRecord::remove(const fs::path& itemFile) {
    std::error_code ec;
    fs::remove(fileFor(itemFile), ec);
}

std::optional<AudioLibraryFileRecord::Stamp> AudioLibraryFileRecord::stampOf(const fs::path& file) {
    struct stat st {};
    // `stat` follows symbolic links, so a link to a regular file counts as one.
    if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    // Seconds are widened before the multiplication: 2 s and 5 ns give 2000000005.
    return Stamp{static_cast<std::int64_t>(st.st_size),
                 static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

std::optional<AudioLibraryFileRecord> AudioLibraryFileRecord::ofItemFile(const fs::path& itemFile,
                                                                         std::string_view key) {
    std::optional<AudioLibraryFileRecord> record = read(itemFile);
    // The stamp only shows that the item is there as a regular file; its size and time are not
    // compared with the record's.
    if (!record || record->key != key || !stampOf(itemFile)) return std::nullopt;
    return record;
}

}  // namespace tavlen
