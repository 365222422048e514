#pragma once
// The registration of one upload with the service: the body of POST "uploads" and the answer
// that says where the bytes go (an https storage address, with the method and headers the
// storage wants) and which https link stands for the file in later job requests.
#include "mcp-kit/JSONValue.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavlen {

struct PellamUploadRegistration {
    std::string uploadURL;
    std::string fileURL;
    std::string method = "PUT";
    std::vector<std::pair<std::string, std::string>> headers;  // in name order
    bool operator==(const PellamUploadRegistration&) const = default;

    // The body of POST "uploads": bytes, content_type, filename, purpose (keys sorted).
    static std::string requestBody(std::int64_t bytes, std::string_view contentType, std::string_view filename,
                                   std::string_view purpose);
    // None when the answer is unusable: not an object; "upload_url" or "file_url" missing, not
    // a string or no https address; a "method" that is no upper-case token; a header with a
    // name that is no token or a value holding CR, LF or NUL, or past the bounds below.
    // Non-string header values are skipped; "headers" that is no object means none.
    static std::optional<PellamUploadRegistration> read(const mcpkit::JSONValue& answer);

    static constexpr std::size_t kMostHeaders = 64;
    static constexpr std::size_t kMostHeaderNameBytes = 256;
    static constexpr std::size_t kMostHeaderValueBytes = 8192;
    static constexpr std::size_t kMostMethodBytes = 16;
};

// An HTTP token (RFC 9110): the only names a header may have.
bool isHeaderToken(std::string_view text);

}  // namespace tavlen
