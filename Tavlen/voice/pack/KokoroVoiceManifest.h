#pragma once
// The voice model's manifest: which files make up the model, how long each is and its
// SHA-256, with the rules every manifest passes before any file is touched. Qt-free.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tavlen {

struct KokoroVoiceManifest {
    struct File {
        std::string path;    // relative to the model folder and to the remote base, "/"-separated
        std::int64_t size = 0;
        std::string sha256;  // 64 hexadecimal digits, either case, kept as given

        bool operator==(const File&) const = default;
    };

    std::string name;
    std::int64_t version = 0;
    std::vector<File> files;

    bool operator==(const KokoroVoiceManifest&) const = default;

    // Decodes the JSON and applies the rules. A document that is no JSON, lacks a key or holds
    // a value of another type throws json::DecodingError (with its key path); one that breaks a
    // rule throws AIToolFailure with one of the messages below.
    static KokoroVoiceManifest decode(std::string_view bytes);
    // A relative path of plain pieces: not empty, no leading "/", no "\", no empty, "." or ".."
    // piece (and no NUL byte, nor more than kMaxPathBytes).
    static bool isSafePath(std::string_view path);
    // 64 lower-case hexadecimal digits of the file's SHA-256, read 1 MiB at a time. Throws
    // platform::FileError when the file is no regular file or cannot be opened or read.
    static std::string sha256Hex(const std::filesystem::path& file);

    static constexpr std::size_t kHashReadBytes = 1 << 20;
    // Bounds on what a manifest may hold: far above any real model, low enough that sums
    // of sizes stay inside 64 bits and a hostile list cannot exhaust memory.
    static constexpr std::size_t kMaxManifestBytes = 4 << 20;
    static constexpr std::size_t kMaxFiles = 100'000;
    static constexpr std::size_t kMaxPathBytes = 1024;
    static constexpr std::int64_t kMaxFileBytes = std::int64_t(1) << 40;

    static constexpr std::string_view kEmptyListMessage = "The voice model's file list is empty.";
    static constexpr std::string_view kBadPathMessage = "The voice model's file list has a bad path: ";
    static constexpr std::string_view kBadEntryMessage = "The voice model's file list has a bad entry: ";
};

}  // namespace tavlen
