// The receipt holder's writes (create, saves in call order, rejections, saved files) on the real
// folder, and the answers a repeated key gets from its stored receipt.
#include "ReceiptStoreFixture.h"

#include "Tavlen/cloud/film/PellamOfficialReceiptAnswers.h"
#include "Tavlen/cloud/film/PellamOfficialRecovery.h"
#include "model/timeline/AIToolFailure.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

namespace receiptstoretest {
namespace {

using mcpkit::JSONValue;
using tavlen::PellamOfficialReceiptAnswer;
using tavlen::PellamOfficialReceiptHolder;
using tavlen::PellamOfficialRecovery;
using Holder = std::shared_ptr<PellamOfficialRecovery>;

// A null error is what a successful completion hands over, and it maps to no case. That test has
// to come first because std::rethrow_exception needs a non-null pointer. Anything else is thrown
// again inside the callable, so that receiptFailure can turn it into its ReceiptCase.
std::optional<ReceiptCase> caseOf(const std::exception_ptr& error) {
    if (!error) return std::nullopt;
    return receiptFailure([&] { std::rethrow_exception(error); });
}

// Waits (bounded) for a completion handed to `done`.
struct Completion {
    std::promise<std::exception_ptr> promise;
    // Initialised from promise, so promise must stay declared above it: members are set up in
    // declaration order.
    std::future<std::exception_ptr> future = promise.get_future();
    tavlen::PellamReceiptDone done() {
        // The callback keeps a pointer to this Completion, so the object must stay alive at the
        // same address until the save has reported. It may be called once only, because a promise
        // takes a single value.
        return [this](std::exception_ptr error) { promise.set_value(error); };
    }
    // future.get() uses up the shared state, so call this once per Completion. A null result means
    // the save succeeded.
    std::exception_ptr wait() {
        EXPECT_EQ(future.wait_for(std::chrono::seconds(20)), std::future_status::ready);
        return future.get();
    }
};

class ReceiptHolderTest : public ReceiptStoreTest {
protected:
    // Turns the callback style of create into a plain call: the callback fills a local promise by
    // reference and this thread waits for it. On refusal the returned holder is null and the
    // reason is in lastError.
    Holder created(const PellamOfficialReceipt& receipt) {
        std::promise<std::pair<Holder, std::exception_ptr>> promise;
        auto future = promise.get_future();
        // Holder and error travel as one pair, so a single wait covers both the success and the
        // refusal.
        PellamOfficialReceiptHolder::create(receipt, [&](Holder h, std::exception_ptr e) {
            promise.set_value({std::move(h), e});
        });
        EXPECT_EQ(future.wait_for(std::chrono::seconds(20)), std::future_status::ready);
        auto [holder, error] = future.get();
        // Overwritten on each call, with null after a success, so it speaks only for the latest
        // create.
        lastError = error;
        return holder;
    }
    // Saves and waits for the answer. Tests that need several saves pending at once call save
    // directly with their own Completion instead.
    std::exception_ptr saved(const Holder& holder) {
        Completion c;
        PellamOfficialReceiptHolder::save(holder, c.done());
        return c.wait();
    }
    // Reads the disk through the store, not the holder, so it shows what was really written. The
    // path comes from createdReceipt(), so it serves only receipts that map to that same file; the
    // ones built with admittedIn do.
    std::optional<PellamOfficialReceipt> stored() const {
        return PellamOfficialReceiptStore::load(fileOf(createdReceipt()));
    }

    std::exception_ptr lastError;
};

TEST_F(ReceiptHolderTest, CreateGivesAFreshHolderAndRefusesARepeatedKey) {
    const PellamOfficialReceipt r = createdReceipt();
    const Holder holder = created(r);
    ASSERT_TRUE(holder) << tavlen::failureMessage(lastError, "no holder");
    EXPECT_EQ(holder->file, fileOf(r));
    EXPECT_EQ(holder->value, r);
    // Nothing has been rejected or saved through this holder yet. The flag is therefore unset,
    // which differs from false: false means that a rejection was recorded but did not reach the
    // disk.
    EXPECT_EQ(holder->rejectionEvidenceSaved, std::nullopt);
    EXPECT_FALSE(holder->saving.valid());
    EXPECT_EQ(stored(), r);

    // Raw bytes are kept, not a decoded receipt, so that even a rewrite with equal content in
    // another form would be noticed.
    const std::string bytes = fileBytes(fileOf(r));
    PellamOfficialReceipt again = r;
    // Only the stem changes and the key stays. The refusal must therefore come from the key being
    // taken, not from the two receipts being equal.
    again.stem = "other";
    EXPECT_FALSE(created(again));
    EXPECT_EQ(caseOf(lastError), ReceiptCase::alreadyExists);
    EXPECT_EQ(fileBytes(fileOf(r)), bytes);
}

TEST_F(ReceiptHolderTest, SavesReachTheDiskInCallOrderEachWithItsOwnReceipt) {
    const Holder holder = created(createdReceipt());
    ASSERT_TRUE(holder);
    // Each save records a larger refund; one written out of order would lower it and be refused.
    constexpr int count = 16;
    // The callbacks point at their Completion. Holding each one by unique_ptr keeps its address
    // fixed while the vector grows; storing them by value would move them under pending saves.
    std::vector<std::unique_ptr<Completion>> completions;
    for (int i = 1; i <= count; ++i) {
        // The holder is changed again as soon as the previous save call returns, without waiting
        // for it. Save number 3 must still carry 3 refunded credits even if the holder already
        // says 4 when the write happens.
        holder->value.jobID = "job-1";
        holder->value.serverState = "running";
        holder->value.billing = JSONValue::object({{"status", "refund_pending"}, {"credits_refunded", i}});
        completions.push_back(std::make_unique<Completion>());
        PellamOfficialReceiptHolder::save(holder, completions.back()->done());
    }
    // Waiting starts only after all the saves have been issued. The trace is the zero-based index,
    // so trace 0 is the save that recorded 1 credit.
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        const std::exception_ptr error = completions[i]->wait();
        EXPECT_EQ(error, nullptr) << tavlen::failureMessage(error, "");
    }
    ASSERT_TRUE(stored());
    // The holder still has the value of the last loop pass, so the file must end with 16 refunded
    // credits.
    EXPECT_EQ(stored()->billing, holder->value.billing);
}

TEST_F(ReceiptHolderTest, AFailedSaveDoesNotStopTheNextOne) {
    PellamOfficialReceipt done = admittedIn("done");
    const Holder holder = created(done);
    ASSERT_TRUE(holder);
    Completion first, second;
    holder->value.serverState = "running";  // a step back: refused
    PellamOfficialReceiptHolder::save(holder, first.done());
    // Issued before the first save is waited for, so its success shows that a refusal stays with
    // the save that caused it. Going from done to failed is accepted, while going from done to
    // running is not.
    holder->value.serverState = "failed";
    PellamOfficialReceiptHolder::save(holder, second.done());
    EXPECT_EQ(caseOf(first.wait()), ReceiptCase::evidenceRegression);
    EXPECT_EQ(second.wait(), nullptr);
    // The whole receipt is compared, so the refused "running" must have left no trace in the file.
    EXPECT_EQ(stored(), admittedIn("failed"));

    // A holder whose file was deleted is not written again: the file is not recreated.
    fs::remove(holder->file);
    holder->value.serverState = "cancelled";
    EXPECT_EQ(caseOf(saved(holder)), ReceiptCase::missing);
    EXPECT_FALSE(fs::exists(holder->file));
    EXPECT_EQ(holder->value.serverState, "cancelled");  // the newer value is kept for a later save
}

TEST_F(ReceiptHolderTest, RecordRejectionSavesItAndSaysWhetherItReachedTheDisk) {
    struct Case {
        std::string name;
        PellamOfficialReceipt start;
        std::string rejection;
        // The file is removed after create has succeeded and before the rejection is recorded, so
        // the save itself is what fails.
        bool deleteFile;
        std::optional<ReceiptCase> error;
        // Three states: true when the rejection reached the disk, false when it was recorded in
        // memory but the save failed, and no value when it was refused before any save.
        std::optional<bool> evidenceSaved;
    };
    const Case cases[] = {
        {"never sent", createdReceipt(), "local_not_sent", false, std::nullopt, true},
        {"refused by the service", createdReceipt(), "price_changed", false, std::nullopt, true},
        {"a code that does not prove nothing was charged", createdReceipt(), "server_error", false,
         ReceiptCase::corrupt, std::nullopt},
        {"after admission", receipttest::admittedReceipt(), "local_not_sent", false, ReceiptCase::corrupt,
         std::nullopt},
        {"the file is gone", createdReceipt(), "local_not_sent", true, ReceiptCase::missing, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows that start from createdReceipt() share one key, and create refuses a key that
        // already has a file. Without this clean-up the second row would get no holder.
        fs::remove_all(root / "data");
        const Holder holder = created(c.start);
        ASSERT_TRUE(holder);
        if (c.deleteFile) fs::remove(holder->file);
        // Taken before the call so that a refused rejection can be shown to leave the file byte
        // for byte the same. With the file deleted there is nothing to read.
        const std::string before = c.deleteFile ? std::string() : fileBytes(holder->file);

        Completion completion;
        PellamOfficialReceiptHolder::recordRejection(c.rejection, holder, completion.done());
        EXPECT_EQ(caseOf(completion.wait()), c.error);
        EXPECT_EQ(holder->rejectionEvidenceSaved, c.evidenceSaved);
        // An optional without a value compares unequal to true, so both the deleted-file row and
        // the refused rows skip this branch and are told apart by deleteFile.
        if (c.evidenceSaved == true) {
            ASSERT_TRUE(stored());
            EXPECT_EQ(stored()->submissionRejection, c.rejection);
            EXPECT_EQ(holder->value.submissionRejection, c.rejection);
        } else if (c.deleteFile) {
            EXPECT_FALSE(fs::exists(holder->file));
            // The rejection stays in memory although the disk does not have it, so the holder
            // knows more than the file here.
            EXPECT_EQ(holder->value.submissionRejection, c.rejection);
        } else {
            EXPECT_EQ(holder->value, c.start);  // refused before anything changed
            EXPECT_EQ(fileBytes(holder->file), before);
        }
    }
}

TEST_F(ReceiptHolderTest, UpdateRecordsTheSavedFilesOrLeavesTheHolderAlone) {
    const fs::path output = root / "shot-2.mp4";
    const fs::path original = root / "shot-2-original.mp4";
    // Both files need real content, because update looks at the file behind the URL and refuses an
    // empty one.
    putBytes(output, "edited");
    putBytes(original, "download");
    const std::string outputURL = "file://" + output.string();
    const std::string originalURL = "file://" + original.string();
    // Waits for update to finish and returns its error. No value for kept means that no separate
    // original is named.
    const auto update = [](const std::string& file, const std::optional<std::string>& kept, const Holder& h) {
        Completion c;
        PellamOfficialReceiptHolder::update(file, kept, h, c.done());
        return c.wait();
    };

    // No result recorded yet: a saved file cannot be.
    const Holder holder = created(admittedIn("done"));
    ASSERT_TRUE(holder);
    EXPECT_EQ(caseOf(update(outputURL, originalURL, holder)), ReceiptCase::corrupt);
    EXPECT_EQ(holder->value, admittedIn("done"));

    holder->value.remoteResult = JSONValue::object({{"url", "https://files.pellam.app/out/job-1.mp4"}});
    // The result has to be in the receipt before a saved file can be recorded, so the same update
    // that was refused above now passes. It is an ASSERT because the later steps build on it.
    ASSERT_EQ(saved(holder), nullptr);
    EXPECT_EQ(update(outputURL, originalURL, holder), nullptr);
    ASSERT_TRUE(stored());
    EXPECT_EQ(stored()->savedFile, outputURL);
    EXPECT_EQ(stored()->savedOriginal, originalURL);
    // Disk and memory must agree after a successful update, not only in the two file members.
    EXPECT_EQ(*stored(), holder->value);
    EXPECT_TRUE(holder->value.matchesSavedIdentity(outputURL));

    // Another file in place of the recorded one is refused; the file stays as recorded.
    const PellamOfficialReceipt recorded = holder->value;
    const fs::path other = root / "other.mp4";
    putBytes(other, "other");
    EXPECT_EQ(caseOf(update("file://" + other.string(), std::nullopt, holder)), ReceiptCase::evidenceRegression);
    EXPECT_EQ(holder->value, recorded);
    EXPECT_EQ(stored(), recorded);
    // An empty file is not a result.
    putBytes(other, "");
    // With content, this same URL was refused as evidenceRegression. Emptied, it gives corrupt, so
    // the check of the file itself comes before the comparison with the recorded one.
    EXPECT_EQ(caseOf(update("file://" + other.string(), std::nullopt, holder)), ReceiptCase::corrupt);
}

// Uses no fixture and no folder: the answer is worked out from a receipt in memory and from the
// key, digest, account and project of the repeated request.
TEST(PellamOfficialReceiptAnswers, ARepeatedKeyIsAnsweredFromItsReceipt) {
    const PellamOfficialReceipt created = createdReceipt();
    const std::string key = created.idempotencyKey;
    const std::string digest = created.argumentsDigest;
    const std::string account = created.accountID;
    const std::string project = created.projectPath;

    PellamOfficialReceipt priceChanged = createdReceipt();
    priceChanged.submissionRejection = "price_changed";
    PellamOfficialReceipt notSent = createdReceipt();
    notSent.submissionRejection = "local_not_sent";
    struct Case {
        std::string name;
        PellamOfficialReceipt stored;
        PellamOfficialReceiptAnswer::Kind kind;
        // Set only for the rejected rows, the only branch that dereferences it.
        std::optional<std::string> rejection;
    };
    const Case cases[] = {
        {"rejected by the service", priceChanged, PellamOfficialReceiptAnswer::Kind::rejected, "price_changed"},
        {"never sent", notSent, PellamOfficialReceiptAnswer::Kind::rejected, "local_not_sent"},
        {"no job id and no saved file", createdReceipt(), PellamOfficialReceiptAnswer::Kind::unknown, std::nullopt},
        {"a job id", admittedIn("running"), PellamOfficialReceiptAnswer::Kind::recover, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PellamOfficialReceiptAnswer answer =
            PellamOfficialReceiptAnswer::of(c.stored, key, digest, account, project);
        EXPECT_EQ(answer.kind, c.kind);
        const JSONValue& p = answer.payload;
        switch (c.kind) {
        case PellamOfficialReceiptAnswer::Kind::rejected:
            // Nine members are checked below, so the count makes an unexpected extra one fail.
            EXPECT_EQ(p.objectValue()->size(), 9u);
            EXPECT_EQ(*p.stringMember("status"), "not_submitted");
            EXPECT_EQ(*p.stringMember("recovery_state"), "confirmed_not_submitted");
            EXPECT_EQ(*p.stringMember("rejection_code"), *c.rejection);
            EXPECT_EQ(*p.stringMember("idempotency_key"), key);
            EXPECT_EQ(*p["charged"], JSONValue(false));
            EXPECT_EQ(*p["submitted_again"], JSONValue(false));
            EXPECT_EQ(*p.stringMember("local_budget_reconciliation"), "pending");
            EXPECT_EQ(*p["recovery_evidence_saved"], JSONValue(true));
            EXPECT_TRUE(p.stringMember("next_step")->starts_with("The original operation was explicitly rejected"));
            break;
        case PellamOfficialReceiptAnswer::Kind::unknown:
            // Six members, all checked below. Unlike the rejected answer it has no charged and no
            // rejection_code, as the outcome in the cloud is not known.
            EXPECT_EQ(p.objectValue()->size(), 6u);
            EXPECT_EQ(*p.stringMember("status"), "unknown");
            EXPECT_EQ(*p.stringMember("recovery_state"), "cloud_outcome_unknown");
            EXPECT_EQ(*p.stringMember("idempotency_key"), key);
            EXPECT_EQ(*p.stringMember("local_budget_reconciliation"), "pending");
            EXPECT_EQ(*p["submitted_again"], JSONValue(false));
            EXPECT_TRUE(p.stringMember("next_step")->ends_with("No new quote, upload, reservation or POST was made."));
            break;
        case PellamOfficialReceiptAnswer::Kind::recover:
            // Here the kind alone carries the decision and the payload stays null.
            EXPECT_TRUE(p.isNull());
            break;
        }
    }

    // A key that belongs to another account, project, key or request is refused in the AI's words.
    struct Other {
        std::string name, key, digest, account, project;
    };
    // Each row changes exactly one of the four values, so each comparison is tested on its own.
    const Other others[] = {
        {"another project", key, digest, account, "/home/ana/Films/Other.orvik"},
        {"another request", key, std::string(64, 'c'), account, project},
        {"another account", key, digest, "acct2", project},
        {"another key", "k2", digest, account, project},
    };
    for (const Other& o : others) {
        SCOPED_TRACE(o.name);
        try {
            PellamOfficialReceiptAnswer::of(receipttest::admittedReceipt(), o.key, o.digest, o.account, o.project);
            // Reached only when nothing was thrown. It does not end the test, so the remaining
            // rows still run.
            ADD_FAILURE() << "not refused";
        } catch (const tavlen::AIToolFailure& e) {
            // The text is the same for all four mismatches and there are no details, so the answer
            // does not reveal which value differed.
            EXPECT_EQ(e.message(), PellamOfficialReceiptAnswer::differentOperationMessage);
            EXPECT_EQ(e.details(), std::nullopt);
        }
    }
}

}  // namespace
}  // namespace receiptstoretest
