// How a receipt changes: polled statuses folded in, saved files recorded with identities that
// `stat` confirms, the test of a file on disk against the one recorded, and the one settlement
// of the reservation with the charge the billing confirms.
#include "Tavlen/tests/cloud/film/ReceiptFixtures.h"

#include "Tavlen/cloud/budget/DailySpendLedger.h"
#include "Tavlen/cloud/jobs/PellamJobStatus.h"
#include "core/media/FileURL.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace receipttest {
namespace {

namespace fs = std::filesystem;
using tavlen::DailySpendLedger;
using tavlen::DayCalendar;
using tavlen::PellamBilling;
using tavlen::PellamJobResult;
using tavlen::PellamJobStatus;

PellamJobStatus statusOf(const std::string& job, PellamJobStatus::State state) {
    PellamJobStatus status;
    status.jobID = job;
    status.state = state;
    return status;
}

// The URL is held apart from the raw metadata, so a test can give the metadata a different "url"
// and see which one is kept.
PellamJobResult resultOf(JSONValue::Object metadata, std::string url = "https://files.pellam.app/out/job_1.mp4") {
    PellamJobResult result;
    result.url = std::move(url);
    result.metadata = std::move(metadata);
    return result;
}

// The receipt after a status, or the error case with the receipt left as it was.
std::optional<ReceiptCase> applied(PellamOfficialReceipt& receipt, const PellamJobStatus& status) {
    const PellamOfficialReceipt before = receipt;
    // The receipt is changed in place when the status is accepted. On a refusal it must equal the
    // copy taken before, so every test that uses this helper also checks that nothing was half
    // applied.
    const auto failure = receiptFailure([&] { receipt.apply(status); });
    if (failure) {
        // This is an EXPECT because ASSERT can only be used in functions that return void.
        EXPECT_EQ(receipt, before) << "a refused status changed the receipt";
    }
    return failure;
}

TEST(OfficialReceiptApply, AStatusWithoutBillingOrResultSetsOnlyTheJobAndState) {
    PellamOfficialReceipt receipt = createdReceipt();
    ASSERT_EQ(applied(receipt, statusOf("job_1", PellamJobStatus::State::queued)), std::nullopt);
    // The expected receipt starts from a fresh one with two fields set. Comparing whole receipts
    // shows that nothing else moved.
    PellamOfficialReceipt expected = createdReceipt();
    expected.jobID = "job_1";
    expected.serverState = "queued";
    EXPECT_EQ(receipt, expected);
}

TEST(OfficialReceiptApply, KeepsOnlyTheBillingKeysAndTheResultKeys) {
    PellamOfficialReceipt receipt = createdReceipt();
    PellamJobStatus status = statusOf("job_1", PellamJobStatus::State::done);
    status.billing = PellamBilling{JSONValue::object(
        {{"status", "charged"}, {"credits_charged", 10}, {"invoice", "inv_9"}, {"policy_version", "2"}})};
    // "words" is not a kept key and must vanish. The "url" in here differs from the result's own
    // on purpose.
    status.result = resultOf({{"width", 1280}, {"seed", 5}, {"words", "hello"}, {"url", "https://elsewhere/x"}});
    ASSERT_EQ(applied(receipt, status), std::nullopt);
    // Whole objects are compared, so a key such as "invoice" that slipped through would fail as
    // surely as a missing one.
    EXPECT_EQ(receipt.billing,
              JSONValue::object({{"status", "charged"}, {"credits_charged", 10}, {"policy_version", "2"}}));
    // The result URL is the one the status reads, whatever the raw object says.
    EXPECT_EQ(receipt.remoteResult, JSONValue::object({{"url", "https://files.pellam.app/out/job_1.mp4"},
                                                       {"width", 1280},
                                                       {"seed", 5}}));
}

// The rows cover three kinds of refusal, and the last four are changes that must be accepted: a
// null, a new caption status, a switch between final states and a step among states that are not
// final.
TEST(OfficialReceiptApply, RefusesWhatWouldBreakOrLoseEvidenceAndChangesNothing) {
    struct Row {
        const char* what;
        PellamOfficialReceipt receipt;
        PellamJobStatus status;
        std::optional<ReceiptCase> expected;
    };
    // The status is taken by value, so the shared "done" status stays unchanged for the other
    // rows.
    const auto withBilling = [](PellamJobStatus status, JSONValue billing) {
        status.billing = PellamBilling{std::move(billing)};
        return status;
    };
    const auto withResult = [](PellamJobStatus status, PellamJobResult result) {
        status.result = std::move(result);
        return status;
    };
    const PellamJobStatus done = statusOf("job_1", PellamJobStatus::State::done);
    PellamOfficialReceipt refunded = doneReceipt();
    // 3 credits are recorded as refunded here. The row "a lowered refund" offers 2 and is refused,
    // although its charge rises from 7 to 8.
    refunded.billing = JSONValue::object({{"status", "refunded"}, {"credits_charged", 7}, {"credits_refunded", 3}});
    const Row rows[] = {
        {"another job", admittedReceipt(), statusOf("job_2", PellamJobStatus::State::running),
         ReceiptCase::identityMismatch},
        {"running after done", doneReceipt(), statusOf("job_1", PellamJobStatus::State::running),
         ReceiptCase::evidenceRegression},
        {"a job id with a slash", createdReceipt(), statusOf("job/1", PellamJobStatus::State::queued),
         ReceiptCase::corrupt},
        {"a billing that is not an object", admittedReceipt(), withBilling(done, "charged"), ReceiptCase::corrupt},
        {"a billing status outside the six", admittedReceipt(),
         withBilling(done, JSONValue::object({{"status", "paid"}})), ReceiptCase::corrupt},
        {"a lowered refund", refunded,
         withBilling(done, JSONValue::object(
                               {{"status", "refunded"}, {"credits_charged", 8}, {"credits_refunded", 2}})),
         ReceiptCase::evidenceRegression},
        {"a result url that is not http", admittedReceipt(), withResult(done, resultOf({}, "ftp://files.pellam.app/a")),
         ReceiptCase::corrupt},
        {"a changed seed", doneReceipt(), withResult(done, resultOf({{"seed", 7}})), ReceiptCase::evidenceRegression},
        {"a changed width", doneReceipt(), withResult(done, resultOf({{"width", 640}})),
         ReceiptCase::evidenceRegression},
        {"a null seed", doneReceipt(), withResult(done, resultOf({{"seed", nullptr}})), std::nullopt},
        {"a new caption status", doneReceipt(), withResult(done, resultOf({{"caption_status", "ready"}})),
         std::nullopt},
        {"failed after done", doneReceipt(), statusOf("job_1", PellamJobStatus::State::failed), std::nullopt},
        {"queued after running", admittedReceipt(), statusOf("job_1", PellamJobStatus::State::queued), std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // apply works in place and the rows are const, so each row is tried on a copy.
        PellamOfficialReceipt receipt = row.receipt;
        EXPECT_EQ(applied(receipt, row.status), row.expected);
    }
}

TEST(OfficialReceiptApply, ANullNeverErasesARecordedFact) {
    PellamOfficialReceipt receipt = doneReceipt();
    PellamJobStatus status = statusOf("job_1", PellamJobStatus::State::done);
    // One status brings both a null for a recorded key and a value for a new one. The result must
    // be merged key by key: seed stays 5 and fps becomes 24.
    status.result = resultOf({{"seed", nullptr}, {"fps", 24}});
    ASSERT_EQ(applied(receipt, status), std::nullopt);
    EXPECT_EQ(*(*receipt.remoteResult)["seed"], JSONValue(5));
    EXPECT_EQ(*(*receipt.remoteResult)["fps"], JSONValue(24));
    EXPECT_EQ(receipt.billing, doneReceipt().billing) << "a status without billing keeps the recorded one";
}

TEST(OfficialReceiptApply, AStatusWithoutAStateKeepsTheRecordedOne) {
    PellamOfficialReceipt receipt = doneReceipt();
    // The state is left unset on purpose. Only the job id is given, and it matches the recorded
    // one.
    PellamJobStatus status;
    status.jobID = "job_1";
    ASSERT_EQ(applied(receipt, status), std::nullopt);
    EXPECT_EQ(receipt.serverState, "done");
}

// ---------------------------------------------------------------- saved files

void writeBytes(const fs::path& file, const std::string& bytes) {
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // next call already sees the full size.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

void touchAt(const fs::path& file, long seconds) {
    // The first entry is the access time and the second the modification time, both in whole
    // seconds. The content and the inode stay as they are.
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

std::string statLine(const fs::path& file) {
    // This prints device, inode and size in bytes, separated by spaces. The single quotes let the
    // path hold spaces, but it must not hold a single quote itself.
    const std::string command = "stat -c '%d %i %s' '" + file.string() + "'";
    std::string out;
    // If the command cannot be started the result is an empty string, which no identity equals, so
    // the test fails and does not pass by accident.
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
        ::pclose(pipe);
    }
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

// Each test gets its own folder with two real files and a receipt that already has a result,
// because recordSaved refuses a receipt without one. The files must be real, since identities are
// read from the file system.
class OfficialReceiptSaved : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not
        // a pointer to a literal.
        char pattern[] = "/tmp/orvik-receipt-saved-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder = pattern;
        file = folder / "Valve turn.mp4";
        original = folder / "Valve turn-original.mp4";
        writeBytes(file, "the shot");
        writeBytes(original, "the original shot");
        receipt = doneReceipt();
    }
    void TearDown() override { fs::remove_all(folder); }

    std::string url(const fs::path& path) const { return tavlen::FileURL::fromPath(path); }

    fs::path folder, file, original;
    PellamOfficialReceipt receipt;
};

TEST_F(OfficialReceiptSaved, RecordsTheFilesWithIdentitiesThatStatConfirms) {
    ORVIK_REQUIRE_TOOL("stat");
    // The "." in the first URL is there to show that the path is standardised before it is stored.
    receipt.recordSaved(url(folder / "." / "Valve turn.mp4"), url(original));
    EXPECT_EQ(receipt.savedFile, url(file)) << "kept in its standardised form";
    EXPECT_EQ(receipt.savedOriginal, url(original));
    // The identities are dereferenced below, so the test must stop here if either is missing.
    ASSERT_TRUE(receipt.savedFileIdentity && receipt.savedOriginalIdentity);
    const JSONValue& identity = *receipt.savedFileIdentity;
    EXPECT_EQ(*identity.stringMember("path"), file.string());
    // The numbers are stored as JSON strings. Joined with spaces they have the same form as the
    // line that stat prints.
    EXPECT_EQ(*identity.stringMember("device") + " " + *identity.stringMember("inode") + " " +
                  *identity.stringMember("bytes"),
              statLine(file));
    // "the original shot" is 17 bytes long: 3 + 1 + 8 + 1 + 4.
    EXPECT_EQ(*receipt.savedOriginalIdentity->stringMember("bytes"), "17");
    EXPECT_NO_THROW(receipt.validate());
    EXPECT_TRUE(receipt.matchesSavedIdentity(url(file)));
    EXPECT_TRUE(receipt.matchesSavedIdentity(url(original)));
}

TEST_F(OfficialReceiptSaved, RecordingTheSameFileAgainSucceedsAndAnotherOrAChangedOneDoesNot) {
    receipt.recordSaved(url(file));
    const PellamOfficialReceipt recorded = receipt;
    // Recording again is harmless while the file is unchanged, so a caller may repeat the step
    // after an interruption.
    EXPECT_NO_THROW(receipt.recordSaved(url(file)));
    EXPECT_EQ(receipt, recorded);

    const fs::path other = folder / "other.mp4";
    writeBytes(other, "another shot");
    // A recorded file is evidence, so another one cannot take its place, even one that would be
    // acceptable on its own.
    EXPECT_EQ(receiptFailure([&] { receipt.recordSaved(url(other)); }), ReceiptCase::evidenceRegression);
    // The path, inode and bytes all stay the same. The modification time alone makes this a
    // changed file.
    touchAt(file, 1'700'000'000);
    EXPECT_EQ(receiptFailure([&] { receipt.recordSaved(url(file)); }), ReceiptCase::evidenceRegression);
    EXPECT_EQ(receipt, recorded) << "a refused record changed the receipt";
}

TEST_F(OfficialReceiptSaved, RefusesWhatIsNoSavedOutput) {
    const fs::path empty = folder / "empty.mp4";
    writeBytes(empty, "");
    const fs::path link = folder / "link.mp4";
    // The target is a good file, so only the link can be the reason for the refusal.
    fs::create_symlink(file, link);
    const PellamOfficialReceipt before = receipt;
    EXPECT_EQ(receiptFailure([&] { receipt.recordSaved(url(empty)); }), ReceiptCase::corrupt);
    EXPECT_EQ(receiptFailure([&] { receipt.recordSaved(url(folder)); }), ReceiptCase::corrupt);
    EXPECT_EQ(receiptFailure([&] { receipt.recordSaved(url(link)); }), ReceiptCase::corrupt);
    EXPECT_EQ(receiptFailure([&] { receipt.recordSaved("https://files.pellam.app/out/job_1.mp4"); }),
              ReceiptCase::corrupt);
    // A missing file comes out as the file system's own exception and not as a ReceiptCase, so
    // callers have to handle both kinds.
    EXPECT_THROW(receipt.recordSaved(url(folder / "missing.mp4")), fs::filesystem_error);
    // One comparison covers all the refusals above, because any of them that changed the receipt
    // would leave it different here.
    EXPECT_EQ(receipt, before);

    // Without a result there is nothing a saved file could come from.
    PellamOfficialReceipt admitted = admittedReceipt();
    EXPECT_EQ(receiptFailure([&] { admitted.recordSaved(url(file)); }), ReceiptCase::corrupt);
    EXPECT_EQ(admitted, admittedReceipt());
}

TEST_F(OfficialReceiptSaved, AFileMatchesOnlyUnderItsRecordedURLAndWhileUnchanged) {
    receipt.recordSaved(url(file), url(original));
    EXPECT_TRUE(receipt.matchesSavedIdentity(url(file)));
    // recordSaved standardises a URL but this test of identity does not. Callers have to pass the
    // URL as the receipt holds it.
    EXPECT_FALSE(receipt.matchesSavedIdentity(url(folder / "." / "Valve turn.mp4"))) << "compared exactly";
    EXPECT_FALSE(receipt.matchesSavedIdentity(url(folder / "unknown.mp4")));

    // Touched with the same bytes: a new modification time is another file for the receipt.
    touchAt(file, 1'700'000'000);
    EXPECT_FALSE(receipt.matchesSavedIdentity(url(file)));
    // Replaced with the same bytes under the same name: another inode.
    fs::remove(original);
    writeBytes(original, "the original shot");
    EXPECT_FALSE(receipt.matchesSavedIdentity(url(original)));
    fs::remove(original);
    // A file that has gone is simply no match. Unlike recordSaved, this does not throw.
    EXPECT_FALSE(receipt.matchesSavedIdentity(url(original)));

    PellamOfficialReceipt withoutIdentity = doneReceipt();
    // A recorded URL without an identity proves nothing about the file, so it must not count as a
    // match.
    withoutIdentity.savedFile = url(file);
    EXPECT_FALSE(withoutIdentity.matchesSavedIdentity(url(file)));
}

// ---------------------------------------------------------------- the reservation's settlement

TEST(OfficialReceiptSettlement, IsPendingOnlyWhileTheBillingConfirmsAChargeNotYetSettled) {
    // The helper gives an admitted receipt the wanted billing and settled mark, then returns the
    // settlement it asks for, if any.
    const auto pending = [](std::optional<JSONValue> billing, bool observed = false) {
        PellamOfficialReceipt receipt = admittedReceipt();
        receipt.billing = std::move(billing);
        receipt.localSettlementObserved = observed;
        return receipt.pendingSettlement();
    };
    EXPECT_EQ(pending(std::nullopt), std::nullopt);
    EXPECT_EQ(pending(JSONValue::object({{"status", "reserved"}, {"credits_reserved", 12.5}})), std::nullopt);
    // A charged amount is present, but the status does not confirm it yet. The status decides, not
    // the number.
    EXPECT_EQ(pending(JSONValue::object({{"status", "pending_review"}, {"credits_charged", 3}})), std::nullopt);
    // The same billing gives a settlement below. Here only the settled mark holds it back.
    EXPECT_EQ(pending(JSONValue::object({{"status", "charged"}, {"credits_charged", 10}}), true), std::nullopt);

    const auto charged = pending(JSONValue::object({{"status", "charged"}, {"credits_charged", 10}}));
    ASSERT_TRUE(charged);
    EXPECT_EQ(charged->charged, 10);
    EXPECT_EQ(charged->reservation, *createdReceipt().reservation());
    // No charge still needs settling, because the reserved credits have to be given back. The
    // settlement therefore exists, with a charge of 0.
    const auto nothing = pending(JSONValue::object({{"status", "not_charged"}}));
    ASSERT_TRUE(nothing);
    EXPECT_EQ(nothing->charged, 0);
}

TEST(OfficialReceiptSettlement, MovesTheReservedDayToTheChargeOnce) {
    const DayCalendar& calendar = DayCalendar::current();
    PellamOfficialReceipt receipt = doneReceipt();  // 12.5 reserved, 10 charged
    const auto reservedDay = receipt.reservation()->day;
    const auto otherDay = reservedDay + std::chrono::hours(72);
    DailySpendLedger ledger;
    // The day starts at 12.5 + 4 = 16.5, so the check below can tell moving this one reservation
    // from overwriting the whole day.
    ledger.add(12.5 + 4, reservedDay, calendar);  // this reservation and another job of that day
    ledger.add(7, otherDay, calendar);

    const auto settlement = receipt.pendingSettlement();
    ASSERT_TRUE(settlement);
    // settle works on the ledger alone and is not given the receipt, so it cannot mark it. Without
    // recordSettlement the receipt would go on asking for the same settlement.
    PellamOfficialReceipt::settle(ledger, *settlement, calendar);
    receipt.recordSettlement();
    // 16.5 - 12.5 reserved + 10 charged = 14. The other job's 4 credits are untouched.
    EXPECT_DOUBLE_EQ(ledger.spent(reservedDay, calendar), 14);
    EXPECT_DOUBLE_EQ(ledger.spent(otherDay, calendar), 7) << "the charge stays on the reserved day";
    EXPECT_TRUE(receipt.localSettlementObserved);

    // After a restart the receipt read from disk asks for nothing more.
    const PellamOfficialReceipt reread = PellamOfficialReceipt::decodeData(receipt.encodedData());
    EXPECT_EQ(reread.pendingSettlement(), std::nullopt);
    // And once observed, a later status can never make it forget.
    PellamOfficialReceipt forgetting = reread;
    // Going from settled back to unsettled would let the charge be applied a second time, so such
    // a successor is refused as a regression.
    forgetting.localSettlementObserved = false;
    EXPECT_EQ(receiptFailure([&] { forgetting.checkSucceeds(reread); }), ReceiptCase::evidenceRegression);
}

TEST(OfficialReceiptSettlement, AReceiptLeftUnsettledByACrashIsSettledByTheNextRun) {
    const DayCalendar& calendar = DayCalendar::current();
    // The run saw the charge and then the process died: the receipt on disk says so, unsettled.
    PellamOfficialReceipt beforeCrash = admittedReceipt();
    PellamJobStatus status = statusOf("job_1", PellamJobStatus::State::done);
    status.billing = PellamBilling{JSONValue::object({{"status", "charged"}, {"credits_charged", 3}})};
    // apply records the charge in the receipt but leaves the ledger alone. That gap is the state a
    // crash can leave behind.
    beforeCrash.apply(status);
    const std::string onDisk = beforeCrash.encodedData();
    DailySpendLedger ledger;
    // The ledger still carries the full reservation, as it would if the process had ended before
    // settling.
    ledger.add(12.5, beforeCrash.reservation()->day, calendar);

    PellamOfficialReceipt recovered = PellamOfficialReceipt::decodeData(onDisk);
    // The first pass turns 12.5 into 12.5 - 12.5 + 3 = 3 and marks the receipt. The second finds
    // nothing pending, where another settlement would take the reservation off again.
    for (int pass = 0; pass < 2; ++pass) {
        if (const auto settlement = recovered.pendingSettlement()) {
            PellamOfficialReceipt::settle(ledger, *settlement, calendar);
            recovered.recordSettlement();
        }
    }
    EXPECT_DOUBLE_EQ(ledger.spent(recovered.reservation()->day, calendar), 3) << "settled once, not twice";
}

}  // namespace
}  // namespace receipttest
