#include "core/subtitles/SubtitleParser.h"

#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include "core/subtitles/SubtitleText.h"
#include "core/subtitles/Timecode.h"
#include "platform/text/CaseMapping.h"

namespace tavlen::SubtitleParser {
namespace {

using subtitle_text::isBlank;
using subtitle_text::parseInteger;
using subtitle_text::splitLines;
using subtitle_text::trimWhitespace;
using Lines = std::vector<std::string_view>;

struct Timing {
    double start;
    double end;
};

bool isSpaceOrTab(char c) { return c == ' ' || c == '\t'; }

std::optional<Timing> timingLine(std::string_view line) {
    auto arrow = line.find("-->");
    if (arrow == std::string_view::npos) return std::nullopt;
    auto startText = trimWhitespace(line.substr(0, arrow));
    auto rest = trimWhitespace(line.substr(arrow + 3));
    std::size_t i = 0;
    while (i < rest.size() && isSpaceOrTab(rest[i])) ++i;
    std::size_t j = i;
    while (j < rest.size() && !isSpaceOrTab(rest[j])) ++j;
    auto endText = rest.substr(i, j - i);  // cue settings after it are ignored
    auto start = Timecode::parse(startText);
    if (!start) return std::nullopt;
    auto end = Timecode::parse(endText);
    if (!end) return std::nullopt;
    return Timing{*start, *end};
}

std::string joinLines(const Lines& lines, std::size_t from, std::size_t to) {
    std::string out;
    for (std::size_t k = from; k < to; ++k) {
        if (k > from) out.push_back('\n');
        out.append(lines[k]);
    }
    return out;
}

std::vector<Lines> blocks(const Lines& lines) {
    std::vector<Lines> result;
    Lines current;
    for (auto line : lines) {
        if (isBlank(line)) {
            if (!current.empty()) result.push_back(std::move(current));
            current.clear();
        } else {
            current.push_back(line);
        }
    }
    if (!current.empty()) result.push_back(std::move(current));
    return result;
}

SubtitleCue timedCue(const Timing& t, std::string text) {
    SubtitleCue cue;
    cue.start = t.start;
    cue.end = t.end;
    cue.text = std::move(text);
    return cue;
}

// SRT and WebVTT: one cue per block whose first "-->" line is a timing line. WebVTT allows
// only a cue identifier above it.
void readBlocks(std::string_view text, bool webvtt, SubtitleDocumentModel& d) {
    for (const auto& block : blocks(splitLines(text))) {
        std::size_t k = 0;
        while (k < block.size() && block[k].find("-->") == std::string_view::npos) ++k;
        if (k == block.size()) continue;
        if (webvtt && k > 1) continue;
        auto timing = timingLine(block[k]);
        if (!timing) continue;
        d.cues.push_back(timedCue(*timing, joinLines(block, k + 1, block.size())));
    }
}

void readPlainText(std::string_view text, SubtitleDocumentModel& d) {
    Lines lines = splitLines(text);
    std::size_t i = 0;
    while (i < lines.size()) {
        auto line = lines[i];
        auto trimmed = trimWhitespace(line);
        if (trimmed.empty()) {
            ++i;
            continue;
        }
        if (auto timing = timingLine(trimmed)) {
            std::size_t j = i + 1;
            while (j < lines.size() && !isBlank(lines[j])) ++j;
            d.cues.push_back(timedCue(*timing, joinLines(lines, i + 1, j)));
            i = j;
            continue;
        }
        if (trimmed.front() == '[') {
            auto close = trimmed.find(']');
            if (close != std::string_view::npos) {
                if (auto t = Timecode::parse(trimmed.substr(1, close - 1))) {
                    d.cues.push_back(
                        timedCue(Timing{*t, *t}, std::string(trimWhitespace(trimmed.substr(close + 1)))));
                    ++i;
                    continue;
                }
            }
        }
        SubtitleCue cue;
        cue.text = std::string(line);
        d.cues.push_back(std::move(cue));
        ++i;
    }
}

// ---- ASS and SSA ----

std::string_view trimASS(std::string_view s) {
    auto isTrim = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!s.empty() && isTrim(s.front())) s.remove_prefix(1);
    while (!s.empty() && isTrim(s.back())) s.remove_suffix(1);
    return s;
}

// A number as the C library reads it in the C locale, covering the whole value.
std::optional<double> parseNumber(std::string_view s) {
    if (s.empty()) return std::nullopt;
    std::string_view body = s;
    bool negative = false;
    // from_chars takes no "+" and no hexadecimal prefix; handle both as strtod would.
    if (body.front() == '+' || body.front() == '-') {
        negative = body.front() == '-';
        body.remove_prefix(1);
    }
    if (body.empty() || body.front() == '+' || body.front() == '-') return std::nullopt;
    auto format = std::chars_format::general;
    if (body.size() > 2 && body[0] == '0' && (body[1] == 'x' || body[1] == 'X')) {
        format = std::chars_format::hex;
        body.remove_prefix(2);
    }
    double v = 0;
    auto [ptr, ec] = std::from_chars(body.data(), body.data() + body.size(), v, format);
    if (ptr != body.data() + body.size()) return std::nullopt;
    if (ec == std::errc::result_out_of_range) {
        // strtod gives infinity on overflow and a tiny value or zero on underflow; the text
        // decides which by its exponent, so read it as the range error implies.
        auto e = body.find_first_of(format == std::chars_format::hex ? "pP" : "eE");
        bool tiny = e != std::string_view::npos && e + 1 < body.size() && body[e + 1] == '-';
        v = tiny ? 0.0 : HUGE_VAL;
    } else if (ec != std::errc()) {
        return std::nullopt;
    }
    return negative ? -v : v;
}

bool parseFlag(std::string_view s) {
    auto v = parseInteger(s);
    return v && *v != 0;
}

// The case-insensitive prefix, and the line longer than it; gives the trimmed rest.
std::optional<std::string_view> afterPrefix(std::string_view line, std::string_view prefix) {
    if (line.size() <= prefix.size()) return std::nullopt;
    for (std::size_t k = 0; k < prefix.size(); ++k) {
        char c = line[k];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[k]) return std::nullopt;
    }
    return trimWhitespace(line.substr(prefix.size()));
}

std::vector<std::string> columnList(std::string_view rest) {
    std::vector<std::string> columns;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= rest.size(); ++i) {
        if (i == rest.size() || rest[i] == ',') {
            auto piece = trimWhitespace(rest.substr(start, i - start));
            if (!piece.empty()) columns.push_back(platform::text::lowercased(piece));
            start = i + 1;
        }
    }
    return columns;
}

// At most `count` values: the last keeps any further commas.
std::vector<std::string_view> values(std::string_view rest, std::size_t count) {
    std::vector<std::string_view> out;
    if (count == 0) return out;
    std::size_t start = 0;
    while (out.size() + 1 < count) {
        auto comma = rest.find(',', start);
        if (comma == std::string_view::npos) break;
        out.push_back(trimWhitespace(rest.substr(start, comma - start)));
        start = comma + 1;
    }
    out.push_back(trimWhitespace(rest.substr(start)));
    return out;
}

SubtitleStyle readStyle(const std::vector<std::string>& columns,
                        const std::vector<std::string_view>& vals, bool ssa) {
    SubtitleStyle s;
    auto number = [](std::string_view v, double& field) {
        if (auto n = parseNumber(v)) field = *n;
    };
    auto integer = [](std::string_view v, std::int64_t& field) {
        if (auto n = parseInteger(v)) field = *n;
    };
    for (std::size_t k = 0; k < vals.size() && k < columns.size(); ++k) {
        const std::string& col = columns[k];
        std::string_view v = vals[k];
        if (col == "name") s.name = std::string(v);
        else if (col == "fontname") s.fontName = std::string(v);
        else if (col == "fontsize") number(v, s.fontSize);
        else if (col == "primarycolour") s.primaryColour = std::string(v);
        else if (col == "secondarycolour") s.secondaryColour = std::string(v);
        else if (col == "outlinecolour") s.outlineColour = std::string(v);
        else if (col == "tertiarycolour") {
            if (ssa) s.outlineColour = std::string(v);
        } else if (col == "backcolour") s.backColour = std::string(v);
        else if (col == "bold") s.bold = parseFlag(v);
        else if (col == "italic") s.italic = parseFlag(v);
        else if (col == "underline") s.underline = parseFlag(v);
        else if (col == "strikeout") s.strikeOut = parseFlag(v);
        else if (col == "scalex") number(v, s.scaleX);
        else if (col == "scaley") number(v, s.scaleY);
        else if (col == "spacing") number(v, s.spacing);
        else if (col == "angle") number(v, s.angle);
        else if (col == "borderstyle") integer(v, s.borderStyle);
        else if (col == "outline") number(v, s.outline);
        else if (col == "shadow") number(v, s.shadow);
        else if (col == "alignment") integer(v, s.alignment);
        else if (col == "marginl") integer(v, s.marginL);
        else if (col == "marginr") integer(v, s.marginR);
        else if (col == "marginv") integer(v, s.marginV);
        else if (col == "encoding") integer(v, s.encoding);
    }
    return s;
}

std::optional<SubtitleCue> readEvent(const std::vector<std::string>& columns,
                                     const std::vector<std::string_view>& vals) {
    SubtitleCue c;
    bool hasStart = false;
    for (std::size_t k = 0; k < vals.size() && k < columns.size(); ++k) {
        const std::string& col = columns[k];
        std::string_view v = vals[k];
        if (col == "layer") {
            c.layer = parseInteger(v).value_or(0);
        } else if (col == "marked") {
            std::string cleaned(v);
            for (auto p = cleaned.find("Marked="); p != std::string::npos;
                 p = cleaned.find("Marked="))
                cleaned.erase(p, 7);
            c.layer = parseInteger(cleaned).value_or(0);
        } else if (col == "start") {
            auto t = Timecode::parse(v);
            if (!t) return std::nullopt;
            c.start = *t;
            hasStart = true;
        } else if (col == "end") {
            auto t = Timecode::parse(v);
            if (!t) return std::nullopt;
            c.end = *t;
        } else if (col == "style") {
            c.styleName = std::string(v);
        } else if (col == "name" || col == "actor") {
            c.name = std::string(v);
        } else if (col == "marginl") {
            c.marginL = parseInteger(v);
        } else if (col == "marginr") {
            c.marginR = parseInteger(v);
        } else if (col == "marginv") {
            c.marginV = parseInteger(v);
        } else if (col == "effect") {
            c.effect = std::string(v);
        } else if (col == "text") {
            c.text = std::string(v);
        }
    }
    if (!hasStart) return std::nullopt;
    return c;
}

void readASS(std::string_view text, bool ssa, SubtitleDocumentModel& d) {
    enum class Section { none, scriptInfo, styles, events };
    Section section = Section::none;
    std::vector<std::string> styleColumns;
    std::vector<std::string> eventColumns;
    d.styles.clear();
    if (ssa) {
        d.eventsFormat = kSSAEventsFormat;
        d.stylesFormat = kSSAStylesFormat;
    }
    for (auto raw : splitLines(text)) {
        auto line = trimASS(raw);
        if (line.empty()) continue;
        if (line.front() == '[') {
            std::string lower = platform::text::lowercased(line);
            if (lower.find("script info") != std::string::npos) section = Section::scriptInfo;
            else if (lower.rfind("[v4", 0) == 0) section = Section::styles;
            else if (lower.find("events") != std::string::npos) section = Section::events;
            else section = Section::none;
            continue;
        }
        switch (section) {
            case Section::none: break;
            case Section::scriptInfo: {
                if (line.front() == ';') break;
                auto colon = line.find(':');
                if (colon == std::string_view::npos) break;
                d.scriptInfo[std::string(trimWhitespace(line.substr(0, colon)))] =
                    std::string(trimWhitespace(line.substr(colon + 1)));
                break;
            }
            case Section::styles:
            case Section::events: {
                bool styles = section == Section::styles;
                auto& columns = styles ? styleColumns : eventColumns;
                if (auto rest = afterPrefix(line, "format:")) {
                    (styles ? d.stylesFormat : d.eventsFormat) = std::string(*rest);
                    columns = columnList(*rest);
                } else if (auto rest = afterPrefix(line, styles ? "style:" : "dialogue:")) {
                    // Without a column list there is nothing to pair the values with.
                    if (columns.empty()) break;
                    auto vals = values(*rest, columns.size());
                    if (styles) {
                        d.styles.push_back(readStyle(columns, vals, ssa));
                    } else if (auto cue = readEvent(columns, vals)) {
                        d.cues.push_back(std::move(*cue));
                    }
                }
                break;
            }
        }
    }
    if (d.styles.empty()) d.styles.push_back(SubtitleStyle{});
}

std::string titleFrom(std::string_view filename) {
    auto slash = filename.find_last_of('/');
    std::size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
    auto dot = filename.find_last_of('.');
    if (dot == std::string_view::npos || dot < nameStart) return std::string(filename);
    return std::string(filename.substr(0, dot));
}

}  // namespace

SubtitleDocumentModel parse(std::string_view text, SubtitleFormat format,
                            std::string_view filename) {
    SubtitleDocumentModel d;
    switch (format) {
        case SubtitleFormat::text: readPlainText(text, d); break;
        case SubtitleFormat::srt: readBlocks(text, false, d); break;
        case SubtitleFormat::vtt: readBlocks(text, true, d); break;
        case SubtitleFormat::ass: readASS(text, false, d); break;
        case SubtitleFormat::ssa: readASS(text, true, d); break;
    }
    if (!filename.empty()) d.title = titleFrom(filename);
    d.reindex();
    d.format = format;
    return d;
}

}  // namespace tavlen::SubtitleParser
