// The stored form of a receipt: its text judged by jq, read back to an equal receipt, the limit
// on its size, and what the reader refuses.
#include "Tavlen/tests/cloud/film/ReceiptFixtures.h"

#include "platform/system/tests/JqJudge.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <gtest/gtest.h>

#include <chrono>
#include <clocale>
#include <cmath>
#include <limits>
#include <string>

namespace receipttest {
namespace {

using mcpkit::JSONError;

// Adds both saved files and the observed settlement to a done receipt. The URLs carry the space as
// %20 while identityOf takes the plain path, so the identity has to be given the decoded name.
// savedOriginalIdentity stays unset here.
PellamOfficialReceipt savedReceipt() {
    PellamOfficialReceipt receipt = doneReceipt();
    receipt.savedFile = "file:///home/ana/Films/Orvik/Generated/Valve%20turn.mp4";
    receipt.savedFileIdentity = identityOf("/home/ana/Films/Orvik/Generated/Valve turn.mp4");
    receipt.savedOriginal = "file:///home/ana/Films/Orvik/Generated/Valve%20turn-original.mp4";
    receipt.localSettlementObserved = true;
    return receipt;
}

TEST(OfficialReceiptForm, JqReadsTheFieldsUnderTheirNamesAndTypes) {
    ORVIK_REQUIRE_TOOL("jq");
    const std::string text = savedReceipt().encodedData();
    // jq's keys sorts the names itself, so this comparison proves which fields are written and
    // says nothing about their order in the text. submissionRejection and savedOriginalIdentity
    // are missing from the list because they are unset.
    EXPECT_EQ(orviktest::jqOf(text, "keys"),
              R"(["accountID","argumentsDigest","billing","folder","idempotencyKey","jobID","kind",)"
              R"("localSettlementObserved","modelID","modelTitle","params","projectPath","remoteResult",)"
              R"("renderDigest","reservedCredits","reservedDay","savedFile","savedFileIdentity","savedOriginal",)"
              R"("serverState","stem","submitted","version"])");
    EXPECT_EQ(orviktest::jqOf(text, "[.version, .reservedCredits, .reservedDay, .submitted, "
                                    ".localSettlementObserved, .params, .billing, .folder] | map(type)"),
              R"(["number","number","number","boolean","boolean","object","object","string"])");
    EXPECT_EQ(orviktest::jqOf(text, "[.version, .reservedCredits, .params.duration, .billing.credits_charged]"),
              "[1,12.5,6,10]");
    EXPECT_EQ(orviktest::jqOf(text, "[.folder, .savedFile, .remoteResult.url]", "-r -c"),
              R"(["file:///home/ana/Films/Orvik/Generated","file:///home/ana/Films/Orvik/Generated/Valve%20turn.mp4",)"
              R"("https://files.pellam.app/out/job_1.mp4"])");
}

TEST(OfficialReceiptForm, TheReservedDayCountsFromTheReferenceDate) {
    ORVIK_REQUIRE_TOOL("jq");
    EXPECT_EQ(PellamOfficialReceipt::referenceDateUnixSeconds, 978'307'200);
    const std::string text = createdReceipt().encodedData();
    // jq's own calendar places the stored seconds, counted from 2001-01-01 00:00:00 UTC.
    const std::string reference = std::to_string(PellamOfficialReceipt::referenceDateUnixSeconds);
    // Adding the offset turns reference seconds into Unix seconds: 788918400 + 978307200 =
    // 1767225600, which is midnight UTC at the start of 2026.
    EXPECT_EQ(orviktest::jqOf(text, ".reservedDay + " + reference + " | todate", "-r"),
              "2026-01-01T00:00:00Z");
    EXPECT_EQ(orviktest::jqOf("0", "978307200 | todate", "-r"), "2001-01-01T00:00:00Z");
}

TEST(OfficialReceiptForm, IsCompactSortedWithSlashesAsTheyAreAndLeavesAbsentFieldsOut) {
    ORVIK_REQUIRE_TOOL("jq");
    const std::string text = createdReceipt().encodedData();
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_EQ(text.find("\\/"), std::string::npos);
    EXPECT_NE(text.find(R"("folder":"file:///home/ana/Films/Orvik/Generated")"), std::string::npos);
    EXPECT_EQ(text.front(), '{');
    // Sorted: jq's own sorted compact form of the text is the text itself.
    EXPECT_EQ(orviktest::jqOf(text, ".", "-S -c"), text);
    // has() tells an absent key from one held as null, and the count of null members covers the
    // fields not named here, so an unset optional cannot slip through as null.
    EXPECT_EQ(orviktest::jqOf(text, "[has(\"jobID\"), has(\"billing\"), has(\"savedFile\"), "
                                    "has(\"submissionRejection\"), ([.[] | select(. == null)] | length)]"),
              "[false,false,false,false,0]");
}

TEST(OfficialReceiptForm, ReadsBackEqualAtEveryStage) {
    PellamOfficialReceipt rejected = createdReceipt();
    rejected.submissionRejection = "local_not_sent";
    PellamOfficialReceipt unusual = savedReceipt();
    // The sum is 0.30000000000000004, which takes 17 significant digits to read back as the same
    // double; a writer that rounds to fewer would break the equality below.
    unusual.reservedCredits = 0.1 + 0.2;  // no short decimal
    unusual.reservedDay = PellamOfficialReceipt::referenceSeconds(std::chrono::system_clock::time_point(
        std::chrono::microseconds(1'767'225'600'123'456)));
    // The line break and the quotes need escapes, and the last character lies beyond U+FFFF, so it
    // takes four bytes in UTF-8 and would need a surrogate pair if escaped.
    unusual.params.emplace("caption", "línea 1\n\"dos\" \u00e9\u4e2d\U0001F600");
    unusual.savedOriginalIdentity = identityOf("/home/ana/Films/Orvik/Generated/Valve turn-original.mp4");
    for (const PellamOfficialReceipt& receipt :
         {createdReceipt(), admittedReceipt(), doneReceipt(), savedReceipt(), rejected, unusual}) {
        SCOPED_TRACE(receipt.encodedData());
        const PellamOfficialReceipt back = PellamOfficialReceipt::decodeData(receipt.encodedData());
        EXPECT_EQ(back, receipt);
        EXPECT_EQ(back.encodedData(), receipt.encodedData());
        EXPECT_NO_THROW(back.validate());
    }
}

TEST(OfficialReceiptForm, TheReferenceDateConvertsBothWays) {
    using std::chrono::system_clock;
    const system_clock::time_point reference{std::chrono::seconds(PellamOfficialReceipt::referenceDateUnixSeconds)};
    EXPECT_EQ(PellamOfficialReceipt::referenceSeconds(reference), 0.0);
    EXPECT_EQ(PellamOfficialReceipt::referenceMoment(0.0), reference);
    EXPECT_EQ(PellamOfficialReceipt::referenceSeconds(reference - std::chrono::milliseconds(1500)), -1.5);
    const system_clock::time_point now{std::chrono::microseconds(1'767'225'600'123'456)};
    const double seconds = PellamOfficialReceipt::referenceSeconds(now);
    EXPECT_DOUBLE_EQ(seconds, newYear2026 + 0.123456);
    const auto back = PellamOfficialReceipt::referenceMoment(seconds);
    ASSERT_TRUE(back);
    // Near 7.9e8 neighbouring doubles lie about 1.2e-7 seconds apart, so the microsecond survives
    // the trip, but a conversion that truncates can land one tick lower; the tolerance allows for
    // that.
    EXPECT_LE(std::chrono::abs(*back - now), std::chrono::microseconds(1));
    // What the clock cannot hold is no moment.
    const double notANumber = std::numeric_limits<double>::quiet_NaN();
    // A clock that counts nanoseconds in 64 bits reaches about 9.2e9 seconds either side of its
    // epoch, so 1e11 falls outside it. NaN compares false with everything, so a range test that
    // asks "too small or too large" would let it through.
    for (double beyond : {1e11, -1e11, notANumber, std::numeric_limits<double>::infinity()})
        EXPECT_EQ(PellamOfficialReceipt::referenceMoment(beyond), std::nullopt) << beyond;
    PellamOfficialReceipt farOff = createdReceipt();
    farOff.reservedDay = 1e12;
    EXPECT_EQ(farOff.reservation(), std::nullopt);
    const auto reservation = createdReceipt().reservation();
    ASSERT_TRUE(reservation);
    EXPECT_EQ(reservation->credits, 12.5);
    EXPECT_EQ(reservation->day, system_clock::time_point(std::chrono::seconds(1'767'225'600)));
}

// A created receipt whose stored form takes exactly `bytes` bytes, padded in a parameter.
PellamOfficialReceipt receiptOfSize(std::size_t bytes) {
    PellamOfficialReceipt receipt = createdReceipt();
    receipt.params.emplace("pad", "");
    // Measures the form with an empty pad and fills the rest. An x needs no escape, so each one
    // adds exactly one byte. The wanted size must be at least this base, because the subtraction
    // is unsigned and would wrap below it.
    const std::size_t base = receipt.encodedData().size();
    receipt.params.insert_or_assign("pad", std::string(bytes - base, 'x'));
    return receipt;
}

TEST(OfficialReceiptForm, TakesAtMost65536Bytes) {
    const PellamOfficialReceipt largest = receiptOfSize(PellamOfficialReceipt::maximumEncodedBytes);
    const std::string text = largest.encodedData();
    EXPECT_EQ(text.size(), 65'536u);
    EXPECT_EQ(PellamOfficialReceipt::decodeData(text), largest);

    PellamOfficialReceipt tooLarge = largest;
    tooLarge.params.insert_or_assign("pad", std::string(65'536, 'x'));
    EXPECT_EQ(receiptFailure([&] { (void)tooLarge.encodedData(); }), ReceiptCase::corrupt);
    // Bytes from disk past the limit are refused before they are parsed.
    const std::string oversized = text + " ";
    // JSON permits trailing white space, so the added space leaves the document well formed and
    // its size is the one ground for refusal.
    ASSERT_EQ(oversized.size(), 65'537u);
    EXPECT_EQ(receiptFailure([&] { (void)PellamOfficialReceipt::decodeData(oversized); }), ReceiptCase::corrupt);
    EXPECT_EQ(receiptFailure([&] { (void)PellamOfficialReceipt::decodeData(""); }), ReceiptCase::corrupt);
}

TEST(OfficialReceiptForm, NumbersJSONCannotHoldAreNeverWritten) {
    PellamOfficialReceipt receipt = createdReceipt();
    receipt.reservedCredits = std::numeric_limits<double>::infinity();
    EXPECT_EQ(receiptFailure([&] { (void)receipt.encodedData(); }), ReceiptCase::corrupt);
    receipt = admittedReceipt();
    receipt.billing = JSONValue::object({{"status", "charged"}, {"credits_charged", std::nan("")}});
    EXPECT_EQ(receiptFailure([&] { (void)receipt.encodedData(); }), ReceiptCase::corrupt);
}

// The stored form of the created receipt with one member replaced (or, with `remove`, taken out).
std::string formWith(const std::string& key, const JSONValue& value, bool remove = false) {
    // Works on the JSON object and not on a receipt, so it can hold types and keys that the
    // receipt has no room for. The object is copied out within this statement, since what it comes
    // from is temporary.
    JSONValue::Object object = *createdReceipt().jsonValue().objectValue();
    // When removing, value is ignored. Otherwise insert_or_assign also adds a key that the created
    // receipt lacks, such as jobID or comment.
    if (remove)
        object.erase(key);
    else
        object.insert_or_assign(key, value);
    return JSONValue(object).encodedData();
}

TEST(OfficialReceiptForm, TheReaderRefusesAnyOtherForm) {
    // Not the record at all: corrupt.
    for (const std::string& text : {std::string("[]"), std::string("\"receipt\""), formWith("comment", "hi")}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(receiptFailure([&] { (void)PellamOfficialReceipt::decodeData(text); }), ReceiptCase::corrupt);
    }
    // A field missing or of the wrong type: the reader's own error, naming the field.
    const std::pair<std::string, std::string> broken[] = {
        {formWith("stem", nullptr, true), "stem"},
        {formWith("version", 1.5), "version"},
        {formWith("submitted", "true"), "submitted"},
        {formWith("params", JSONValue::array({})), "params"},
        {formWith("reservedDay", "2026-01-01"), "reservedDay"},
        {formWith("localSettlementObserved", nullptr, true), "localSettlementObserved"},
        {formWith("jobID", 7), "jobID"},
        {formWith("savedFile", false), "savedFile"},
    };
    // The texts are well-formed JSON with a single field at fault. A near miss is not converted:
    // 1.5 is no version, and the string "true" is no boolean.
    for (const auto& [text, field] : broken) {
        SCOPED_TRACE(text);
        try {
            (void)PellamOfficialReceipt::decodeData(text);
            ADD_FAILURE() << "read";
        } catch (const JSONError& error) {
            // rfind with position 0 can match at the start alone, so 0 means that the message
            // begins with the field name and a colon.
            EXPECT_EQ(std::string(error.what()).rfind(field + ": ", 0), 0u) << error.what();
        } catch (const PellamOfficialReceiptError&) {
            ADD_FAILURE() << "reported as corrupt";
        }
    }
    EXPECT_THROW((void)PellamOfficialReceipt::decodeData("{\"version\":1,"), JSONError);
}

TEST(OfficialReceiptForm, AnOptionalFieldHeldAsNullReadsAsAbsent) {
    // The created receipt has no jobID, so the helper adds the key with a null value, and the
    // result still equals a receipt without one.
    const PellamOfficialReceipt back = PellamOfficialReceipt::decodeData(formWith("jobID", nullptr));
    EXPECT_EQ(back, createdReceipt());
}

// A locale that writes "12,5" changes neither the written numbers nor their reading.
TEST(OfficialReceiptForm, NumbersAreTheSameUnderAGermanLocale) {
    // setlocale returns a pointer into storage that a later call may overwrite, so the name is
    // copied before the locale changes.
    const std::string before = std::setlocale(LC_ALL, nullptr);
    const PellamOfficialReceipt receipt = savedReceipt();
    const std::string text = receipt.encodedData();
    ORVIK_REQUIRE_LOCALE("de_DE.UTF-8");
    const std::string german = receipt.encodedData();
    const PellamOfficialReceipt back = PellamOfficialReceipt::decodeData(german);
    // The locale is process-wide, so it is put back before the comparisons and later tests do not
    // inherit it.
    std::setlocale(LC_ALL, before.c_str());
    EXPECT_EQ(german, text);
    EXPECT_NE(german.find(R"("reservedCredits":12.5)"), std::string::npos) << german;
    EXPECT_EQ(back, receipt);
}

TEST(OfficialReceiptForm, ReadingDoesNotJudgeValidity) {
    // The reader gives back what is there; validate() is what refuses it.
    const PellamOfficialReceipt back = PellamOfficialReceipt::decodeData(formWith("version", 2));
    // 2 is a whole number, which is what the reader asks of this field, so it comes through
    // unchanged, unlike the 1.5 refused above.
    EXPECT_EQ(back.version, 2);
    EXPECT_EQ(receiptFailure([&] { back.validate(); }), ReceiptCase::corrupt);
}

}  // namespace
}  // namespace receipttest
