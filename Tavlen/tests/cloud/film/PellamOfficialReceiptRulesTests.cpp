// The validity rules of a receipt, a row each, and the succession rule between a stored receipt
// and the one proposed to replace it.
#include "Tavlen/tests/cloud/film/ReceiptFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace receipttest {
namespace {

using Change = std::function<void(PellamOfficialReceipt&)>;

// One case of the validity table: change is applied to a copy of base, and valid tells whether
// validate() should accept the outcome. field and what serve the failure trace alone, so a wrong
// label would not fail a test.
struct ValidityRow {
    const char* field;
    const char* what;
    PellamOfficialReceipt base;
    Change change;
    bool valid;
};

// Counts repetitions, not characters or bytes. The account rows use it for an emoji that takes two
// UTF-16 units and four UTF-8 bytes: 80 of them are 160 units in 320 bytes and pass, while 81 are
// 162 units and fail. That ties the limit to UTF-16 units, since neither a count of bytes nor one
// of code points would give both results.
std::string repeated(std::string_view unit, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += unit;
    return text;
}

// NaN compares false with everything, itself included, so a test such as "below 0" does not catch
// it. Rows below put it into reservedCredits, reservedDay and params, where finiteness has to be
// checked separately.
const double notANumber = std::numeric_limits<double>::quiet_NaN();
const double infinity = std::numeric_limits<double>::infinity();

// The three bases are valid as they stand, so in a row expected to fail the change is what makes
// it fail. A new row should likewise break one rule, or it may be refused for another reason than
// its label says.
std::vector<ValidityRow> validityRows() {
    const PellamOfficialReceipt created = createdReceipt();
    const PellamOfficialReceipt admitted = admittedReceipt();
    const PellamOfficialReceipt done = doneReceipt();
    const std::string saved = "file:///home/ana/Films/Orvik/Generated/Valve%20turn.mp4";
    // The path is captured by value because the change outlives this function's locals. The same
    // change serves a refused and an accepted row: a saved file needs a remoteResult, which
    // admitted lacks and done has.
    const auto withSaved = [saved](PellamOfficialReceipt& r) { r.savedFile = saved; };
    // Returns the change that stores the given value, so a row can state its billing inline. The
    // value replaces the whole billing; nothing is merged from the base.
    const auto billed = [](JSONValue billing) { return [billing](PellamOfficialReceipt& r) { r.billing = billing; }; };
    const auto resulted = [](JSONValue result) {
        return [result](PellamOfficialReceipt& r) { r.remoteResult = result; };
    };
    // Rows on single fields come first, then those on how fields depend on one another, then the
    // insides of identities, billing and results. Accepted rows sit beside refused ones to fix a
    // boundary: 128 units of idempotencyKey pass and 129 fail; -0 credits pass, being equal to 0,
    // while -1 fails; a day of -86400, one day before the reference date, passes. The jobID
    // "job..1" fails although its dots are no path component by themselves, so that rule is
    // stricter than one on components.
    return {
        {"version", "1 is the only version", created, [](auto& r) { r.version = 2; }, false},
        {"submitted", "always true", created, [](auto& r) { r.submitted = false; }, false},
        {"accountID", "empty", created, [](auto& r) { r.accountID = ""; }, false},
        {"accountID", "161 UTF-16 units", created, [](auto& r) { r.accountID = std::string(161, 'a'); }, false},
        {"accountID", "160 units as 80 emoji", created, [](auto& r) { r.accountID = repeated("😀", 80); }, true},
        {"accountID", "162 units as 81 emoji", created, [](auto& r) { r.accountID = repeated("😀", 81); }, false},
        {"idempotencyKey", "white space and line breaks only", created, [](auto& r) { r.idempotencyKey = " \n\t"; },
         false},
        {"idempotencyKey", "129 units", created, [](auto& r) { r.idempotencyKey = std::string(129, 'k'); }, false},
        {"idempotencyKey", "128 units", created, [](auto& r) { r.idempotencyKey = std::string(128, 'k'); }, true},
        {"argumentsDigest", "upper-case hex", created,
         [](auto& r) { r.argumentsDigest.replace(10, 6, "ABCDEF"); }, false},
        {"argumentsDigest", "63 digits", created, [](auto& r) { r.argumentsDigest.pop_back(); }, false},
        {"argumentsDigest", "a line break after 64 digits", created, [](auto& r) { r.argumentsDigest += "\n"; },
         false},
        {"renderDigest", "a letter past f", created, [](auto& r) { r.renderDigest[10] = 'g'; }, false},
        {"projectPath", "relative", created, [](auto& r) { r.projectPath = "Films/Pilot.orvik"; }, false},
        {"projectPath", "a \".\" component", created, [](auto& r) { r.projectPath = "/home/ana/./Pilot.orvik"; },
         false},
        {"projectPath", "a trailing slash", created, [](auto& r) { r.projectPath = "/home/ana/Films/"; }, false},
        {"kind", "music is no film kind", created, [](auto& r) { r.kind = "music"; }, false},
        {"kind", "text to video", created, [](auto& r) { r.kind = "text_to_video"; }, true},
        {"modelID", "empty", created, [](auto& r) { r.modelID = ""; }, false},
        {"modelTitle", "empty", created, [](auto& r) { r.modelTitle = ""; }, false},
        {"folder", "a bare path", created, [](auto& r) { r.folder = "/home/ana/Generated"; }, false},
        {"folder", "a query", created, [](auto& r) { r.folder = "file:///home/ana/Generated?x=1"; }, false},
        {"folder", "a fragment", created, [](auto& r) { r.folder = "file:///home/ana/Generated#top"; }, false},
        {"folder", "https", created, [](auto& r) { r.folder = "https://files.pellam.app/x"; }, false},
        {"folder", "a \"..\" component", created, [](auto& r) { r.folder = "file:///home/ana/../Generated"; }, false},
        {"folder", "a host", created, [](auto& r) { r.folder = "file://host/home/ana"; }, false},
        {"folder", "a percent-encoded space", created, [](auto& r) { r.folder = "file:///home/ana/My%20Films"; },
         true},
        {"stem", "empty", created, [](auto& r) { r.stem = ""; }, false},
        {"stem", "\".\"", created, [](auto& r) { r.stem = "."; }, false},
        {"stem", "\"..\"", created, [](auto& r) { r.stem = ".."; }, false},
        {"stem", "a slash", created, [](auto& r) { r.stem = "a/b"; }, false},
        {"stem", "a backslash", created, [](auto& r) { r.stem = "a\\b"; }, false},
        {"reservedCredits", "below 0", created, [](auto& r) { r.reservedCredits = -1; }, false},
        {"reservedCredits", "-0", created, [](auto& r) { r.reservedCredits = -0.0; }, true},
        {"reservedCredits", "NaN", created, [](auto& r) { r.reservedCredits = notANumber; }, false},
        {"reservedCredits", "infinite", created, [](auto& r) { r.reservedCredits = infinity; }, false},
        {"reservedDay", "NaN", created, [](auto& r) { r.reservedDay = notANumber; }, false},
        {"reservedDay", "infinite", created, [](auto& r) { r.reservedDay = -infinity; }, false},
        {"reservedDay", "before the reference date", created, [](auto& r) { r.reservedDay = -86400; }, true},
        {"jobID", "empty", admitted, [](auto& r) { r.jobID = ""; }, false},
        {"jobID", "a slash", admitted, [](auto& r) { r.jobID = "job/1"; }, false},
        {"jobID", "\"..\"", admitted, [](auto& r) { r.jobID = "job..1"; }, false},
        {"jobID", "129 units", admitted, [](auto& r) { r.jobID = std::string(129, 'j'); }, false},
        {"serverState", "an unknown word", admitted, [](auto& r) { r.serverState = "paused"; }, false},
        {"serverState", "cancelled", admitted, [](auto& r) { r.serverState = "cancelled"; }, true},
        {"savedFile", "a bare path", done, [](auto& r) { r.savedFile = "/home/ana/out.mp4"; }, false},
        {"savedOriginal", "a query", done, [](auto& r) { r.savedOriginal = "file:///home/ana/out.mp4?v=2"; }, false},
        {"params", "a forbidden key in another case", created,
         [](auto& r) { r.params.emplace("Prompt", "a pilot"); }, false},
        {"params", "\"token\" deep inside, in any case", created,
         [](auto& r) {
             // Buries the forbidden name in an object within an array within an object, so the
             // search has to descend through both kinds of container and to ignore case. In the
             // next row U+212A stands in for the k: Unicode lower-casing maps it to a plain k,
             // whereas folding ASCII letters alone would miss it.
             r.params.emplace("look", JSONValue::object({{"layers", JSONValue::array({JSONValue::object(
                                                                        {{"ToKeN", "secret"}})})}}));
         },
         false},
        {"params", "\"key\" spelt with the Kelvin sign", created,
         [](auto& r) { r.params.emplace("\u212Aey", "secret"); }, false},
        {"params", "a number that is not finite", created, [](auto& r) { r.params.emplace("fps", notANumber); },
         false},
        {"params", "a harmless nested object", created,
         [](auto& r) { r.params.emplace("controls", JSONValue::object({{"camera", "static"}})); }, true},
        {"billing", "a forbidden key", admitted,
         billed(JSONValue::object({{"status", "reserved"}, {"authorization", "Bearer x"}})), false},
        {"remoteResult", "a number that is not finite", done,
         resulted(JSONValue::object({{"url", "https://files.pellam.app/a.mp4"}, {"fps", infinity}})), false},
        {"serverState", "without a job id", created, [](auto& r) { r.serverState = "queued"; }, false},
        {"billing", "without a job id", created,
         [](auto& r) { r.billing = JSONValue::object({{"status", "reserved"}}); }, false},
        {"remoteResult", "without a job id", created,
         [](auto& r) { r.remoteResult = JSONValue::object({{"url", "https://files.pellam.app/a.mp4"}}); }, false},
        {"submissionRejection", "local_not_sent without job fields", created,
         [](auto& r) { r.submissionRejection = "local_not_sent"; }, true},
        {"submissionRejection", "local_not_sent with a job id", admitted,
         [](auto& r) {
             r.submissionRejection = "local_not_sent";
             // State and billing are cleared so that the job id alone contradicts the rejection;
             // left in place, they could be what gets refused.
             r.serverState.reset();
             r.billing.reset();
         },
         false},
        {"submissionRejection", "a code that proves no charge", created,
         [](auto& r) { r.submissionRejection = "insufficient_credits"; }, true},
        {"submissionRejection", "a code that proves nothing", created,
         [](auto& r) { r.submissionRejection = "server_error"; }, false},
        {"savedFile", "without a result", admitted, withSaved, false},
        {"savedFile", "with a result", done, withSaved, true},
        {"savedOriginal", "without a result", admitted,
         [saved](auto& r) { r.savedOriginal = saved; }, false},
        {"savedFileIdentity", "without its file", done,
         [saved](auto& r) { r.savedFileIdentity = identityOf("/home/ana/Films/Orvik/Generated/Valve turn.mp4"); },
         false},
        {"savedFileIdentity", "of its file", done,
         [saved](auto& r) {
             // The URL's %20 stands for the space in the plain path, so the two name the same file
             // once decoded. Comparing the raw strings would refuse this pair.
             r.savedFile = saved;
             r.savedFileIdentity = identityOf("/home/ana/Films/Orvik/Generated/Valve turn.mp4");
         },
         true},
        {"savedFileIdentity", "of another path", done,
         [saved](auto& r) {
             r.savedFile = saved;
             r.savedFileIdentity = identityOf("/home/ana/other.mp4");
         },
         false},
        {"savedOriginalIdentity", "bytes \"0\"", done,
         [](auto& r) {
             // savedOriginal names the same path that the identity is made from, which leaves the
             // altered member to decide the outcome. This row and the four after it share the
             // setup.
             r.savedOriginal = "file:///tmp/o.mp4";
             JSONValue::Object identity = *identityOf("/tmp/o.mp4").objectValue();
             // The size is text that parses as a number but is not positive, so an identity cannot
             // describe an empty file.
             identity.insert_or_assign("bytes", "0");
             r.savedOriginalIdentity = JSONValue(identity);
         },
         false},
        {"savedOriginalIdentity", "bytes \"+12\"", done,
         [](auto& r) {
             r.savedOriginal = "file:///tmp/o.mp4";
             JSONValue::Object identity = *identityOf("/tmp/o.mp4").objectValue();
             // A leading plus sign does not make the text invalid, so the rule is looser than
             // "digits alone"; tightening it would refuse a form that is accepted now.
             identity.insert_or_assign("bytes", "+12");
             r.savedOriginalIdentity = JSONValue(identity);
         },
         true},
        {"savedOriginalIdentity", "a sixth key", done,
         [](auto& r) {
             r.savedOriginal = "file:///tmp/o.mp4";
             JSONValue::Object identity = *identityOf("/tmp/o.mp4").objectValue();
             // emplace adds a key beside the expected five. The set of keys is closed, so an extra
             // fact is refused and not ignored.
             identity.emplace("owner", "ana");
             r.savedOriginalIdentity = JSONValue(identity);
         },
         false},
        {"savedOriginalIdentity", "a device past 64 bits", done,
         [](auto& r) {
             r.savedOriginal = "file:///tmp/o.mp4";
             JSONValue::Object identity = *identityOf("/tmp/o.mp4").objectValue();
             // The value is 2 to the power 64, one more than the largest unsigned 64-bit number,
             // 18446744073709551615. As text it keeps its digits, whereas a double cannot tell
             // neighbouring integers of this size apart.
             identity.insert_or_assign("device", "18446744073709551616");
             r.savedOriginalIdentity = JSONValue(identity);
         },
         false},
        {"savedOriginalIdentity", "a modification time as text", done,
         [](auto& r) {
             r.savedOriginal = "file:///tmp/o.mp4";
             JSONValue::Object identity = *identityOf("/tmp/o.mp4").objectValue();
             identity.insert_or_assign("modified", "yesterday");
             r.savedOriginalIdentity = JSONValue(identity);
         },
         false},
        {"billing", "not an object", admitted, billed("charged"), false},
        {"billing", "without a status", admitted, billed(JSONValue::object({{"credits_charged", 3}})), false},
        {"billing", "an unknown status", admitted, billed(JSONValue::object({{"status", "paid"}})), false},
        {"billing", "a key outside the billing keys", admitted,
         billed(JSONValue::object({{"status", "reserved"}, {"note", "x"}})), false},
        {"billing", "an object value", admitted,
         billed(JSONValue::object({{"status", "reserved"}, {"provider_outcome", JSONValue::object({})}})), false},
        {"billing", "credits_charged -1", admitted,
         billed(JSONValue::object({{"status", "charged"}, {"credits_charged", -1}})), false},
        {"billing", "credits_charged null", admitted,
         billed(JSONValue::object({{"status", "charged"}, {"credits_charged", nullptr}})), true},
        {"billing", "credits_refunded as text", admitted,
         billed(JSONValue::object({{"status", "refunded"}, {"credits_refunded", "3"}})), false},
        {"remoteResult", "an ftp url", done, resulted(JSONValue::object({{"url", "ftp://files.pellam.app/a.mp4"}})),
         false},
        {"remoteResult", "a user name in the url", done,
         resulted(JSONValue::object({{"url", "https://ana@files.pellam.app/a.mp4"}})), false},
        {"remoteResult", "a password in the url", done,
         resulted(JSONValue::object({{"url", "https://:pw@files.pellam.app/a.mp4"}})), false},
        {"remoteResult", "a width but no url", done, resulted(JSONValue::object({{"width", 1280}})), false},
        {"remoteResult", "a url without a host", done, resulted(JSONValue::object({{"url", "https:///a.mp4"}})),
         false},
        {"remoteResult", "a scheme in capitals", done,
         resulted(JSONValue::object({{"url", "HTTPS://files.pellam.app/a.mp4"}})), false},
        {"remoteResult", "an http url on a loopback port", done,
         resulted(JSONValue::object({{"url", "http://127.0.0.1:8443/a.mp4"}})), true},
        {"remoteResult", "a key outside the result keys", done,
         resulted(JSONValue::object({{"url", "https://files.pellam.app/a.mp4"}, {"words", "x"}})), false},
        {"remoteResult", "an array value", done,
         resulted(JSONValue::object({{"url", "https://files.pellam.app/a.mp4"}, {"seed", JSONValue::array({1})}})),
         false},
    };
}

TEST(OfficialReceiptValidity, TheStagesOfAnOperationAreValidAsTheyStand) {
    // The table test rests on this: if a base were invalid, rows expected to be refused would
    // succeed whatever their change did.
    for (const PellamOfficialReceipt& receipt : {createdReceipt(), admittedReceipt(), doneReceipt()})
        EXPECT_NO_THROW(receipt.validate());
}

TEST(OfficialReceiptValidity, EachRuleRefusesWhatBreaksItAsCorrupt) {
    for (const ValidityRow& row : validityRows()) {
        SCOPED_TRACE(std::string(row.field) + ": " + row.what);
        PellamOfficialReceipt receipt = row.base;
        row.change(receipt);
        const auto failure = receiptFailure([&] { receipt.validate(); });
        // The refused branch is wrapped in std::optional explicitly, because std::nullopt and a
        // bare ReceiptCase have no common type for the conditional operator.
        const std::optional<ReceiptCase> expected =
            row.valid ? std::nullopt : std::optional<ReceiptCase>(ReceiptCase::corrupt);
        EXPECT_EQ(failure, expected);
    }
}

TEST(OfficialReceiptValidity, TheRefusalSaysWhatToDoAndThatNothingIsSubmittedAgain) {
    PellamOfficialReceipt receipt = createdReceipt();
    receipt.stem = "..";
    try {
        receipt.validate();
        FAIL() << "an invalid receipt passed";
    } catch (const PellamOfficialReceiptError& error) {
        EXPECT_STREQ(error.what(),
                     "The official submission receipt is invalid. Preserve it and investigate the original "
                     "operation; do not submit again.");
    }
}

TEST(OfficialReceiptError, EachCaseCarriesItsFixedText) {
    const std::pair<ReceiptCase, const char*> cases[] = {
        {ReceiptCase::corrupt,
         "The official submission receipt is invalid. Preserve it and investigate the original operation; do not "
         "submit again."},
        {ReceiptCase::alreadyExists,
         "This official operation was already recorded. Recover the original job; do not submit again."},
        {ReceiptCase::missing, "The original official receipt is missing. Do not recreate it or submit again."},
        {ReceiptCase::identityMismatch,
         "This receipt is bound to a different original operation or server job. Do not overwrite or resubmit it."},
        {ReceiptCase::evidenceRegression,
         "A receipt update would discard known result or settlement evidence. Preserve the original record."},
    };
    // The text is reached by two routes, what() and the static description(), and both have to
    // match the table in full, so rewording a message means changing it here as well.
    for (const auto& [which, text] : cases) {
        const PellamOfficialReceiptError error(which);
        EXPECT_EQ(error.which(), which);
        EXPECT_STREQ(error.what(), text);
        EXPECT_EQ(PellamOfficialReceiptError::description(which), text);
    }
}

// ---------------------------------------------------------------- succession

struct SuccessionRow {
    const char* what;
    PellamOfficialReceipt stored;
    Change change;  // from the stored receipt to the proposed one
    // No value means that the proposal may replace the stored receipt; otherwise this is the case
    // with which checkSucceeds() refuses it.
    std::optional<ReceiptCase> expected;
};

JSONValue billingWith(std::initializer_list<std::pair<std::string, JSONValue>> members) {
    return JSONValue::object(members);
}

// Derives further stored receipts from the three stages and pairs them with changes. A proposal
// starts as a copy of its stored receipt, so whatever a change does not touch is equal on both
// sides.
std::vector<SuccessionRow> successionRows() {
    const PellamOfficialReceipt created = createdReceipt();
    const PellamOfficialReceipt admitted = admittedReceipt();
    const PellamOfficialReceipt done = doneReceipt();
    PellamOfficialReceipt refunded = done;
    // A charge of 7 with 3 given back. The refund rows move that 3 up to 5, down to 2 or away: the
    // amount may stay or grow, but not shrink or vanish.
    refunded.billing = billingWith({{"status", "refunded"}, {"credits_charged", 7}, {"credits_refunded", 3}});
    PellamOfficialReceipt notCharged = done;
    notCharged.serverState = "failed";
    // States that nothing was charged. From here a later charge of 3 is refused, while a second
    // not_charged billing with other members passes, so it is the outcome that is kept and not the
    // exact object.
    notCharged.billing = billingWith({{"status", "not_charged"}, {"credits_charged", 0}});
    PellamOfficialReceipt settled = done;
    settled.localSettlementObserved = true;
    PellamOfficialReceipt rejected = created;
    rejected.submissionRejection = "local_not_sent";
    PellamOfficialReceipt saved = done;
    saved.savedFile = "file:///tmp/out.mp4";
    saved.savedFileIdentity = identityOf("/tmp/out.mp4");
    saved.savedOriginal = "file:///tmp/out-original.mp4";
    const auto withRefund = [](JSONValue refund) {
        return [refund](PellamOfficialReceipt& r) {
            // Takes the object out, edits the copy and stores it back, so the other billing
            // members stay as they were. The receipt must have a billing that is an object, as
            // refunded does. A null refund removes the key and is not stored as null.
            JSONValue::Object billing = *r.billing->objectValue();
            if (refund.isNull())
                billing.erase("credits_refunded");
            else
                billing.insert_or_assign("credits_refunded", refund);
            r.billing = JSONValue(billing);
        };
    };
    const auto withResult = [](std::string key, JSONValue value) {
        return [key, value](PellamOfficialReceipt& r) {
            // The same copy, edit and store for one member of the result, so the base needs a
            // remoteResult, as done has. The rows draw a line between members: width may neither
            // change nor go, caption_status may change but not go, and a new member such as fps
            // may be added.
            JSONValue::Object result = *r.remoteResult->objectValue();
            if (value.isNull())
                result.erase(key);
            else
                result.insert_or_assign(key, value);
            r.remoteResult = JSONValue(result);
        };
    };
    const auto mismatch = ReceiptCase::identityMismatch;
    const auto regression = ReceiptCase::evidenceRegression;
    // The first block varies what identifies the operation, where a small difference is still a
    // mismatch: 12.500000001 credits are not 12.5, and one second more in reservedDay is another
    // day. The replacements must stay valid, as the hex digits put into the digests do, since an
    // invalid proposal is reported as corrupt before identity is looked at. Later rows keep the
    // operation and vary its evidence. Among server states, running may fall back to queued, but
    // done may go back to neither, though it may turn into failed.
    return {
        {"the same receipt", done, [](auto&) {}, std::nullopt},
        {"an invalid proposal", done, [](auto& r) { r.serverState = "paused"; }, ReceiptCase::corrupt},
        {"another account", done, [](auto& r) { r.accountID = "acct2"; }, mismatch},
        {"another project", done, [](auto& r) { r.projectPath = "/home/ana/Other.orvik"; }, mismatch},
        {"another key", done, [](auto& r) { r.idempotencyKey = "k2"; }, mismatch},
        {"other arguments", done, [](auto& r) { r.argumentsDigest[0] = '1'; }, mismatch},
        {"another render", done, [](auto& r) { r.renderDigest[0] = '0'; }, mismatch},
        {"another kind", done, [](auto& r) { r.kind = "text_to_video"; }, mismatch},
        {"another model", done, [](auto& r) { r.modelID = "veo-fast"; }, mismatch},
        {"another model title", done, [](auto& r) { r.modelTitle = "MiniMax H3 Fast"; }, mismatch},
        {"other params", done, [](auto& r) { r.params.insert_or_assign("duration", 10); }, mismatch},
        {"another folder", done, [](auto& r) { r.folder = "file:///home/ana/Elsewhere"; }, mismatch},
        {"another stem", done, [](auto& r) { r.stem = "Valve turn 2"; }, mismatch},
        {"credits a hair apart", done, [](auto& r) { r.reservedCredits = 12.500000001; }, mismatch},
        {"another day", done, [](auto& r) { r.reservedDay += 1; }, mismatch},
        {"another job", done, [](auto& r) { r.jobID = "job_2"; }, mismatch},
        {"a job id gained", created,
         [](auto& r) {
             // Going from no job id to one is progress, while replacing job_1 by job_2, in the row
             // before, is a mismatch. The id binds the receipt from the moment it is known.
             r.jobID = "job_1";
             r.serverState = "queued";
         },
         std::nullopt},
        {"the settlement forgotten", settled, [](auto& r) { r.localSettlementObserved = false; }, regression},
        {"the settlement observed", done, [](auto& r) { r.localSettlementObserved = true; }, std::nullopt},
        {"the rejection changed", rejected, [](auto& r) { r.submissionRejection = "too_many_jobs"; }, regression},
        {"the rejection dropped", rejected, [](auto& r) { r.submissionRejection.reset(); }, regression},
        {"the saved file changed", saved,
         [](auto& r) {
             r.savedFile = "file:///tmp/other.mp4";
             // The identity moves along with the file. Left at /tmp/out.mp4 it would contradict
             // the new URL, and the proposal would be refused as corrupt before the change of
             // evidence was seen.
             r.savedFileIdentity = identityOf("/tmp/other.mp4");
         },
         regression},
        {"the saved file's identity changed", saved,
         [](auto& r) {
             JSONValue::Object identity = *r.savedFileIdentity->objectValue();
             // Path and URL still agree, so the proposal is valid in itself; a new modification
             // time alone counts as changed evidence.
             identity.insert_or_assign("modified", 1767225700.0);
             r.savedFileIdentity = JSONValue(identity);
         },
         regression},
        {"the original dropped", saved, [](auto& r) { r.savedOriginal.reset(); }, regression},
        {"an identity added to the original", saved,
         [](auto& r) { r.savedOriginalIdentity = identityOf("/tmp/out-original.mp4"); }, std::nullopt},
        {"the billing dropped", admitted, [](auto& r) { r.billing.reset(); }, regression},
        {"done, then running", done, [](auto& r) { r.serverState = "running"; }, regression},
        {"done, then queued", done, [](auto& r) { r.serverState = "queued"; }, regression},
        {"done, then no state", done, [](auto& r) { r.serverState.reset(); }, regression},
        {"done, then failed", done, [](auto& r) { r.serverState = "failed"; }, std::nullopt},
        {"running, then queued", admitted, [](auto& r) { r.serverState = "queued"; }, std::nullopt},
        {"a confirmed charge, then reserved", done,
         [](auto& r) { r.billing = billingWith({{"status", "reserved"}, {"credits_reserved", 12.5}}); }, regression},
        {"a confirmed charge, then under review", done,
         [](auto& r) {
             // The status and the charge of 10 are those already stored, but review_required puts
             // the charge in doubt, which is a step back from a confirmed one. The row after this
             // goes from 10 to a refunded billing with a charge of 4 and is accepted, so a
             // confirmed amount may give way to another confirmed amount.
             r.billing = billingWith({{"status", "charged"}, {"credits_charged", 10}, {"review_required", true}});
         },
         regression},
        {"a confirmed charge, then another one", done,
         [](auto& r) { r.billing = billingWith({{"status", "refunded"}, {"credits_charged", 4}}); }, std::nullopt},
        {"no charge, then a charge", notCharged,
         [](auto& r) { r.billing = billingWith({{"status", "charged"}, {"credits_charged", 3}}); }, regression},
        {"no charge, still none", notCharged,
         [](auto& r) { r.billing = billingWith({{"status", "not_charged"}, {"no_refund_reason", "none"}}); },
         std::nullopt},
        {"a refund of 3, then 3", refunded, withRefund(3), std::nullopt},
        {"a refund of 3, then 5", refunded, withRefund(5), std::nullopt},
        {"a refund of 3, then 2", refunded, withRefund(2), regression},
        {"a refund of 3, then none", refunded, withRefund(nullptr), regression},
        {"a result's width changed", done, withResult("width", 1920), regression},
        {"a result's width dropped", done, withResult("width", nullptr), regression},
        {"a result's caption status changed", done, withResult("caption_status", "ready"), std::nullopt},
        {"a result's caption status dropped", done, withResult("caption_status", nullptr), regression},
        {"a result gaining a fact", done, withResult("fps", 24), std::nullopt},
        {"the result dropped", done, [](auto& r) { r.remoteResult.reset(); }, regression},
    };
}

TEST(OfficialReceiptSuccession, KeepsTheOperationAndEveryPieceOfEvidence) {
    for (const SuccessionRow& row : successionRows()) {
        SCOPED_TRACE(row.what);
        // A stored receipt that broke a rule of its own would make the row meaningless, so this
        // stops the whole test and not just the row.
        ASSERT_NO_THROW(row.stored.validate());
        PellamOfficialReceipt proposed = row.stored;
        row.change(proposed);
        // The call is made on the proposed receipt with the stored one as its argument; swapped,
        // an added fact would look like a lost one.
        EXPECT_EQ(receiptFailure([&] { proposed.checkSucceeds(row.stored); }), row.expected);
    }
}

TEST(OfficialReceiptSuccession, ChecksTheOperationBeforeTheEvidence) {
    // Both a foreign account and a forgotten settlement: the operation's identity decides.
    PellamOfficialReceipt stored = doneReceipt();
    stored.localSettlementObserved = true;
    PellamOfficialReceipt proposed = stored;
    proposed.accountID = "acct2";
    proposed.localSettlementObserved = false;
    EXPECT_EQ(receiptFailure([&] { proposed.checkSucceeds(stored); }), ReceiptCase::identityMismatch);
    // Both invalid and foreign: validity comes first.
    proposed.stem = "";
    // The foreign account and the forgotten settlement are still in place, so one proposal with
    // three faults shows the order of the checks: validity, then operation, then evidence.
    EXPECT_EQ(receiptFailure([&] { proposed.checkSucceeds(stored); }), ReceiptCase::corrupt);
}

}  // namespace
}  // namespace receipttest
