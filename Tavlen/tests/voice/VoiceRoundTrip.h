#pragma once
// What the voice's round trip (test) and its speed bench share: English paragraphs with
// numbers in them and the words they are read as, eSpeak NG's own voice for one of ours (the
// voice, variant and pitch its file picks), and a bigram language model and a dictionary of
// the words for the recogniser that hears both.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <locale>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace voicetest {

struct SpokenParagraph {
    const char* text;   // as the voice is given it
    const char* words;  // as a listener hears it: the numbers spelled out
};

// The numbers are ones that every reader of English says alike (no years, no "and" in the
// hundreds), so that one word list judges both voices.
inline const std::vector<SpokenParagraph>& spokenParagraphs() {
    static const std::vector<SpokenParagraph> paragraphs{
        {"The morning train was 12 minutes late again, so we waited on the platform and talked about the weather and "
         "the long winter ahead of us.",
         "the morning train was twelve minutes late again so we waited on the platform and talked about the weather "
         "and the long winter ahead of us"},
        {"My sister works at the library in the center of town. She has read 45 old books about ships, islands and "
         "the people who sailed across the sea.",
         "my sister works at the library in the center of town she has read forty five old books about ships islands "
         "and the people who sailed across the sea"},
        {"After lunch we walked down to the river and watched 7 small boats. A man was selling coffee and warm bread "
         "for 3 dollars from a little wooden cart.",
         "after lunch we walked down to the river and watched seven small boats a man was selling coffee and warm "
         "bread for three dollars from a little wooden cart"},
        {"The children played in the garden until it was dark. Then their mother called all 4 of them inside for "
         "dinner, and everybody sat down at the table.",
         "the children played in the garden until it was dark then their mother called all four of them inside for "
         "dinner and everybody sat down at the table"},
        {"Please remember to close the windows before you leave the house. The forecast says there will be 50% more "
         "rain and strong wind tonight.",
         "please remember to close the windows before you leave the house the forecast says there will be fifty "
         "percent more rain and strong wind tonight"},
        {"Our team of 9 people finished the project one week early. The manager was very happy and invited all of us "
         "to a small party on Friday evening.",
         "our team of nine people finished the project one week early the manager was very happy and invited all of "
         "us to a small party on friday evening"},
        {"I bought a new phone last month for 250 dollars, but the battery does not last very long. Tomorrow I will "
         "take it back to the store and ask for help.",
         "i bought a new phone last month for two hundred fifty dollars but the battery does not last very long "
         "tomorrow i will take it back to the store and ask for help"},
        {"In the summer the city has more than 3,000 visitors every day. They come to see the castle, the old bridge "
         "and the market where farmers sell fresh fruit.",
         "in the summer the city has more than three thousand visitors every day they come to see the castle the old "
         "bridge and the market where farmers sell fresh fruit"},
        {"We should plant 20 more trees along the road. They give shade in the hot months and make the whole street "
         "quieter and more pleasant.",
         "we should plant twenty more trees along the road they give shade in the hot months and make the whole "
         "street quieter and more pleasant"},
        {"The doctor told him to drink 2.5 liters of water and to sleep at least 8 hours every night. He promised to "
         "try his best starting next week.",
         "the doctor told him to drink two point five liters of water and to sleep at least eight hours every night "
         "he promised to try his best starting next week"},
    };
    return paragraphs;
}

// Lower-case words of a transcript: anything but letters, digits and apostrophes separates
// them (so "forty-five" is two words), and a recogniser's pronunciation mark ("read(2)") and
// its fillers ("<sil>", "[noise]") are dropped.
inline std::vector<std::string> heardWords(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string raw; in >> raw;) {
        if (raw.front() == '<' || raw.front() == '[') continue;
        if (const auto open = raw.find('('); open != std::string::npos && open > 0) raw.erase(open);
        std::string word;
        auto flush = [&] {
            if (!word.empty()) words.push_back(word);
            word.clear();
        };
        for (const char c : raw) {
            const auto u = static_cast<unsigned char>(c);
            if (std::isalnum(u) || c == '\'') word.push_back(static_cast<char>(std::tolower(u)));
            else flush();
        }
        flush();
    }
    return words;
}

// Word substitutions, deletions and insertions that turn `reference` into `heard`, over the
// reference's length.
inline double wordErrorRate(const std::vector<std::string>& reference, const std::vector<std::string>& heard) {
    if (reference.empty()) return heard.empty() ? 0.0 : 1.0;
    std::vector<std::size_t> prev(heard.size() + 1), row(heard.size() + 1);
    for (std::size_t j = 0; j <= heard.size(); ++j) prev[j] = j;
    for (std::size_t i = 1; i <= reference.size(); ++i) {
        row[0] = i;
        for (std::size_t j = 1; j <= heard.size(); ++j)
            row[j] = std::min({prev[j] + 1, row[j - 1] + 1, prev[j - 1] + (reference[i - 1] == heard[j - 1] ? 0 : 1)});
        std::swap(row, prev);
    }
    return static_cast<double>(prev[heard.size()]) / static_cast<double>(reference.size());
}

// A bigram model of the paragraphs' words in ARPA form (absolute discounting, backing off to
// add-one unigrams), so that the recogniser judges how the words sound among the words that
// were said instead of guessing among all of English.
inline std::string bigramModel(const std::vector<SpokenParagraph>& paragraphs) {
    std::map<std::string, double> unigrams;
    std::map<std::pair<std::string, std::string>, double> bigrams;
    for (const SpokenParagraph& p : paragraphs) {
        std::vector<std::string> words{"<s>"};
        for (std::string& w : heardWords(p.words)) words.push_back(std::move(w));
        words.push_back("</s>");
        for (std::size_t i = 0; i < words.size(); ++i) {
            unigrams[words[i]] += 1;
            if (i + 1 < words.size()) bigrams[{words[i], words[i + 1]}] += 1;
        }
    }
    double total = 0;
    for (const auto& [w, c] : unigrams) total += c;
    const double vocabulary = static_cast<double>(unigrams.size());
    std::map<std::string, double> unigramP;
    for (const auto& [w, c] : unigrams) unigramP[w] = (c + 1) / (total + vocabulary);
    constexpr double discount = 0.5;
    std::map<std::string, std::vector<std::string>> followers;
    for (const auto& [pair, c] : bigrams) followers[pair.first].push_back(pair.second);

    std::ostringstream out;
    out.imbue(std::locale::classic());
    out.setf(std::ios::fixed);
    out.precision(5);
    out << "\\data\\\nngram 1=" << unigrams.size() << "\nngram 2=" << bigrams.size() << "\n\n\\1-grams:\n";
    for (const auto& [w, c] : unigrams) {
        double backoff = 0;
        if (const auto f = followers.find(w); f != followers.end()) {
            double seen = 0;
            for (const std::string& next : f->second) seen += unigramP[next];
            const double left = discount * static_cast<double>(f->second.size()) / c;
            backoff = std::log10(left / (1 - seen));
        }
        out << (w == "<s>" ? -99.0 : std::log10(unigramP[w])) << ' ' << w << ' ' << backoff << '\n';
    }
    out << "\n\\2-grams:\n";
    for (const auto& [pair, c] : bigrams)
        out << std::log10((c - discount) / unigrams[pair.first]) << ' ' << pair.first << ' ' << pair.second << '\n';
    out << "\n\\end\\\n";
    return out.str();
}

// The entries of a pronunciation dictionary (CMU form: "word phones", alternates "word(2)
// phones") for the paragraphs' words: the recogniser then loads a few hundred words instead of
// the whole of English, and hears the same. Words the dictionary lacks are listed in `missing`.
inline std::string pronunciationsOf(const std::vector<SpokenParagraph>& paragraphs,
                                    const std::filesystem::path& dictionary, std::vector<std::string>& missing) {
    std::set<std::string> wanted;
    for (const SpokenParagraph& p : paragraphs)
        for (std::string& w : heardWords(p.words)) wanted.insert(std::move(w));
    std::set<std::string> found;
    std::string out;
    std::ifstream in(dictionary);
    for (std::string line; std::getline(in, line);) {
        const std::size_t space = line.find(' ');
        if (space == std::string::npos) continue;
        std::string word = line.substr(0, space);
        if (const auto open = word.find('('); open != std::string::npos && open > 0) word.erase(open);
        if (!wanted.count(word)) continue;
        found.insert(word);
        out += line + "\n";
    }
    missing.clear();
    for (const std::string& w : wanted)
        if (!found.count(w)) missing.push_back(w);
    return out;
}

// The eSpeak NG voice argument ("en-us+f2") and pitch that a voice file's embedding picks:
// its first number the voice of the runtime's list, its second the variant, its third the pitch.
struct ESpeakVoice {
    std::string name;
    int pitch = 50;
};

inline std::optional<ESpeakVoice> espeakVoiceOf(const std::filesystem::path& voiceFile) {
    static const char* const voices[] = {"en-us", "en-gb", "es", "fr", "hi", "it", "pt-br", "ja", "cmn"};
    std::ifstream in(voiceFile);
    const nlohmann::json json = nlohmann::json::parse(in, nullptr, false);
    if (!json.is_object() || !json.contains("embedding") || !json["embedding"].is_array() || json["embedding"].size() < 3)
        return std::nullopt;
    const auto& e = json["embedding"];
    const int voice = static_cast<int>(std::lround(e[0].get<double>()));
    const int variant = static_cast<int>(std::lround(e[1].get<double>()));
    if (voice < 1 || voice > 9 || variant < 0 || variant > 12) return std::nullopt;
    ESpeakVoice out{voices[voice - 1], static_cast<int>(std::lround(e[2].get<double>()))};
    if (variant >= 8) out.name += "+f" + std::to_string(variant - 7);
    else if (variant >= 1) out.name += "+m" + std::to_string(variant);
    return out;
}

}  // namespace voicetest
