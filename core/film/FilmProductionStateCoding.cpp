// The plan's saved form: one field table per record drives writing, the strict reading and
// hashing. Byte strings are Base64 text, UUIDs upper-case text (either case read), the
// asset URL its absolute text; seconds must be finite both ways.
#include "core/film/FilmProductionState.h"

#include "core/coding/Base64.h"
#include "core/coding/DecodingError.h"
#include "core/coding/FieldTableJson.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cmath>
#include <string>

namespace tavlen {

namespace {

using Json = nlohmann::ordered_json;
using F = FilmProductionState;
using coding::DecodingError;
using coding::EncodingError;
using coding::field;
using coding::Write;

// caseOf finds only the cases listed in these arrays, so an enumerator left out is refused by the
// strict reader and by the FromRaw functions. Their order is also the order in which a refusal
// names them.
constexpr std::array kRoles{F::Role::first, F::Role::last};
constexpr std::array kSourceEdges{F::SourceEdge::firstUsed, F::SourceEdge::lastUsed};
constexpr std::array kLayers{F::Layer::music, F::Layer::environment, F::Layer::foley, F::Layer::silence};

// Compares through rawValue, so the spelling of a case stands in one place for both directions.
// The match is exact: "First" or an empty text gives nullopt.
template <class E, std::size_t N>
std::optional<E> caseOf(const std::array<E, N>& all, std::string_view raw) {
    for (E e : all)
        if (rawValue(e) == raw) return e;
    return std::nullopt;
}

// A stored value quoted in a refusal, cut so that a huge one can't flood the message.
std::string quotedElided(std::string_view text) {
    constexpr std::size_t limit = 40;
    if (text.size() <= limit) return "\"" + std::string(text) + "\"";
    // text[cut] is the first byte left out. If it continues a character, the cut moves back to
    // that character's lead byte: with a two-byte character at bytes 39 and 40, cut goes from 40
    // to 39 and the whole character is dropped.
    std::size_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;  // whole UTF-8 characters
    return "\"" + std::string(text.substr(0, cut)) + "…\"";
}

template <class E, std::size_t N>
std::string expectedCases(const std::array<E, N>& all) {
    std::string out = "expected ";
    for (std::size_t i = 0; i < N; ++i) {
        // The last case is set off by " or ", the ones between by a comma: "music", "environment",
        // "foley" or "silence". With two cases only the " or " appears.
        if (i > 0) out += i + 1 == N ? " or " : ", ";
        out += quotedElided(rawValue(all[i]));
    }
    return out;
}

// Raw bytes may not be valid UTF-8, which nlohmann's dump refuses in a string, so such fields pass
// through this pair.
std::string bytesToText(std::string_view bytes) { return base64::encode(bytes); }
std::optional<std::string> bytesFromText(std::string_view text) { return base64::decode(text); }

// An absolute URL: a scheme (a letter, then letters, digits, "+", "-" or "."), a colon and
// the rest in the characters a URL may hold, with well-formed percent escapes.
std::optional<std::string> absoluteURL(std::string_view text) {
    // Plain ASCII ranges, independent of the locale. A byte above 0x7F fails all three tests, so
    // an unescaped non-ASCII character is refused.
    auto isAlpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    auto isHex = [&](char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); };
    // Ruling out a missing or leading colon first also proves the text is not empty, so text[0]
    // may be read. "12:30" fails on its leading digit, while "a:" passes with nothing after the
    // colon.
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0 || !isAlpha(text[0])) return std::nullopt;
    for (std::size_t i = 1; i < colon; ++i) {
        const char c = text[i];
        if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
    }
    // "%" is absent because it has its own branch below; a space or a double quote is refused by
    // being absent.
    constexpr std::string_view allowed = "-._~:/?#[]@!$&'()*+,;=";
    for (std::size_t i = colon + 1; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%') {
            // Both hex digits must lie inside the text: in "a:%4" i is 2 and the size 4, so 2 + 2
            // >= 4 refuses it, while "a:%41" passes. The loop's own step then carries i past the
            // second digit.
            if (i + 2 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2])) return std::nullopt;
            i += 2;
        } else if (!isAlpha(c) && !isDigit(c) && allowed.find(c) == std::string_view::npos) {
            return std::nullopt;
        }
    }
    // The text is returned as it came, with no normalising of case or escapes.
    return std::string(text);
}
std::string urlToText(std::string_view url) { return std::string(url); }

// The pointer only selects the overload and is never dereferenced. Each table is built once, on
// the first call. A member missing from its table is neither written, read, hashed nor checked for
// finiteness, and a changed key no longer matches plans already saved.
const auto& tableOf(const F::SeamReview*) {
    using R = F::SeamReview;
    static const auto t = coding::table(field("timelineTimes", &R::timelineTimes), field("notes", &R::notes),
                                        field("fingerprint", &R::fingerprint));
    return t;
}

const auto& tableOf(const F::ActionSamples*) {
    using R = F::ActionSamples;
    static const auto t = coding::table(field("actionID", &R::actionID), field("sourceTimes", &R::sourceTimes),
                                        field("notes", &R::notes));
    return t;
}

const auto& tableOf(const F::OutputReview*) {
    using R = F::OutputReview;
    static const auto t = coding::table(
        field("sourceTimes", &R::sourceTimes), field("notes", &R::notes), field("actionSamples", &R::actionSamples),
        field("sourceFingerprint", &R::sourceFingerprint), field("previous", &R::previous).writtenWhen(Write::whenSet),
        field("next", &R::next).writtenWhen(Write::whenSet));
    return t;
}

// savedAsText gives the name of the text form, then the function that makes the text, then the one
// that reads it; swapping the last two would reverse the conversion.
const auto& tableOf(const F::SourceAnchor*) {
    using R = F::SourceAnchor;
    static const auto t = coding::table(
        field("role", &R::role), field("sourceEdge", &R::sourceEdge), field("fromShotID", &R::fromShotID),
        field("assetURL", &R::assetURL).savedAsText("an absolute URL", urlToText, absoluteURL),
        field("sourceFrame", &R::sourceFrame).savedAsText("Base64 bytes", bytesToText, bytesFromText),
        field("fingerprint", &R::fingerprint));
    return t;
}

const auto& tableOf(const F::Shot*) {
    using R = F::Shot;
    static const auto t = coding::table(
        field("film", &R::film).savedAsText("Base64 bytes", bytesToText, bytesFromText),
        field("render", &R::render).savedAsText("Base64 bytes", bytesToText, bytesFromText),
        field("outputClipID", &R::outputClipID).writtenWhen(Write::whenSet),
        field("boundSourceFingerprint", &R::boundSourceFingerprint).writtenWhen(Write::whenSet),
        field("review", &R::review).writtenWhen(Write::whenSet), field("anchors", &R::anchors));
    return t;
}

const auto& tableOf(const F::Alignment*) {
    using R = F::Alignment;
    static const auto t = coding::table(field("fingerprint", &R::fingerprint),
                                        field("measuredNote", &R::measuredNote).writtenWhen(Write::whenSet),
                                        field("listenedNote", &R::listenedNote).writtenWhen(Write::whenSet));
    return t;
}

// Nothing in this table ties one field to another, such as silenceReason to the silence layer;
// rules between fields belong outside the coding.
const auto& tableOf(const F::SoundCue*) {
    using R = F::SoundCue;
    static const auto t = coding::table(
        field("id", &R::id), field("shotIDs", &R::shotIDs), field("layer", &R::layer), field("purpose", &R::purpose),
        field("at", &R::at), field("duration", &R::duration),
        field("actionID", &R::actionID).writtenWhen(Write::whenSet),
        field("audioClipID", &R::audioClipID).writtenWhen(Write::whenSet),
        field("silenceReason", &R::silenceReason).writtenWhen(Write::whenSet),
        field("recoveryAt", &R::recoveryAt).writtenWhen(Write::whenSet),
        field("alignment", &R::alignment).writtenWhen(Write::whenSet));
    return t;
}

const auto& tableOf(const F*) {
    static const auto t = coding::table(field("revision", &F::revision), field("story", &F::story),
                                        field("shots", &F::shots), field("soundCues", &F::soundCues));
    return t;
}

// True for a type with a tableOf overload declared above this point. Those overloads sit in the
// unnamed namespace, where argument-dependent lookup doesn't find them, so one added further down
// would go unseen and nonFinitePath would pass over that record silently.
template <class T>
concept PlanRecord = requires(const T* p) { tableOf(p); };

// "key" + the inner path, joined as the error paths are.
std::string joined(const std::string& outer, const std::string& inner) {
    // An empty inner path means the outer value itself is at fault, and returning here also keeps
    // front() off an empty string. "soundCues" and "[1].at" give "soundCues[1].at"; "review" and
    // "previous" give "review.previous".
    if (inner.empty()) return outer;
    return inner.front() == '[' ? outer + inner : outer + "." + inner;
}

// The path of the first seconds value that is not finite, "" for the value itself.
template <class T>
std::optional<std::string> nonFinitePath(const T& v) {
    // The path grows from the inside out: an infinite "at" in the second cue returns "", its
    // record makes that "at", the list "[1].at" and the plan "soundCues[1].at".
    if constexpr (std::is_floating_point_v<T>) {
        if (!std::isfinite(v)) return std::string();
    } else if constexpr (coding::IsOptional<T>::value) {
        if (v) return nonFinitePath(*v);
    } else if constexpr (coding::IsVector<T>::value) {
        for (std::size_t i = 0; i < v.size(); ++i)
            if (auto p = nonFinitePath(v[i])) return joined("[" + std::to_string(i) + "]", *p);
    } else if constexpr (PlanRecord<T>) {
        std::optional<std::string> found;
        tableOf(&v).each([&](const auto& f) {
            // The walk over the table isn't stopped early, so later fields are skipped here and
            // the first bad one in table order is reported.
            if (found) return;
            if (auto p = nonFinitePath(v.*(f.member))) found = joined(f.key, *p);
        });
        return found;
    }
    // Also the end for an unset optional and for types that hold no seconds, such as text and
    // enumerations.
    return std::nullopt;
}

// The strict reader of the plan: every non-optional key required, a null only for an
// optional one, enumerations exact, errors carrying the path from the record read.
struct StrictReader {
    bool strict = true;

    // Marked noreturn because the branches of enumeration() end in it without returning a value.
    [[noreturn]] void fail(std::string_view key, const std::string& what) const {
        throw DecodingError(std::string(key), what);
    }
    // A nested record is read by its own fromJson, finite check included, and reports paths
    // relative to itself; within() then puts this record's key in front.
    template <class U>
    U record(const Json& v, std::string_view key) const {
        try {
            return U::fromJson(v);
        } catch (const DecodingError& e) {
            throw e.within(std::string(key));
        }
    }
    template <class L>
    L list(const Json& v, std::string_view key) const {
        using U = typename L::value_type;
        if (!v.is_array()) fail(key, "expected an array");
        L out;
        out.reserve(v.size());
        for (std::size_t i = 0; i < v.size(); ++i) {
            try {
                // The element is decoded under an empty key, so its errors start at the element,
                // and the catch adds key and index in one piece, as in "shots[2]". Passing *this
                // keeps the same strict rules for whatever the element holds.
                out.push_back(coding::decodeValue<U>(v[i], "", U{}, *this));
            } catch (const DecodingError& e) {
                throw e.within(std::string(key) + "[" + std::to_string(i) + "]");
            }
        }
        return out;
    }
    // The unnamed last argument serves only to deduce E; its value is ignored, so there is no
    // falling back to a default.
    template <class E>
    E enumeration(const Json& v, std::string_view key, E) const {
        // Must come before get_ref, which throws nlohmann's own type error on a non-string, and
        // that would carry no path.
        if (!v.is_string()) fail(key, "expected a string");
        const std::string& raw = v.get_ref<const std::string&>();
        if constexpr (std::is_same_v<E, F::Role>) {
            if (auto e = caseOf(kRoles, raw)) return *e;
            fail(key, expectedCases(kRoles) + ", not " + quotedElided(raw));
        } else if constexpr (std::is_same_v<E, F::SourceEdge>) {
            if (auto e = caseOf(kSourceEdges, raw)) return *e;
            fail(key, expectedCases(kSourceEdges) + ", not " + quotedElided(raw));
        } else {
            // A further enumeration in the plan stops the build here until it gets its own branch
            // and case list.
            static_assert(std::is_same_v<E, F::Layer>, "the plan has three enumerations");
            if (auto e = caseOf(kLayers, raw)) return *e;
            fail(key, expectedCases(kLayers) + ", not " + quotedElided(raw));
        }
    }
};

// The check runs before any JSON is built. nlohmann would dump an infinity or NaN as null, which
// the strict reading refuses for a required key.
template <class R>
Json write(const R& record) {
    if (auto p = nonFinitePath(record)) throw EncodingError(*p, "a seconds value is not finite");
    return coding::writeRecord(record, tableOf(&record));
}

template <class R>
R read(const Json& j) {
    R r{};
    // Any refusal leaves by exception, so a half-filled record never reaches a caller.
    coding::readFields(j, r, tableOf(&r), StrictReader{});
    // The JSON reader takes 1e999 as infinity: no seconds value of a plan may be one.
    if (auto p = nonFinitePath(r)) throw DecodingError(*p, "expected a finite number");
    return r;
}

template <class R>
std::size_t hashOf(const R& record) {
    return coding::hashFields(record, tableOf(&record));
}

}  // namespace

// These texts are the saved form: changing one makes stored plans that use it unreadable.
std::string_view rawValue(FilmProductionState::Role r) { return r == F::Role::first ? "first" : "last"; }
std::string_view rawValue(FilmProductionState::SourceEdge e) {
    return e == F::SourceEdge::firstUsed ? "first_used" : "last_used";
}
std::string_view rawValue(FilmProductionState::Layer l) {
    switch (l) {
        case F::Layer::music: return "music";
        case F::Layer::environment: return "environment";
        case F::Layer::foley: return "foley";
        case F::Layer::silence: return "silence";
    }
    // Reached only by a value outside the four enumerators; the switch has no default, so
    // compilers can warn about a case not handled.
    return "music";
}
// Unlike the strict reader, these lookups don't throw: an unknown text gives nullopt and the
// caller decides.
std::optional<FilmProductionState::Role> roleFromRaw(std::string_view raw) { return caseOf(kRoles, raw); }
std::optional<FilmProductionState::SourceEdge> sourceEdgeFromRaw(std::string_view raw) {
    return caseOf(kSourceEdges, raw);
}
std::optional<FilmProductionState::Layer> layerFromRaw(std::string_view raw) { return caseOf(kLayers, raw); }

// The type of *this picks the field table, so each record can also be saved alone. All of these
// throw EncodingError for a non-finite seconds value.
Json FilmProductionState::toJson() const { return write(*this); }
Json FilmProductionState::Shot::toJson() const { return write(*this); }
Json FilmProductionState::OutputReview::toJson() const { return write(*this); }
Json FilmProductionState::ActionSamples::toJson() const { return write(*this); }
Json FilmProductionState::SeamReview::toJson() const { return write(*this); }
Json FilmProductionState::SourceAnchor::toJson() const { return write(*this); }
Json FilmProductionState::SoundCue::toJson() const { return write(*this); }
Json FilmProductionState::Alignment::toJson() const { return write(*this); }

FilmProductionState FilmProductionState::fromJson(const Json& j) {
    // The record takes any values: two cues under one id are the stored-evidence rules' to refuse.
    return read<FilmProductionState>(j);
}
// Read alone, a shot names its fault from itself, as "anchors[0].role"; read within a plan, the
// same fault becomes "shots[2].anchors[0].role".
FilmProductionState::Shot FilmProductionState::Shot::fromJson(const Json& j) { return read<Shot>(j); }
FilmProductionState::OutputReview FilmProductionState::OutputReview::fromJson(const Json& j) {
    return read<OutputReview>(j);
}
FilmProductionState::ActionSamples FilmProductionState::ActionSamples::fromJson(const Json& j) {
    return read<ActionSamples>(j);
}
FilmProductionState::SeamReview FilmProductionState::SeamReview::fromJson(const Json& j) {
    return read<SeamReview>(j);
}
FilmProductionState::SourceAnchor FilmProductionState::SourceAnchor::fromJson(const Json& j) {
    return read<SourceAnchor>(j);
}
FilmProductionState::SoundCue FilmProductionState::SoundCue::fromJson(const Json& j) { return read<SoundCue>(j); }
FilmProductionState::Alignment FilmProductionState::Alignment::fromJson(const Json& j) {
    return read<Alignment>(j);
}

std::size_t hashValue(const FilmProductionState& v) { return hashOf(v); }
std::size_t hashValue(const FilmProductionState::Shot& v) { return hashOf(v); }
std::size_t hashValue(const FilmProductionState::OutputReview& v) { return hashOf(v); }
std::size_t hashValue(const FilmProductionState::ActionSamples& v) { return hashOf(v); }
std::size_t hashValue(const FilmProductionState::SeamReview& v) { return hashOf(v); }
std::size_t hashValue(const FilmProductionState::SourceAnchor& v) { return hashOf(v); }
std::size_t hashValue(const FilmProductionState::SoundCue& v) { return hashOf(v); }
std::size_t hashValue(const FilmProductionState::Alignment& v) { return hashOf(v); }
// Enumerations hash by their saved text, so reordering the enumerators changes nothing. std::hash
// is only promised to be stable within one run, so these values are not for saving.
std::size_t hashValue(FilmProductionState::Role v) { return std::hash<std::string_view>{}(rawValue(v)); }
std::size_t hashValue(FilmProductionState::SourceEdge v) { return std::hash<std::string_view>{}(rawValue(v)); }
std::size_t hashValue(FilmProductionState::Layer v) { return std::hash<std::string_view>{}(rawValue(v)); }

}  // namespace tavlen
