#pragma once
// The receipt of one paid official film submission: written before the paid request leaves and
// rewritten as the job advances. It is the only evidence an interrupted operation is recovered
// from, so every stored receipt passes fixed validity rules and a receipt is only replaced by a
// successor that keeps the operation's identity and every piece of evidence already recorded.
// Qt-free: the receipt store and the recovery tool both use it.
#include "Tavlen/cloud/budget/PellamReservation.h"
#include "mcp-kit/JSONValue.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tavlen {

struct PellamJobStatus;
struct DailySpendLedger;
class DayCalendar;

class PellamOfficialReceiptError : public std::runtime_error {
public:
    enum class Case { corrupt, alreadyExists, missing, identityMismatch, evidenceRegression };

    explicit PellamOfficialReceiptError(Case which);
    Case which() const noexcept { return which_; }
    // The fixed text shown or returned wherever the error surfaces (also what()).
    static const std::string& description(Case which);
    friend bool operator==(const PellamOfficialReceiptError& a, const PellamOfficialReceiptError& b) noexcept {
        return a.which_ == b.which_;
    }

private:
    Case which_;
};

struct PellamOfficialReceipt {
    using JSONValue = mcpkit::JSONValue;
    using Clock = std::chrono::system_clock;

    // 2001-01-01 00:00:00 UTC in seconds since 1970: `reservedDay` counts its seconds from here.
    static constexpr std::int64_t referenceDateUnixSeconds = 978'307'200;
    // The most bytes a receipt's stored form may take.
    static constexpr std::size_t maximumEncodedBytes = 65'536;

    // Keys that would carry the request's creative content or a secret into a file that outlives
    // it; compared lower-cased, at any depth of the held JSON.
    static constexpr std::array<std::string_view, 15> forbiddenKeys{
        "film",          "prompt",  "inputs", "references", "recipe_pin",    "seam_review",  "profile", "selection",
        "authorization", "api_key", "key",    "token",      "confirm_token", "access_token", "request",
    };
    // The members of a billing object a receipt keeps.
    static constexpr std::array<std::string_view, 9> billingKeys{
        "policy_version",   "status",        "provider_outcome", "credits_reserved", "credits_charged",
        "credits_refunded", "refund_reason", "no_refund_reason", "review_required",
    };
    // The members of a job result a receipt keeps.
    static constexpr std::array<std::string_view, 16> resultKeys{
        "url",          "generation_id",  "content_type", "width",
        "height",       "duration",       "fps",          "expires_at",
        "caption_file", "caption_status", "caption_retry_after_seconds", "seed",
        "billable_duration", "billing_duration", "transparent", "has_alpha",
    };

    // Identity of the operation, fixed for the life of the receipt.
    std::int64_t version = 1;
    std::string accountID;
    std::string projectPath;      // absolute, standardised
    std::string idempotencyKey;
    std::string argumentsDigest;  // 64 lower-case hexadecimal digits
    std::string renderDigest;     // 64 lower-case hexadecimal digits
    std::string kind;             // "image", "image_to_video" or "text_to_video"
    std::string modelID;
    std::string modelTitle;
    JSONValue::Object params;
    std::string folder;  // file URL text ("file:///...")
    std::string stem;
    double reservedCredits = 0;
    double reservedDay = 0;  // seconds since referenceDateUnixSeconds
    bool submitted = true;

    // Evidence, only ever gained.
    std::optional<std::string> submissionRejection;
    std::optional<std::string> jobID;
    std::optional<std::string> serverState;
    std::optional<JSONValue> billing;
    std::optional<JSONValue> remoteResult;
    std::optional<std::string> savedFile;      // file URL text
    std::optional<std::string> savedOriginal;  // file URL text
    std::optional<JSONValue> savedFileIdentity;
    std::optional<JSONValue> savedOriginalIdentity;
    bool localSettlementObserved = false;

    bool operator==(const PellamOfficialReceipt&) const = default;

    // --- the record ---------------------------------------------------------------------------

    // Throws corrupt (PellamOfficialReceiptError) at the first validity rule that fails.
    void validate() const;
    // Called on a proposed receipt with the one it is to replace: corrupt, identityMismatch or
    // evidenceRegression at the first rule that fails.
    void checkSucceeds(const PellamOfficialReceipt& stored) const;

    // The stored form as a JSON object (absent optional fields left out). Throws corrupt when a
    // number in it is not finite.
    JSONValue jsonValue() const;
    // The stored form's bytes: compact, keys sorted, "/" not escaped. Throws corrupt when they
    // would pass maximumEncodedBytes or a number is not finite.
    std::string encodedData() const;
    // Reads the stored form. A top level that is not an object, or a key outside the 25 field
    // names, is corrupt; a field missing or of the wrong type is a mcpkit::JSONError naming it.
    // Validity is not checked here: call validate().
    static PellamOfficialReceipt decode(const JSONValue& value);
    // The same from bytes: empty or past maximumEncodedBytes is corrupt; JSON that does not parse
    // is the parser's mcpkit::JSONError.
    static PellamOfficialReceipt decodeData(std::string_view bytes);

    // Seconds since the reference date for a moment, and back; none when the seconds are not
    // finite or lie beyond what the clock can hold.
    static double referenceSeconds(Clock::time_point moment);
    static std::optional<Clock::time_point> referenceMoment(double seconds);
    // The reservation the receipt counts against the daily budget; none when reservedDay cannot
    // be placed on the clock.
    std::optional<PellamReservation> reservation() const;

    // Whether `url` is a file URL of an absolute path, in its standardised form, without query
    // or fragment; `path` receives its decoded path when it is.
    static bool isPlainFileURL(std::string_view url, std::string* path = nullptr);
    // The standardised file URL text of a file URL; none when it is not a local file URL.
    static std::optional<std::string> standardizedFileURL(std::string_view url);
    // Whether `identity` is a file identity of the file at `path`: exactly the keys path, device,
    // inode, bytes and modified; the same path; a finite modification time; a decimal size other
    // than 0; a decimal device and file number.
    static bool identityDescribes(const JSONValue& identity, std::string_view path);

    // --- updates (each works on a copy and changes the receipt only when the copy succeeds it) -

    // Folds a polled job status in: job id, state, billing reduced to the billing keys, result
    // facts merged (nulls skipped) with the result URL.
    void apply(const PellamJobStatus& status);
    // Records the saved output file (and the original kept beside it) with their identities.
    void recordSaved(std::string_view file, const std::optional<std::string>& original = std::nullopt);
    // The identity object of the file at a file URL as it is now: the file system's own error
    // (std::filesystem::filesystem_error) when its attributes cannot be read; corrupt when it is
    // not a non-empty regular file or its identity does not describe that URL.
    static JSONValue currentIdentity(std::string_view file);
    // True when the URL, exactly as passed, is a saved file of this receipt and that file still
    // has the identity recorded for it. Never throws.
    bool matchesSavedIdentity(std::string_view file) const noexcept;

    // The one reconciliation of the reservation with the charge the billing confirms: the
    // reservation as it was counted and the confirmed charge, while the ledger has not been
    // settled with it (localSettlementObserved false); none otherwise.
    struct Settlement {
        PellamReservation reservation;
        double charged = 0;
        friend bool operator==(const Settlement&, const Settlement&) = default;
    };
    std::optional<Settlement> pendingSettlement() const;
    // Moves a settlement's credits in the ledger: the reserved credits off the reserved day and
    // the confirmed charge onto that same day, so the day counts what was really charged.
    static void settle(DailySpendLedger& ledger, const Settlement& settlement, const DayCalendar& calendar);
    // Records that the ledger now holds the confirmed charge; succession-checked. Call it after
    // the ledger is saved: a crash in between then settles again rather than never.
    void recordSettlement();
};

}  // namespace tavlen
