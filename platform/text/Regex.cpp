/*
 * Compiles a pattern once and runs it over UTF-8 text with a new ICU matcher for each call.
 * Searching and literal replacement read the caller's bytes in place through a UText, which makes
 * match positions byte offsets. Template replacement converts text and template to UTF-16 and
 * back, and alone applies limits. It also throws on failure, where the other two return nullopt or
 * the text without further replacements.
 */
#include "platform/text/Regex.h"

#include <unicode/regex.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

namespace platform::text {

// Keeps ICU types out of the header. The constructor throws rather than leave the pattern null, so
// the methods use it unchecked; a moved-from Regex has no Impl and must not be searched with.
struct Regex::Impl {
    std::unique_ptr<icu::RegexPattern> pattern;
};

namespace {

struct UTextCloser {
    void operator()(UText* t) const { utext_close(t); }
};
using UTextPtr = std::unique_ptr<UText, UTextCloser>;

// The UText refers to the bytes of `s` without copying them, so they must outlive it and every
// matcher reset to it.
UTextPtr openUtf8(std::string_view s, UErrorCode& status) {
    return UTextPtr(utext_openUTF8(nullptr, s.data(), static_cast<int64_t>(s.size()), &status));
}

}  // namespace

Regex::Regex(std::string_view pattern) : impl_(std::make_unique<Impl>()) {
    UErrorCode status = U_ZERO_ERROR;
    UTextPtr text = openUtf8(pattern, status);
    UParseError parseError{};
    if (U_SUCCESS(status))
        impl_->pattern.reset(icu::RegexPattern::compile(text.get(), 0, parseError, status));
    if (U_FAILURE(status) || !impl_->pattern)
        throw RegexError("invalid regular expression: " + std::string(u_errorName(status)));
}

// Destructor and moves are defined here, where Impl is a complete type, as unique_ptr needs to
// delete it.
Regex::~Regex() = default;
Regex::Regex(Regex&&) noexcept = default;
Regex& Regex::operator=(Regex&&) noexcept = default;

std::optional<RegexMatch> Regex::firstMatch(std::string_view utf8) const {
    UErrorCode status = U_ZERO_ERROR;
    UTextPtr text = openUtf8(utf8, status);
    if (U_FAILURE(status)) return std::nullopt;
    std::unique_ptr<icu::RegexMatcher> m(impl_->pattern->matcher(status));
    if (U_FAILURE(status) || !m) return std::nullopt;
    m->reset(text.get());
    if (!m->find(0, status) || U_FAILURE(status)) return std::nullopt;
    // With a UTF-8 UText the native indexes are byte offsets.
    auto begin = m->start64(status);
    auto end = m->end64(status);
    if (U_FAILURE(status)) return std::nullopt;
    return RegexMatch{static_cast<std::size_t>(begin), static_cast<std::size_t>(end)};
}

std::string Regex::replaceAll(std::string_view utf8, std::string_view replacement) const {
    UErrorCode status = U_ZERO_ERROR;
    UTextPtr text = openUtf8(utf8, status);
    if (U_FAILURE(status)) return std::string(utf8);
    std::unique_ptr<icu::RegexMatcher> m(impl_->pattern->matcher(status));
    if (U_FAILURE(status) || !m) return std::string(utf8);
    m->reset(text.get());
    std::string out;
    std::size_t last = 0;
    int64_t from = 0;
    // find(from) resets the matcher and searches from that byte with the whole text still as its
    // region, so "^" doesn't match anew at each start. A failed search ends the loop, and the tail
    // is copied as it is.
    while (static_cast<std::size_t>(from) <= utf8.size() && m->find(from, status) &&
           U_SUCCESS(status)) {
        auto begin = static_cast<std::size_t>(m->start64(status));
        auto end = static_cast<std::size_t>(m->end64(status));
        out.append(utf8.substr(last, begin - last));
        out.append(replacement);
        last = end;
        from = static_cast<int64_t>(end);
        // With "a*" replaced by "-", "baac" gives "-b--c-": empty match at 0, "aa" at 1 to 3, then
        // empty matches at 3 and 4.
        if (end == begin) {
            // An empty match: keep the next character and search after it, or it repeats.
            if (end >= utf8.size()) break;
            int32_t i = static_cast<int32_t>(end);
            // Steps over a whole character, so a two-byte "é" is never split by a replacement.
            U8_FWD_1(reinterpret_cast<const uint8_t*>(utf8.data()), i,
                     static_cast<int32_t>(utf8.size()));
            out.append(utf8.substr(end, static_cast<std::size_t>(i) - end));
            last = static_cast<std::size_t>(i);
            from = i;
        }
    }
    if (last < utf8.size()) out.append(utf8.substr(last));
    return out;
}

std::string Regex::replaceAllTemplate(std::string_view utf8, std::string_view replacementTemplate,
                                     const RegexLimits& limits) const {
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString input = icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
    const icu::UnicodeString replacement = icu::UnicodeString::fromUTF8(
        icu::StringPiece(replacementTemplate.data(), static_cast<int32_t>(replacementTemplate.size())));
    // The matcher refers to `input` rather than copying it, so the string must stay alive and
    // unchanged until the matcher is gone.
    std::unique_ptr<icu::RegexMatcher> m(impl_->pattern->matcher(input, status));
    if (U_FAILURE(status) || !m) throw RegexError("the expression cannot run: " + std::string(u_errorName(status)));
    // ICU calls do nothing once the status is a failure, so a rejected limit makes the first find
    // return false and is thrown after the loop.
    m->setTimeLimit(limits.timeLimit, status);
    m->setStackLimit(limits.stackLimit, status);
    // Match by match: ICU's own replaceAll drops a time-out and returns the text as if nothing matched.
    icu::UnicodeString result;
    // This find continues from the previous match and steps past empty ones itself. It returns
    // false both at the end and on an error, so the status decides afterwards.
    while (m->find(status)) {
        m->appendReplacement(result, replacement, status);
        if (U_FAILURE(status)) break;
        if (limits.deadline && std::chrono::steady_clock::now() > *limits.deadline)
            throw RegexLimitError("the matches ran past their deadline");
    }
    // Tested before the general failure, or a caller couldn't tell a reached limit from a bad
    // template.
    if (status == U_REGEX_TIME_OUT || status == U_REGEX_STACK_OVERFLOW)
        throw RegexLimitError(u_errorName(status));
    if (U_FAILURE(status)) throw RegexError(u_errorName(status));
    m->appendTail(result);
    std::string bytes;
    result.toUTF8String(bytes);
    return bytes;
}

}  // namespace platform::text
