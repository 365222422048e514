#include "core/subtitles/SubtitleSerializer.h"

#include <charconv>
#include <cmath>

#include "core/subtitles/SubtitleText.h"
#include "core/subtitles/Timecode.h"
#include "platform/system/HugePages.h"
#include "platform/text/Regex.h"

namespace tavlen::SubtitleSerializer {
namespace {

using subtitle_text::appendInteger;

using subtitle_text::lineBreakAt;

// Only these bytes can begin a line break.
bool mayBeginLineBreak(unsigned char b) { return (b >= '\n' && b <= '\r') || b == 0xC2 || b == 0xE2; }

// Appends `s` with every line break, of any kind the readers split on, written as
// `replacement`.
void appendReplacingLineBreaks(std::string& out, std::string_view s, std::string_view replacement) {
    std::size_t run = 0;  // start of the bytes not yet appended
    for (std::size_t i = 0; i < s.size();) {
        if (!mayBeginLineBreak(static_cast<unsigned char>(s[i]))) {
            ++i;
            continue;
        }
        if (const std::size_t n = lineBreakAt(s, i)) {
            out.append(s.data() + run, i - run).append(replacement);
            i += n;
            run = i;
        } else {
            ++i;
        }
    }
    out.append(s.data() + run, s.size() - run);
}

std::string replaceLineBreaks(std::string_view s, std::string_view replacement) {
    std::string out;
    out.reserve(s.size() + 8);
    appendReplacingLineBreaks(out, s, replacement);
    return out;
}

// A text field of a "Style:" or "Dialogue:" line: a comma would shift the later fields and a
// line break would start a new line of the file, so both are replaced.
void appendASSField(std::string& out, std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && s[i] != ',' && !mayBeginLineBreak(static_cast<unsigned char>(s[i]))) ++i;
    if (i == s.size()) {
        out.append(s);  // nothing to replace: the common case
        return;
    }
    std::string field = replaceLineBreaks(s, " ");
    for (char& c : field)
        if (c == ',') c = ';';
    out.append(field);
}

// A script-info key or value stays on its one line.
void appendASSHeaderText(std::string& out, std::string_view s) { appendReplacingLineBreaks(out, s, " "); }

void appendFlag(std::string& out, bool v) { out.append(v ? "-1" : "0"); }

void appendNumber(std::string& out, double v) {
    if (std::isnan(v)) {
        out.append("nan");
        return;
    }
    if (std::isinf(v)) {
        out.append(v > 0 ? "inf" : "-inf");
        return;
    }
    char buf[512];
    if (v == std::trunc(v)) {
        if (v == 0) {  // also minus zero
            out.push_back('0');
            return;
        }
        if (std::fabs(v) < 9.2e18) {
            appendInteger(out, static_cast<std::int64_t>(v));
            return;
        }
        // Whole numbers beyond the 64-bit range: all their digits.
        auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
        if (ec == std::errc()) {
            out.append(buf, ptr);
            return;
        }
    }
    auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, v);
    if (ec == std::errc()) out.append(buf, ptr);
    else out.push_back('0');
}

// The plain form of a cue text; the text itself (no copy) when it holds neither an override
// block nor an escape.
std::string_view plainView(std::string_view text, std::string& storage) {
    if (text.find_first_of("{\\") == std::string_view::npos) return text;
    storage = plainText(text);
    return storage;
}

// Appends the written lines of a cue (its plain form's lines that hold more than white
// space) joined with LF; gives how many were written.
std::size_t appendWrittenLines(std::string& out, std::string_view text) {
    std::string storage;
    subtitle_text::LineCursor cursor(plainView(text, storage));
    std::size_t written = 0;
    for (std::string_view line; cursor.next(line);) {
        if (subtitle_text::isBlank(line)) continue;
        if (written++) out.push_back('\n');
        out.append(line);
    }
    return written;
}

std::size_t writtenLineCount(std::string_view text) {
    std::string storage;
    subtitle_text::LineCursor cursor(plainView(text, storage));
    std::size_t count = 0;
    for (std::string_view line; cursor.next(line);)
        if (!subtitle_text::isBlank(line)) ++count;
    return count;
}

void appendTimingLine(std::string& out, const SubtitleCue& cue, char separator) {
    Timecode::appendMillis(out, cue.start, separator);
    out.append(" --> ");
    Timecode::appendMillis(out, cue.end, separator);
    out.push_back('\n');
}

bool isUntimed(const SubtitleDocumentModel& d) {
    for (const auto& c : d.cues)
        if (!(c.start == 0 && c.end == 0)) return false;
    return true;
}

// Room for the whole file at once: the texts plus about a line of timing per cue.
void reserveFile(std::string& out, const SubtitleDocumentModel& d, std::size_t perCue,
                 std::size_t extra = 0) {
    std::size_t n = 256 + extra;
    for (const auto& c : d.cues) n += c.text.size() + perCue;
    out.reserve(n);
    platform::preferHugePages(out.data(), out.capacity());
}

// The cue blocks shared by the SRT, WebVTT and timed plain-text writers: an optional counter
// line, the timing line, the written lines and a blank line; empty cues are skipped.
void appendTimedBlocks(std::string& out, const SubtitleDocumentModel& d, char separator,
                       bool numbered) {
    std::int64_t counter = 0;
    for (const auto& cue : d.cues) {
        const std::size_t mark = out.size();
        if (numbered) {
            appendInteger(out, counter + 1);
            out.push_back('\n');
        }
        appendTimingLine(out, cue, separator);
        if (appendWrittenLines(out, cue.text) == 0) {
            out.resize(mark);  // an empty cue: nothing of it is written
            continue;
        }
        ++counter;
        out.append("\n\n");
    }
}

std::string writeSRT(const SubtitleDocumentModel& d) {
    std::string out;
    reserveFile(out, d, 40);
    appendTimedBlocks(out, d, ',', true);
    return out;
}

std::string writeVTT(const SubtitleDocumentModel& d) {
    std::string out = "WEBVTT\n\n";
    reserveFile(out, d, 34);
    appendTimedBlocks(out, d, '.', false);
    return out;
}

std::string writeText(const SubtitleDocumentModel& d) {
    std::string out;
    reserveFile(out, d, 34);
    if (isUntimed(d)) {
        for (std::size_t i = 0; i < d.cues.size(); ++i) {
            if (i) out.push_back('\n');
            // Whole, but with every kind of line break written as LF.
            std::string storage;
            appendReplacingLineBreaks(out, plainView(d.cues[i].text, storage), "\n");
        }
        if (!d.cues.empty()) out.push_back('\n');
        return out;
    }
    appendTimedBlocks(out, d, ',', false);
    return out;
}

// The fields both style layouts open with, from the name to the italic flag.
void appendStyleNameFontAndColours(std::string& out, const SubtitleStyle& s) {
    out.append("Style: ");
    appendASSField(out, s.name);
    out.push_back(',');
    appendASSField(out, s.fontName);
    out.push_back(',');
    appendNumber(out, s.fontSize);
    out.push_back(',');
    for (const std::string* colour : {&s.primaryColour, &s.secondaryColour, &s.outlineColour, &s.backColour}) {
        appendASSField(out, *colour);
        out.push_back(',');
    }
    appendFlag(out, s.bold);
    out.push_back(',');
    appendFlag(out, s.italic);
}

// The fields both style layouts share, from the border style to the vertical margin.
void appendStyleBorderAndPlacement(std::string& out, const SubtitleStyle& s) {
    appendInteger(out, s.borderStyle);
    out.push_back(',');
    appendNumber(out, s.outline);
    out.push_back(',');
    appendNumber(out, s.shadow);
    out.push_back(',');
    appendInteger(out, s.alignment);
    out.push_back(',');
    appendInteger(out, s.marginL, 4);
    out.push_back(',');
    appendInteger(out, s.marginR, 4);
    out.push_back(',');
    appendInteger(out, s.marginV, 4);
}

void appendStyleASS(std::string& out, const SubtitleStyle& s) {
    appendStyleNameFontAndColours(out, s);
    out.push_back(',');
    appendFlag(out, s.underline);
    out.push_back(',');
    appendFlag(out, s.strikeOut);
    out.push_back(',');
    appendNumber(out, s.scaleX);
    out.push_back(',');
    appendNumber(out, s.scaleY);
    out.push_back(',');
    appendNumber(out, s.spacing);
    out.push_back(',');
    appendNumber(out, s.angle);
    out.push_back(',');
    appendStyleBorderAndPlacement(out, s);
    out.push_back(',');
    appendInteger(out, s.encoding);
    out.push_back('\n');
}

void appendStyleSSA(std::string& out, const SubtitleStyle& s) {
    appendStyleNameFontAndColours(out, s);
    out.push_back(',');
    appendStyleBorderAndPlacement(out, s);
    out.append(",0,");
    appendInteger(out, s.encoding);
    out.push_back('\n');
}

void appendEvent(std::string& out, const SubtitleCue& c, bool ssa) {
    out.append("Dialogue: ");
    if (ssa) out.push_back('0');
    else appendInteger(out, c.layer);
    out.push_back(',');
    Timecode::appendASS(out, c.start);
    out.push_back(',');
    Timecode::appendASS(out, c.end);
    out.push_back(',');
    appendASSField(out, c.styleName);
    out.push_back(',');
    appendASSField(out, c.name);
    out.push_back(',');
    appendInteger(out, c.marginL.value_or(0), 4);
    out.push_back(',');
    appendInteger(out, c.marginR.value_or(0), 4);
    out.push_back(',');
    appendInteger(out, c.marginV.value_or(0), 4);
    out.push_back(',');
    appendASSField(out, c.effect);
    out.push_back(',');
    appendReplacingLineBreaks(out, c.text, "\\N");  // the last field: commas are safe here
    out.push_back('\n');
}

void appendInfoLine(std::string& out, const std::string& key, const std::string& value) {
    appendASSHeaderText(out, key);
    out.append(": ");
    appendASSHeaderText(out, value);
    out.push_back('\n');
}

std::string writeASS(const SubtitleDocumentModel& d, bool ssa) {
    std::string out;
    reserveFile(out, d, 64, 160 * d.styles.size());
    out.append("[Script Info]\n");
    auto info = d.scriptInfo;
    info["ScriptType"] = ssa ? "v4.00" : "v4.00+";
    if (!info.count("Title")) info["Title"] = d.title;
    for (const char* key :
         {"Title", "ScriptType", "WrapStyle", "ScaledBorderAndShadow", "PlayResX", "PlayResY"}) {
        auto it = info.find(key);
        if (it == info.end()) continue;
        appendInfoLine(out, it->first, it->second);
        info.erase(it);
    }
    for (const auto& [key, value] : info) appendInfoLine(out, key, value);  // code-point order

    // The Format lines always name the columns that the field lines below hold; a document's
    // stored lists may come from an SSA file or name other columns.
    out.append(ssa ? "\n[V4 Styles]\n" : "\n[V4+ Styles]\n");
    out.append("Format: ");
    out.append(ssa ? kSSAStylesFormat : kStandardStylesFormat);
    out.push_back('\n');
    for (const auto& s : d.styles) {
        if (ssa) appendStyleSSA(out, s);
        else appendStyleASS(out, s);
    }
    out.append("\n[Events]\n");
    out.append("Format: ");
    out.append(ssa ? kSSAEventsFormat : kStandardEventsFormat);
    out.push_back('\n');
    for (const auto& c : d.cues) appendEvent(out, c, ssa);
    return out;
}

}  // namespace

std::string serialize(const SubtitleDocumentModel& document, SubtitleFormat format) {
    switch (format) {
        case SubtitleFormat::text: return writeText(document);
        case SubtitleFormat::srt: return writeSRT(document);
        case SubtitleFormat::vtt: return writeVTT(document);
        case SubtitleFormat::ass: return writeASS(document, false);
        case SubtitleFormat::ssa: return writeASS(document, true);
    }
    return writeSRT(document);
}

std::string plainText(std::string_view text) {
    std::string s(text);
    if (s.find('{') != std::string::npos) {
        // Removing the leftmost match again and again leaves the same text as removing all
        // matches left to right: no "{" is left before a removed block.
        static const platform::text::Regex overrideBlock("\\{[^}]*\\}");
        s = overrideBlock.replaceAll(s, "");
    }
    if (s.find('\\') == std::string::npos) return s;
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size()) {
            char n = s[i + 1];
            if (n == 'N' || n == 'n') {
                out.push_back('\n');
                ++i;
                continue;
            }
            if (n == 'h') {
                out.push_back(' ');
                ++i;
                continue;
            }
        }
        out.push_back(s[i]);
    }
    return out;
}

std::string assText(std::string_view text) { return replaceLineBreaks(text, "\\N"); }

std::int64_t emittedCueCount(const SubtitleDocumentModel& document, SubtitleFormat format) {
    std::int64_t count = 0;
    switch (format) {
        case SubtitleFormat::ass:
        case SubtitleFormat::ssa: return static_cast<std::int64_t>(document.cues.size());
        case SubtitleFormat::text:
            if (isUntimed(document)) {
                for (const auto& c : document.cues)
                    count += static_cast<std::int64_t>(writtenLineCount(c.text));
                return count;
            }
            [[fallthrough]];
        case SubtitleFormat::srt:
        case SubtitleFormat::vtt:
            for (const auto& c : document.cues)
                if (writtenLineCount(c.text) != 0) ++count;
            return count;
    }
    return count;
}

}  // namespace tavlen::SubtitleSerializer
