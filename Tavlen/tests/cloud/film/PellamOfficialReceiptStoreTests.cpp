// The receipt folder on disk, judged by the system's own tools where one can judge: sha256sum for
// the file names, stat for the permissions, flock(1) for the lock, strace for the write's calls,
// jq for the stored JSON.
#include "ReceiptStoreFixture.h"

#include "mcp-kit/JSONValue.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <future>
#include <map>
#include <regex>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace receiptstoretest {
namespace {

using Store = PellamOfficialReceiptStore;
using mcpkit::JSONValue;

// The text that is hashed is the account's length in bytes, a colon, the account and then the key,
// with nothing between the last two. The expected digest comes from sha256sum, so the Store is
// never checked against its own arithmetic.
TEST(PellamOfficialReceiptStoreNames, FileNamesAreTheDigestOfCountAccountAndKey) {
    ORVIK_REQUIRE_TOOL("sha256sum");
    struct Case {
        std::string account, key, digested;
    };
    const Case cases[] = {
        {"acct", "k1", "4:acctk1"},
        {"ab", "c1", "2:abc1"},
        {"a", "bc1", "1:abc1"},
        {"caf\xc3\xa9", "k", "5:caf\xc3\xa9k"},  // the count is of UTF-8 bytes, not characters
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.digested);
        // printf '%s' adds no newline, so the digest covers exactly the bytes of the case. cut
        // drops the file column that sha256sum prints after the digest.
        const auto judged = commandOutput("printf '%s' " + quoted(c.digested) + " | sha256sum | cut -d' ' -f1");
        ASSERT_TRUE(judged);
        EXPECT_EQ(Store::fileName(c.account, c.key), *judged + ".json");
    }
    // Both pairs join to "abc1". Only the count in front, 2 against 1, keeps the two receipts from
    // sharing one file.
    EXPECT_NE(Store::fileName("ab", "c1"), Store::fileName("a", "bc1"));
}

TEST_F(ReceiptStoreTest, TheFolderIsTheApplicationsDataFolder) {
    const fs::path expected = root / "data" / "com.tavlen.Tavlen" / "OfficialGenerationReceipts";
    EXPECT_EQ(Store::folder(), expected);
    // A trailing "/" in the environment gives the same standardised folder, so names still check.
    ::setenv("XDG_DATA_HOME", ((root / "data").string() + "/").c_str(), 1);
    EXPECT_EQ(Store::folder(), expected);
    EXPECT_EQ(Store::fileURL("acct", "k1"), expected / Store::fileName("acct", "k1"));
    EXPECT_EQ(Store::lockFile(expected / "x.json"), expected / "x.json.lock");
}

TEST_F(ReceiptStoreTest, CheckFileNameAcceptsOnlyTheReceiptsOwnStandardName) {
    const PellamOfficialReceipt r = createdReceipt();
    const fs::path folder = Store::folder();
    const std::string name = Store::fileName(r);
    struct Case {
        fs::path file;
        bool accepted;
    };
    // A refused row either ends in a name that is not this receipt's, or reaches the right name by
    // a path that is relative or holds "." or "..". Such a path is refused as it is written, even
    // where it would resolve to the right file.
    const Case cases[] = {
        {folder / name, true},
        {fs::path("/elsewhere") / name, true},  // the folder itself is not checked
        {folder / Store::fileName("acct", "k2"), false},
        {folder / Store::fileName("acct2", "k1"), false},
        {folder / "." / name, false},
        {folder / "sub" / ".." / name, false},
        {fs::path("relative") / name, false},
        {folder / (name + ".lock"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.string());
        // receiptFailure gives the case that the call failed with, or nullopt when the call went
        // through.
        const auto error = receiptFailure([&] { Store::checkFileName(r, c.file); });
        if (c.accepted) EXPECT_EQ(error, std::nullopt);
        else EXPECT_EQ(error, ReceiptCase::identityMismatch);
    }
}

TEST_F(ReceiptStoreTest, FolderFileAndLockAreTheUsersAlone) {
    ORVIK_REQUIRE_TOOL("stat");
    // A folder that exists with wider permissions is narrowed again on the next write.
    fs::create_directories(Store::folder());
    ::chmod(Store::folder().c_str(), 0755);
    // With a mask of 0 the modes on disk are the ones the Store asks for. A mask such as 077 would
    // turn a careless 0666 into 0600 and hide the mistake. The mask belongs to the whole process,
    // so it is put back straight after the write.
    const ::mode_t oldMask = ::umask(0);  // what the process's mask allows must not matter
    const PellamOfficialReceipt r = createdReceipt();
    Store::create(r, fileOf(r));
    ::umask(oldMask);
    // %a prints the permission bits in octal, for example 600 for a file that only its owner may
    // read and write.
    const auto mode = [](const fs::path& p) { return commandOutput("stat -c %a " + quoted(p.string())); };
    EXPECT_EQ(mode(Store::folder()), "700");
    EXPECT_EQ(mode(fileOf(r)), "600");
    EXPECT_EQ(mode(Store::lockFile(fileOf(r))), "600");

    // A new folder, with its missing parents, is made 0700.
    ::setenv("XDG_DATA_HOME", (root / "fresh" / "deeper").c_str(), 1);
    // The same receipt can be created a second time because XDG_DATA_HOME now leads to another
    // folder, where nothing is stored yet.
    Store::create(r, fileOf(r));
    EXPECT_EQ(mode(Store::folder()), "700");
    EXPECT_EQ(mode(fileOf(r)), "600");
    EXPECT_EQ(Store::load(fileOf(r)), r);
}

// Two marker files keep the two sides in step: the shell makes "held" once it has the lock, and
// the test makes "release" to end the hold. The writer starts only between the two, so it must
// meet a lock that another process holds.
TEST_F(ReceiptStoreTest, AWriterWaitsWhileFlockHoldsTheLock) {
    ORVIK_REQUIRE_TOOL("flock");
    const PellamOfficialReceipt r = createdReceipt();
    // flock(1) can create the lock file but not its folder, and here it runs before any writer
    // could have made that folder.
    fs::create_directories(Store::folder());
    const fs::path lock = Store::lockFile(fileOf(r));
    const fs::path held = root / "held";
    const fs::path release = root / "release";
    // flock(1) takes the lock, says so, and keeps it until the test lets go (at most 20 s).
    const std::string script = "touch " + quoted(held.string()) + "; i=0; while [ ! -e " + quoted(release.string()) +
                               " ] && [ $i -lt 200 ]; do sleep 0.1; i=$((i+1)); done";
    // commandOutput returns only when the shell has ended, so the holder needs a thread of its
    // own.
    auto holder = std::async(std::launch::async, [&] {
        return commandOutput("flock -x " + quoted(lock.string()) + " sh -c " + quoted(script));
    });
    // This polls for up to 200 × 50 ms = 10 s. Starting the writer before the marker exists could
    // let it take the lock first.
    for (int i = 0; i < 200 && !fs::exists(held); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // If this fails, the holder's future still waits in its destructor for the shell, whose loop
    // ends by itself after 200 steps of 0.1 s.
    ASSERT_TRUE(fs::exists(held)) << "flock(1) never took the lock";

    auto writer = std::async(std::launch::async, [&] { Store::create(r, fileOf(r)); });
    // A timeout is the wanted outcome: after 700 ms the writer must still be blocked. Without the
    // lock, a write this small would normally be finished by then.
    EXPECT_EQ(writer.wait_for(std::chrono::milliseconds(700)), std::future_status::timeout)
        << "the writer did not wait for the lock";
    // The wait has to come before the receipt appears, not only before create returns.
    EXPECT_FALSE(fs::exists(fileOf(r)));

    // The shell loop looks for this file every 0.1 s. When it ends, flock(1) exits and the lock is
    // free for the writer.
    putBytes(release, "");
    ASSERT_EQ(writer.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    // get() rethrows whatever create threw on the other thread, so a failed write shows here.
    EXPECT_NO_THROW(writer.get());
    EXPECT_TRUE(holder.get());
    EXPECT_EQ(Store::load(fileOf(r)), r);
}

// Run only inside the strace test below, in a child process it traces.
TEST_F(ReceiptStoreTest, DISABLED_TracedCreateAndReplace) {
    // The parent picks the data folder and hands it over in this variable, because it must know
    // the exact paths to look for in the trace. Without the variable the test fails instead of
    // writing somewhere else.
    const char* data = std::getenv("ORVIK_TRACED_RECEIPTS");
    ASSERT_NE(data, nullptr);
    ::setenv("XDG_DATA_HOME", data, 1);
    const PellamOfficialReceipt r = createdReceipt();
    Store::create(r, fileOf(r));
    // The admitted receipt has the same account and key as the created one, so both writes go to
    // one file and one lock.
    Store::replace(fileOf(r), receipttest::admittedReceipt());
}

// The test binary starts itself again under strace, running only the disabled test above. The
// trace is then reduced to a list of short events, which must equal the expected list in content
// and in order.
TEST_F(ReceiptStoreTest, TheWriteIsExclusiveFlushedRenamedAndTheFolderFlushed) {
    ORVIK_REQUIRE_TOOL("strace");
    std::error_code ec;
    // This link names the running executable, so the child is the same build whatever directory or
    // name the test was started with.
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    ASSERT_FALSE(ec);
    const fs::path data = root / "traced";
    const fs::path trace = root / "trace.txt";
    ::setenv("ORVIK_TRACED_RECEIPTS", data.c_str(), 1);
    // The leak check of an instrumented build stops at once under a tracer; this run counts calls.
    const char* asan = std::getenv("ASAN_OPTIONS");
    // The setting is added after the options already there, so that it wins over an earlier
    // detect_leaks while the others stay in force.
    const std::string untracedLeaks = "ASAN_OPTIONS=" + quoted(std::string(asan ? asan : "") + ":detect_leaks=0") + " ";
    // -f also follows threads and children, and -o keeps the trace apart from the test's own
    // output, which is thrown away. Only the four calls named here reach the file.
    const auto ran = commandOutput(untracedLeaks + "strace -f -qq -s 4096 -e trace=openat,fsync,rename,flock -o " +
                                   quoted(trace.string()) +
                                   " " + quoted(self.string()) +
                                   " --gtest_also_run_disabled_tests"
                                   " --gtest_filter=ReceiptStoreTest.DISABLED_TracedCreateAndReplace >/dev/null");
    ::unsetenv("ORVIK_TRACED_RECEIPTS");
    ASSERT_TRUE(ran) << "the traced run failed";

    const fs::path folder = data / "com.tavlen.Tavlen" / "OfficialGenerationReceipts";
    // The child's receipt is for "acct" and "k1", so its file name can be worked out here without
    // reading anything the child wrote.
    const std::string target = (folder / Store::fileName("acct", "k1")).string();
    // What each descriptor was opened as, and the calls on it, in order.
    std::vector<std::string> events;
    // This goes from a descriptor's number, as text, to the role of the file it was opened for.
    // Numbers are used again after a close, so each later open in the folder overwrites the entry.
    std::map<std::string, std::string> opened;
    // Group 1 is the path, 2 the flags, 4 the mode if there is one, and 5 the descriptor. A failed
    // open returns -1, which \d+ does not match, so it leaves no event.
    const std::regex openLine(R"re(openat\(AT_FDCWD, "([^"]+)", ([A-Z_|]+)(, (0[0-7]+))?\)\s+= (\d+))re");
    // Group 1 is the call, 2 the descriptor and 4 the flock operation. Only calls that returned 0
    // count, so a failed fsync would be missing from the events and fail the comparison.
    const std::regex fdCall(R"re((fsync|flock)\((\d+)(, ([A-Z_|]+))?\)\s+= 0)re");
    const std::regex renameLine(R"re(rename\("([^"]+)", "([^"]+)"\)\s+= 0)re");
    std::istringstream lines(fileBytes(trace));
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        // regex_search is used because a process id can stand in front of the call.
        if (std::regex_search(line, m, openLine)) {
            const std::string path = m[1];
            // Starting the program opens many files, such as shared libraries. Only paths inside
            // the receipt folder matter here.
            if (path.rfind(folder.string(), 0) != 0) continue;
            std::string what;
            // A path in the folder with no known role is recorded as "other" and not skipped, so
            // an unexpected file there makes the comparison fail.
            if (path == folder.string()) what = "folder";
            else if (path == target + ".lock") what = "lock";
            else if (fs::path(path).filename().string().rfind(".receipt-", 0) == 0) what = "temporary";
            else if (path == target) what = "receipt";
            else what = "other " + path;
            opened[m[5]] = what;
            // The result reads like "open lock O_RDWR|O_CREAT|O_NOFOLLOW|O_CLOEXEC 0600". The mode
            // is left out when the call had none.
            events.push_back("open " + what + " " + std::string(m[2]) + (m[4].matched ? " " + std::string(m[4]) : ""));
        } else if (std::regex_search(line, m, fdCall)) {
            const auto it = opened.find(m[2]);
            // A flush or lock on a descriptor that was not opened in the receipt folder is no part
            // of the write.
            if (it == opened.end()) continue;
            events.push_back(std::string(m[1]) + " " + it->second + (m[4].matched ? " " + std::string(m[4]) : ""));
        } else if (std::regex_search(line, m, renameLine)) {
            if (m[2] != target) continue;
            const bool fromTemporary = fs::path(std::string(m[1])).filename().string().rfind(".receipt-", 0) == 0;
            events.push_back(fromTemporary ? "rename temporary" : "rename other");
        }
    }
    // One write: lock held, temporary made exclusively without following a link, flushed, renamed
    // over the receipt, folder flushed. Create and replace each write once.
    const std::vector<std::string> write = {
        "open lock O_RDWR|O_CREAT|O_NOFOLLOW|O_CLOEXEC 0600",
        "flock lock LOCK_EX",
        "open receipt O_RDONLY|O_NOFOLLOW|O_CLOEXEC",
        "open temporary O_WRONLY|O_CREAT|O_EXCL|O_NOFOLLOW|O_CLOEXEC 0600",
        "fsync temporary",
        "rename temporary",
        "open folder O_RDONLY|O_CLOEXEC|O_DIRECTORY",
        "fsync folder",
    };
    // The list holds 7 events for create and 8 for replace, 15 in all. The order carries the
    // guarantee: the content is flushed before the rename gives it the receipt's name, and the
    // folder is flushed after it so that the new name lasts too. An explicit LOCK_UN would appear
    // as one more event, and none is expected.
    std::vector<std::string> expected = write;
    expected.erase(expected.begin() + 2);  // at create no receipt is there to be read
    expected.insert(expected.end(), write.begin(), write.end());
    EXPECT_EQ(events, expected);
}

TEST_F(ReceiptStoreTest, ReceiptsPastTheSizeLimitAreRefused) {
    PellamOfficialReceipt big = createdReceipt();
    // The new member costs its text plus the 10 bytes of ,"note":"" around it, so the filler is
    // maximumBytes - bare - 10 letters long. The comma is counted because the parameters already
    // hold another member, and "x" needs no escaping in JSON.
    const std::size_t bare = big.encodedData().size();
    // Grow one parameter until the stored form takes exactly the limit, then one byte more.
    big.params["note"] = JSONValue(std::string(Store::maximumBytes - bare - std::string(R"(,"note":"")").size(), 'x'));
    // This confirms the sum above. If it were off by a byte, the checks on both sides of the limit
    // would prove nothing.
    ASSERT_EQ(big.encodedData().size(), Store::maximumBytes);
    Store::create(big, fileOf(big));
    EXPECT_EQ(Store::load(fileOf(big)), big);

    PellamOfficialReceipt bigger = big;
    // The new key is as long as the old one, so the extra "x" alone makes the size 65,537. It also
    // gives the receipt a free file name, so the refusal cannot be alreadyExists.
    bigger.idempotencyKey = "k2";
    bigger.params["note"] = JSONValue(*big.params["note"].stringValue() + "x");
    EXPECT_EQ(receiptFailure([&] { Store::create(bigger, fileOf(bigger)); }), ReceiptCase::corrupt);
    EXPECT_FALSE(fs::exists(fileOf(bigger)));
    EXPECT_EQ(strayNames(), std::vector<std::string>{});

    // A file of 65,537 bytes is not read, whatever it holds: the limit's own receipt and one space.
    const fs::path padded = fileOf(big);
    // JSON allows white space after the value, so the content would still parse. Only the size can
    // be the reason for refusing it.
    putBytes(padded, big.encodedData() + " ");
    EXPECT_EQ(receiptFailure([&] { Store::load(padded); }), ReceiptCase::corrupt);
}

TEST_F(ReceiptStoreTest, AFileThatBreaksARuleIsCorruptAndNeverWrittenOver) {
    const PellamOfficialReceipt r = createdReceipt();
    const std::string valid = r.encodedData();
    struct Case {
        std::string name;
        // Each case puts something unusable at the receipt's own path, so the name is right and
        // only the content or the kind of file is wrong.
        std::function<void(const fs::path&)> make;
    };
    const Case cases[] = {
        {"empty file", [](const fs::path& f) { putBytes(f, ""); }},
        {"folder", [](const fs::path& f) { fs::create_directory(f); }},
        {"symbolic link to a valid receipt",
         [&](const fs::path& f) {
             // The bytes behind the link are a valid receipt, so the refusal has to come from the
             // link itself.
             putBytes(root / "elsewhere.json", valid);
             fs::create_symlink(root / "elsewhere.json", f);
         }},
        {"array at the top", [](const fs::path& f) { putBytes(f, "[1]"); }},
        {"unknown top-level key",
         [&](const fs::path& f) { putBytes(f, valid.substr(0, valid.size() - 1) + R"(,"extra":1})"); }},
        {"version 2",
         [&](const fs::path& f) {
             // encodedData writes a receipt without validating it, which lets the test store forms
             // that create would refuse.
             PellamOfficialReceipt v = r;
             v.version = 2;
             putBytes(f, v.encodedData());
         }},
        {"a rejection beside a job id",
         [&](const fs::path& f) {
             PellamOfficialReceipt v = receipttest::admittedReceipt();
             v.submissionRejection = "local_not_sent";
             putBytes(f, v.encodedData());
         }},
        {"a token in the parameters",
         [&](const fs::path& f) {
             PellamOfficialReceipt v = r;
             // The name is capitalised and one level down, so a check of top-level names in lower
             // case would miss it.
             v.params["nested"] = JSONValue::object({{"Token", "secret"}});
             putBytes(f, v.encodedData());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The file of the case before would otherwise still be in the way, since the Store never
        // removes it.
        fs::remove_all(root / "data");
        fs::create_directories(Store::folder());
        const fs::path file = fileOf(r);
        c.make(file);
        // symlink_status looks at the link and not at its target, so a link replaced by a regular
        // file would be noticed below.
        const auto before = fs::symlink_status(file).type();
        const std::string bytes = fs::is_regular_file(fs::symlink_status(file)) ? fileBytes(file) : std::string();
        EXPECT_EQ(receiptFailure([&] { Store::load(file); }), ReceiptCase::corrupt);
        // The failure is corrupt and not alreadyExists: what is stored gets judged before its mere
        // presence counts.
        EXPECT_EQ(receiptFailure([&] { Store::create(r, file); }), ReceiptCase::corrupt);
        EXPECT_EQ(receiptFailure([&] { Store::replace(file, receipttest::admittedReceipt()); }), ReceiptCase::corrupt);
        EXPECT_EQ(fs::symlink_status(file).type(), before);
        if (before == fs::file_type::regular) {
            EXPECT_EQ(fileBytes(file), bytes);
        }
        EXPECT_EQ(strayNames(), std::vector<std::string>{});
    }
}

TEST_F(ReceiptStoreTest, ReaderErrorsAndNamesThatAreNotTheirOwn) {
    const PellamOfficialReceipt r = createdReceipt();
    fs::create_directories(Store::folder());
    const fs::path file = fileOf(r);

    // A missing file is an ordinary answer for load, while replace fails with ReceiptCase::missing
    // for it.
    EXPECT_EQ(Store::load(file), std::nullopt);  // no file: none, and nothing is made
    EXPECT_FALSE(fs::exists(Store::folder() / Store::fileName(r)));

    // Malformed JSON and a missing field are the reader's own errors, not corrupt.
    for (const std::string& bytes : {std::string("{\"version\":"), std::string(R"({"version":1})")}) {
        SCOPED_TRACE(bytes);
        putBytes(file, bytes);
        EXPECT_THROW(Store::load(file), mcpkit::JSONError);
    }
    // Every other member stays in place, so leaving out a single field is enough for the reader's
    // error.
    JSONValue::Object members = *r.jsonValue().objectValue();
    members.erase("stem");
    putBytes(file, JSONValue(members).encodedData());
    EXPECT_THROW(Store::load(file), mcpkit::JSONError);

    // A valid receipt copied under another key's name.
    const fs::path other = Store::fileURL("acct", "k2");
    // The content is sound but belongs to "k1", while the file name is the digest for "k2". Load
    // therefore has to compare the name with the receipt it has read.
    putBytes(other, r.encodedData());
    EXPECT_EQ(receiptFailure([&] { Store::load(other); }), ReceiptCase::identityMismatch);
}

TEST_F(ReceiptStoreTest, AReceiptFolderThatIsALinkIsCorrupt) {
    const fs::path real = root / "real";
    fs::create_directories(real);
    // Only the parent is made as a real folder, so that the last component is free to become the
    // link.
    fs::create_directories(Store::folder().parent_path());
    fs::create_directory_symlink(real, Store::folder());
    const PellamOfficialReceipt r = createdReceipt();
    EXPECT_EQ(receiptFailure([&] { Store::create(r, fileOf(r)); }), ReceiptCase::corrupt);
    // Neither the receipt nor a lock or temporary file may have been written through the link.
    EXPECT_TRUE(fs::is_empty(real));
}

TEST_F(ReceiptStoreTest, CreateRefusesAStoredReceiptAndReplaceAMissingOne) {
    ORVIK_REQUIRE_TOOL("jq");
    const PellamOfficialReceipt r = createdReceipt();
    const fs::path file = fileOf(r);
    Store::create(r, file);
    // The stored form is compact JSON with sorted keys: jq writes the same bytes back.
    EXPECT_EQ(commandOutput("jq -c -S . " + quoted(file.string())), fileBytes(file));
    // jq decodes the string itself, so this checks the stored value independently of the project's
    // own reader.
    EXPECT_EQ(commandOutput("jq -r .folder " + quoted(file.string())), createdReceipt().folder);
    EXPECT_EQ(fileBytes(file), r.encodedData());

    const std::string first = fileBytes(file);
    PellamOfficialReceipt again = r;
    // The title is no part of the file name, so this is a valid receipt for the same file and is
    // refused only because one is stored.
    again.modelTitle = "Another";
    EXPECT_EQ(receiptFailure([&] { Store::create(again, file); }), ReceiptCase::alreadyExists);
    EXPECT_EQ(fileBytes(file), first);

    // A successor replaces it; a step back, another operation or an invalid one is refused and
    // the stored file stays as it was.
    Store::replace(file, admittedIn("done"));
    const std::string done = fileBytes(file);
    struct Case {
        std::string name;
        PellamOfficialReceipt proposed;
        ReceiptCase error;
    };
    PellamOfficialReceipt otherJob = admittedIn("done");
    // Account and key are unchanged, so the file name still fits and the job id alone causes the
    // mismatch.
    otherJob.jobID = "job-2";
    PellamOfficialReceipt otherKey = admittedIn("done");
    // The key is part of the name's digest, so this receipt no longer belongs in the file it is
    // offered for.
    otherKey.idempotencyKey = "k2";
    PellamOfficialReceipt badState = admittedIn("lost");
    const Case cases[] = {
        {"done back to running", admittedIn("running"), ReceiptCase::evidenceRegression},
        {"another job", otherJob, ReceiptCase::identityMismatch},
        {"a name that is not its own", otherKey, ReceiptCase::identityMismatch},
        {"a state outside the five", badState, ReceiptCase::corrupt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(receiptFailure([&] { Store::replace(file, c.proposed); }), c.error);
        // The bytes are compared after every refusal, which also means that each row starts from
        // the same stored "done".
        EXPECT_EQ(fileBytes(file), done);
    }
    Store::replace(file, admittedIn("failed"));  // a change among the final states is allowed
    EXPECT_EQ(Store::load(file), admittedIn("failed"));

    fs::remove(file);
    // Replace needs a receipt to succeed, so it must fail here and must not create the file in its
    // place.
    EXPECT_EQ(receiptFailure([&] { Store::replace(file, admittedIn("failed")); }), ReceiptCase::missing);
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(strayNames(), std::vector<std::string>{});
}

TEST_F(ReceiptStoreTest, TheLockSerialisesWritersOfOneFile) {
    // Many writers race to create the same receipt: exactly one wins, the others see it.
    const PellamOfficialReceipt r = createdReceipt();
    std::vector<std::future<std::optional<ReceiptCase>>> writers;
    // flock locks belong to the open file, not to the process. Each write opens the lock file for
    // itself, so threads of one process shut each other out just as separate processes do.
    for (int i = 0; i < 8; ++i)
        writers.push_back(std::async(std::launch::async, [&] {
            return receiptFailure([&] { Store::create(r, fileOf(r)); });
        }));
    // Any other failure is counted in neither number, so the two checks below, 1 + 7 = 8, also
    // rule out unexpected errors.
    int created = 0, refused = 0;
    for (auto& w : writers) {
        const auto error = w.get();
        if (!error) ++created;
        else if (*error == ReceiptCase::alreadyExists) ++refused;
    }
    EXPECT_EQ(created, 1);
    EXPECT_EQ(refused, 7);
    EXPECT_EQ(Store::load(fileOf(r)), r);
}

}  // namespace
}  // namespace receiptstoretest
