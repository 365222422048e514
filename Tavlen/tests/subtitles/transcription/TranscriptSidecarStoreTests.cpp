/*
 * Checks the transcript cache on disk: how a source is turned into a fingerprint, how an entry is
 * saved and loaded, and which files go when the folder grows too large. An entry lies in one file
 * named after the hash of its fingerprint, as Base64 payload plus checksum, and a load gives it
 * back only if checksum, version, locale, transcriber and configuration agree. The file date is
 * the shared state: loading renews it and pruning, which also runs on saving, deletes by it. The
 * tests therefore set dates by hand, after the content is written.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>
#include <chrono>
#include <fstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "core/coding/Base64.h"
#include "Tavlen/subtitles/transcription/TranscriptSidecarStore.h"
#include "Tavlen/tests/subtitles/transcription/TranscriptionTestSupport.h"
#include "platform/system/AtomicFile.h"

using namespace tavlen;
namespace fs = std::filesystem;
namespace store = tavlen::TranscriptSidecarStore;

namespace {

// The second word has no confidence, so a round trip also covers the missing value.
TranscriptCacheEntry sampleEntry(const std::string& fingerprint = "/a/b.mov|1234|2500",
                                 const std::string& locale = "en-US") {
    return TranscriptCacheEntry(fingerprint, locale, "SpeechTranscriber", 1, {{0, 10}},
                                {{"Hello", 0.5, 0.9, 0.8}, {" world", 1.0, 1.4, std::nullopt}});
}

nlohmann::json envelopeOf(const fs::path& file) { return nlohmann::json::parse(platform::AtomicFile::read(file)); }

// Pruning goes by the modification time, so moving it back makes a file look long unused.
void setAge(const fs::path& file, std::chrono::hours age) {
    fs::last_write_time(file, fs::file_time_type::clock::now() - age);
}

}  // namespace

TEST(TranscriptSidecarFingerprint, PartsFollowSizeDurationAndFileDate) {
    struct Case {
        std::optional<std::int64_t> bytes;
        std::optional<double> duration;
        std::string expected;
    };
    // The duration is cut to whole milliseconds, not rounded: 2.0009 s is 2000.9 ms and gives
    // 2000. A duration that is infinite or too large for an integer is written as "-", like an
    // unknown one.
    const Case cases[] = {
        {1234, 2.5, "/a/b.mov|1234|2500"},
        {1234, 2.0009, "/a/b.mov|1234|2000"},
        {std::nullopt, std::nullopt, "/a/b.mov|-1|-"},  // the file does not exist
        {7, std::numeric_limits<double>::infinity(), "/a/b.mov|7|-"},
        {7, 1e300, "/a/b.mov|7|-"},
    };
    for (const auto& c : cases) EXPECT_EQ(store::fingerprint("/a/b.mov", c.bytes, c.duration), c.expected);

    transcriptiontest::PrivateCache cache;
    const fs::path file = cache.root() / "clip.wav";
    std::ofstream(file) << "12345";
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // Without a given size the file on disk is measured, here 5 bytes. Its date in whole seconds
    // takes the place of the duration only while that is unknown; with 1.5 s known, the date is
    // left out.
    EXPECT_EQ(store::fingerprint(file, std::nullopt, std::nullopt),
              file.string() + "|5|m" + std::to_string(st.st_mtim.tv_sec));
    EXPECT_EQ(store::fingerprint(file, std::nullopt, 1.5), file.string() + "|5|1500");
}

TEST(TranscriptSidecarStore, SavedEntryLoadsBackFromItsOwnFile) {
    transcriptiontest::PrivateCache cache;
    const auto entry = sampleEntry();
    store::save(entry);
    const fs::path file = store::fileURL(entry.fingerprint);
    EXPECT_EQ(file.parent_path(), cache.root() / "Tavlen" / "Transcripts");
    // The name depends on the fingerprint alone, 64 hex digits and ".json", so paths of any length
    // or with odd characters fit.
    EXPECT_EQ(file.filename().string(), store::hexString(store::sha256(entry.fingerprint)) + ".json");
    EXPECT_EQ(file.filename().string().size(), 64u + 5u);

    // Compact JSON of exactly two members; the checksum is over the payload bytes.
    const std::string text = platform::AtomicFile::read(file);
    EXPECT_EQ(text.find('\n'), std::string::npos);
    const auto envelope = nlohmann::json::parse(text);
    EXPECT_EQ(envelope.size(), 2u);
    const auto payload = base64::decode(envelope["payload"].get<std::string>());
    ASSERT_TRUE(payload);
    EXPECT_EQ(envelope["checksum"], store::hexString(store::sha256(*payload)));
    // The payload has to be the same bytes that toJson() dumps, since the checksum would not match
    // a differently formatted text.
    EXPECT_EQ(*payload, entry.toJson().dump());

    EXPECT_EQ(store::load(entry.fingerprint, "en-US", "SpeechTranscriber", 1), entry);
    // Any other set-up is another transcript.
    EXPECT_FALSE(store::load(entry.fingerprint, "de-DE", "SpeechTranscriber", 1));
    EXPECT_FALSE(store::load(entry.fingerprint, "en-US", "Other", 1));
    EXPECT_FALSE(store::load(entry.fingerprint, "en-US", "SpeechTranscriber", 2));
    EXPECT_FALSE(store::load("/a/other.mov|1|1", "en-US", "SpeechTranscriber", 1));

    // A second save replaces the one file; a new locale makes the old one unreadable.
    store::save(entry);
    // The locale is not part of the file name, so the French entry overwrites the English one and
    // the source keeps a single file.
    store::save(sampleEntry(entry.fingerprint, "fr-FR"));
    int files = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(file.parent_path())) ++files;
    EXPECT_EQ(files, 1);
    EXPECT_FALSE(store::load(entry.fingerprint, "en-US", "SpeechTranscriber", 1));
    EXPECT_TRUE(store::load(entry.fingerprint, "fr-FR", "SpeechTranscriber", 1));
}

TEST(TranscriptSidecarStore, DamagedOrForeignFilesAreRefusedAndLeftInPlace) {
    transcriptiontest::PrivateCache cache;
    const auto entry = sampleEntry();
    store::save(entry);
    const fs::path file = store::fileURL(entry.fingerprint);
    const auto good = envelopeOf(file);
    const std::string payload = *base64::decode(good["payload"].get<std::string>());

    // The ordered type keeps the members in their place, so the text differs from the good payload
    // only in its version. Its checksum is computed anew below, which leaves the version as the
    // sole reason to refuse it.
    auto versionTwo = nlohmann::ordered_json::parse(payload);
    versionTwo["version"] = 2;
    const std::string v2 = versionTwo.dump();

    // The same digest in capitals: the checksum is compared as text, not as a number.
    std::string upper = good["checksum"].get<std::string>();
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::string edited = payload;
    // The replacement is as long as the original and leaves valid JSON, so only the checksum can
    // give the edit away.
    edited.replace(edited.find("Hello"), 5, "Jello");

    struct Case {
        const char* what;
        std::string text;
    };
    const Case cases[] = {
        {"upper-case checksum", nlohmann::json{{"checksum", upper}, {"payload", good["payload"]}}.dump()},
        {"payload edited by hand", nlohmann::json{{"checksum", good["checksum"]}, {"payload", base64::encode(edited)}}.dump()},
        {"version 2", nlohmann::json{{"checksum", store::hexString(store::sha256(v2))}, {"payload", base64::encode(v2)}}.dump()},
        {"not Base64", nlohmann::json{{"checksum", good["checksum"]}, {"payload", "%%%"}}.dump()},
        {"missing checksum", nlohmann::json{{"payload", good["payload"]}}.dump()},
        {"checksum of the wrong type", nlohmann::json{{"checksum", 5}, {"payload", good["payload"]}}.dump()},
        {"not JSON", "{\"checksum\":"},
        {"payload not an entry",
         nlohmann::json{{"checksum", store::hexString(store::sha256("[]"))}, {"payload", base64::encode("[]")}}.dump()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        platform::AtomicFile::write(file, c.text);
        EXPECT_FALSE(store::load(entry.fingerprint, "en-US", "SpeechTranscriber", 1));
        // A refused file is neither deleted nor rewritten by the load.
        EXPECT_EQ(platform::AtomicFile::read(file), c.text);
    }
    // Member order and white space do not matter.
    platform::AtomicFile::write(file, "{ \"payload\" : " + good["payload"].dump() + ",\n \"checksum\": " +
                                          good["checksum"].dump() + " }");
    // The same values load again, so the refusals above came from the changes and not from the
    // file having been replaced.
    EXPECT_TRUE(store::load(entry.fingerprint, "en-US", "SpeechTranscriber", 1));
    fs::remove(file);
    EXPECT_FALSE(store::load(entry.fingerprint, "en-US", "SpeechTranscriber", 1));
}

TEST(TranscriptSidecarStore, LoadingRenewsLastUseSoPruningKeepsTheFile) {
    transcriptiontest::PrivateCache cache;
    const auto used = sampleEntry("/used|1|1");
    const auto unused = sampleEntry("/unused|1|1");
    store::save(used);
    store::save(unused);
    // The entry that will be loaded starts out as the older one. Without the renewal it would be
    // the first to go.
    setAge(store::fileURL(used.fingerprint), std::chrono::hours(48));
    setAge(store::fileURL(unused.fingerprint), std::chrono::hours(24));
    ASSERT_TRUE(store::load(used.fingerprint, "en-US", "SpeechTranscriber", 1));
    const auto age = fs::file_time_type::clock::now() - fs::last_write_time(store::fileURL(used.fingerprint));
    EXPECT_LT(age, std::chrono::minutes(1));

    // With the folder over the limit, the file not used since goes first.
    const fs::path filler = store::folder() / "filler";
    std::ofstream(filler).close();
    // Setting the size gives the file its full length without writing the content.
    fs::resize_file(filler, store::pruneLimit);
    setAge(filler, std::chrono::hours(12));
    // Saving prunes. The filler alone fills the limit, so the small entries push the folder over
    // it: the unused one (24 h) goes first, then the filler (12 h), and the rest fits.
    store::save(sampleEntry("/new|1|1"));
    EXPECT_TRUE(fs::exists(store::fileURL(used.fingerprint)));
    EXPECT_FALSE(fs::exists(store::fileURL(unused.fingerprint)));
}

TEST(TranscriptSidecarStore, PruningDeletesTheOldestItemsDownToTheLimit) {
    transcriptiontest::PrivateCache cache;
    constexpr std::uintmax_t MiB = 1024 * 1024;
    struct Case {
        std::vector<std::uintmax_t> sizesOldestFirst;  // MiB
        std::vector<bool> kept;
    };
    // Seven times 10 is 70, and deleting the oldest leaves 60, which fits. Exactly at the limit
    // nothing goes. In the last case the total is 66: deleting the subfolder frees nothing, so the
    // 60 goes too and 6 remain.
    const Case cases[] = {
        {{10, 10, 10, 10, 10, 10, 10}, {false, true, true, true, true, true, true}},  // 70 MiB
        {{32, 32}, {true, true}},                                                      // exactly 64 MiB
        // A subfolder has no file size: it counts 0 and goes whole when pruning reaches it.
        {{0, 60, 3, 3}, {false, false, true, true}},
    };
    for (const auto& c : cases) {
        fs::remove_all(store::folder());
        fs::create_directories(store::folder());
        std::vector<fs::path> items;
        for (std::size_t i = 0; i < c.sizesOldestFirst.size(); ++i) {
            // Not cache files: they count and go like the others.
            const fs::path item = store::folder() / ("item" + std::to_string(i));
            if (c.sizesOldestFirst[i] == 0) {
                fs::create_directories(item / "inner");
                std::ofstream(item / "inner" / "x") << "x";
            } else {
                std::ofstream(item).close();
                fs::resize_file(item, c.sizesOldestFirst[i] * MiB);
            }
            // Set last, because filling a file or folder renews its date. Item 0 is 100 hours old
            // and each later one an hour younger, so the index gives the order of deletion.
            setAge(item, std::chrono::hours(100 - static_cast<int>(i)));
            items.push_back(item);
        }
        store::prune(store::pruneLimit);
        for (std::size_t i = 0; i < items.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(fs::exists(items[i]), c.kept[i]);
        }
    }
}

TEST(TranscriptSidecarStore, AWriteThatCannotHappenLeavesTheCacheAlone) {
    transcriptiontest::PrivateCache cache;
    // The folder's place is taken by a file: nothing is written, nothing pruned, no throw.
    fs::create_directories(cache.root() / "Tavlen");
    std::ofstream(cache.root() / "Tavlen" / "Transcripts") << "not a folder";
    // An exception would fail the test here, so saving has to swallow the error.
    store::save(sampleEntry());
    EXPECT_TRUE(fs::is_regular_file(cache.root() / "Tavlen" / "Transcripts"));
    EXPECT_FALSE(store::load(sampleEntry().fingerprint, "en-US", "SpeechTranscriber", 1));
}
