/*
 * Turns the result object of a finished job into a typed record, or into nothing when it has no
 * usable link. The caption link and the main link go through the same scheme check but are judged
 * differently: a caption that fails is dropped alone, while a missing main link voids the whole
 * result.
 */
#include "Tavlen/cloud/jobs/PellamJobResult.h"

#include "Tavlen/cloud/api/PellamAnswerReading.h"
#include "Tavlen/cloud/api/PellamLink.h"
#include "core/coding/IsoDate.h"

namespace tavlen {

using mcpkit::JSONValue;

namespace {

using pellam::numberMember;
using pellam::stringMember;

}  // namespace

std::optional<PellamJobResult> PellamJobResult::decode(const JSONValue& value) {
    bool refused = false;
    // Sets the shared flag only for a refused scheme; absent text and text that is no link give
    // none and leave the flag alone.
    const auto link = [&refused](const std::string* text) -> std::optional<std::string> {
        if (!text) return std::nullopt;
        switch (PellamLink::read(*text)) {
            case PellamLink::Reading::https: return *text;
            case PellamLink::Reading::refused: refused = true; return std::nullopt;
            case PellamLink::Reading::none: return std::nullopt;
        }
        return std::nullopt;
    };

    PellamJobResult result;
    if (const JSONValue* caption = value["caption_file"]) {
        // The caption comes either as a bare string or as an object holding "url".
        result.captionFile = link(caption->isString() ? caption->stringValue() : caption->stringMember("url"));
        result.captionRefused = refused;
    }
    // The result's link is kept whatever its scheme, so that the status and its billing are read;
    // the download alone refuses a link that is not https.
    const std::string* url = value.stringMember("url");
    // A refused scheme passes here, unlike for the caption; only a missing or unreadable link ends
    // the decoding.
    if (!url || PellamLink::read(*url) == PellamLink::Reading::none) return std::nullopt;
    result.url = *url;
    if (const JSONValue::Object* members = value.objectValue()) result.metadata = *members;
    result.generationID = stringMember(value, "generation_id");
    result.contentType = stringMember(value, "content_type");
    result.width = numberMember(value, "width");
    result.height = numberMember(value, "height");
    result.duration = numberMember(value, "duration");
    result.fps = numberMember(value, "fps");
    result.captionRetryAfterSeconds = numberMember(value, "caption_retry_after_seconds");
    result.captionStatus = stringMember(value, "caption_status");
    if (const std::string* expires = value.stringMember("expires_at"))
        result.expiresAt = coding::parseInternetDateTime(*expires);
    // An explicit null counts as absent, so words that are set never hold null.
    if (const JSONValue* words = value["words"]; words && !words->isNull()) result.words = *words;
    return result;
}

}  // namespace tavlen
