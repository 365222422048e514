/*
 * Turns RTF source into plain text in one pass over the characters, after checking the opening
 * signature. Braces push and pop a stack of group states, so a group marked as skipped silences
 * the text nested in it until its closing brace. ASCII text goes straight to the output, while
 * high bytes and hex escapes gather in a buffer that is decoded as one run by the current code
 * page. That buffer must be flushed before anything else is written, or characters would come out
 * of order.
 */
#include "Tavlen/ai/files/DocumentText.h"

#include "platform/text/Encodings.h"
#include "platform/text/Utf8.h"

#include <cctype>
#include <charconv>
#include <set>
#include <vector>

namespace tavlen::DocumentText {

namespace {

// Groups whose content is layout or metadata, never body text.
const std::set<std::string, std::less<>>& skippedDestinations() {
    static const std::set<std::string, std::less<>> names{
        "fonttbl", "colortbl", "stylesheet", "info", "pict", "header", "headerl", "headerr", "headerf", "footer",
        "footerl", "footerr", "footerf", "fldinst", "object", "objdata", "themedata", "colorschememapping",
        "datastore", "latentstyles", "listtable", "listoverridetable", "rsidtbl", "generator", "xmlnstbl",
        "filetbl", "revtbl", "pgdsctbl", "mmathPr", "listtext", "pntext", "pntxtb", "pntxta", "bkmkstart", "bkmkend"};
    return names;
}

void appendScalar(std::string& out, char32_t scalar) { platform::text::utf8::append(out, scalar); }

class Stripper {
public:
    explicit Stripper(std::string_view source) : s_(source) {}

    std::string run() {
        while (at_ < s_.size()) {
            const char c = s_[at_];
            if (c == '{') {
                flushBytes();
                groups_.push_back(groups_.back());
                groups_.back().destinationPending = true;
                ++at_;
            } else if (c == '}') {
                flushBytes();
                // The outermost state is never popped, so group() stays valid even when the source
                // has extra closing braces.
                if (groups_.size() > 1) groups_.pop_back();
                ++at_;
            } else if (c == '\\') {
                controlSequence();
            } else if (c == '\r' || c == '\n') {
                ++at_;  // line ends of the source are not text
            } else {
                textByte(c);
                ++at_;
            }
        }
        flushBytes();
        return out_;
    }

private:
    struct Group {
        bool skipped = false;
        bool destinationPending = false;  // the first control word may name a destination
        int unicodeSkip = 1;
    };

    Group& group() { return groups_.back(); }

    void textByte(char c) {
        group().destinationPending = false;
        if (pendingSkip_ > 0) {
            --pendingSkip_;
            return;
        }
        if (group().skipped) return;
        // An ASCII character ends the run of encoded bytes, which has to be written first to keep
        // the order.
        if (static_cast<unsigned char>(c) < 0x80) {
            flushBytes();
            out_ += c;
        } else {
            bytes_ += c;
        }
    }

    void put(std::string_view text) {
        flushBytes();
        if (!group().skipped) out_ += text;
    }

    // Bytes of the document's code page, decoded together (a double-byte character spans two).
    void flushBytes() {
        // Nothing here looks at the skipped state, because bytes are only collected outside
        // skipped groups.
        if (bytes_.empty()) return;
        std::optional<std::string> text;
        if (codePage_ == 936) text = platform::text::decodeStrict(bytes_, "GBK");
        else if (codePage_ == 65001) text = platform::text::decodeStrict(bytes_, "UTF-8");
        else if (codePage_ > 0) text = platform::text::decodeStrict(bytes_, ("windows-" + std::to_string(codePage_)).c_str());
        // A failed strict decode, or a code page of zero or less, falls back to windows-1252 and
        // then to ISO-8859-1, so one undecodable byte does not lose the whole run.
        if (!text) text = platform::text::decodeStrict(bytes_, "windows-1252");
        if (!text) text = platform::text::decodeStrict(bytes_, "ISO-8859-1");
        out_ += text.value_or("");
        bytes_.clear();
    }

    void controlSequence() {
        ++at_;  // the backslash
        if (at_ >= s_.size()) return;
        const char c = s_[at_];
        if (std::isalpha(static_cast<unsigned char>(c))) return controlWord();
        ++at_;
        switch (c) {
        case '\\':
        case '{':
        case '}': return textByte(c);
        case '~': return symbol("\u00A0");
        case '_': return symbol("-");
        case '-': return symbol("");  // optional hyphen
        case '*':
            group().skipped = true;  // a destination this reader need not know
            return;
        case '\r':
        case '\n': return symbol("\n");
        case '\'': {
            group().destinationPending = false;
            if (at_ + 2 > s_.size()) return;
            int value = 0;
            const auto parsed = std::from_chars(s_.data() + at_, s_.data() + at_ + 2, value, 16);
            at_ += 2;
            if (parsed.ec != std::errc()) return;
            if (pendingSkip_ > 0) {
                --pendingSkip_;
                return;
            }
            // Kept as a raw byte even below 0x80, since the second byte of a GBK character can
            // fall in the ASCII range.
            if (!group().skipped) bytes_ += static_cast<char>(value);
            return;
        }
        default: return;
        }
    }

    // A control symbol counts as one character for the \uN fallback that follows a Unicode one.
    void symbol(std::string_view text) {
        group().destinationPending = false;
        if (pendingSkip_ > 0) {
            --pendingSkip_;
            return;
        }
        put(text);
    }

    void controlWord() {
        const std::size_t start = at_;
        while (at_ < s_.size() && std::isalpha(static_cast<unsigned char>(s_[at_]))) ++at_;
        const std::string_view word = s_.substr(start, at_ - start);
        std::optional<long> number;
        const std::size_t digits = at_;
        if (at_ < s_.size() && (s_[at_] == '-' || std::isdigit(static_cast<unsigned char>(s_[at_])))) {
            ++at_;
            while (at_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[at_]))) ++at_;
            long value = 0;
            if (std::from_chars(s_.data() + digits, s_.data() + at_, value).ec == std::errc()) number = value;
        }
        if (at_ < s_.size() && s_[at_] == ' ') ++at_;  // the delimiter belongs to the word

        // Only the first control word after an opening brace can name a destination: {\info ...}
        // is dropped whole, but \info later in a group skips nothing.
        const bool first = group().destinationPending;
        group().destinationPending = false;
        if (first && skippedDestinations().contains(word)) {
            group().skipped = true;
            return;
        }
        if (word == "bin") {  // binary data of the given length
            // The jump happens in skipped groups too, since raw data may contain braces or
            // backslashes that would otherwise upset the group stack; the length is clamped to the
            // end of the source.
            at_ = std::min(s_.size(), at_ + static_cast<std::size_t>(std::max(0L, number.value_or(0))));
            return;
        }
        if (word == "ansicpg") {
            // Bytes gathered so far belong to the old code page, so they are decoded before it
            // changes.
            flushBytes();
            codePage_ = static_cast<int>(number.value_or(1252));
            return;
        }
        if (word == "uc") {
            group().unicodeSkip = static_cast<int>(std::max(0L, number.value_or(1)));
            return;
        }
        if (word == "u" && number) {
            // RTF writes the number as a signed 16-bit value, so -10179 stands for 55357, which is
            // 0xD83D.
            long value = *number < 0 ? *number + 65536 : *number;
            flushBytes();
            if (!group().skipped) {
                if (value >= 0xD800 && value <= 0xDBFF) {
                    highSurrogate_ = static_cast<char32_t>(value);
                } else if (value >= 0xDC00 && value <= 0xDFFF && highSurrogate_) {
                    // A surrogate pair becomes one scalar: 0xD83D and 0xDE00 give 0x10000 + (0x3D
                    // << 10) + 0x200 = 0x1F600.
                    appendScalar(out_, 0x10000 + ((highSurrogate_ - 0xD800) << 10) + (static_cast<char32_t>(value) - 0xDC00));
                    highSurrogate_ = 0;
                } else if (value > 0) {
                    appendScalar(out_, static_cast<char32_t>(value));
                }
            }
            pendingSkip_ = group().unicodeSkip;
            return;
        }
        if (pendingSkip_ > 0) {  // a control word inside the fallback of \uN counts as a character
            --pendingSkip_;
            return;
        }
        // A table row with cells a and b comes out as a, tab, b, tab, line end; words not listed
        // here leave no text.
        if (word == "par" || word == "line" || word == "sect" || word == "page" || word == "row") put("\n");
        else if (word == "tab" || word == "cell") put("\t");
        else if (word == "emdash") put("\u2014");
        else if (word == "endash") put("\u2013");
        else if (word == "bullet") put("\u2022");
        else if (word == "lquote") put("\u2018");
        else if (word == "rquote") put("\u2019");
        else if (word == "ldblquote") put("\u201C");
        else if (word == "rdblquote") put("\u201D");
        else if (word == "emspace" || word == "enspace" || word == "qmspace") put(" ");
    }

    std::string_view s_;
    std::size_t at_ = 0;
    std::vector<Group> groups_{Group{}};
    std::string out_;
    std::string bytes_;
    int codePage_ = 1252;
    int pendingSkip_ = 0;
    char32_t highSurrogate_ = 0;
};

}  // namespace

std::string rtf(std::string_view source) {
    std::size_t start = 0;
    while (start < source.size() && std::isspace(static_cast<unsigned char>(source[start]))) ++start;
    // substr clamps to the end of the source, so empty or very short input fails this comparison
    // and is refused like any other.
    if (source.substr(start, 5) != "{\\rtf") throw ReadError("it is not an RTF document (it does not begin with {\\rtf)");
    return Stripper(source.substr(start)).run();
}

}  // namespace tavlen::DocumentText
