/*
 * Encodes the body that registers an upload and turns the service's answer into a checked value.
 * read() looks at both addresses first, then the method, then the headers, and stops at the first
 * one that fails, so a caller gets a whole registration or none. The small predicates hold the
 * character and length rules it applies.
 */
#include "Tavlen/cloud/transfer/PellamUploadRegistration.h"

#include "platform/net/HttpsClient.h"

#include <algorithm>
#include <cstring>

namespace tavlen {

bool isHeaderToken(std::string_view text) {
    if (text.empty()) return false;
    return std::all_of(text.begin(), text.end(), [](char c) {
        const unsigned char u = static_cast<unsigned char>(c);
        // strchr also finds the NUL that ends its list, so without the u != 0 test a NUL byte
        // would pass as a token character. Bytes above 127 match nothing here and are refused.
        return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') ||
               (u != 0 && std::strchr("!#$%&'*+-.^_`|~", c) != nullptr);
    });
}

namespace {

bool isUpperToken(std::string_view text) {
    return !text.empty() && text.size() <= PellamUploadRegistration::kMostMethodBytes &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

bool isHeaderValue(std::string_view text) {
    // The explicit length 3 keeps the NUL in the searched set; a view built from the bare literal
    // would end before it. An empty value passes.
    return text.size() <= PellamUploadRegistration::kMostHeaderValueBytes &&
           text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

const std::string* httpsMember(const mcpkit::JSONValue& answer, std::string_view key) {
    const std::string* text = answer.stringMember(key);
    if (!text || !platform::net::HttpsClient::isHttpsURL(*text)) return nullptr;
    return text;
}

}  // namespace

std::string PellamUploadRegistration::requestBody(std::int64_t bytes, std::string_view contentType,
                                                  std::string_view filename, std::string_view purpose) {
    return mcpkit::JSONValue::object({{"bytes", mcpkit::JSONValue(bytes)},
                                      {"content_type", mcpkit::JSONValue(contentType)},
                                      {"filename", mcpkit::JSONValue(filename)},
                                      {"purpose", mcpkit::JSONValue(purpose)}})
        .encodedData();
}

std::optional<PellamUploadRegistration> PellamUploadRegistration::read(const mcpkit::JSONValue& answer) {
    if (!answer.isObject()) return std::nullopt;
    PellamUploadRegistration r;
    const std::string* upload = httpsMember(answer, "upload_url");
    if (!upload) return std::nullopt;
    const std::string* file = httpsMember(answer, "file_url");
    if (!file) return std::nullopt;
    r.uploadURL = *upload;
    r.fileURL = *file;
    // Without a method string the default "PUT" stays. "POST" is taken; "Post" refuses the whole
    // answer.
    if (const std::string* method = answer.stringMember("method")) {
        if (!isUpperToken(*method)) return std::nullopt;
        r.method = *method;
    }
    const mcpkit::JSONValue* headers = answer["headers"];
    if (const mcpkit::JSONValue::Object* members = headers ? headers->objectValue() : nullptr) {
        for (const auto& [name, value] : *members) {
            const std::string* text = value.stringValue();
            // Skipped before the checks below, so such a member neither refuses the answer nor
            // counts towards kMostHeaders.
            if (!text) continue;
            // The count is compared before the append: 64 headers fit, and a 65th with a string
            // value refuses the answer rather than being dropped.
            if (!isHeaderToken(name) || name.size() > kMostHeaderNameBytes || !isHeaderValue(*text) ||
                r.headers.size() == kMostHeaders)
                return std::nullopt;
            r.headers.emplace_back(name, *text);
        }
    }
    return r;
}

}  // namespace tavlen
