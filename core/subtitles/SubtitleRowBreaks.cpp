/*
 * Finds the places where a subtitle row may be broken and gives each a cost, lower being better.
 * sharedBreaks() returns a cached map when it has one; otherwise an Evaluator splits the text into
 * words, judges each character boundary inside it, and the result is stored. evaluate() rules out
 * forbidden places, and pairCost() weighs the words on either side against the word lists.
 * Positions are UTF-16 offsets of the character that would start the new row. One cache, guarded
 * by a lock, serves all threads.
 */
#include "core/subtitles/SubtitleRowBreaks.h"

#include <algorithm>
#include <list>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "core/subtitles/SubtitleCJKWords.h"
#include "core/subtitles/SubtitleCharacters.h"

namespace tavlen::SubtitleRowBreaks {

namespace chars = SubtitleCharacters;

namespace {

using U16List = std::unordered_set<std::u16string>;

U16List utf16All(const std::vector<std::string>& list) {
    U16List out;
    for (const auto& s : list) out.insert(chars::toUtf16(s));
    return out;
}

std::vector<char32_t> scalarList(std::string_view text) { return chars::scalars(chars::toUtf16(text)); }

struct Tables {
    U16List attached = utf16All(attachedParticles());
    U16List sentenceFinal = utf16All(sentenceFinalParticles());
    U16List japanese = utf16All(japaneseParticles());
    U16List numerals = utf16All(numeralCharacters());
    U16List position = utf16All(positionWords());
    U16List measure = utf16All(measureWords());
    U16List quantifier = utf16All(quantifierWords());
    U16List openers = utf16All(clauseOpeners());
    U16List binding = utf16All(forwardBindingWords());
    // evaluate() applies this list and noLineEnd only where no space stands at the break.
    std::vector<char32_t> noLineStart = scalarList(
        "、。，．：；！？）］｝〕〉》」』】〙〗〟\u2019\u201D｠»ヽヾーァィゥェォッャュョヮヵヶぁぃぅぇぉっゃゅょゎゕゖ々〻‐゠〜～…‥,.!?:;)]}");
    std::vector<char32_t> noLineEnd = scalarList("（［｛〔〈《「『【〘〖〝\u2018\u201C｟«([{");
    std::vector<char32_t> clausePunctuation = scalarList("，。！？；：…!?");

    static const Tables& shared() {
        static const Tables t;
        return t;
    }
};

bool in(const U16List& list, const std::u16string& s) { return list.count(s) != 0; }
bool in(const std::vector<char32_t>& list, char32_t c) { return std::find(list.begin(), list.end(), c) != list.end(); }

std::u16string lastCharacter(const std::u16string& word) {
    const auto c = chars::characters(word);
    return c.empty() ? std::u16string() : c.back();
}

bool isAsciiAlnum(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// Thread-safe cache of the candidate maps of at most 512 texts, least recently used evicted.
class BreakCache {
public:
    static BreakCache& shared() {
        static BreakCache* cache = new BreakCache();  // lives for the whole process
        return *cache;
    }

    std::shared_ptr<const Breaks> find(const std::string& text) {
        std::lock_guard<std::mutex> guard(lock_);
        const auto it = entries_.find(text);
        if (it == entries_.end()) return nullptr;
        // The list runs from most to least recently used. splice moves the node without
        // invalidating iterators, so the one kept in the map still holds.
        order_.splice(order_.begin(), order_, it->second.second);
        return it->second.first;
    }

    void store(const std::string& text, std::shared_ptr<const Breaks> breaks) {
        std::lock_guard<std::mutex> guard(lock_);
        // Two threads can miss on the same text and both compute it, as the lock is not held
        // between find() and store(). The later map replaces the earlier one, which stays alive
        // for callers still holding it.
        if (const auto it = entries_.find(text); it != entries_.end()) {
            it->second.first = std::move(breaks);
            return;
        }
        order_.push_front(text);
        entries_.emplace(text, std::make_pair(std::move(breaks), order_.begin()));
        while (entries_.size() > kLimit) {
            // The map entry goes first because its key is read from the list node that pop_back
            // destroys.
            entries_.erase(order_.back());
            order_.pop_back();
        }
    }

private:
    static constexpr std::size_t kLimit = 512;
    std::mutex lock_;
    std::list<std::string> order_;
    std::unordered_map<std::string, std::pair<std::shared_ptr<const Breaks>, std::list<std::string>::iterator>>
        entries_;
};

// A word of the text with the facts the costs ask of it, found once.
struct Word {
    std::u16string text;
    std::u16string last;  // its last character
    bool single = false;  // one character
};

struct Evaluator {
    std::u16string text;
    std::vector<Word> wordList;
    // Indices into wordList, keyed here by a word's start and in endingAt by the offset just past
    // its end.
    std::unordered_map<std::int64_t, std::size_t> startingAt;
    std::unordered_map<std::int64_t, std::size_t> endingAt;
    // Offsets strictly inside a word: one at 4 with length 3 covers 5 and 6, but not its
    // boundaries 4 and 7.
    std::unordered_map<std::int64_t, SubtitleTextRange> covering;
    const Tables& t = Tables::shared();

    explicit Evaluator(std::u16string_view s) : text(s) {
        const auto found = SubtitleCJKWords::words(text);
        wordList.reserve(found.size());
        for (const auto& w : found) {
            Word word;
            word.text = text.substr(static_cast<std::size_t>(w.location), static_cast<std::size_t>(w.length));
            const auto c = chars::characters(word.text);
            if (!c.empty()) word.last = c.back();
            word.single = c.size() == 1;
            startingAt[w.location] = wordList.size();
            endingAt[w.location + w.length] = wordList.size();
            wordList.push_back(std::move(word));
            for (std::int64_t p = w.location + 1; p < w.location + w.length; ++p) covering[p] = w;
        }
    }

    const Word* wordAt(const std::unordered_map<std::int64_t, std::size_t>& table, std::int64_t p) const {
        const auto it = table.find(p);
        return it == table.end() ? nullptr : &wordList[it->second];
    }

    // Takes a bare string because closesQuantity() passes part of a word, whose last character is
    // not stored.
    bool quantifies(const std::u16string& word) const {
        const std::u16string last = lastCharacter(word);
        if (in(t.numerals, last) || (!last.empty() && chars::hasNumericType(chars::firstScalar(last)))) return true;
        return in(t.quantifier, word);
    }

    bool quantifies(const Word& word) const {
        if (in(t.numerals, word.last) || (!word.last.empty() && chars::hasNumericType(chars::firstScalar(word.last))))
            return true;
        return in(t.quantifier, word.text);
    }

    // Recognises a quantity with its measure word in two shapes. With 三 and 个 as separate words
    // ending at 1 and 2, prevEnd 2 minus length 1 leads back to 三. With 三个 as one word, 个 is cut
    // off and 三 is tested. 分钟 can match only as a separate word, since the second shape compares
    // one character.
    bool closesQuantity(const Word& prev, std::int64_t prevEnd) const {
        if (in(t.measure, prev.text)) {
            const Word* before = wordAt(endingAt, prevEnd - static_cast<std::int64_t>(prev.text.size()));
            return before && quantifies(*before);
        }
        if (prev.single || prev.last.empty() || !in(t.measure, prev.last)) return false;
        return quantifies(prev.text.substr(0, prev.text.size() - prev.last.size()));
    }

    // The more closely two words belong together, the higher the cost. Between 三 and 个 it is 1.0
    // for the numeral, 0.25 for a single character before the break and 0.3 for another after it,
    // 1.55 in all. A preceding 这个 adds 2.0, half from the binding list and half as a closed
    // quantity. Either word may be null where none starts or ends.
    double pairCost(const Word* next, const Word* prev, std::int64_t prevEnd, bool afterSpace) const {
        double cost = 0;
        if (next && next->single && in(t.attached, next->text)) cost = 1.0;
        if (next && in(t.openers, next->text)) cost -= 0.3;
        if (next && in(t.position, next->text)) cost += 0.5;
        if (next && in(t.japanese, next->text)) cost += 1.0;
        if (prev) {
            const std::u16string& last = prev->last;
            if (last == u"的") cost += 0.4;
            // These particles are also in attachedParticles(), so a break before one costs 1.0
            // while a break after it earns 0.35.
            if (in(t.sentenceFinal, last)) cost -= 0.35;
            if (in(t.binding, prev->text)) cost += 1.0;
            if (in(t.numerals, last)) cost += 1.0;
            if (closesQuantity(*prev, prevEnd)) cost += 1.0;
            // Particles and position words are exempt, as they lean on the word before them.
            if (prev->single && !in(t.attached, prev->text) && !in(t.position, prev->text) && !afterSpace) {
                cost += 0.25;
                if (next && next->single) cost += 0.3;
            }
        }
        return cost;
    }

    // The first letter decides, after any digits or quotes; a word without letters gives false.
    static bool startsUpper(std::u16string_view word) {
        for (char32_t c : chars::scalars(word))
            if (chars::isLetter(c)) return chars::isUppercase(c);
        return false;
    }

    // An empty result means the row may not break here. p must lie strictly inside the text.
    std::optional<Break> evaluate(std::int64_t p) const {
        const std::size_t pos = static_cast<std::size_t>(p);
        const char32_t g = chars::scalarAt(text, pos);
        const char32_t h = chars::scalarBefore(text, pos);
        if (chars::isSurrogate(g) || chars::isSurrogate(h)) return std::nullopt;
        // In a run of spaces only the position after the last one is a candidate, so a new row
        // does not begin with a space.
        if (g == U' ') return std::nullopt;
        if (h == U' ') {
            std::size_t o = pos;
            while (o > 0 && text[o - 1] == u' ') --o;
            // Only spaces lie before p, and a break would leave a blank row.
            if (o == 0) return std::nullopt;
            const char32_t before = chars::scalarBefore(text, o);
            const auto o64 = static_cast<std::int64_t>(o);
            if (isCJK(before) && isCJK(g))
                return Break{pairCost(wordAt(startingAt, p), wordAt(endingAt, o64), o64, true) - 0.6, {}};
            if (isAsciiAlnum(before) && isAsciiAlnum(g)) {
                const std::size_t prevStart = [&] {
                    const auto s = text.rfind(u' ', o - 1);
                    return s == std::u16string::npos ? std::size_t{0} : s + 1;
                }();
                // For the last word find gives npos, the largest size_t, and min turns it into the
                // text length.
                const std::size_t nextEnd = std::min(text.find(u' ', pos), text.size());
                // Two capitalised words may form a name, so New York costs 0.6 to break where new
                // york costs 0.3.
                const bool bothUpper = startsUpper(std::u16string_view(text).substr(prevStart, o - prevStart)) &&
                                       startsUpper(std::u16string_view(text).substr(pos, nextEnd - pos));
                return Break{bothUpper ? 0.6 : 0.3, {}};
            }
            return Break{pairCost(wordAt(startingAt, p), wordAt(endingAt, o64), o64, true), {}};
        }
        // Without a space, at least one side must be CJK, so Latin words are not split.
        if (!isCJK(h) && !isCJK(g)) return std::nullopt;
        if (in(t.noLineStart, g) || in(t.noLineEnd, h)) return std::nullopt;
        // An ASCII digit stays with the CJK character after it, as in 3个; the reverse order, as in
        // 第3, may still be broken.
        if (h >= U'0' && h <= U'9' && isCJK(g)) return std::nullopt;
        Break b{pairCost(wordAt(startingAt, p), wordAt(endingAt, p), p, false), {}};
        if (in(t.clausePunctuation, h)) b.cost -= 0.6;
        // The ideographic comma is not in clausePunctuation, so it earns only this smaller bonus.
        if (h == 0x3001) b.cost -= 0.3;
        if (const auto it = covering.find(p); it != covering.end()) {
            // A break inside a word stays possible at a high price, and insideWord records which
            // word it would cut.
            b.cost += 2.0;
            b.insideWord = it->second;
        }
        return b;
    }
};

}  // namespace

const std::vector<std::string>& attachedParticles() {
    static const auto v = chars::words("的 了 吗 呢 吧 啊 着 过 们 地 得 么 呀 嘛");
    return v;
}
const std::vector<std::string>& sentenceFinalParticles() {
    static const auto v = chars::words("呢 吗 吧 啊 呀 嘛");
    return v;
}
const std::vector<std::string>& japaneseParticles() {
    static const auto v = chars::words("を に が は の で と も へ や から まで より ね よ て た だ ない ます です う よう");
    return v;
}
// Entries must be single characters, because they are compared with the last character of a word.
const std::vector<std::string>& numeralCharacters() {
    static const auto v = chars::words("〇 一 二 三 四 五 六 七 八 九 十 百 千 万 亿 两 几 半");
    return v;
}
const std::vector<std::string>& positionWords() {
    static const auto v = chars::words("上 下 里 中 内 外 前 后");
    return v;
}
const std::vector<std::string>& measureWords() {
    // Adjacent literals are joined, so the space at the end of the first one is needed: without it
    // 遍 and 分钟 would become one entry. The longer lists below depend on this too.
    static const auto v = chars::words(
        "个 位 只 条 张 种 次 件 本 部 台 款 家 首 段 句 篇 份 名 项 层 节 间 支 把 块 片 辆 架 门 道 场 集 期 回 遍 "
        "分钟 秒 天 年 月");
    return v;
}
const std::vector<std::string>& quantifierWords() {
    static const auto v = chars::words("这 那 哪 每 几 多 某 各");
    return v;
}
const std::vector<std::string>& clauseOpeners() {
    static const auto v = chars::words(
        "如果 因为 所以 但是 而且 然后 虽然 可是 不过 并且 或者 于是 同时 无论 只要 只有 即使 就算 最后 首先 "
        "其次 接着 另外 其实 现在 然而 因此 以及 还有");
    return v;
}
const std::vector<std::string>& forwardBindingWords() {
    static const auto v = chars::words(
        "如果 因为 所以 但是 而且 然后 虽然 可是 不过 并且 或者 于是 就是 还是 只是 在 把 被 和 跟 与 对 从 向 给 "
        "让 为 将 比 我 你 他 她 它 我们 你们 他们 她们 这 那 这个 那个 这些 那些 一个 以及 及 或 而 并 还有 怎么 "
        "如何 怎样 为什么 是否 能否 可以 应该 必须 正在 已经 会 要 能 想 还 也 都 就 才 很 最 更 不 没 没有 再 又");
    return v;
}

// Takes in kana, CJK punctuation and fullwidth forms as well as ideographs. Hangul syllables are
// outside the ranges, so between them only spaces give candidates.
bool isCJK(char32_t c) {
    return (c >= 0x2E80 && c <= 0x2FDF) || (c >= 0x3000 && c <= 0x30FF) || (c >= 0x3100 && c <= 0x312F) ||
           (c >= 0x3190 && c <= 0x31FF) || (c >= 0x3200 && c <= 0x33FF) || (c >= 0x3400 && c <= 0x4DBF) ||
           (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
           (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x1F200 && c <= 0x1F2FF) || (c >= 0x20000 && c <= 0x3134F);
}

bool isCJK(std::string_view text) {
    for (char32_t c : chars::scalars(chars::toUtf16(text)))
        if (isCJK(c)) return true;
    return false;
}

// Returns a copy the caller may change; sharedBreaks() avoids the copy.
Breaks breaks(std::string_view text) { return *sharedBreaks(text); }

std::shared_ptr<const Breaks> sharedBreaks(std::string_view text) {
    const std::string key(text);
    if (auto cached = BreakCache::shared().find(key)) return cached;
    const Evaluator evaluator(chars::toUtf16(text));
    Breaks result;
    const auto offsets = chars::characterOffsets(evaluator.text);
    const auto length = static_cast<std::int64_t>(evaluator.text.size());
    for (std::size_t i = 1; i < offsets.size(); ++i) {
        const std::int64_t p = offsets[i];
        // The two ends of the text are not breaks, so an empty or one-character text gives an
        // empty map.
        if (p <= 0 || p >= length) continue;
        if (auto b = evaluator.evaluate(p)) result.emplace(p, *b);
    }
    auto shared = std::make_shared<const Breaks>(std::move(result));
    BreakCache::shared().store(key, shared);
    return shared;
}

}  // namespace tavlen::SubtitleRowBreaks
