/*
 * Splits a URL into parts while checking each part's characters, and decodes percent escapes on
 * request. parseURL peels from the outside in: scheme, fragment, query, then authority and path,
 * giving up at the first character a part does not allow. Host and path come back still encoded,
 * so a caller that needs their bytes passes them to percentDecoded afterwards.
 */
#include "Tavlen/cloud/film/PellamURLParts.h"

namespace tavlen::url {
namespace {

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
            // Both digits must lie inside the text: "%41" passes, while "%4" at the end is
            // refused.
            if (i + 2 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2])) return false;
            i += 2;
        } else if (!isUnreserved(c) && !isSubDelim(c) && extra.find(c) == std::string_view::npos) {
            return false;
        }
    }
    return true;
}

// Expects a hex digit. Setting bit 0x20 lowers a letter's case, so 'F' and 'f' both give 15.
int hexValue(char c) {
    if (isDigit(c)) return c - '0';
    return (c | 0x20) - 'a' + 10;
}

}  // namespace

// Expects escapes already checked, as parseURL does. "%2F" becomes 2 * 16 + 15 = 47, a '/'. The
// text is decoded once: "%252F" gives "%2F".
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

namespace {

bool isHost(std::string_view host) {
    if (host.empty()) return true;  // an empty reg-name parses; the rule refuses it later
    if (host.front() == '[') {
        if (host.size() < 3 || host.back() != ']') return false;
        // Checked by character, so "[::1]" passes, while a zone ID or a literal starting with 'v'
        // is refused.
        for (const char c : host.substr(1, host.size() - 2))
            if (!isHex(c) && c != ':' && c != '.') return false;
        return true;
    }
    // No extra characters, so a colon left after the port is cut off is refused, as in "a:b:80".
    return isEncodedRun(host, "");
}

}  // namespace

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
        // Splits at the last '@'. An earlier one stays in the user info, where it is not allowed,
        // so "a@b@h" is refused.
        if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
            const std::string_view userInfo = authority.substr(0, at);
            if (!isEncodedRun(userInfo, ":")) return std::nullopt;
            parts.hasUser = true;
            // The colon alone decides: "u:@h" counts as having a password, though an empty one.
            parts.hasPassword = userInfo.find(':') != std::string_view::npos;
            authority = authority.substr(at + 1);
        }
        // A port is the digits after the last colon outside an IP literal.
        const auto close = authority.rfind(']');
        const auto portColon = authority.rfind(':');
        // In "[::1]:8080" the last colon (5) follows the bracket (4), so a port is cut off; in
        // "[::1]" it lies inside and the host stays whole. An empty port, as in "h:", is accepted.
        if (portColon != std::string_view::npos && (close == std::string_view::npos || portColon > close)) {
            for (const char c : authority.substr(portColon + 1))
                if (!isDigit(c)) return std::nullopt;
            authority = authority.substr(0, portColon);
        }
        if (!isHost(authority)) return std::nullopt;
        parts.host = std::string(authority);
    }
    // Without "//" everything after the scheme is path, so "mailto:a@b" gives the path "a@b" and
    // an empty host.
    if (!isEncodedRun(rest, ":@/")) return std::nullopt;
    parts.path = std::string(rest);
    return parts;
}


}  // namespace tavlen::url
