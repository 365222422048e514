/*
 * Keeps finished transcripts between runs. A source's path, size and duration become a fingerprint
 * string, whose hash names the file that holds its entry. Saving goes from the entry to JSON text,
 * adds a checksum and Base64, writes the file and then prunes; loading undoes the same layers in
 * reverse and gives up with nullopt at the first one that does not fit. The state shared between
 * calls is the folder itself, where a file's modification time stands for its last use: load
 * renews it and prune deletes by it.
 */
#include "Tavlen/subtitles/transcription/TranscriptSidecarStore.h"

#include <openssl/evp.h>
#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <limits>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/coding/Base64.h"
#include "platform/system/AtomicFile.h"
#include "platform/system/Places.h"

namespace tavlen::TranscriptSidecarStore {

namespace fs = std::filesystem;

std::filesystem::path folder() { return platform::Places::cacheHome("Tavlen") / "Transcripts"; }

// Two lowercase digits per byte, high half first: the byte 0x3A gives "3a".
std::string hexString(std::string_view bytes) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        // A plain char may be signed; without the cast the byte 0xE9 would be negative and index
        // before the table.
        const auto b = static_cast<unsigned char>(c);
        out.push_back(hex[b >> 4]);
        out.push_back(hex[b & 0xF]);
    }
    return out;
}

// The result is the 32 raw bytes of the digest, not text; hexString turns them into 64 digits.
std::string sha256(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    return std::string(reinterpret_cast<const char*>(digest), length);
}

// For example "/a/b.mov" with 1000 bytes and 2.5 seconds gives "/a/b.mov|1000|2500". The string
// must come out the same on each run, or the cached file is not found again.
std::string fingerprint(const std::filesystem::path& url, std::optional<std::int64_t> fileBytes,
                        std::optional<double> duration) {
    std::optional<std::string> timePart;
    if (duration && std::isfinite(*duration)) {
        // Cut to whole milliseconds, not rounded: 1.2345 seconds gives 1234.
        const double ms = std::trunc(*duration * 1000);
        // The largest double below 2^63 still fits; 2^63 itself does not.
        if (ms >= -9223372036854775808.0 && ms < 9223372036854775808.0)
            timePart = std::to_string(static_cast<std::int64_t>(ms));
        else
            duration.reset();
    } else {
        // NaN and infinity cannot be converted to an integer, so they count as a missing duration.
        duration.reset();
    }
    // The file is looked at only when a value is missing. If that fails too, the placeholders
    // below are used.
    if (!fileBytes || !duration) {
        struct stat st {};
        if (::stat(url.c_str(), &st) == 0) {
            if (!fileBytes) fileBytes = static_cast<std::int64_t>(st.st_size);
            if (!duration) timePart = "m" + std::to_string(static_cast<std::int64_t>(st.st_mtim.tv_sec));
        }
    }
    return url.string() + "|" + std::to_string(fileBytes.value_or(-1)) + "|" + timePart.value_or("-");
}

// Hashing gives a name of fixed length without path separators, whatever the source's path
// contains.
std::filesystem::path fileURL(const std::string& fp) { return folder() / (hexString(sha256(fp)) + ".json"); }

std::optional<TranscriptCacheEntry> load(const std::string& fp, const std::string& localeIdentifier,
                                         const std::string& transcriber, std::int64_t configVersion) {
    const fs::path file = fileURL(fp);
    std::string bytes;
    try {
        bytes = platform::AtomicFile::read(file);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    // With false as the last argument a syntax error yields a discarded value instead of an
    // exception.
    const auto envelope = nlohmann::json::parse(bytes, nullptr, false);
    if (envelope.is_discarded() || !envelope.is_object()) return std::nullopt;
    const auto checksum = envelope.find("checksum");
    const auto payloadText = envelope.find("payload");
    if (checksum == envelope.end() || !checksum->is_string() || payloadText == envelope.end() ||
        !payloadText->is_string())
        return std::nullopt;
    const auto payload = base64::decode(payloadText->get_ref<const std::string&>());
    if (!payload) return std::nullopt;
    // The checksum covers the decoded payload, as save computes it before encoding, so damage is
    // found before the entry is parsed.
    if (hexString(sha256(*payload)) != checksum->get_ref<const std::string&>()) return std::nullopt;
    const auto json = nlohmann::ordered_json::parse(*payload, nullptr, false);
    if (json.is_discarded()) return std::nullopt;
    TranscriptCacheEntry entry;
    try {
        entry = TranscriptCacheEntry::fromJson(json);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    // The file name depends on the fingerprint alone, so an intact file may still hold another
    // locale, transcriber or configuration.
    if (!entry.matches(fp, localeIdentifier, transcriber, configVersion)) return std::nullopt;
    std::error_code ec;
    // A failure here is ignored: the entry is still good, it merely looks older to prune.
    fs::last_write_time(file, fs::file_time_type::clock::now(), ec);
    return entry;
}

void save(const TranscriptCacheEntry& entry) {
    std::error_code ec;
    fs::create_directories(folder(), ec);
    if (ec) return;
    std::string payload;
    std::string envelope;
    try {
        // dump throws on text that is not valid UTF-8, so it stands inside the try together with
        // the write.
        payload = entry.toJson().dump();
        nlohmann::ordered_json j = nlohmann::ordered_json::object();
        j["checksum"] = hexString(sha256(payload));
        j["payload"] = base64::encode(payload);
        envelope = j.dump();
        platform::AtomicFile::write(fileURL(entry.fingerprint), envelope);
    } catch (const std::exception&) {
        return;
    }
    // Pruning after the write lets the new file count towards the limit; being the newest, it is
    // the last in line for deletion.
    prune(pruneLimit);
}

void prune(std::uintmax_t limit) {
    struct Item {
        fs::path path;
        fs::file_time_type modified;
        std::uintmax_t size = 0;
    };
    std::vector<Item> items;
    std::error_code ec;
    fs::directory_iterator it(folder(), ec), end;
    if (ec) return;
    for (; it != end; it.increment(ec)) {
        if (ec) return;
        struct stat st {};
        if (::lstat(it->path().c_str(), &st) != 0) continue;  // cannot be inspected: left alone
        // An item whose time cannot be read keeps the minimum time and so is deleted first.
        // Anything but a regular file counts as 0 bytes.
        Item item{it->path(), fs::file_time_type::min(), S_ISREG(st.st_mode) ? static_cast<std::uintmax_t>(st.st_size) : 0};
        std::error_code e;
        const auto when = fs::last_write_time(it->path(), e);
        if (!e) item.modified = when;
        items.push_back(std::move(item));
    }
    std::uintmax_t total = 0;
    for (const auto& item : items) total += item.size;
    if (total <= limit) return;
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.modified < b.modified; });
    // With items of 30, 25 and 20 MiB, oldest first, and a limit of 64, the total is 75; deleting
    // the first leaves 45 and the loop stops.
    for (const auto& item : items) {
        if (total <= limit) break;
        std::error_code e;
        fs::remove_all(item.path, e);
        total -= std::min(total, item.size);
    }
}

}  // namespace tavlen::TranscriptSidecarStore
