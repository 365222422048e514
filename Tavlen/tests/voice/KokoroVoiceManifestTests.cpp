/*
 * Checks how the voice model's manifest is read and how a file's digest is computed. The rule
 * tests build small manifests as text and pass them to decode, which either returns the fields,
 * fails with a rule's message or fails with a JSON decoding error. The tests keep these two
 * failures apart, because only the first carries the fixed wording that names a file. The digest
 * tests write files into a temporary folder and compare the result with that of the sha256sum
 * tool.
 */
#include "Tavlen/voice/pack/KokoroVoiceManifest.h"

#include "model/timeline/AIToolFailure.h"
#include "model/timeline/JsonCoding.h"
#include "platform/system/AtomicFile.h"
#include "platform/system/tests/JudgeRequirement.h"
#include "Tavlen/tests/voice/VoicePackTestSupport.h"

#include <gtest/gtest.h>

#include <random>

#include <stdlib.h>
#include <sys/stat.h>

namespace {

using tavlen::KokoroVoiceManifest;

// A digest has 64 hexadecimal digits, so this one is well formed although it belongs to no
// particular file.
const std::string kDigest(64, 'a');

// The list is pasted in as raw text, which lets a case put something other than a list there.
std::string manifestWith(const std::string& files) {
    return R"({"name": "Kokoro-82M", "version": 1, "files": )" + files + "}";
}

// The size is text without quotes, so a case can give -1 or 1.5 as a JSON number. Nothing is
// escaped either: a path with a backslash has to arrive here already doubled for JSON.
std::string entry(const std::string& path, const std::string& size = "10", const std::string& digest = kDigest) {
    return R"({"path": ")" + path + R"(", "size": )" + size + R"(, "sha256": ")" + digest + R"("})";
}

// What decode gives: the rule's message, "json" for a decoding error, or "ok".
std::string outcome(const std::string& bytes) {
    // An exception of a third type would leave this function and fail the test, so the three
    // results stand for everything decode is allowed to do.
    try {
        KokoroVoiceManifest::decode(bytes);
        return "ok";
    } catch (const tavlen::AIToolFailure& e) {
        // A rule's failure has its whole text in the message, with no details attached.
        EXPECT_FALSE(e.details().has_value());
        return e.message();
    } catch (const tavlen::json::DecodingError&) {
        return "json";
    }
}

struct RuleCase {
    const char* name;
    std::string bytes;
    std::string expected;
};

TEST(KokoroVoiceManifestRules, EachManifestGetsItsRulesMessage) {
    // Each of these letters takes three bytes in UTF-8, so the digest has 64 characters but 192
    // bytes. It is accepted, which shows that the rule counts characters and takes full-width
    // digits too.
    const std::string fullWidthDigest = [] {
        std::string s;
        for (int i = 0; i < 64; ++i) s += "\uFF41";  // full-width "a"
        return s;
    }();
    // Entries are checked in file order and the first bad one is reported, with the path looked at
    // before the size and digest: "a//b" with size -1 is a bad path. The large size is 2 to the
    // power of 41. A missing key or a value of the wrong type fails earlier, as a decoding error.
    const std::vector<RuleCase> cases = {
        {"no files", manifestWith("[]"), "The voice model's file list is empty."},
        {"parent piece", manifestWith("[" + entry("../x") + "]"), "The voice model's file list has a bad path: ../x"},
        {"doubled slash", manifestWith("[" + entry("a//b") + "]"), "The voice model's file list has a bad path: a//b"},
        {"trailing slash", manifestWith("[" + entry("a/") + "]"), "The voice model's file list has a bad path: a/"},
        {"leading dot piece", manifestWith("[" + entry("./a") + "]"), "The voice model's file list has a bad path: ./a"},
        {"inner parent", manifestWith("[" + entry("a/../b") + "]"), "The voice model's file list has a bad path: a/../b"},
        {"absolute", manifestWith("[" + entry("/a") + "]"), "The voice model's file list has a bad path: /a"},
        {"backslash", manifestWith("[" + entry("a\\\\b") + "]"), "The voice model's file list has a bad path: a\\b"},
        {"empty path", manifestWith("[" + entry("") + "]"), "The voice model's file list has a bad path: "},
        {"negative size", manifestWith("[" + entry("a.bin", "-1") + "]"), "The voice model's file list has a bad entry: a.bin"},
        {"63 digits", manifestWith("[" + entry("a.bin", "1", std::string(63, 'a')) + "]"),
         "The voice model's file list has a bad entry: a.bin"},
        {"65 digits", manifestWith("[" + entry("a.bin", "1", std::string(65, 'a')) + "]"),
         "The voice model's file list has a bad entry: a.bin"},
        {"a g", manifestWith("[" + entry("a.bin", "1", std::string(63, 'a') + "g") + "]"),
         "The voice model's file list has a bad entry: a.bin"},
        {"first bad entry wins", manifestWith("[" + entry("ok.bin") + "," + entry("b.bin", "-1") + "," + entry("../c") + "]"),
         "The voice model's file list has a bad entry: b.bin"},
        {"bad path before bad size", manifestWith("[" + entry("a//b", "-1") + "]"),
         "The voice model's file list has a bad path: a//b"},
        {"size beyond a terabyte", manifestWith("[" + entry("a.bin", "2199023255552") + "]"),
         "The voice model's file list has a bad entry: a.bin"},
        {"good: nested path, size 0", manifestWith("[" + entry("voices/a.json", "0") + "]"), "ok"},
        {"good: upper-case digest", manifestWith("[" + entry("a.bin", "5", std::string(64, 'F')) + "]"), "ok"},
        {"good: full-width digits", manifestWith("[" + entry("a.bin", "5", fullWidthDigest) + "]"), "ok"},
        {"good: extra key", R"({"name": "n", "version": 2, "comment": "x", "files": [)" + entry("a") + "]}", "ok"},
        {"not JSON", "{\"name\": ", "json"},
        {"no version", R"({"name": "n", "files": [)" + entry("a") + "]}", "json"},
        {"size as text", manifestWith(R"([{"path": "a", "size": "1", "sha256": ")" + kDigest + "\"}]"), "json"},
        {"size with a fraction", manifestWith("[" + entry("a", "1.5") + "]"), "json"},
        {"files not a list", manifestWith("{}"), "json"},
    };
    for (const RuleCase& c : cases) EXPECT_EQ(outcome(c.bytes), c.expected) << c.name;
}

TEST(KokoroVoiceManifestRules, DecodesTheFieldsAsGivenAndNamesTheKeyOfAWrongType) {
    const KokoroVoiceManifest m =
        KokoroVoiceManifest::decode(manifestWith("[" + entry("voices/af.json", "3", std::string(64, 'B')) + "]"));
    EXPECT_EQ(m.name, "Kokoro-82M");
    EXPECT_EQ(m.version, 1);
    ASSERT_EQ(m.files.size(), 1u);
    // The digest comes back in upper case, as written, so a comparison with a computed one has to
    // allow for the case itself.
    EXPECT_EQ(m.files[0], (KokoroVoiceManifest::File{"voices/af.json", 3, std::string(64, 'B')}));  // case kept
    try {
        // The first entry is good, so the key path must point at the second, counted from zero.
        // That entry's empty digest breaks a rule as well, but the wrong type is what gets
        // reported.
        KokoroVoiceManifest::decode(manifestWith("[" + entry("a") + R"(, {"path": "b", "size": true, "sha256": ""}])"));
        ADD_FAILURE() << "a boolean size decoded";
    } catch (const tavlen::json::DecodingError& e) {
        EXPECT_EQ(e.keyPath(), "files[1].size");
    }
}

TEST(KokoroVoiceManifestRules, PathRule) {
    // A piece is refused when it is empty, "." or "..", which covers leading, doubled and trailing
    // slashes. Dots are otherwise ordinary, so ".hidden" and "..." pass.
    for (const char* good : {"a", "a/b.json", "voices/af_heart.json", ".hidden", "a b/c?d#e", "...", "a/.b"})
        EXPECT_TRUE(KokoroVoiceManifest::isSafePath(good)) << good;
    for (const char* bad : {"", "/", "/a", "a/", "a//b", "./a", "a/./b", "a/..", "..", ".", "a\\b"})
        EXPECT_FALSE(KokoroVoiceManifest::isSafePath(bad)) << bad;
    // The length is given because a plain literal would end at the zero byte and leave just "a",
    // which is a good path.
    EXPECT_FALSE(KokoroVoiceManifest::isSafePath(std::string("a\0b", 3)));
    // One byte over the limit is refused even though the path has no other fault.
    EXPECT_FALSE(KokoroVoiceManifest::isSafePath(std::string(KokoroVoiceManifest::kMaxPathBytes + 1, 'a')));
}

class KokoroVoiceDigest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X's, so this must be a writable array and not a
        // pointer to a literal. The member is set only after success; otherwise it stays empty and
        // TearDown has nothing to remove.
        char pattern[] = "/tmp/orvik-voice-digest-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder_ = pattern;
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }
    std::filesystem::path folder_;
};

// The pack's digest agrees with coreutils' on either side of the 1 MiB read size.
TEST_F(KokoroVoiceDigest, EqualsSha256sumAcrossTheReadSize) {
    ORVIK_REQUIRE_TOOL("sha256sum");
    // The fixed seed gives the same bytes on every run, so a mismatch can be repeated.
    std::mt19937 random(7);
    const std::size_t block = KokoroVoiceManifest::kHashReadBytes;
    // The sizes cover no data, a single byte, one byte either side of a full read, exactly one
    // read, and three full reads with a tail of 5 bytes. Mistakes at the end of a block or with a
    // short last read would show here.
    for (const std::size_t size : {std::size_t(0), std::size_t(1), block - 1, block, block + 1, 3 * block + 5}) {
        std::string bytes(size, '\0');
        for (char& c : bytes) c = static_cast<char>(random());
        const std::filesystem::path file = folder_ / ("f" + std::to_string(size));
        platform::AtomicFile::write(file, bytes);
        EXPECT_EQ(KokoroVoiceManifest::sha256Hex(file), voicetest::sha256sum(file)) << size << " bytes";
    }
}

TEST_F(KokoroVoiceDigest, RefusesWhatIsNoReadableRegularFile) {
    EXPECT_THROW(KokoroVoiceManifest::sha256Hex(folder_ / "missing"), platform::FileError);
    // A folder exists and can be opened for reading on POSIX systems, so a successful open is not
    // enough to accept a path.
    EXPECT_THROW(KokoroVoiceManifest::sha256Hex(folder_), platform::FileError);
    const std::filesystem::path fifo = folder_ / "pipe";
    // Nobody opens the writing end, so an ordinary blocking open for reading would wait without
    // end and hang the test instead of failing it.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_THROW(KokoroVoiceManifest::sha256Hex(fifo), platform::FileError);  // never blocks on it
}

}  // namespace
