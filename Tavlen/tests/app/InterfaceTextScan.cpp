/*
 * Finds the texts a program's sources hand to its translation lookups, working on tokens rather
 * than a real parse. Each source is lexed, and its function definitions are collected from the
 * tokens. Starting from two seed lookups, the scan then keeps adding functions that pass a
 * parameter on to a known lookup, until a round adds nothing. Only then are the calls read and
 * their arguments resolved to literals. Token positions are meaningful only together with the
 * index of their file, which the token lists, definitions and local names all share.
 */
#include "Tavlen/tests/app/InterfaceTextScan.h"

#include "platform/text/LinuxWords.h"

#include <algorithm>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <unordered_map>

namespace fs = std::filesystem;

namespace tavlen::testing {
namespace {

// MARK: - Tokens

struct Token {
    // A text token holds the decoded contents of a literal, without quotes or prefix. Character
    // literals have no kind because the lexer drops them.
    enum Kind { word, number, text, punct };
    Kind kind;
    std::string value;
    int line;
};
using Tokens = std::vector<Token>;

// The cast matters because std::isalpha is undefined for negative values, which a plain char can
// hold for the bytes of UTF-8 text.
bool isWordStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool isWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Encodes one code point as UTF-8, so that an escaped literal compares equal to the same character
// typed directly. For 0x2318 the third branch gives 0xE0 | 2, 0x80 | 0x0C and 0x80 | 0x18, which
// are the bytes E2 8C 98.
void appendUtf8(std::string& out, unsigned code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// Comments and preprocessor lines are dropped; adjacent literals become one text, as the
// compiler joins them.
// A literal handed to the renderers of the Linux words (`keyGlyphs("⌘S")`, qualified or not, and
// the badges and menu keys written in glyphs, which go through it) reads as what they give: the
// call becomes one text, so a lookup of it finds the rendered text and the platform check reads
// what a person reads.
Tokens renderLinuxWords(Tokens in) {
    Tokens out;
    for (std::size_t i = 0; i < in.size(); ++i) {
        const Token& t = in[i];
        static const std::set<std::string> keyRenderers{"keyGlyphs", "captionOnly", "glyphKeySequence"};
        const bool keys = t.kind == Token::word && keyRenderers.contains(t.value);
        const bool renderer = keys || (t.kind == Token::word && t.value == "finderWords");
        // Only a call whose sole argument is one literal is folded; a call such as keyGlyphs(name)
        // keeps its tokens. One text token is enough to look for, since the lexer has already
        // joined adjacent literals.
        if (renderer && i + 3 < in.size() && in[i + 1].value == "(" && in[i + 1].kind == Token::punct &&
            in[i + 2].kind == Token::text && in[i + 3].value == ")" && in[i + 3].kind == Token::punct) {
            // The qualifiers were copied to the output before the renderer's name was reached, so
            // they are taken back here. For platform::text::keyGlyphs("x") the loop removes text
            // and its ::, then platform and its ::, and the text stands alone as the argument.
            while (out.size() >= 2 && out.back().kind == Token::punct && out.back().value == "::" &&
                   out[out.size() - 2].kind == Token::word) {
                out.pop_back();
                out.pop_back();
            }
            const std::string& text = in[i + 2].value;
            out.push_back({Token::text,
                           keys ? platform::text::keyGlyphs(text) : platform::text::finderWords(text),
                           in[i + 2].line});
            // Together with the loop's own increment this steps over four tokens: the name, the
            // opening bracket, the text and the closing bracket.
            i += 3;
            continue;
        }
        out.push_back(t);
    }
    return out;
}

// Makes one pass over the characters and leaves the folding of rendered words to the end, when the
// literals are already joined. Every branch has to advance the position, and those that can cross
// a line end also have to keep the line count right, since reported places are built from it.
Tokens lex(std::string_view s) {
    Tokens out;
    std::size_t i = 0;
    int line = 1;
    bool lineStart = true;
    auto push = [&](Token::Kind kind, std::string value, int at) {
        // Whitespace and comments produce no token, so literals split over several source lines
        // meet here and join. The joined text keeps the line of its first piece.
        if (kind == Token::text && !out.empty() && out.back().kind == Token::text) {
            out.back().value += value;
            return;
        }
        out.push_back({kind, std::move(value), at});
    };
    auto quoted = [&](bool raw) {
        // The line is taken before reading, because a raw literal may span several lines and
        // should be reported where it starts.
        const int at = line;
        std::string value;
        if (raw) {
            // Expects the position to be on the opening quote. The delimiter lies between it and
            // the first bracket, so R"x(a"b)x" ends at )x" and the quote inside stays part of the
            // value.
            const std::size_t open = s.find('(', i);
            const std::string close = ")" + std::string(s.substr(i + 1, open - i - 1)) + "\"";
            const std::size_t end = s.find(close, open);
            value = std::string(s.substr(open + 1, end - open - 1));
            line += static_cast<int>(std::count(value.begin(), value.end(), '\n'));
            i = end + close.size();
        } else {
            ++i;
            while (i < s.size() && s[i] != '"') {
                if (s[i] != '\\') {
                    value += s[i++];
                    continue;
                }
                const char e = s[i + 1];
                i += 2;
                switch (e) {
                case 'n': value += '\n'; break;
                case 't': value += '\t'; break;
                case 'r': value += '\r'; break;
                case '0': value += '\0'; break;
                case 'u':
                case 'U': {
                    const std::size_t digits = e == 'u' ? 4 : 8;
                    appendUtf8(value, static_cast<unsigned>(std::stoul(std::string(s.substr(i, digits)), nullptr, 16)));
                    i += digits;
                    break;
                }
                default: value += e;  // \" \\ \' \?
                }
            }
            ++i;
        }
        push(Token::text, std::move(value), at);
    };
    while (i < s.size()) {
        const char c = s[i];
        if (c == '\n') {
            ++line;
            ++i;
            lineStart = true;
            continue;
        }
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
            continue;
        }
        if (s.substr(i, 2) == "//") {
            // Stops on the newline instead of after it, so the main loop counts the line and marks
            // the start of the next one.
            i = std::min(s.find('\n', i), s.size());
            continue;
        }
        if (s.substr(i, 2) == "/*") {
            // An unterminated comment runs to the end of the source: the position then lands
            // beyond the size, which ends the main loop.
            const std::size_t end = std::min(s.find("*/", i + 2), s.size());
            line += static_cast<int>(std::count(s.begin() + static_cast<std::ptrdiff_t>(i),
                                                s.begin() + static_cast<std::ptrdiff_t>(end), '\n'));
            i = end + 2;
            continue;
        }
        // A # counts as a directive only when no token came before it on its line. The skip
        // follows backslash continuations and counts their lines, so a macro body of several lines
        // yields no tokens and later line numbers still hold.
        if (c == '#' && lineStart) {
            while (i < s.size() && s[i] != '\n') {
                if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == '\n') ++line, ++i;
                ++i;
            }
            continue;
        }
        lineStart = false;
        if (c == '"') {
            quoted(false);
            continue;
        }
        // Character literals have to be stepped over as a unit, because '"' would otherwise open a
        // string and '(' would upset the bracket matching. A backslash skips two characters, so
        // the quote in '\'' does not end the literal early.
        if (c == '\'') {
            std::size_t j = i + 1;
            while (j < s.size() && s[j] != '\'') j += s[j] == '\\' ? 2 : 1;
            i = j + 1;
            continue;
        }
        if (isWordStart(c)) {
            std::size_t j = i;
            while (j < s.size() && isWordChar(s[j])) ++j;
            const std::string w(s.substr(i, j - i));
            // A word directly before a quote may be an encoding or raw prefix. It is then
            // swallowed and the literal read from the quote on; any other word becomes a token of
            // its own.
            if (j < s.size() && s[j] == '"') {
                static const std::set<std::string> prefixes{"u8", "u", "U", "L"};
                static const std::set<std::string> rawPrefixes{"R", "u8R", "uR", "UR", "LR"};
                if (prefixes.contains(w) || rawPrefixes.contains(w)) {
                    i = j;
                    quoted(rawPrefixes.contains(w));
                    continue;
                }
            }
            push(Token::word, w, line);
            i = j;
            continue;
        }
        // Digit separators are taken as part of the number; otherwise the quote in 1'000 would be
        // read as the start of a character literal.
        if (std::isdigit(static_cast<unsigned char>(c))) {
            std::size_t j = i;
            while (j < s.size() && (isWordChar(s[j]) || s[j] == '.' || s[j] == '\'')) ++j;
            push(Token::number, std::string(s.substr(i, j - i)), line);
            i = j;
            continue;
        }
        // Only these two operators are kept whole. All others come out one character at a time, so
        // == is two = tokens, and code looking for an assignment must check what follows the first
        // one.
        const std::string_view two = s.substr(i, 2);
        if (two == "::" || two == "->") {
            push(Token::punct, std::string(two), line);
            i += 2;
            continue;
        }
        push(Token::punct, std::string(1, c), line);
        ++i;
    }
    return renderLinuxWords(std::move(out));
}

// An index past the end simply gives false, which lets callers look ahead without checking bounds.
// Texts are excluded so that a literal "(" or "return" is not taken for syntax.
bool is(const Tokens& t, std::size_t k, std::string_view value) { return k < t.size() && t[k].value == value && t[k].kind != Token::text; }

// The index of the bracket closing the one at `k`.
std::size_t closing(const Tokens& t, std::size_t k) {
    // All three bracket kinds share one depth, so the token at k must itself be an opening
    // bracket. When nothing closes it the size of the list is returned, an index that callers must
    // not read.
    int depth = 0;
    for (std::size_t j = k; j < t.size(); ++j) {
        if (t[j].kind != Token::punct) continue;
        const char c = t[j].value[0];
        if (c == '(' || c == '[' || c == '{') ++depth;
        if ((c == ')' || c == ']' || c == '}') && --depth == 0) return j;
    }
    return t.size();
}

struct Range {
    std::size_t begin;
    std::size_t end;  // one past
};

// The arguments of the call whose opening bracket is at `open`.
std::vector<Range> arguments(const Tokens& t, std::size_t open) {
    // Nested brackets are jumped over whole, so f(a, g(b, c)) gives two ranges, not three. Empty
    // brackets give none, which is why callers compare the argument's position with the size
    // first.
    std::vector<Range> out;
    const std::size_t close = closing(t, open);
    std::size_t start = open + 1;
    for (std::size_t j = open + 1; j < close; ++j) {
        if (t[j].kind == Token::punct && (t[j].value == "(" || t[j].value == "[" || t[j].value == "{")) {
            j = closing(t, j);
        } else if (is(t, j, ",")) {
            out.push_back({start, j});
            start = j + 1;
        }
    }
    if (close > start || !out.empty()) out.push_back({start, std::min(close, t.size())});
    return out;
}

// Words that pass a text through unchanged.
const std::set<std::string, std::less<>> kPassThrough{"std",     "move",           "string",      "string_view",
                                                       "QString", "QStringLiteral", "QLatin1String", "fromStdString",
                                                       "toStdString", "c_str", "data"};

// The literals that are the argument's value: as is, in a `?:` branch or grouping brackets, or
// inside a conversion. Literals handed to some other call are that call's business.
std::vector<std::string> literalsOf(const Tokens& t, Range r) {
    std::vector<std::string> out;
    // One entry per bracket currently open, telling whether a literal inside still counts as the
    // value. In ok ? "A" : pick("B") the bracket after pick is neither grouping nor conversion, so
    // only "A" is returned. Square brackets and braces always block, which keeps out the literals
    // of a lambda's body.
    std::vector<bool> open;
    for (std::size_t j = r.begin; j < r.end; ++j) {
        const Token& tk = t[j];
        if (tk.kind == Token::punct && (tk.value == "(" || tk.value == "[" || tk.value == "{")) {
            const bool grouping = j == r.begin || (t[j - 1].kind == Token::punct && t[j - 1].value != ")" &&
                                                   t[j - 1].value != "]");
            const bool conversion = j > r.begin && t[j - 1].kind == Token::word && kPassThrough.contains(t[j - 1].value);
            open.push_back(tk.value == "(" && (grouping || conversion));
        } else if (tk.kind == Token::punct && (tk.value == ")" || tk.value == "]" || tk.value == "}")) {
            if (!open.empty()) open.pop_back();
        } else if (tk.kind == Token::text && std::all_of(open.begin(), open.end(), [](bool b) { return b; })) {
            out.push_back(tk.value);
        }
    }
    return out;
}

// The one name the argument is, seen through moves and conversions; empty when it is more.
std::string nameOf(const Tokens& t, Range r) {
    // std::move(title) and title.c_str() both give title. A second name, as in row.title, or any
    // other operator, number or literal makes the result empty, and callers take that as not being
    // a plain name.
    std::string name;
    for (std::size_t j = r.begin; j < r.end; ++j) {
        const Token& tk = t[j];
        if (tk.kind == Token::word && kPassThrough.contains(tk.value)) continue;
        if (tk.kind == Token::punct && (tk.value == "::" || tk.value == "(" || tk.value == ")" || tk.value == "." ||
                                        tk.value == "->"))
            continue;
        if (tk.kind != Token::word || !name.empty()) return {};
        name = tk.value;
    }
    return name;
}

// MARK: - Definitions

struct Definition {
    // Index of the source. The ranges below point into that file's tokens and mean nothing against
    // another file's.
    std::size_t file;
    std::string name;
    std::string qualifier;  // the class or namespace it belongs to
    // True inside an unnamed namespace at any depth; lookups made from such a definition are
    // limited to its own file.
    bool fileLocal = false;
    // Kept in the order of declaration, since the position here becomes the argument position of a
    // lookup.
    std::vector<std::string> params;
    std::vector<std::pair<std::string, Range>> inits;  // member, initialising argument
    Range body;
};

struct Scope {
    std::string name;
    bool unnamed = false;
};

// Words that can stand before an opening bracket without naming a function. Without this list a
// construct such as alignas(16) would be examined as a function head.
const std::set<std::string, std::less<>> kNotFunctions{
    "if",      "for",      "while",    "switch",   "catch",    "return",   "sizeof",  "decltype", "alignof",
    "alignas", "noexcept", "requires", "operator", "static_assert", "defined", "throw", "new", "delete"};

// The last word before a default value is taken as the parameter's name: const std::string& title
// = other gives title. Stopping at the = keeps other from replacing it.
std::string lastWord(const Tokens& t, Range r) {
    std::string name;
    for (std::size_t j = r.begin; j < r.end && !is(t, j, "="); ++j)
        if (t[j].kind == Token::word) name = t[j].value;
    return name;
}

// Walks the declarations of one file. Namespace and class bodies are entered and tracked in
// scopes, while function bodies, enums and other braces are skipped whole, so a closing brace met
// here belongs to the innermost open scope.
void collectDefinitions(std::size_t file, const Tokens& t, std::vector<Definition>& out) {
    std::vector<Scope> scopes;
    std::size_t i = 0;
    while (i < t.size()) {
        const Token& tk = t[i];
        if (is(t, i, "namespace")) {
            std::size_t j = i + 1;
            std::string name;
            while (j < t.size() && !is(t, j, "{") && !is(t, j, "=") && !is(t, j, ";")) {
                if (t[j].kind == Token::word && t[j].value != "inline") name = t[j].value;
                ++j;
            }
            // Only a brace opens a scope; an alias such as namespace fs = ... stops at the = and
            // adds nothing. For namespace a::b the last word is kept, so the scope is named b.
            if (is(t, j, "{")) scopes.push_back({name, name.empty()});
            i = j + 1;
            continue;
        }
        if (is(t, i, "class") || is(t, i, "struct") || is(t, i, "union") || is(t, i, "enum")) {
            std::size_t j = i + 1;
            // Tells a class body from a mere mention. A forward declaration stops at the
            // semicolon, and a use in a parameter list stops at a comma or bracket, so neither
            // opens a scope.
            while (j < t.size() && !is(t, j, "{") && !is(t, j, ";") && !is(t, j, "(") && !is(t, j, ")") &&
                   !is(t, j, ","))
                ++j;
            if (is(t, j, "{")) {
                if (is(t, i, "enum")) {
                    i = closing(t, j) + 1;
                } else {
                    scopes.push_back({t[i + 1].value, false});
                    i = j + 1;
                }
                continue;
            }
            i = j;
            continue;
        }
        if (is(t, i, "}")) {
            if (!scopes.empty()) scopes.pop_back();
            ++i;
            continue;
        }
        if (is(t, i, "{") || is(t, i, "[")) {
            i = closing(t, i) + 1;
            continue;
        }
        // A name followed by a bracket is only a candidate. The code below steps over trailing
        // specifiers, a trailing return type and constructor initialisers, and accepts it as a
        // definition only if a brace comes next.
        if (tk.kind == Token::word && is(t, i + 1, "(") && !kNotFunctions.contains(tk.value)) {
            const std::size_t close = closing(t, i + 1);
            std::size_t j = close + 1;
            while (j < t.size() && t[j].kind == Token::word &&
                   (t[j].value == "const" || t[j].value == "override" || t[j].value == "final" ||
                    t[j].value == "noexcept" || t[j].value == "mutable"))
                ++j;
            if (is(t, j, "->"))
                while (j < t.size() && !is(t, j, "{") && !is(t, j, ";")) ++j;
            Definition d{file, tk.value, {}, false, {}, {}, {}};
            // Reads a constructor's initialisers and leaves j on the brace of the body. For :
            // title_(title), count_{0} { it records title_ with the range of title and count_ with
            // the range of 0; then no comma follows and the loop ends.
            if (is(t, j, ":")) {
                ++j;
                while (j < t.size()) {
                    std::size_t k = j;
                    while (k < t.size() && !is(t, k, "(") && !is(t, k, "{") && !is(t, k, ";")) ++k;
                    if (k >= t.size() || is(t, k, ";")) break;
                    const std::size_t end = closing(t, k);
                    if (k > j) d.inits.push_back({t[k - 1].value, {k + 1, end}});
                    j = end + 1;
                    if (!is(t, j, ",")) break;
                    ++j;
                }
            }
            // No body, so this is a declaration or some other use of brackets. Scanning resumes
            // right after the closing bracket.
            if (!is(t, j, "{")) {
                i = close + 1;
                continue;
            }
            for (const Range& p : arguments(t, i + 1)) d.params.push_back(lastWord(t, p));
            // An explicit Row::show wins over the surroundings. Otherwise the innermost named
            // scope is used, with unnamed namespaces passed over, so a helper in an unnamed
            // namespace within tavlen gets the qualifier tavlen.
            if (i >= 2 && is(t, i - 1, "::") && t[i - 2].kind == Token::word) {
                d.qualifier = t[i - 2].value;
            } else {
                for (auto s = scopes.rbegin(); s != scopes.rend(); ++s)
                    if (!s->unnamed) {
                        d.qualifier = s->name;
                        break;
                    }
            }
            d.fileLocal = std::any_of(scopes.begin(), scopes.end(), [](const Scope& s) { return s.unnamed; });
            // The range includes both braces, and its end is where the walk goes on, so nothing
            // inside the body is taken for a definition.
            d.body = {j, closing(t, j) + 1};
            i = d.body.end;
            out.push_back(std::move(d));
            continue;
        }
        ++i;
    }
}

// MARK: - Lookups

struct Lookup {
    std::string name;
    std::string qualifier;
    std::optional<std::size_t> file;  // only there; none: everywhere
    std::size_t argument;
    // The ordering lets std::set recognise a lookup it already holds, and the search for wrappers
    // ends because of that.
    auto operator<=>(const Lookup&) const = default;
};

class Scan {
public:
    explicit Scan(const std::vector<TextSource>& sources) : sources_(sources) {
        for (std::size_t f = 0; f < sources.size(); ++f) {
            tokens_.push_back(lex(sources[f].code));
            collectDefinitions(f, tokens_.back(), definitions_);
            // Lambdas held in a local name (`auto text = [&](...) {...}`) hide functions of that name.
            std::set<std::string, std::less<>>& local = locals_.emplace_back();
            const Tokens& t = tokens_.back();
            for (std::size_t k = 0; k + 2 < t.size(); ++k) {
                if (!is(t, k, "auto")) continue;
                std::size_t j = k + 1;
                while (is(t, j, "&") || is(t, j, "*")) ++j;
                if (t[j].kind == Token::word && is(t, j + 1, "=")) local.insert(t[j].value);
            }
        }
        // Built once all files are read, and it stores positions in definitions_. It has to be
        // complete before the first search for wrappers, because deciding whether a file shadows a
        // lookup reads it.
        for (std::size_t d = 0; d < definitions_.size(); ++d) byName_[definitions_[d].name].push_back(d);
        add({"localized", "tavlen", std::nullopt, 0});
        add({"localizedFormat", "tavlen", std::nullopt, 0});
        // Repeats until nothing new turns up, so a wrapper around a wrapper is found too. It ends
        // because lookups are only ever added, and there are no more of them than parameters of
        // known definitions plus the two seeds.
        while (findWrappers()) {
        }
    }

    std::vector<FoundText> texts() const {
        // The map merges equal texts and gives them back sorted, each with the places that use it.
        // A place names the line of the call, which may differ from the line of the literal.
        std::map<std::string, std::vector<std::string>> found;
        for (std::size_t f = 0; f < tokens_.size(); ++f) {
            const Tokens& t = tokens_[f];
            for (std::size_t k = 0; k + 1 < t.size(); ++k)
                for (const Lookup* l : lookupsAt(f, k)) {
                    const auto args = arguments(t, k + 1);
                    if (l->argument >= args.size()) continue;
                    for (const std::string& text : textsOf(f, args[l->argument]))
                        found[text].push_back(sources_[f].file + ":" + std::to_string(t[k].line));
                }
        }
        std::vector<FoundText> out;
        for (auto& [text, places] : found) out.push_back({text, std::move(places)});
        return out;
    }

private:
    bool add(Lookup l) { return lookups_.insert(std::move(l)).second; }

    // The lookups that the call at `k` of `file` may be.
    std::vector<const Lookup*> lookupsAt(std::size_t file, std::size_t k) const {
        std::vector<const Lookup*> out;
        const Tokens& t = tokens_[file];
        if (t[k].kind != Token::word || !is(t, k + 1, "(")) return out;
        for (const Lookup& l : lookups_) {
            // A qualified call must name the lookup's own qualifier. An unqualified one, which
            // includes calls through . or ->, reaches a file-bound lookup only in that file, and
            // any other lookup unless the file has its own function or auto variable of that name.
            if (l.name != t[k].value) continue;
            if (k >= 2 && is(t, k - 1, "::")) {
                if (t[k - 2].value != l.qualifier) continue;
            } else if (l.file) {
                if (*l.file != file) continue;
            } else if (shadows(file, l) || locals_[file].contains(l.name)) {
                continue;
            }
            out.push_back(&l);
        }
        return out;
    }

    // Whether `file` defines a function of that name of its own, and so calls that one.
    bool shadows(std::size_t file, const Lookup& l) const {
        const auto named = byName_.find(l.name);
        if (named == byName_.end()) return false;
        bool other = false;
        for (std::size_t d : named->second) {
            const Definition& def = definitions_[d];
            if (def.file != file) continue;
            // The lookup's own definition does not shadow it, so the file that defines a lookup
            // can still call it.
            if (def.qualifier == l.qualifier && !def.fileLocal) return false;
            other = true;
        }
        return other;
    }

    // Tries the forms of an argument from the plainest on: literals in place, a constant's name,
    // an element of a table, and last a call that returns literals. An empty result means the text
    // could not be told from the source.
    std::vector<std::string> textsOf(std::size_t file, Range r) const {
        const Tokens& t = tokens_[file];
        std::vector<std::string> out = literalsOf(t, r);
        if (!out.empty()) return out;
        if (const std::string name = nameOf(t, r); !name.empty()) {
            // A plain name is settled here even when no constant matches; a parameter, for
            // instance, gives nothing, and its texts are found at the calls of the wrapper
            // instead.
            if (auto value = constant(file, name)) out.push_back(*value);
            return out;
        }
        if (auto table = element(file, t, r)) return *table;
        // A call whose result is the text: the literals its definitions return.
        std::size_t k = r.begin;
        while (k + 1 < r.end && t[k].kind == Token::word && is(t, k + 1, "::")) k += 2;
        if (k + 1 >= r.end || t[k].kind != Token::word || !is(t, k + 1, "(")) return out;
        const std::size_t close = closing(t, k + 1);
        // After the call only conversions such as .c_str() may follow. With anything else, as in
        // title(x) + suffix, the returned literals are not the whole text and nothing is reported.
        for (std::size_t j = close + 1; j < r.end; ++j)
            if (t[j].kind == Token::word ? !kPassThrough.contains(t[j].value) : !is(t, j, ".") && !is(t, j, "(") &&
                                                                                    !is(t, j, ")"))
                return out;
        const std::string qualifier = k > r.begin ? t[k - 2].value : std::string();
        for (std::size_t d : callees(file, t[k].value, qualifier)) {
            const Definition& def = definitions_[d];
            const Tokens& body = tokens_[def.file];
            // Every return in the body contributes, so a function that switches over an enum
            // yields the texts of all its cases. A returned table element is looked up in the file
            // of the definition, not that of the caller.
            for (std::size_t j = def.body.begin; j < def.body.end; ++j) {
                if (!is(body, j, "return")) continue;
                std::size_t end = j + 1;
                while (end < def.body.end && !is(body, end, ";")) ++end;
                std::vector<std::string> returned = literalsOf(body, {j + 1, end});
                if (returned.empty()) returned = element(def.file, body, {j + 1, end}).value_or(returned);
                for (std::string& text : returned) out.push_back(std::move(text));
            }
        }
        return out;
    }

    // The definitions a call of `name` from `file` reaches: the qualified ones, else the file's own,
    // else the only one there is.
    std::vector<std::size_t> callees(std::size_t file, const std::string& name, const std::string& qualifier) const {
        std::vector<std::size_t> out;
        const auto named = byName_.find(name);
        if (named == byName_.end()) return out;
        for (std::size_t d : named->second)
            if (qualifier.empty() ? definitions_[d].file == file : definitions_[d].qualifier == qualifier)
                out.push_back(d);
        // The fallback serves unqualified calls only. With two or more candidates in other files
        // the call stays unresolved.
        if (out.empty() && qualifier.empty() && named->second.size() == 1) out = named->second;
        return out;
    }

    // For `kTable[...]`, a table of the file: every literal it is set to.
    std::optional<std::vector<std::string>> element(std::size_t file, const Tokens& t, Range r) const {
        // The whole argument has to be name[...], at least three tokens, with nothing after the
        // closing bracket; kTable[i].title does not qualify.
        if (r.end - r.begin < 3 || t[r.begin].kind != Token::word || !is(t, r.begin + 1, "[") ||
            closing(t, r.begin + 1) + 1 != r.end)
            return std::nullopt;
        const Tokens& own = tokens_[file];
        for (std::size_t k = 0; k + 1 < own.size(); ++k) {
            if (own[k].kind != Token::word || own[k].value != t[r.begin].value) continue;
            std::size_t j = k + 1;
            if (is(own, j, "[") && is(own, j + 1, "]")) j += 2;
            if (is(own, j, "=")) ++j;
            if (!is(own, j, "{")) continue;
            // The index is not evaluated, so all literals between the braces are returned,
            // including those in nested rows.
            std::vector<std::string> out;
            for (std::size_t e = j; e < closing(own, j); ++e)
                if (own[e].kind == Token::text) out.push_back(own[e].value);
            return out;
        }
        return std::nullopt;
    }

    // The literal a constant of the file (or of any header) is set to.
    std::optional<std::string> constant(std::size_t file, const std::string& name) const {
        auto in = [&](std::size_t f) -> std::optional<std::string> {
            const Tokens& t = tokens_[f];
            for (std::size_t k = 0; k + 2 < t.size(); ++k) {
                if (t[k].kind != Token::word || t[k].value != name) continue;
                std::size_t j = k + 1;
                if (is(t, j, "[") && is(t, j + 1, "]")) j += 2;
                // Accepts name = "x", name{"x"} and name("x"), also with [] after the name. A
                // comparison name == "x" does not match, because the token after the first = is
                // another =.
                if ((is(t, j, "=") || is(t, j, "{") || is(t, j, "(")) && t[j + 1].kind == Token::text)
                    return t[j + 1].value;
            }
            return std::nullopt;
        };
        // The file's own constant comes first; headers follow in the order of the sources, and the
        // first match wins.
        if (auto v = in(file)) return v;
        for (std::size_t f = 0; f < sources_.size(); ++f)
            if (sources_[f].file.ends_with(".h"))
                if (auto v = in(f)) return v;
        return std::nullopt;
    }

    // The parameter of `def` that `name` stands for inside its body: the parameter itself or a
    // name it was moved or copied into (a lambda's capture, say).
    std::optional<std::size_t> parameterFor(const Definition& def, const std::string& name) const {
        for (std::size_t p = 0; p < def.params.size(); ++p)
            if (def.params[p] == name) return p;
        const Tokens& t = tokens_[def.file];
        // Follows a single renaming: in [shown = std::move(title)] the name shown leads to the
        // parameter title. A comparison is no renaming, since its second = makes nameOf return an
        // empty name.
        for (std::size_t j = def.body.begin; j + 1 < def.body.end; ++j) {
            if (t[j].kind != Token::word || t[j].value != name || !is(t, j + 1, "=")) continue;
            std::size_t end = j + 2;
            while (end < def.body.end && !is(t, end, ",") && !is(t, end, "]") && !is(t, end, ";")) ++end;
            const std::string source = nameOf(t, {j + 2, end});
            for (std::size_t p = 0; p < def.params.size(); ++p)
                if (!source.empty() && def.params[p] == source) return p;
        }
        return std::nullopt;
    }

    Lookup lookupFor(const Definition& def, std::size_t argument) const {
        return {def.name, def.qualifier, def.fileLocal ? std::optional(def.file) : std::nullopt, argument};
    }

    // One round: every function that hands a parameter (or a member filled from one) to a lookup.
    bool findWrappers() {
        // For void row(std::string title) { show(localized(title)); } the call leads back to
        // parameter 0 of row, so row becomes a lookup and the literal in row("Open") is found
        // later.
        bool grew = false;
        for (const Definition& def : definitions_) {
            const Tokens& t = tokens_[def.file];
            for (std::size_t k = def.body.begin; k + 1 < def.body.end; ++k) {
                for (const Lookup* l : lookupsAt(def.file, k)) {
                    const auto args = arguments(t, k + 1);
                    if (l->argument >= args.size()) continue;
                    const std::string name = nameOf(t, args[l->argument]);
                    if (name.empty()) continue;
                    std::vector<Lookup> found;
                    if (auto p = parameterFor(def, name)) found.push_back(lookupFor(def, *p));
                    // The name may be a member instead. If a method calls localized(title_) and a
                    // constructor in the same file has title_(std::move(title)), that
                    // constructor's title parameter becomes the lookup. Definitions are matched by
                    // file and member name.
                    for (const Definition& ctor : definitions_) {
                        if (ctor.file != def.file) continue;
                        for (const auto& [member, init] : ctor.inits)
                            if (member == name)
                                if (auto p = parameterFor(ctor, nameOf(t, init))) found.push_back(lookupFor(ctor, *p));
                    }
                    // add stands before || on purpose: the other way round, the first success
                    // would stop the remaining lookups from being added. Inserting while the outer
                    // loops hold pointers to lookups works because std::set does not move its
                    // elements.
                    for (Lookup& f : found) grew = add(std::move(f)) || grew;
                }
            }
        }
        return grew;
    }

    // A reference, not a copy: the caller's vector has to outlive the scan.
    const std::vector<TextSource>& sources_;
    std::vector<Tokens> tokens_;
    std::vector<Definition> definitions_;
    std::vector<std::set<std::string, std::less<>>> locals_;
    std::unordered_map<std::string, std::vector<std::size_t>> byName_;
    std::set<Lookup> lookups_;
};

}  // namespace

std::vector<FoundText> findInterfaceTexts(const std::vector<TextSource>& sources) { return Scan(sources).texts(); }

// Unlike the scan above, this keeps one entry per literal in source order, so a text that occurs
// twice appears twice. Joined literals and rendered key words still count as one.
std::vector<FoundText> stringLiterals(const std::vector<TextSource>& sources) {
    std::vector<FoundText> out;
    for (const TextSource& source : sources)
        for (const Token& token : lex(source.code))
            if (token.kind == Token::text) out.push_back({token.value, {source.file + ":" + std::to_string(token.line)}});
    return out;
}

std::vector<TextSource> readSources(const fs::path& folder) {
    std::vector<TextSource> out;
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
        if (it->is_directory() && it->path().filename() == "tests") {
            // Keeps the iterator from descending, while the loop's increment still moves on to the
            // next entry. The starting folder is not tested itself, so a root called tests is
            // read.
            it.disable_recursion_pending();
            continue;
        }
        const std::string ext = it->path().extension().string();
        if (!it->is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
        std::ifstream in(it->path(), std::ios::binary);
        std::stringstream code;
        code << in.rdbuf();
        out.push_back({fs::relative(it->path(), folder).generic_string(), code.str()});
    }
    // Directory iteration has no specified order. Sorting makes the reported places, and the
    // header that supplies a constant, the same on every run.
    std::sort(out.begin(), out.end(), [](const TextSource& a, const TextSource& b) { return a.file < b.file; });
    return out;
}

}  // namespace tavlen::testing
