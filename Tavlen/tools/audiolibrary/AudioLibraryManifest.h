#pragma once
// One parsed library manifest (the list of one kind's items) and the errors of reading one.
#include "Tavlen/tools/audiolibrary/AudioLibraryItem.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tavlen {

struct AudioLibraryManifest {
    static constexpr std::int64_t supportedVersion = 1;
    // Largest manifest read; a longer body (from the network or on disk) counts as damaged.
    static constexpr std::size_t maxBytes = 64u * 1024 * 1024;
    // Deepest nesting of arrays and objects read; deeper bytes count as damaged.
    static constexpr std::size_t maxDepth = 64;

    // Why a manifest could not be read; what() is the text for the user.
    class ParseError : public std::runtime_error {
    public:
        enum class Case { unsupportedVersion, notJSON, missingItems };

        static ParseError unsupportedVersion(std::int64_t found, std::int64_t supported);
        static ParseError notJSON();
        static ParseError missingItems();

        Case which() const { return case_; }
        std::int64_t foundVersion() const { return found_; }
        std::int64_t supportedVersion() const { return supported_; }
        bool operator==(const ParseError& other) const {
            return case_ == other.case_ && found_ == other.found_ && supported_ == other.supported_;
        }

    private:
        ParseError(Case c, std::string message, std::int64_t found, std::int64_t supported)
            : std::runtime_error(std::move(message)), case_(c), found_(found), supported_(supported) {}
        Case case_;
        std::int64_t found_ = 0;
        std::int64_t supported_ = 0;
    };

    std::int64_t version = 0;
    AudioLibraryItem::Kind kind = AudioLibraryItem::Kind::music;
    std::optional<std::chrono::system_clock::time_point> generatedAt;
    std::vector<AudioLibraryItem> items;

    bool operator==(const AudioLibraryManifest&) const = default;

    // Reads the manifest's bytes. Throws ParseError; nothing partial comes back.
    static AudioLibraryManifest parse(std::string_view bytes);
    // An internet date and time with whole seconds and a zone ("2025-03-01T12:00:00Z",
    // "…T12:00:00+02:00"); nothing for any other form.
    static std::optional<std::chrono::system_clock::time_point> parseInternetDate(std::string_view text);
};

}  // namespace tavlen
