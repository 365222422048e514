/*
 * Keeps optimized chunks in one folder per source and tracks them in that folder's index.json.
 * Operations that change the records load an index, alter the copy in memory and save it again, so
 * the files on disk are the only state shared between calls. commit files a finished temporary and
 * then evicts the least recently used chunks, going by the dates that commit and touch write.
 * Indexes from disk pass through the strict decode, and deletions of single chunks or source
 * folders first check that their target is a real folder or file and not a link.
 */
#include "Tavlen/media/optimized/OptimizedMediaStore.h"

#include "platform/system/AtomicFile.h"
#include "platform/system/LazyLibrary.h"
#include "platform/system/Places.h"
#include "platform/system/Uuid.h"

#include <nlohmann/json.hpp>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

namespace fs = std::filesystem;

namespace tavlen::OptimizedMediaStore {

namespace {

// The store's digests run on the media-read queues, which may still be at work while the process
// exits: OpenSSL must not tear itself down at exit under them. Said before anything else calls
// it, but only once it is loaded: the application opens it on first use.
[[maybe_unused]] const bool kCryptoOutlivesExit = [] {
    platform::LazyLibrary::whenLoaded("libcrypto.so.3", [] { OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr); });
    return true;
}();

std::optional<fs::path>& overrideSlot() {
    static std::optional<fs::path> slot;
    return slot;
}

// Dates are saved as seconds since 2001-01-01 00:00:00 UTC.
constexpr double kReferenceEpoch = 978'307'200.0;

// Dates before 2001 come out negative; the reference moment itself is saved as 0.
double savedSeconds(Clock::time_point t) {
    return std::chrono::duration<double>(t.time_since_epoch()).count() - kReferenceEpoch;
}

// Seconds pass through a double, so a date read back can differ from the one saved by a fraction
// of a microsecond.
Clock::time_point dateOfSaved(double seconds) {
    return Clock::time_point(std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(seconds + kReferenceEpoch)));
}

// The parser stores non-negative integers as unsigned and negative ones as signed, so both forms
// are accepted. The unsigned test comes first because is_number_integer is true for both.
// 9223372036854775808, one above the signed maximum, gives nothing, and so does a fraction such as
// 1.0.
std::optional<std::int64_t> signedMember(const nlohmann::json& j) {
    if (j.is_number_unsigned()) {
        const auto v = j.get<std::uint64_t>();
        if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return static_cast<std::int64_t>(v);
    }
    if (j.is_number_integer()) return j.get<std::int64_t>();
    return std::nullopt;
}

std::optional<std::uint64_t> unsignedMember(const nlohmann::json& j) {
    if (j.is_number_unsigned()) return j.get<std::uint64_t>();
    if (j.is_number_integer()) {
        const auto v = j.get<std::int64_t>();
        // Without this test -1 would wrap round to the largest unsigned value.
        if (v < 0) return std::nullopt;
        return static_cast<std::uint64_t>(v);
    }
    return std::nullopt;
}

std::optional<std::int64_t> chunkNumberOf(const std::string& name) {
    std::int64_t n = 0;
    const char* end = name.data() + name.size();
    const auto [p, ec] = std::from_chars(name.data(), end, n);
    // The whole name must be the number: "12" gives 12, while "12a" and an empty name give
    // nothing.
    if (ec != std::errc() || p != end || name.empty()) return std::nullopt;
    return n;
}

std::optional<std::string> readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream bytes;
    // An empty file sets the fail bit of the string stream only, so it is returned as an empty
    // string, which decode then refuses.
    bytes << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return bytes.str();
}

bool isRealFolder(const fs::path& p) {
    std::error_code ec;
    // symlink_status looks at the entry itself, so a link to a folder does not count as one. A
    // missing path gives another type and no exception.
    return fs::symlink_status(p, ec).type() == fs::file_type::directory;
}

// Deletes one recorded chunk, but only a file named as the store names chunk n, directly in
// the source folder: a damaged or hand-edited index cannot reach any other file.
void removeChunkFile(const Index& index, std::int64_t chunk, const ChunkRecord& record) {
    if (record.fileName != chunkFileName(chunk)) return;
    const fs::path sourceFolder = folder(index.identity);
    // If a link stands where the source folder should be, nothing behind it is touched.
    if (!isRealFolder(sourceFolder)) return;
    const fs::path file = sourceFolder / record.fileName;
    std::error_code ec;
    if (fs::symlink_status(file, ec).type() != fs::file_type::regular) return;
    fs::remove(file, ec);
}

// The source folder of an index goes only as a real folder under the root named for it.
void removeSourceFolder(const Index& index) {
    const fs::path sourceFolder = folder(index.identity);
    std::error_code ec;
    if (isRealFolder(sourceFolder)) fs::remove_all(sourceFolder, ec);
}

}  // namespace

void setRootOverride(std::optional<fs::path> folder) { overrideSlot() = std::move(folder); }

fs::path defaultRoot() { return platform::Places::cacheHome("Tavlen") / "OptimizedMedia"; }

fs::path root() { return overrideSlot() ? *overrideSlot() : defaultRoot(); }

// stat follows links, so inode, size and times are those of the target while the path stays as the
// caller wrote it. Nothing is returned when the file cannot be examined.
std::optional<SourceIdentity> identity(const fs::path& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return std::nullopt;
    SourceIdentity id;
    id.path = file.string();
    id.inode = static_cast<std::uint64_t>(st.st_ino);
    id.device = static_cast<std::uint64_t>(st.st_dev);
    id.size = static_cast<std::int64_t>(st.st_size);
    id.modifiedSeconds = static_cast<std::int64_t>(st.st_mtim.tv_sec);
    id.modifiedNanoseconds = static_cast<std::int64_t>(st.st_mtim.tv_nsec);
    return id;
}

// Hashes the path alone, so an edited or replaced file still maps to the same folder, where
// validIndex can find its outdated index. Two spellings of one file's path get two folders.
std::string folderName(const SourceIdentity& identity) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(identity.path.data(), identity.path.size(), digest, &length, EVP_sha256(), nullptr);
    static constexpr char hex[] = "0123456789abcdef";
    std::string name;
    name.reserve(32);
    // The first 16 of the digest's 32 bytes become 32 characters, high half first: a byte 0x3F is
    // written as "3f".
    for (int i = 0; i < 16; ++i) {
        name.push_back(hex[digest[i] >> 4]);
        name.push_back(hex[digest[i] & 0xF]);
    }
    return name;
}

fs::path folder(const SourceIdentity& identity) { return root() / folderName(identity); }

std::string chunkFileName(std::int64_t chunk) { return "chunk-" + std::to_string(chunk) + ".mov"; }

// The temporary sits in the folder of its final chunk, so the rename in commit does not have to
// cross file systems. A failure to create the folder is not reported here; the path is returned
// all the same.
fs::path temporaryURL(const SourceIdentity& identity) {
    const fs::path dir = folder(identity);
    std::error_code ec;
    fs::create_directories(dir, ec);
    return dir / ("tmp-" + platform::Uuid::random().toString() + ".mov");
}

namespace {

// A temporary as temporaryURL names it, a regular file in a real folder directly under the
// resolved root.
bool leftTemporary(const fs::path& file, const fs::path& resolvedRoot) {
    const std::string name = file.filename().string();
    constexpr std::string_view prefix = "tmp-", suffix = ".mov";
    // The name must be 4 + 36 + 4 = 44 characters long, which also keeps the substr below within
    // bounds.
    if (name.size() != prefix.size() + 36 + suffix.size() || !name.starts_with(prefix) || !name.ends_with(suffix))
        return false;
    const std::string id = name.substr(prefix.size(), 36);
    // Parsing and printing the id must give the same text, so another spelling of a valid id does
    // not pass.
    if (const auto uuid = platform::Uuid::fromString(id); !uuid || uuid->toString() != id) return false;
    std::error_code ec;
    if (fs::symlink_status(file, ec).type() != fs::file_type::regular) return false;
    const fs::path folder = file.parent_path();
    if (!isRealFolder(folder)) return false;
    // With links resolved, the folder must still be a direct child of the root under its own name.
    const fs::path resolved = fs::canonical(folder, ec);
    return !ec && resolved.parent_path() == resolvedRoot && resolved.filename() == folder.filename();
}

}  // namespace

std::vector<fs::path> leftTemporaries() {
    std::vector<fs::path> out;
    std::error_code ec;
    const fs::path resolvedRoot = fs::canonical(root(), ec);
    // A root that does not exist yet ends here with an empty list.
    if (ec) return out;
    for (fs::directory_iterator folder(resolvedRoot, ec), end; !ec && folder != end; folder.increment(ec)) {
        if (!isRealFolder(folder->path())) continue;
        // Errors inside one source folder have their own code, so a folder that cannot be listed
        // does not end the walk over the others.
        std::error_code inner;
        for (fs::directory_iterator it(folder->path(), inner); !inner && it != end; it.increment(inner))
            if (leftTemporary(it->path(), resolvedRoot)) out.push_back(it->path());
    }
    return out;
}

void removeLeftTemporaries(const std::vector<fs::path>& files) {
    std::error_code ec;
    // The root is resolved afresh because the list may be older than the present state of the
    // tree. Failure to delete one file does not stop the loop.
    const fs::path resolvedRoot = fs::canonical(root(), ec);
    if (ec) return;
    for (const fs::path& file : files)
        if (leftTemporary(file, resolvedRoot)) fs::remove(file, ec);
}

// Chunk numbers become member names, so they are written as text; chunkNumberOf turns them back in
// decode.
std::string encode(const Index& index) {
    nlohmann::json chunks = nlohmann::json::object();
    for (const auto& [n, r] : index.chunks)
        chunks[std::to_string(n)] = {{"fileName", r.fileName}, {"bytes", r.bytes}, {"lastUsed", savedSeconds(r.lastUsed)}};
    const SourceIdentity& id = index.identity;
    nlohmann::json j = {
        {"parametersVersion", index.parametersVersion},
        {"identity",
         {{"path", id.path},
          {"inode", id.inode},
          {"device", id.device},
          {"size", id.size},
          {"modifiedSeconds", id.modifiedSeconds},
          {"modifiedNanoseconds", id.modifiedNanoseconds}}},
        {"chunks", std::move(chunks)}};
    // nlohmann's objects keep their members sorted by name.
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Broken text makes the parser return a discarded value instead of throwing, and that fails the
// object test. One bad chunk record refuses the whole index, so callers do not get a partly filled
// one.
std::optional<Index> decode(const std::string& bytes) {
    const nlohmann::json j = nlohmann::json::parse(bytes, nullptr, false);
    if (!j.is_object()) return std::nullopt;
    // Returns a pointer into the parsed document, usable only while that document lives, or null
    // for an absent member.
    auto member = [](const nlohmann::json& o, const char* key) -> const nlohmann::json* {
        const auto it = o.find(key);
        return it == o.end() ? nullptr : &*it;
    };
    Index index;
    const nlohmann::json* version = member(j, "parametersVersion");
    const nlohmann::json* id = member(j, "identity");
    const nlohmann::json* chunks = member(j, "chunks");
    if (!version || !id || !chunks || !id->is_object() || !chunks->is_object()) return std::nullopt;
    const auto v = signedMember(*version);
    if (!v) return std::nullopt;
    index.parametersVersion = *v;

    const nlohmann::json* path = member(*id, "path");
    if (!path || !path->is_string()) return std::nullopt;
    index.identity.path = path->get<std::string>();
    const nlohmann::json* inode = member(*id, "inode");
    const nlohmann::json* device = member(*id, "device");
    if (!inode || !device) return std::nullopt;
    const auto ino = unsignedMember(*inode);
    const auto dev = unsignedMember(*device);
    if (!ino || !dev) return std::nullopt;
    index.identity.inode = *ino;
    index.identity.device = *dev;
    // These three signed members share one check; each pair carries the address of the field it
    // fills.
    for (auto [key, slot] : {std::pair{"size", &index.identity.size},
                             std::pair{"modifiedSeconds", &index.identity.modifiedSeconds},
                             std::pair{"modifiedNanoseconds", &index.identity.modifiedNanoseconds}}) {
        const nlohmann::json* m = member(*id, key);
        if (!m) return std::nullopt;
        const auto value = signedMember(*m);
        if (!value) return std::nullopt;
        *slot = *value;
    }

    for (const auto& [name, record] : chunks->items()) {
        const auto n = chunkNumberOf(name);
        if (!n || !record.is_object()) return std::nullopt;
        const nlohmann::json* fileName = member(record, "fileName");
        const nlohmann::json* size = member(record, "bytes");
        const nlohmann::json* lastUsed = member(record, "lastUsed");
        if (!fileName || !fileName->is_string() || !size || !lastUsed || !lastUsed->is_number()) return std::nullopt;
        const auto b = signedMember(*size);
        const double seconds = lastUsed->get<double>();
        if (!b || !std::isfinite(seconds)) return std::nullopt;
        index.chunks[*n] = ChunkRecord{fileName->get<std::string>(), *b, dateOfSaved(seconds)};
    }
    return index;
}

namespace {
// Checks the form only. Version and identity are left to the callers, because allIndexes also
// wants outdated indexes.
std::optional<Index> readIndexAt(const fs::path& sourceFolder) {
    const auto bytes = readFile(sourceFolder / "index.json");
    if (!bytes) return std::nullopt;
    return decode(*bytes);
}
}  // namespace

// Unlike validIndex this leaves a stale index and its folder in place, and it compares with the
// identity passed in rather than examining the file again.
std::optional<Index> loadIndex(const SourceIdentity& identity) {
    auto index = readIndexAt(folder(identity));
    if (!index || index->parametersVersion != currentParametersVersion || index->identity != identity) return std::nullopt;
    return index;
}

std::optional<Index> validIndex(const fs::path& source) {
    const auto id = identity(source);
    if (!id) return std::nullopt;
    auto index = readIndexAt(folder(*id));
    // A missing or unreadable index gives nothing and deletes nothing; only an index that decodes
    // and does not match leads to the removal below.
    if (!index) return std::nullopt;
    // The whole identity is compared, so a file rewritten at the same path and size still counts
    // as changed through its modification time.
    if (index->parametersVersion == currentParametersVersion && index->identity == *id) return index;
    // Stale: the file was edited or replaced, or the chunks were made with other parameters.
    std::error_code ec;
    const fs::path dir = folder(*id);
    if (isRealFolder(dir)) fs::remove_all(dir, ec);
    return std::nullopt;
}

void save(const Index& index) {
    const fs::path dir = folder(index.identity);
    std::error_code ec;
    fs::create_directories(dir, ec);
    try {
        platform::AtomicFile::write(dir / "index.json", encode(index));
    } catch (const std::exception&) {
        // The previous index stays whole; the chunk just committed is then an unlisted file.
    }
}

// The move comes before any index work, so a failure to make the folder or rename the file leaves
// the index as it was.
fs::path commit(std::int64_t chunk, const fs::path& temporary, const SourceIdentity& identity,
                Clock::time_point now, std::int64_t capacity) {
    const fs::path dir = folder(identity);
    fs::create_directories(dir);  // throws
    const fs::path destination = dir / chunkFileName(chunk);
    fs::rename(temporary, destination);  // replaces an existing chunk file; throws
    std::error_code ec;
    const auto size = fs::file_size(destination, ec);
    // With no index, or one for another version or identity, a new one starts that lists this
    // chunk alone.
    Index index = loadIndex(identity).value_or(Index{currentParametersVersion, identity, {}});
    index.chunks[chunk] = ChunkRecord{destination.filename().string(), ec ? 0 : static_cast<std::int64_t>(size), now};
    save(index);
    // This must follow the save, since enforceCapacity reads the indexes from disk. The new chunk
    // carries `now`, so chunks with older dates are evicted before it.
    enforceCapacity(capacity);
    return destination;
}

void touch(const fs::path& source, const std::vector<std::int64_t>& chunks, Clock::time_point now) {
    // Going through validIndex means that touching a changed source removes its outdated folder
    // instead of refreshing it.
    auto index = validIndex(source);
    if (!index) return;
    for (std::int64_t n : chunks) {
        // Numbers the index does not list are skipped; no record is created for them.
        if (auto it = index->chunks.find(n); it != index->chunks.end()) it->second.lastUsed = now;
    }
    save(*index);
}

std::vector<Index> allIndexes() {
    std::vector<Index> result;
    std::error_code ec;
    fs::directory_iterator it(root(), ec);
    if (ec) return result;
    for (const fs::directory_entry& entry : it) {
        if (!isRealFolder(entry.path())) continue;
        auto index = readIndexAt(entry.path());
        // The folder must bear the name derived from the path in its index, so a copied or renamed
        // folder is passed over. The parameters version is not checked, so outdated chunks still
        // count towards the used space and can be evicted.
        if (!index || folderName(index->identity) != entry.path().filename().string()) continue;
        result.push_back(std::move(*index));
    }
    return result;
}

// Adds up the recorded sizes and not the sizes on disk, so temporaries and unlisted files are not
// counted.
std::int64_t usedBytes() {
    std::int64_t total = 0;
    for (const Index& index : allIndexes())
        for (const auto& [n, r] : index.chunks) total += r.bytes;
    return total;
}

std::int64_t capacityBytes(const std::optional<std::int64_t>& stored) {
    if (!stored) return defaultCapacityBytes;
    // A stored 100,000,000 is raised to 250,000,000; larger values pass unchanged.
    return std::max(*stored, minimumCapacityBytes);
}

// Evicts across all sources, oldest use first, until the recorded total fits. With a capacity of
// 250 MB and three chunks of 100 MB, the oldest goes, the total falls from 300 to 200 MB and the
// loop stops.
void enforceCapacity(std::int64_t capacity) {
    std::vector<Index> indexes = allIndexes();
    std::int64_t total = 0;
    for (const Index& index : indexes)
        for (const auto& [n, r] : index.chunks) total += r.bytes;
    if (total <= capacity) return;
    struct Candidate {
        std::size_t index;
        std::int64_t chunk;
        ChunkRecord record;
    };
    // Candidates hold copies of the records, because the originals are erased from their maps
    // while the list is being walked.
    std::vector<Candidate> candidates;
    for (std::size_t i = 0; i < indexes.size(); ++i)
        for (const auto& [n, r] : indexes[i].chunks) candidates.push_back({i, n, r});
    // Chunks touched together share one date. The stable sort keeps those of one source in
    // ascending chunk order, so the lowest number goes first.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.record.lastUsed < b.record.lastUsed; });
    for (const Candidate& c : candidates) {
        if (total <= capacity) break;
        removeChunkFile(indexes[c.index], c.chunk, c.record);
        indexes[c.index].chunks.erase(c.chunk);
        total -= c.record.bytes;
    }
    // The reduced indexes must reach the disk, as later operations read them from there. A source
    // with no chunks left loses its whole folder, index.json included.
    for (const Index& index : indexes) {
        if (index.chunks.empty())
            removeSourceFolder(index);
        else
            save(index);
    }
}

void prune(Clock::time_point now, double unusedDays) {
    // 30 days give a cutoff 2,592,000 seconds before `now`; a chunk last used exactly at the
    // cutoff stays.
    const auto cutoff = now - std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(unusedDays * 86'400.0));
    for (Index index : allIndexes()) {
        bool changed = false;
        for (auto it = index.chunks.begin(); it != index.chunks.end();) {
            if (it->second.lastUsed < cutoff) {
                // The file goes first because the call needs the record, which the erase destroys.
                // erase returns the next position, so only the other branch advances the iterator.
                removeChunkFile(index, it->first, it->second);
                it = index.chunks.erase(it);
                changed = true;
            } else {
                ++it;
            }
        }
        if (!changed) continue;
        if (index.chunks.empty())
            removeSourceFolder(index);
        else
            save(index);
    }
}

void clearAll() {
    std::error_code ec;
    // The root itself goes too; temporaryURL and commit create the folders again when needed. A
    // root that is already absent is no error.
    fs::remove_all(root(), ec);
}

}  // namespace tavlen::OptimizedMediaStore
