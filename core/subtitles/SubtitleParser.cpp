/*
 * Reads the text of a subtitle file into a document model, with one reader for SRT and WebVTT
 * blocks, one for plain text and one for ASS and SSA. Each goes through the lines in order and
 * appends cues to the model; parse picks the reader and then sets title, index and format. Lines
 * and values are views into the caller's text until they are copied into a cue or style, so that
 * text must outlive the call. Unreadable input is skipped or left at defaults, not reported.
 */
#include "core/subtitles/SubtitleParser.h"

#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include "core/subtitles/SubtitleText.h"
#include "core/subtitles/Timecode.h"
#include "platform/system/HugePages.h"
#include "platform/text/CaseMapping.h"

namespace tavlen::SubtitleParser {
namespace {

using subtitle_text::isBlank;
using subtitle_text::parseInteger;
using subtitle_text::splitLines;
using subtitle_text::trimWhitespace;
using Lines = std::vector<std::string_view>;

// The two times as parsed; an end before the start is not refused here.
struct Timing {
    double start;
    double end;
};

bool isSpaceOrTab(char c) { return c == ' ' || c == '\t'; }

// Gives nothing unless a readable time stands on both sides of the first arrow. The end time stops
// at the first space or tab, so "00:01.000 --> 00:02.000 align:start" is parsed with "00:02.000"
// as its end.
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

// Joins the lines from `from` up to but not including `to`; an empty range gives an empty text.
std::string joinLines(const Lines& lines, std::size_t from, std::size_t to) {
    std::string out;
    for (std::size_t k = from; k < to; ++k) {
        if (k > from) out.push_back('\n');
        out.append(lines[k]);
    }
    return out;
}

// Built in place: moving a finished cue into the vector costs as much as reading it.
void addTimedCue(std::vector<SubtitleCue>& cues, const Timing& t, std::string text) {
    SubtitleCue& cue = cues.emplace_back();
    cue.start = t.start;
    cue.end = t.end;
    cue.text = std::move(text);
}

// Room for `count` cues, made once: a vector grown cue by cue moves every cue again and
// again.
void reserveCues(SubtitleDocumentModel& d, std::size_t count) {
    d.cues.reserve(count);
    // Has to follow the reserve, as data() must point at the block the cues will fill. The size
    // comes from the capacity because no cue exists yet.
    platform::preferHugePages(d.cues.data(), d.cues.capacity() * sizeof(SubtitleCue));
}

// Counts matches that do not overlap. `what` must not be empty: the search would then never move
// on and the loop would not end.
std::size_t occurrences(std::string_view text, std::string_view what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string_view::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

// SRT and WebVTT: one cue per block whose first "-->" line is a timing line. WebVTT allows
// only a cue identifier above it. The lines are read once, block by block, without keeping
// them.
void readBlocks(std::string_view text, bool webvtt, SubtitleDocumentModel& d) {
    reserveCues(d, occurrences(text, "-->"));  // at most one cue per timing line
    enum class State { looking, reading, skipping };
    State state = State::looking;
    // Lines of the current block that are not blank; 0 means no block is open.
    std::size_t linesInBlock = 0;
    Timing timing{};
    // The text lines: while they stand in the file joined by single LFs they are one span of
    // it, copied once at the end; other line ends are rewritten into `body`.
    std::string_view span;
    std::string body;
    // True until the cue has its first text line.
    bool bodyEmpty = true;
    // While true the text is in `span`; once false it is in `body` for the rest of the block.
    bool spanOnly = true;
    // Stores the cue if a timing line was found, then resets all block state. A timing line with
    // no text below it still gives a cue, with empty text.
    const auto endBlock = [&] {
        if (state == State::reading)
            addTimedCue(d.cues, timing, spanOnly ? std::string(span) : std::move(body));
        // The body may have been moved from, so it gets a fresh string before the next block uses
        // it.
        body = std::string();
        span = {};
        bodyEmpty = true;
        spanOnly = true;
        state = State::looking;
        linesInBlock = 0;
    };
    subtitle_text::LineCursor cursor(text);
    for (std::string_view line; cursor.next(line);) {
        if (isBlank(line)) {
            // Further blank lines in a row find no open block and do nothing.
            if (linesInBlock) endBlock();
            continue;
        }
        ++linesInBlock;
        switch (state) {
            case State::looking:
                // A line above the timing, such as a cue number, is passed over and its content
                // dropped.
                if (line.find("-->") == std::string_view::npos) break;
                if (webvtt && linesInBlock > 2) {
                    state = State::skipping;
                } else if (auto t = timingLine(line)) {
                    timing = *t;
                    state = State::reading;
                } else {
                    state = State::skipping;  // later "-->" lines of the block are not tried
                }
                break;
            case State::reading: {
                const char* spanEnd = span.data() + span.size();
                if (bodyEmpty) {
                    // The first text line starts the span; blank lines never get here, so it is
                    // not empty.
                    span = line;
                } else if (spanOnly && line.data() == spanEnd + 1 && *spanEnd == '\n') {
                    // The new line starts one LF after the span, so the span grows over both: "ab"
                    // followed by "cd" goes from 2 to 2 + 1 + 2 = 5 characters.
                    span = std::string_view(span.data(), span.size() + 1 + line.size());
                } else {
                    // The first line that does not join on copies what the span held so far; later
                    // lines are only appended, or the earlier text would be overwritten.
                    if (spanOnly) body.assign(span);
                    spanOnly = false;
                    body.push_back('\n');
                    body.append(line);
                }
                bodyEmpty = false;
                break;
            }
            case State::skipping: break;
        }
    }
    // The last block often has no blank line after it and would be lost without this.
    if (linesInBlock) endBlock();
}

// Tries three readings for each line that is not blank, in order: a timing line with its text
// below, a time in square brackets with text beside it, and finally a cue of its own. The last
// kind keeps the model's default times.
void readPlainText(std::string_view text, SubtitleDocumentModel& d) {
    Lines lines = splitLines(text);
    // Each cue uses up at least one line, so the line count is an upper bound.
    reserveCues(d, lines.size());
    std::size_t i = 0;
    while (i < lines.size()) {
        auto line = lines[i];
        auto trimmed = trimWhitespace(line);
        if (trimmed.empty()) {
            ++i;
            continue;
        }
        if (auto timing = timingLine(trimmed)) {
            // Everything down to the next blank line belongs to this cue, even a further timing
            // line, which stays in its text.
            std::size_t j = i + 1;
            while (j < lines.size() && !isBlank(lines[j])) ++j;
            addTimedCue(d.cues, *timing, joinLines(lines, i + 1, j));
            i = j;
            continue;
        }
        if (trimmed.front() == '[') {
            auto close = trimmed.find(']');
            if (close != std::string_view::npos) {
                // Takes what stands between the brackets: in "[00:05] Hi" the closing one is at 6,
                // so 5 characters from position 1 give "00:05". If that is no time, the line falls
                // through and is kept whole, brackets included.
                if (auto t = Timecode::parse(trimmed.substr(1, close - 1))) {
                    // Only one time is given, so the cue starts and ends at it.
                    addTimedCue(d.cues, Timing{*t, *t}, std::string(trimWhitespace(trimmed.substr(close + 1))));
                    ++i;
                    continue;
                }
            }
        }
        // Uses the line as it stood, not the trimmed one, so its indentation is kept.
        d.cues.emplace_back().text = std::string(line);
        ++i;
    }
}

// ---- ASS and SSA ----

std::string_view trimASS(std::string_view s) {
    // The carriage return is included so that a CR left at the end of a line does not become part
    // of a header or value.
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
    // Refuses a second sign: from_chars accepts a minus itself, so "+-5" would otherwise be read
    // as a number.
    if (body.empty() || body.front() == '+' || body.front() == '-') return std::nullopt;
    auto format = std::chars_format::general;
    // At least one character must follow the prefix. A bare "0x" is read as decimal, stops at the
    // x and is refused below.
    if (body.size() > 2 && body[0] == '0' && (body[1] == 'x' || body[1] == 'X')) {
        format = std::chars_format::hex;
        body.remove_prefix(2);
    }
    double v = 0;
    auto [ptr, ec] = std::from_chars(body.data(), body.data() + body.size(), v, format);
    // Any character left over makes the whole value unreadable, as in "12px". This also holds for
    // a number out of range, where the pointer still tells how far the text matched.
    if (ptr != body.data() + body.size()) return std::nullopt;
    if (ec == std::errc::result_out_of_range) {
        // strtod gives infinity on overflow and a tiny value or zero on underflow; the text
        // decides which by its exponent, so read it as the range error implies.
        auto e = body.find_first_of(format == std::chars_format::hex ? "pP" : "eE");
        // from_chars leaves v unchanged on a range error, so the result is set here: "1e-999"
        // becomes 0 and "1e999" becomes infinity.
        bool tiny = e != std::string_view::npos && e + 1 < body.size() && body[e + 1] == '-';
        v = tiny ? 0.0 : HUGE_VAL;
    } else if (ec != std::errc()) {
        return std::nullopt;
    }
    // The sign was cut off before reading and is put back here, so "-1e999" gives negative
    // infinity.
    return negative ? -v : v;
}

// Any number other than 0 is true, including the -1 that ASS files write; text that is no integer
// is false.
bool parseFlag(std::string_view s) {
    auto v = parseInteger(s);
    return v && *v != 0;
}

// The case-insensitive prefix, and the line longer than it; gives the trimmed rest.
std::optional<std::string_view> afterPrefix(std::string_view line, std::string_view prefix) {
    // A line that is just the prefix gives nothing, so a bare "Format:" leaves the earlier column
    // list in force.
    if (line.size() <= prefix.size()) return std::nullopt;
    for (std::size_t k = 0; k < prefix.size(); ++k) {
        char c = line[k];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        // Only the line is lower-cased, so callers must pass the prefix in lower case.
        if (c != prefix[k]) return std::nullopt;
    }
    return trimWhitespace(line.substr(prefix.size()));
}

// The columns the readers know, looked up once per "Format:" line instead of once per value.
enum class Column {
    other, name, fontname, fontsize, primarycolour, secondarycolour, outlinecolour,
    tertiarycolour, backcolour, bold, italic, underline, strikeout, scalex, scaley, spacing,
    angle, borderstyle, outline, shadow, alignment, marginl, marginr, marginv, encoding,
    layer, marked, start, end, style, actor, effect, text
};

// Expects a lower-cased name. An unknown one becomes `other` instead of being dropped, so that the
// values after it still meet their own columns.
Column columnNamed(std::string_view lower) {
    static constexpr std::pair<std::string_view, Column> names[] = {
        {"name", Column::name}, {"fontname", Column::fontname}, {"fontsize", Column::fontsize},
        {"primarycolour", Column::primarycolour}, {"secondarycolour", Column::secondarycolour},
        {"outlinecolour", Column::outlinecolour}, {"tertiarycolour", Column::tertiarycolour},
        {"backcolour", Column::backcolour}, {"bold", Column::bold}, {"italic", Column::italic},
        {"underline", Column::underline}, {"strikeout", Column::strikeout},
        {"scalex", Column::scalex}, {"scaley", Column::scaley}, {"spacing", Column::spacing},
        {"angle", Column::angle}, {"borderstyle", Column::borderstyle},
        {"outline", Column::outline}, {"shadow", Column::shadow},
        {"alignment", Column::alignment}, {"marginl", Column::marginl},
        {"marginr", Column::marginr}, {"marginv", Column::marginv},
        {"encoding", Column::encoding}, {"layer", Column::layer}, {"marked", Column::marked},
        {"start", Column::start}, {"end", Column::end}, {"style", Column::style},
        {"actor", Column::actor}, {"effect", Column::effect}, {"text", Column::text},
    };
    for (const auto& [n, c] : names)
        if (n == lower) return c;
    return Column::other;
}

std::vector<Column> columnList(std::string_view rest) {
    std::vector<Column> columns;
    std::size_t start = 0;
    // Runs one step past the end so that the last name, with no comma after it, is closed as well.
    for (std::size_t i = 0; i <= rest.size(); ++i) {
        if (i == rest.size() || rest[i] == ',') {
            // Only a piece with nothing between its commas is dropped: one of spaces still
            // holds a column's place, as libass counts it, so the values after it keep theirs.
            if (i > start)
                columns.push_back(columnNamed(platform::text::lowercased(trimWhitespace(rest.substr(start, i - start)))));
            start = i + 1;
        }
    }
    return columns;
}

// At most `count` values into `out`: the last keeps any further commas.
void values(std::string_view rest, std::size_t count, std::vector<std::string_view>& out) {
    // Emptied but not freed, so one vector serves all lines of a file.
    out.clear();
    if (count == 0) return;
    std::size_t start = 0;
    // Stops splitting one value early: with a count of 3, "a,b,c,d" gives "a", "b" and "c,d". This
    // keeps commas in spoken text whole when the text is the last column. Fewer commas give fewer
    // values.
    while (out.size() + 1 < count) {
        auto comma = rest.find(',', start);
        if (comma == std::string_view::npos) break;
        out.push_back(trimWhitespace(rest.substr(start, comma - start)));
        start = comma + 1;
    }
    out.push_back(trimWhitespace(rest.substr(start)));
}

// Begins with a default style and overwrites the fields that have a column and a value. An
// unreadable number leaves its default in place, whereas an unreadable flag becomes false.
SubtitleStyle readStyle(const std::vector<Column>& columns,
                        const std::vector<std::string_view>& vals, bool ssa) {
    SubtitleStyle s;
    auto number = [](std::string_view v, double& field) {
        if (auto n = parseNumber(v)) field = *n;
    };
    auto integer = [](std::string_view v, std::int64_t& field) {
        if (auto n = parseInteger(v)) field = *n;
    };
    // Stops at the shorter list, so a short line leaves the remaining fields at their defaults.
    for (std::size_t k = 0; k < vals.size() && k < columns.size(); ++k) {
        std::string_view v = vals[k];
        switch (columns[k]) {
            case Column::name: s.name = std::string(v); break;
            case Column::fontname: s.fontName = std::string(v); break;
            case Column::fontsize: number(v, s.fontSize); break;
            case Column::primarycolour: s.primaryColour = std::string(v); break;
            case Column::secondarycolour: s.secondaryColour = std::string(v); break;
            case Column::outlinecolour: s.outlineColour = std::string(v); break;
            case Column::tertiarycolour:
                // In SSA this column supplies the outline colour; in ASS it is ignored. If an SSA
                // file has both columns, the later one wins.
                if (ssa) s.outlineColour = std::string(v);
                break;
            case Column::backcolour: s.backColour = std::string(v); break;
            case Column::bold: s.bold = parseFlag(v); break;
            case Column::italic: s.italic = parseFlag(v); break;
            case Column::underline: s.underline = parseFlag(v); break;
            case Column::strikeout: s.strikeOut = parseFlag(v); break;
            case Column::scalex: number(v, s.scaleX); break;
            case Column::scaley: number(v, s.scaleY); break;
            case Column::spacing: number(v, s.spacing); break;
            case Column::angle: number(v, s.angle); break;
            case Column::borderstyle: integer(v, s.borderStyle); break;
            case Column::outline: number(v, s.outline); break;
            case Column::shadow: number(v, s.shadow); break;
            case Column::alignment: integer(v, s.alignment); break;
            case Column::marginl: integer(v, s.marginL); break;
            case Column::marginr: integer(v, s.marginR); break;
            case Column::marginv: integer(v, s.marginV); break;
            case Column::encoding: integer(v, s.encoding); break;
            default: break;
        }
    }
    return s;
}

// Adds the cue of a "Dialogue:" line, unless the line has no readable start or end.
void readEvent(const std::vector<Column>& columns, const std::vector<std::string_view>& vals,
               std::vector<SubtitleCue>& cues) {
    // The reference holds only while nothing else is added to or removed from the vector.
    SubtitleCue& c = cues.emplace_back();  // taken back when the line gives no cue
    bool hasStart = false;
    for (std::size_t k = 0; k < vals.size() && k < columns.size(); ++k) {
        std::string_view v = vals[k];
        switch (columns[k]) {
            case Column::layer: c.layer = parseInteger(v).value_or(0); break;
            case Column::marked: {
                std::string cleaned(v);
                // Cuts out every "Marked=" and reads what remains, so "Marked=1" gives layer 1.
                for (auto p = cleaned.find("Marked="); p != std::string::npos;
                     p = cleaned.find("Marked="))
                    cleaned.erase(p, 7);
                c.layer = parseInteger(cleaned).value_or(0);
                break;
            }
            case Column::start:
            case Column::end: {
                auto t = Timecode::parse(v);
                // One unreadable time drops the whole line. After the removal `c` refers to
                // nothing, so the function must return at once.
                if (!t) return cues.pop_back();
                const bool isStart = columns[k] == Column::start;
                (isStart ? c.start : c.end) = *t;
                // Stays true once a start was read, whichever of the two columns comes first.
                hasStart = hasStart || isStart;
                break;
            }
            case Column::style: c.styleName = std::string(v); break;
            case Column::name:
            case Column::actor: c.name = std::string(v); break;
            // No fallback to 0 here, unlike the layer: an unreadable margin stays absent.
            case Column::marginl: c.marginL = parseInteger(v); break;
            case Column::marginr: c.marginR = parseInteger(v); break;
            case Column::marginv: c.marginV = parseInteger(v); break;
            case Column::effect: c.effect = std::string(v); break;
            case Column::text: c.text = std::string(v); break;
            default: break;
        }
    }
    // Catches a line too short to reach the start column, or a list without one. A missing end
    // does not count: the cue keeps its default end.
    if (!hasStart) cues.pop_back();
}

// Goes through the file once, keeping the current section and a column list each for styles and
// events. A "Format:" line must come before the lines it describes, because their values are
// paired with the columns by position.
void readASS(std::string_view text, bool ssa, SubtitleDocumentModel& d) {
    enum class Section { none, scriptInfo, styles, events };
    Section section = Section::none;
    std::vector<Column> styleColumns;
    std::vector<Column> eventColumns;
    std::vector<std::string_view> vals;
    // Removes any styles a new model starts with, so that only those of the file remain.
    d.styles.clear();
    if (ssa) {
        // These stand only until the file's own "Format:" line replaces them; they do not fill the
        // column lists.
        d.eventsFormat = kSSAEventsFormat;
        d.stylesFormat = kSSAStylesFormat;
    }
    // Event lines are nearly always written with this spelling; others only grow the vector.
    reserveCues(d, occurrences(text, "Dialogue:"));
    subtitle_text::LineCursor cursor(text);
    for (std::string_view raw; cursor.next(raw);) {
        auto line = trimASS(raw);
        if (line.empty()) continue;
        if (line.front() == '[') {
            // Every line that starts with a bracket is taken as a section header, in any letter
            // case. "[v4" covers both the "V4 Styles" and "V4+ Styles" spellings, and an unknown
            // header makes the lines below it ignored.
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
                // A semicolon starts a comment line.
                if (line.front() == ';') break;
                auto colon = line.find(':');
                if (colon == std::string_view::npos) break;
                // Split at the first colon, so further colons stay in the value. A repeated key
                // keeps its last value.
                d.scriptInfo[std::string(trimWhitespace(line.substr(0, colon)))] =
                    std::string(trimWhitespace(line.substr(colon + 1)));
                break;
            }
            case Section::styles:
            case Section::events: {
                bool styles = section == Section::styles;
                // Each section has its own list, so the columns of one never pair with values of
                // the other.
                auto& columns = styles ? styleColumns : eventColumns;
                if (auto rest = afterPrefix(line, "format:")) {
                    (styles ? d.stylesFormat : d.eventsFormat) = std::string(*rest);
                    // A second "Format:" line replaces the columns for the lines after it; styles
                    // and cues already read stay as they are.
                    columns = columnList(*rest);
                } else if (auto rest = afterPrefix(line, styles ? "style:" : "dialogue:")) {
                    // Without a column list there is nothing to pair the values with.
                    if (columns.empty()) break;
                    // The column count sets where splitting ends, so the last column takes the
                    // rest of the line.
                    values(*rest, columns.size(), vals);
                    if (styles) d.styles.push_back(readStyle(columns, vals, ssa));
                    else readEvent(columns, vals, d.cues);
                }
                break;
            }
        }
    }
    // Leaves the document with at least one style, a default one, when the file gave none.
    if (d.styles.empty()) d.styles.push_back(SubtitleStyle{});
}

std::string titleFrom(std::string_view filename) {
    auto slash = filename.find_last_of('/');
    std::size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
    auto dot = filename.find_last_of('.');
    // A dot before the last slash belongs to a folder, so "a.b/film" is kept whole. Otherwise only
    // the last extension goes: "film.en.srt" gives "film.en".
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
    // An empty file name leaves the model's own title in place.
    if (!filename.empty()) d.title = titleFrom(filename);
    // Runs after the reader has finished, since the readers only append cues and do no indexing
    // themselves.
    d.reindex();
    d.format = format;
    return d;
}

}  // namespace tavlen::SubtitleParser
