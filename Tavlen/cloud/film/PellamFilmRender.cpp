#include "Tavlen/cloud/film/PellamFilmRender.h"

#include "Tavlen/cloud/film/PellamFilmFields.h"

#include "platform/text/CharacterProperties.h"
#include "platform/text/Utf8.h"

#include <optional>
#include <vector>

namespace tavlen {

namespace filmrender {
namespace {

const char* const kDurableURL =
    "Use a durable original image file_url from this account's /uploads, without credentials, queries or fragments.";

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool isUnreserved(char c) { return isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~'; }
bool isSubDelim(char c) { return std::string_view("!$&'()*+,;=").find(c) != std::string_view::npos; }

// Whether `text` is made only of unreserved characters, sub-delimiters, the `extra` ones and
// well-formed percent escapes.
bool isEncodedRun(std::string_view text, std::string_view extra) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%') {
            if (i + 2 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2])) return false;
            i += 2;
        } else if (!isUnreserved(c) && !isSubDelim(c) && extra.find(c) == std::string_view::npos) {
            return false;
        }
    }
    return true;
}

int hexValue(char c) {
    if (isDigit(c)) return c - '0';
    return (c | 0x20) - 'a' + 10;
}

std::string percentDecoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            out.push_back(static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2])));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

// One URL split as RFC 3986 reads it; nullopt when the text is not a URL reference with a scheme.
struct URLParts {
    std::string scheme;
    bool hasAuthority = false;
    bool hasUser = false;
    bool hasPassword = false;
    std::string host;
    std::string path;
    bool hasQuery = false;
    bool hasFragment = false;
};

bool isHost(std::string_view host) {
    if (host.empty()) return true;  // an empty reg-name parses; the rule refuses it later
    if (host.front() == '[') {
        if (host.size() < 3 || host.back() != ']') return false;
        for (const char c : host.substr(1, host.size() - 2))
            if (!isHex(c) && c != ':' && c != '.') return false;
        return true;
    }
    return isEncodedRun(host, "");
}

std::optional<URLParts> parseURL(std::string_view text) {
    URLParts parts;
    const auto colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0 || !isAlpha(text[0])) return std::nullopt;
    for (const char c : text.substr(0, colon))
        if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
    parts.scheme = std::string(text.substr(0, colon));
    std::string_view rest = text.substr(colon + 1);
    if (const auto hash = rest.find('#'); hash != std::string_view::npos) {
        parts.hasFragment = true;
        if (!isEncodedRun(rest.substr(hash + 1), ":@/?")) return std::nullopt;
        rest = rest.substr(0, hash);
    }
    if (const auto question = rest.find('?'); question != std::string_view::npos) {
        parts.hasQuery = true;
        if (!isEncodedRun(rest.substr(question + 1), ":@/?")) return std::nullopt;
        rest = rest.substr(0, question);
    }
    if (rest.substr(0, 2) == "//") {
        parts.hasAuthority = true;
        rest = rest.substr(2);
        const auto slash = rest.find('/');
        std::string_view authority = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash);
        if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
            const std::string_view userInfo = authority.substr(0, at);
            if (!isEncodedRun(userInfo, ":")) return std::nullopt;
            parts.hasUser = true;
            parts.hasPassword = userInfo.find(':') != std::string_view::npos;
            authority = authority.substr(at + 1);
        }
        // A port is the digits after the last colon outside an IP literal.
        const auto close = authority.rfind(']');
        const auto portColon = authority.rfind(':');
        if (portColon != std::string_view::npos && (close == std::string_view::npos || portColon > close)) {
            for (const char c : authority.substr(portColon + 1))
                if (!isDigit(c)) return std::nullopt;
            authority = authority.substr(0, portColon);
        }
        if (!isHost(authority)) return std::nullopt;
        parts.host = std::string(authority);
    }
    if (!isEncodedRun(rest, ":@/")) return std::nullopt;
    parts.path = std::string(rest);
    return parts;
}

}  // namespace
}  // namespace filmrender

using filmrender::kDurableURL;
using filmrender::parseURL;
using filmrender::percentDecoded;

bool containsControlCharacters(std::string_view text) {
    bool found = false;
    platform::text::utf8::forEach(text, [&](char32_t scalar, std::size_t, std::size_t, bool) {
        if (platform::text::isControlOrFormat(scalar)) found = true;
    });
    return found;
}

bool officialImageURL(const mcpkit::JSONValue* value, const std::string& field) {
    if (!value || value->isNull()) return false;
    const std::string* text = value->stringValue();
    if (!text) throw PellamFilmError(field, kDurableURL);
    const auto parts = parseURL(*text);
    if (!parts || parts->scheme != "https" || parts->host.empty() || parts->hasUser || parts->hasPassword ||
        parts->hasQuery || parts->hasFragment)
        throw PellamFilmError(field, kDurableURL);
    const std::string path = percentDecoded(parts->path);
    if (!platform::text::utf8::isValid(path) || path.rfind("/originals/", 0) != 0 ||
        path.find("..") != std::string::npos || path.find('\\') != std::string::npos ||
        containsControlCharacters(path))
        throw PellamFilmError(field, kDurableURL);
    std::vector<std::string_view> pieces;
    std::string_view rest = path;
    for (auto slash = rest.find('/'); slash != std::string_view::npos; slash = rest.find('/')) {
        pieces.push_back(rest.substr(0, slash));
        rest = rest.substr(slash + 1);
    }
    pieces.push_back(rest);
    bool namedFile = false;
    for (std::size_t i = 3; i < pieces.size(); ++i) namedFile = namedFile || !pieces[i].empty();
    if (pieces.size() < 4 || pieces[2].empty() || !namedFile)
        throw PellamFilmError(field, "Use an original image file_url returned by /uploads.");
    return true;
}

std::size_t officialReferences(const mcpkit::JSONValue* value, const std::string& field) {
    if (!value || value->isNull()) return 0;
    const auto* elements = value->arrayValue();
    if (!elements) throw PellamFilmError(field, "Expected an ordered image-reference array.");
    for (std::size_t i = 0; i < elements->size(); ++i) {
        const std::string path = field + "[" + std::to_string(i) + "]";
        const auto& members = requireObject((*elements)[i], {"type", "url"}, path);
        const auto type = members.find("type");
        const auto url = members.find("url");
        const bool image = type != members.end() && type->second.stringValue() && *type->second.stringValue() == "image";
        const char* const notImage = "Official no-footage references must be original images.";
        if (!image) throw PellamFilmError(path, notImage);
        if (!officialImageURL(url == members.end() ? nullptr : &url->second, path + ".url"))
            throw PellamFilmError(path, notImage);
    }
    return elements->size();
}

namespace film {

void validateRender(const mcpkit::JSONValue::Object& inputs, std::string_view kind,
                    const mcpkit::JSONValue::Object& params, const std::string& inputsField) {
    requireKnownMembers(inputs, {"image_url", "last_frame_url", "references"}, inputsField);
    const bool image = kind == "image";
    if (!image && kind != "text_to_video" && kind != "image_to_video")
        throw PellamFilmError("kind", "Official shots accept image, text_to_video or image_to_video.");
    const bool first = officialImageURL(member(inputs, "image_url"), inputsField + ".image_url");
    const bool last = officialImageURL(member(inputs, "last_frame_url"), inputsField + ".last_frame_url");
    const std::size_t references = officialReferences(member(inputs, "references"), inputsField + ".references");

    const auto* modeValue = member(params, "mode");
    const std::string mode = modeValue && modeValue->stringValue() ? *modeValue->stringValue() : "frames";
    std::size_t images = 0;
    if (image) {
        if (last) throw PellamFilmError(inputsField, "Image generation has no last frame.");
        images = references + (first ? 1 : 0);
    } else if (mode == "frames") {
        const bool fits = references == 0 && (!last || first) && (kind == "image_to_video" ? first : !first && !last);
        if (!fits)
            throw PellamFilmError(inputsField, "Use image_to_video with its first frame; last frame requires first "
                                               "and reference arrays require multimodal mode.");
    } else if (mode == "multimodal") {
        if (first || last || references == 0)
            throw PellamFilmError(inputsField,
                                  "Multimodal images cannot be combined with first/last frames and must not be empty.");
        images = references;
    } else {
        throw PellamFilmError("params.mode", "Use frames or multimodal for an official video shot.");
    }
    for (const char* key : {"reference_video_count", "reference_video_seconds"}) {
        const auto* value = member(params, key);
        const auto number = value ? value->doubleValue() : std::nullopt;
        if (value && !value->isNull() && !(number && *number == 0))
            throw PellamFilmError(std::string("params.") + key, "Official no-footage shots cannot use video references.");
    }
    const auto* count = member(params, "reference_image_count");
    const auto number = count ? count->doubleValue() : std::nullopt;
    if (count && !count->isNull() && !(number && *number == static_cast<double>(images)))
        throw PellamFilmError("params.reference_image_count",
                              "The count must match actual image assets, not future uploads.");
}

}  // namespace film

}  // namespace tavlen
