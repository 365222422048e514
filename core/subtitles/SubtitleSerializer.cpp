#include "core/subtitles/SubtitleSerializer.h"

#include <charconv>
#include <cmath>

#include "core/subtitles/SubtitleText.h"
#include "core/subtitles/Timecode.h"
#include "platform/text/Regex.h"

namespace tavlen::SubtitleSerializer {
namespace {

using subtitle_text::appendInteger;

// Byte length of the line break that starts at i, or 0. CR LF counts as one break.
std::size_t lineBreakAt(std::string_view s, std::size_t i) {
    auto b = static_cast<unsigned char>(s[i]);
    if (b == '\n' || b == '\v' || b == '\f') return 1;
    if (b == '\r') return (i + 1 < s.size() && s[i + 1] == '\n') ? 2 : 1;
    if (b == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x85) return 2;
    if (b == 0xE2 && i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x80 &&
        (static_cast<unsigned char>(s[i + 2]) == 0xA8 ||
         static_cast<unsigned char>(s[i + 2]) == 0xA9))
        return 3;
    return 0;
}

// Every line break, of any kind the readers split on, becomes `replacement`.
std::string replaceLineBreaks(std::string_view s, std::string_view replacement) {
    std::string out;
    out.reserve(s.size() + 8);
    for (std::size_t i = 0; i < s.size();) {
        if (std::size_t n = lineBreakAt(s, i)) {
            out.append(replacement);
            i += n;
        } else {
            out.push_back(s[i++]);
        }
    }
    return out;
}

// A text field of a "Style:" or "Dialogue:" line: a comma would shift the later fields and a
// line break would start a new line of the file, so both are replaced.
std::string assField(std::string_view s) {
    std::string out = replaceLineBreaks(s, " ");
    for (char& c : out)
        if (c == ',') c = ';';
    return out;
}

// A script-info key or value stays on its one line.
std::string assHeaderText(std::string_view s) { return replaceLineBreaks(s, " "); }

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

// The plain form cut into lines, keeping the lines that hold more than white space.
std::vector<std::string> writtenLines(std::string_view text) {
    std::string plain = plainText(text);
    std::vector<std::string> lines;
    for (auto line : subtitle_text::splitLines(plain))
        if (!subtitle_text::isBlank(line)) lines.emplace_back(line);
    return lines;
}

void appendLines(std::string& out, const std::vector<std::string>& lines) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i) out.push_back('\n');
        out.append(lines[i]);
    }
}

void appendTimingLine(std::string& out, const SubtitleCue& cue, char separator) {
    out.append(Timecode::formatMillis(cue.start, separator));
    out.append(" --> ");
    out.append(Timecode::formatMillis(cue.end, separator));
    out.push_back('\n');
}

bool isUntimed(const SubtitleDocumentModel& d) {
    for (const auto& c : d.cues)
        if (!(c.start == 0 && c.end == 0)) return false;
    return true;
}

std::string writeSRT(const SubtitleDocumentModel& d) {
    std::string out;
    std::int64_t counter = 0;
    for (const auto& cue : d.cues) {
        auto lines = writtenLines(cue.text);
        if (lines.empty()) continue;
        appendInteger(out, ++counter);
        out.push_back('\n');
        appendTimingLine(out, cue, ',');
        appendLines(out, lines);
        out.append("\n\n");
    }
    return out;
}

std::string writeVTT(const SubtitleDocumentModel& d) {
    std::string out = "WEBVTT\n\n";
    for (const auto& cue : d.cues) {
        auto lines = writtenLines(cue.text);
        if (lines.empty()) continue;
        appendTimingLine(out, cue, '.');
        appendLines(out, lines);
        out.append("\n\n");
    }
    return out;
}

std::string writeText(const SubtitleDocumentModel& d) {
    std::string out;
    if (isUntimed(d)) {
        for (std::size_t i = 0; i < d.cues.size(); ++i) {
            if (i) out.push_back('\n');
            // Whole, but with every kind of line break written as LF.
            out.append(replaceLineBreaks(plainText(d.cues[i].text), "\n"));
        }
        if (!d.cues.empty()) out.push_back('\n');
        return out;
    }
    for (const auto& cue : d.cues) {
        auto lines = writtenLines(cue.text);
        if (lines.empty()) continue;
        appendTimingLine(out, cue, ',');
        appendLines(out, lines);
        out.append("\n\n");
    }
    return out;
}

// The fields both style layouts open with, from the name to the italic flag.
void appendStyleNameFontAndColours(std::string& out, const SubtitleStyle& s) {
    out.append("Style: ");
    out.append(assField(s.name)).push_back(',');
    out.append(assField(s.fontName)).push_back(',');
    appendNumber(out, s.fontSize);
    out.push_back(',');
    out.append(assField(s.primaryColour)).push_back(',');
    out.append(assField(s.secondaryColour)).push_back(',');
    out.append(assField(s.outlineColour)).push_back(',');
    out.append(assField(s.backColour)).push_back(',');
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
    out.append(Timecode::formatASS(c.start)).push_back(',');
    out.append(Timecode::formatASS(c.end)).push_back(',');
    out.append(assField(c.styleName)).push_back(',');
    out.append(assField(c.name)).push_back(',');
    appendInteger(out, c.marginL.value_or(0), 4);
    out.push_back(',');
    appendInteger(out, c.marginR.value_or(0), 4);
    out.push_back(',');
    appendInteger(out, c.marginV.value_or(0), 4);
    out.push_back(',');
    out.append(assField(c.effect)).push_back(',');
    out.append(assText(c.text));  // the last field: commas are safe here
    out.push_back('\n');
}

void appendInfoLine(std::string& out, const std::string& key, const std::string& value) {
    out.append(assHeaderText(key));
    out.append(": ");
    out.append(assHeaderText(value));
    out.push_back('\n');
}

std::string writeASS(const SubtitleDocumentModel& d, bool ssa) {
    std::string out = "[Script Info]\n";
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
                    count += static_cast<std::int64_t>(writtenLines(c.text).size());
                return count;
            }
            [[fallthrough]];
        case SubtitleFormat::srt:
        case SubtitleFormat::vtt:
            for (const auto& c : document.cues)
                if (!writtenLines(c.text).empty()) ++count;
            return count;
    }
    return count;
}

}  // namespace tavlen::SubtitleSerializer
