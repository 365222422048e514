/*
 * Checks the form of an address without any network access. isAbsolute() tests length and scheme,
 * cuts the remainder at the first "/", "?" or "#", and hands the two pieces to isAuthority() and
 * isRest(). Both rely on holdsOnly() for the permitted characters, so spaces, control characters
 * and non-ASCII bytes are refused unless percent-escaped.
 */
#include "Tavlen/tools/audiolibrary/AudioLibraryURL.h"

#include <cstddef>
#include <string>

namespace tavlen::AudioLibraryURL {
namespace {

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool isUnreserved(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

bool isSubDelimiter(char c) {
    switch (c) {
        case '!': case '$': case '&': case '\'': case '(': case ')': case '*': case '+': case ',': case ';': case '=':
            return true;
        default:
            return false;
    }
}

// Every byte of `part` is one `allowed` or a complete percent escape.
template <typename Allowed>
bool holdsOnly(std::string_view part, Allowed allowed) {
    for (std::size_t i = 0; i < part.size(); ++i) {
        const char c = part[i];
        if (c == '%') {
            // Both digits must lie inside `part`: "%2" fails as i + 2 equals the size, while "%2F"
            // passes and the loop resumes after the F.
            if (i + 2 >= part.size() || !isHexDigit(part[i + 1]) || !isHexDigit(part[i + 2])) return false;
            i += 2;
        } else if (!allowed(c)) {
            return false;
        }
    }
    return true;
}

// A bracketed host is tested for its characters alone, not parsed as an IP address; "[]" is too
// short and fails.
bool isHost(std::string_view host) {
    if (host.empty()) return false;
    if (host.front() == '[') {
        if (host.size() < 3 || host.back() != ']') return false;
        for (char c : host.substr(1, host.size() - 2))
            if (!isHexDigit(c) && c != ':' && c != '.') return false;
        return true;
    }
    return holdsOnly(host, [](char c) { return isUnreserved(c) || isSubDelimiter(c); });
}

bool isAuthority(std::string_view authority) {
    // Addresses with a user name or password are refused: a manifest never needs one, and a
    // secret in it would travel into logs and messages.
    if (authority.find('@') != std::string_view::npos) return false;
    std::string_view host = authority;
    const std::size_t bracket = authority.rfind(']');
    const std::size_t colon = authority.rfind(':');
    // A colon starts a port unless it lies inside the brackets. In "[::1]:8443" the last colon is
    // after the "]", giving port "8443" and host "[::1]"; in "[::1]" it is before it, so the whole
    // text is the host.
    if (colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket)) {
        const std::string_view port = authority.substr(colon + 1);
        if (port.size() > 5) return false;
        for (char c : port)
            if (c < '0' || c > '9') return false;
        host = authority.substr(0, colon);
    }
    return isHost(host);
}

bool isRest(std::string_view rest) {
    // Path, query and fragment: one fragment mark at most.
    const std::size_t hash = rest.find('#');
    if (hash != std::string_view::npos && rest.find('#', hash + 1) != std::string_view::npos) return false;
    return holdsOnly(rest, [](char c) {
        return isUnreserved(c) || isSubDelimiter(c) || c == ':' || c == '@' || c == '/' || c == '?' || c == '#';
    });
}

bool hasScheme(std::string_view text, std::string_view scheme) {
    if (text.size() < scheme.size() + 3) return false;
    for (std::size_t i = 0; i < scheme.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != scheme[i]) return false;
    }
    return text.substr(scheme.size(), 3) == "://";
}

bool isAbsolute(std::string_view text, std::string_view scheme) {
    if (text.size() > kMaxBytes || !hasScheme(text, scheme)) return false;
    const std::string_view afterScheme = text.substr(scheme.size() + 3);
    const std::size_t end = afterScheme.find_first_of("/?#");
    const std::string_view authority = afterScheme.substr(0, end);
    // substr() throws for a start of npos, so an address that ends with its host needs the
    // explicit empty rest.
    const std::string_view rest = end == std::string_view::npos ? std::string_view{} : afterScheme.substr(end);
    return isAuthority(authority) && isRest(rest);
}

}  // namespace

bool isHTTPS(std::string_view text) { return isAbsolute(text, "https"); }

bool isWeb(std::string_view text) { return isAbsolute(text, "https") || isAbsolute(text, "http"); }

}  // namespace tavlen::AudioLibraryURL
