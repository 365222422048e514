#pragma once
// Which languages the on-device translator can translate into, and whether it can translate one
// language into another here. Packaged pairs are either installed or absent: nothing is
// downloaded, so a pair is `installed` or `unsupported`.
#include "Tavlen/subtitles/translation/ApertiumPairs.h"

#include <string>
#include <vector>

namespace tavlen {

class LanguageAvailability {
public:
    enum class Status { installed, supported, unsupported };

    // The pairs installed now.
    LanguageAvailability();
    explicit LanguageAvailability(std::vector<ApertiumPairs::Pair> pairs) : pairs_(std::move(pairs)) {}

    // Every language some installed pair translates into, once each, in the pairs' order.
    std::vector<std::string> supportedLanguages() const;
    Status status(const std::string& from, const std::string& to) const;
    // The languages that some installed pair translates into `to`.
    std::vector<std::string> sourcesInto(const std::string& to) const;
    const std::vector<ApertiumPairs::Pair>& pairs() const { return pairs_; }

private:
    std::vector<ApertiumPairs::Pair> pairs_;
};

}  // namespace tavlen
