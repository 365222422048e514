#include "Tavlen/cloud/jobs/PellamJobResult.h"

#include "Tavlen/cloud/api/PellamLink.h"
#include "core/coding/IsoDate.h"

namespace tavlen {

using mcpkit::JSONValue;

namespace {

std::optional<std::string> string(const JSONValue& value, std::string_view key) {
    const std::string* text = value.stringMember(key);
    return text ? std::optional<std::string>(*text) : std::nullopt;
}

std::optional<double> number(const JSONValue& value, std::string_view key) {
    const JSONValue* member = value[key];
    return member ? member->doubleValue() : std::nullopt;
}

}  // namespace

std::optional<PellamJobResult> PellamJobResult::decode(const JSONValue& value, bool* refusedLink) {
    bool refused = false;
    if (refusedLink) *refusedLink = false;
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
    const std::optional<std::string> url = link(value.stringMember("url"));
    if (const JSONValue* caption = value["caption_file"])
        result.captionFile = link(caption->isString() ? caption->stringValue() : caption->stringMember("url"));
    if (refused) {
        if (refusedLink) *refusedLink = true;
        return std::nullopt;
    }
    if (!url) return std::nullopt;
    result.url = *url;
    if (const JSONValue::Object* members = value.objectValue()) result.metadata = *members;
    result.generationID = string(value, "generation_id");
    result.contentType = string(value, "content_type");
    result.width = number(value, "width");
    result.height = number(value, "height");
    result.duration = number(value, "duration");
    result.fps = number(value, "fps");
    result.captionRetryAfterSeconds = number(value, "caption_retry_after_seconds");
    result.captionStatus = string(value, "caption_status");
    if (const std::string* expires = value.stringMember("expires_at"))
        result.expiresAt = coding::parseInternetDateTime(*expires);
    if (const JSONValue* words = value["words"]; words && !words->isNull()) result.words = *words;
    return result;
}

}  // namespace tavlen
