/*
 * Converts the receipt of an official submission to and from its stored JSON, and checks the dates
 * and file records kept in it. Writing runs from jsonValue through encodedData to bytes, reading
 * from decodeData through decode, and both ways share one size limit and one set of keys. Data
 * that is unusable as a whole is refused with PellamOfficialReceiptError, but a missing or
 * mistyped field with JSONError, so a caller that reads has to expect both. The remaining
 * functions translate the stored day to a clock moment and test file URLs and file identities.
 */
#include "Tavlen/cloud/film/PellamOfficialReceipt.h"

#include "core/media/FileURL.h"
#include "mcp-kit/MCPBridge.h"

#include <array>
#include <cmath>
#include <limits>
#include <utility>

namespace tavlen {

using mcpkit::JSONError;
using mcpkit::JSONValue;

// ---------------------------------------------------------------- the error

PellamOfficialReceiptError::PellamOfficialReceiptError(Case which)
    : std::runtime_error(description(which)), which_(which) {}

// The texts are picked by the number of the case, so their order must follow the enumerators. The
// array is static, which keeps the returned reference valid; a number past the fifth text makes at
// throw std::out_of_range.
const std::string& PellamOfficialReceiptError::description(Case which) {
    static const std::array<std::string, 5> texts{
        "The official submission receipt is invalid. Preserve it and investigate the original operation; do not "
        "submit again.",
        "This official operation was already recorded. Recover the original job; do not submit again.",
        "The original official receipt is missing. Do not recreate it or submit again.",
        "This receipt is bound to a different original operation or server job. Do not overwrite or resubmit it.",
        "A receipt update would discard known result or settlement evidence. Preserve the original record.",
    };
    return texts.at(static_cast<std::size_t>(which));
}

namespace {

using ReceiptCase = PellamOfficialReceiptError::Case;

// The 25 keys of the stored form, each exactly as the field is named.
constexpr std::array<std::string_view, 25> receiptFieldNames{
    "version",         "accountID",       "projectPath",         "idempotencyKey",
    "argumentsDigest", "renderDigest",    "kind",                "modelID",
    "modelTitle",      "params",          "folder",              "stem",
    "reservedCredits", "reservedDay",     "submitted",           "submissionRejection",
    "jobID",           "serverState",     "billing",             "remoteResult",
    "savedFile",       "savedOriginal",   "savedFileIdentity",   "savedOriginalIdentity",
    "localSettlementObserved",
};

// Never returns, which is why the readers below can dereference their value straight after the
// test that calls it.
[[noreturn]] void refuseReceiptField(std::string_view key, std::string_view what) {
    throw JSONError(std::string(key) + ": " + std::string(what) + " is required.");
}

// A null pointer means the key is not there. A stored JSON null comes back as a pointer to a null
// value, which the required readers then refuse as the wrong type.
const JSONValue* receiptMember(const JSONValue::Object& object, std::string_view key) {
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &found->second;
}

// An optional member: missing or null is absent, as the platform's own decoder takes it.
const JSONValue* optionalReceiptMember(const JSONValue::Object& object, std::string_view key) {
    const JSONValue* value = receiptMember(object, key);
    return value && !value->isNull() ? value : nullptr;
}

std::string requiredReceiptText(const JSONValue::Object& object, std::string_view key) {
    const JSONValue* value = receiptMember(object, key);
    if (!value || !value->isString()) refuseReceiptField(key, "a string");
    return *value->stringValue();
}

// Only a missing or null member is absent. A number or an object under the key is refused, so a
// damaged field does not pass for an empty one.
std::optional<std::string> optionalReceiptText(const JSONValue::Object& object, std::string_view key) {
    const JSONValue* value = optionalReceiptMember(object, key);
    if (!value) return std::nullopt;
    if (!value->isString()) refuseReceiptField(key, "a string");
    return *value->stringValue();
}

double requiredReceiptNumber(const JSONValue::Object& object, std::string_view key) {
    const JSONValue* value = receiptMember(object, key);
    if (!value || !value->isNumber()) refuseReceiptField(key, "a number");
    return *value->doubleValue();
}

bool requiredReceiptFlag(const JSONValue::Object& object, std::string_view key) {
    const JSONValue* value = receiptMember(object, key);
    if (!value || !value->isBool()) refuseReceiptField(key, "true or false");
    return *value->boolValue();
}

// Takes any JSON type as it stands, without looking at its shape.
std::optional<JSONValue> optionalReceiptJSON(const JSONValue::Object& object, std::string_view key) {
    const JSONValue* value = optionalReceiptMember(object, key);
    if (!value) return std::nullopt;
    return *value;
}

// Nanoseconds from 1970 to the reference date.
constexpr std::int64_t referenceDateNanoseconds = PellamOfficialReceipt::referenceDateUnixSeconds * 1'000'000'000;

}  // namespace

// ---------------------------------------------------------------- the stored form

JSONValue PellamOfficialReceipt::jsonValue() const {
    // A number JSON cannot hold would be written as nothing readable.
    if (!std::isfinite(reservedCredits) || !std::isfinite(reservedDay))
        throw PellamOfficialReceiptError(ReceiptCase::corrupt);
    // These sixteen members are always written; with the nine optional ones below they make up the
    // 25 names decode knows. A new field needs its place here, in receiptFieldNames and in decode,
    // since a key written but not listed would make the receipt unreadable.
    JSONValue::Object object{
        {"version", JSONValue(version)},
        {"accountID", accountID},
        {"projectPath", projectPath},
        {"idempotencyKey", idempotencyKey},
        {"argumentsDigest", argumentsDigest},
        {"renderDigest", renderDigest},
        {"kind", kind},
        {"modelID", modelID},
        {"modelTitle", modelTitle},
        {"params", JSONValue(params)},
        {"folder", folder},
        {"stem", stem},
        {"reservedCredits", reservedCredits},
        {"reservedDay", reservedDay},
        {"submitted", submitted},
        {"localSettlementObserved", localSettlementObserved},
    };
    // An empty optional leaves its key out, which decode reads back as absent. A held JSON null is
    // written as null and also reads back as absent.
    const auto put = [&object](std::string_view key, const auto& value) {
        if (value) object.emplace(std::string(key), JSONValue(*value));
    };
    put("submissionRejection", submissionRejection);
    put("jobID", jobID);
    put("serverState", serverState);
    put("billing", billing);
    put("remoteResult", remoteResult);
    put("savedFile", savedFile);
    put("savedOriginal", savedOriginal);
    put("savedFileIdentity", savedFileIdentity);
    put("savedOriginalIdentity", savedOriginalIdentity);
    return JSONValue(std::move(object));
}

std::string PellamOfficialReceipt::encodedData() const {
    std::string bytes;
    try {
        // A refusal thrown by jsonValue for the credits or the day is already a
        // PellamOfficialReceiptError, so it passes the catch below unchanged.
        bytes = jsonValue().encodedData();
    } catch (const JSONError&) {
        // A non-finite number somewhere in the held JSON.
        throw PellamOfficialReceiptError(ReceiptCase::corrupt);
    }
    // The same limit as in decodeData, so a receipt too large to be read back is refused before
    // its bytes are handed out. A size of exactly the maximum passes.
    if (bytes.size() > maximumEncodedBytes) throw PellamOfficialReceiptError(ReceiptCase::corrupt);
    return bytes;
}

PellamOfficialReceipt PellamOfficialReceipt::decode(const JSONValue& value) {
    const JSONValue::Object* object = value.objectValue();
    if (!object) throw PellamOfficialReceiptError(ReceiptCase::corrupt);
    // An unknown key refuses the whole receipt. The struct has no place for it, so ignoring it
    // would lose its value at the next write.
    for (const auto& [key, member] : *object) {
        bool known = false;
        for (std::string_view name : receiptFieldNames) known = known || name == key;
        if (!known) throw PellamOfficialReceiptError(ReceiptCase::corrupt);
    }

    PellamOfficialReceipt receipt;
    const JSONValue* version = receiptMember(*object, "version");
    // Any whole number is taken here; the version is not compared with a supported one.
    const std::optional<std::int64_t> whole = version ? version->intValue() : std::nullopt;
    if (!whole) refuseReceiptField("version", "a whole number");
    receipt.version = *whole;
    receipt.accountID = requiredReceiptText(*object, "accountID");
    receipt.projectPath = requiredReceiptText(*object, "projectPath");
    receipt.idempotencyKey = requiredReceiptText(*object, "idempotencyKey");
    receipt.argumentsDigest = requiredReceiptText(*object, "argumentsDigest");
    receipt.renderDigest = requiredReceiptText(*object, "renderDigest");
    receipt.kind = requiredReceiptText(*object, "kind");
    receipt.modelID = requiredReceiptText(*object, "modelID");
    receipt.modelTitle = requiredReceiptText(*object, "modelTitle");
    const JSONValue* params = receiptMember(*object, "params");
    // An empty object is accepted, but the member itself must be there, and null does not stand
    // for an empty one.
    if (!params || !params->isObject()) refuseReceiptField("params", "an object");
    receipt.params = *params->objectValue();
    receipt.folder = requiredReceiptText(*object, "folder");
    receipt.stem = requiredReceiptText(*object, "stem");
    receipt.reservedCredits = requiredReceiptNumber(*object, "reservedCredits");
    receipt.reservedDay = requiredReceiptNumber(*object, "reservedDay");
    receipt.submitted = requiredReceiptFlag(*object, "submitted");
    receipt.submissionRejection = optionalReceiptText(*object, "submissionRejection");
    receipt.jobID = optionalReceiptText(*object, "jobID");
    receipt.serverState = optionalReceiptText(*object, "serverState");
    receipt.billing = optionalReceiptJSON(*object, "billing");
    receipt.remoteResult = optionalReceiptJSON(*object, "remoteResult");
    receipt.savedFile = optionalReceiptText(*object, "savedFile");
    receipt.savedOriginal = optionalReceiptText(*object, "savedOriginal");
    receipt.savedFileIdentity = optionalReceiptJSON(*object, "savedFileIdentity");
    receipt.savedOriginalIdentity = optionalReceiptJSON(*object, "savedOriginalIdentity");
    receipt.localSettlementObserved = requiredReceiptFlag(*object, "localSettlementObserved");
    return receipt;
}

PellamOfficialReceipt PellamOfficialReceipt::decodeData(std::string_view bytes) {
    // The size is tested before parsing, so no work is spent on text over the limit.
    if (bytes.empty() || bytes.size() > maximumEncodedBytes) throw PellamOfficialReceiptError(ReceiptCase::corrupt);
    return decode(JSONValue::decode(bytes));
}

// ---------------------------------------------------------------- the reference date

double PellamOfficialReceipt::referenceSeconds(Clock::time_point moment) {
    // Whole nanoseconds first, so a moment near today keeps its microseconds.
    const std::int64_t nanoseconds =
        std::chrono::duration_cast<std::chrono::nanoseconds>(moment.time_since_epoch()).count();
    // The nanoseconds since the reference date are split into seconds and remainder, as a double
    // holds whole numbers exactly only up to 2^53, about 9.0e15, and a count of some decades in
    // nanoseconds is well above that.
    const std::int64_t sinceReference = nanoseconds - referenceDateNanoseconds;
    // Division cuts toward zero and the remainder takes the same sign, so both parts agree:
    // 1,500,000,000 gives 1 + 0.5 = 1.5, and -1,500,000,000 gives -1 - 0.5 = -1.5.
    return static_cast<double>(sinceReference / 1'000'000'000) +
           static_cast<double>(sinceReference % 1'000'000'000) / 1e9;
}

std::optional<PellamOfficialReceipt::Clock::time_point> PellamOfficialReceipt::referenceMoment(double seconds) {
    // NaN has to be turned away before the limit test below, since a comparison with it is false
    // and would let it through to the cast.
    if (!std::isfinite(seconds)) return std::nullopt;
    const double sinceUnix = seconds + static_cast<double>(referenceDateUnixSeconds);
    // The clock counts nanoseconds in 64 bits: about 292 years either side of 1970.
    constexpr double limit = 9.2e9;
    if (std::fabs(sinceUnix) >= limit) return std::nullopt;
    // floor rounds down before the reference date too, so the fraction is not negative: -1.5 gives
    // whole -2 and a fraction of 500,000,000. Should rounding bring the fraction to a full
    // 1,000,000,000, the sum simply carries it into the next second.
    const std::int64_t whole = static_cast<std::int64_t>(std::floor(seconds));
    const auto fraction = static_cast<std::int64_t>(std::llround((seconds - static_cast<double>(whole)) * 1e9));
    const std::chrono::nanoseconds since{referenceDateNanoseconds + whole * 1'000'000'000 + fraction};
    // The clock's own tick may be coarser than a nanosecond, depending on the platform; the cast
    // then cuts the rest off.
    return Clock::time_point(std::chrono::duration_cast<Clock::duration>(since));
}

// There is no reservation when the stored day cannot be expressed as a clock moment. The credits
// are passed on without a check.
std::optional<PellamReservation> PellamOfficialReceipt::reservation() const {
    const auto day = referenceMoment(reservedDay);
    if (!day) return std::nullopt;
    return PellamReservation{reservedCredits, *day};
}

// ---------------------------------------------------------------- file URLs and identities

bool PellamOfficialReceipt::isPlainFileURL(std::string_view url, std::string* path) {
    // Only "file:///...": no host, no query, no fragment.
    if (url.substr(0, 8) != "file:///") return false;
    // A raw "?" or "#" would start a query or fragment; in a file name it has to appear
    // percent-encoded.
    if (url.find_first_of("?#") != std::string_view::npos) return false;
    const auto decoded = FileURL::toPath(url);
    if (!decoded) return false;
    const std::string text = decoded->string();
    // The path must already be in its standard form; it is refused, not repaired. With the
    // comparison below, which rebuilds the URL from the path, two different URL texts cannot both
    // pass for the same path.
    if (mcpkit::MCPBridge::standardizedPath(text) != text) return false;
    // One spelling per file: the percent-encoding the program itself writes.
    if (FileURL::fromPath(text) != url) return false;
    // Written only after the last test, so on false the caller's string is untouched. A null
    // pointer asks for the answer alone.
    if (path) *path = text;
    return true;
}

// Where isPlainFileURL refuses a URL in another spelling, this one rewrites it: the path is
// decoded, standardized and encoded again. Text that does not decode, or decodes to a relative
// path, gives nothing.
std::optional<std::string> PellamOfficialReceipt::standardizedFileURL(std::string_view url) {
    const auto decoded = FileURL::toPath(url);
    if (!decoded || !decoded->is_absolute()) return std::nullopt;
    return FileURL::fromPath(mcpkit::MCPBridge::standardizedPath(decoded->string()));
}

namespace {

// An unsigned 64-bit decimal text, with an optional leading "+".
std::optional<std::uint64_t> receiptDecimal(std::string_view text) {
    // One sign at most is dropped, so "+5" reads as 5, while "+" alone, "++5" and "-5" give
    // nothing.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tested before multiplying, because unsigned arithmetic would wrap silently. The maximum
        // is 18446744073709551615: after 1844674407370955161 a digit 5 still fits, as (max - 5) /
        // 10 equals that value, but for 6 the quotient is one less and the text is refused.
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

}  // namespace

// Judges only the recorded identity: its shape, its values and whether it names this path. The
// file on disk is not looked at.
bool PellamOfficialReceipt::identityDescribes(const JSONValue& identity, std::string_view path) {
    const JSONValue::Object* object = identity.objectValue();
    if (!object || object->size() != 5) return false;
    // With the size fixed at five, finding these five keys also proves that there is no other. It
    // has to come before the look-up of "modified" below, whose result is dereferenced without a
    // test.
    for (std::string_view key : {"path", "device", "inode", "bytes", "modified"})
        if (!object->contains(key)) return false;
    const std::string* recordedPath = identity.stringMember("path");
    if (!recordedPath || *recordedPath != path) return false;
    const std::optional<double> modified = identity["modified"]->isNumber() ? identity["modified"]->doubleValue()
                                                                            : std::nullopt;
    if (!modified || !std::isfinite(*modified)) return false;
    const std::string* bytes = identity.stringMember("bytes");
    // The three counts are held as decimal strings, which carry the full 64-bit range that a
    // double could not. A size of "0" is refused, so an empty file is not accepted as a saved one.
    const auto size = bytes ? receiptDecimal(*bytes) : std::nullopt;
    if (!size || *size == 0) return false;
    // These two need only be readable numbers; unlike the size, they may be zero.
    for (std::string_view key : {"device", "inode"}) {
        const std::string* number = identity.stringMember(key);
        if (!number || !receiptDecimal(*number)) return false;
    }
    return true;
}

}  // namespace tavlen
