/*
 * Turns the text output of a file manager query into a list of paths, or into a Failure with
 * wording for the AI. read runs the query on the analysis queue and passes its result through
 * selection, which uses urls to split the text into paths. commonFolder and isInside then work on
 * such a list: one finds the folder that holds the items, the other tests whether a file belongs
 * to them.
 */
#include "Tavlen/ai/files/AIFinderSelection.h"
#include "platform/text/LinuxWords.h"

#include "Tavlen/media/read/MediaRead.h"
#include "mcp-kit/MCPBridge.h"
#include "platform/text/Spaces.h"
#include "platform/text/Utf8.h"

#include <algorithm>
#include <cctype>
#include <system_error>

namespace fs = std::filesystem;

namespace tavlen::AIFinderSelection {

namespace {

fs::path standardized(const std::string& path) { return fs::path(mcpkit::MCPBridge::standardizedPath(path)); }

std::string lowered(std::string_view text) {
    std::string out(text);
    // The cast matters: tolower is undefined for the negative values that bytes above 127 can have
    // as char.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The path with a trailing "/" dropped (but "/" itself kept), for comparing folders with files.
std::string plainPath(const fs::path& path) {
    std::string text = standardized(path.string()).string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

}  // namespace

ScriptResult runScript() {
    // No file manager on Linux tells other programs what is selected in it.
    return std::string();
}

Selection selection(const ScriptResult& result) {
    // Handled first, because std::get below would throw if the result held a Failure.
    if (const auto* failure = std::get_if<Failure>(&result)) return *failure;
    std::vector<fs::path> found = urls(std::get<std::string>(result));
    // Makes an empty list a Failure, so a Selection that holds paths has at least one.
    if (found.empty()) return Failure{std::string(nothingSelected)};
    return found;
}

void read(std::function<void(Selection)> done) {
    runThen(MediaRead::analysis(), [] { return runScript(); },
            [done = std::move(done)](ScriptResult result) { done(selection(result)); });
}

std::string failureMessage(int status, std::string_view standardError) {
    // The phrases are searched in lower case so that their capitals do not matter; the message
    // below still quotes the original text.
    const std::string lower = lowered(standardError);
    if (standardError.find("-1743") != std::string_view::npos || lower.find("not authorized") != std::string::npos ||
        lower.find("not allowed") != std::string::npos)
        // No grant exists on Linux to point the user to: the folder is the way left.
        return platform::text::finderWords("The user has not allowed Orvik to see Finder's selection.") +
               " Ask them to tell you the folder instead.";
    return platform::text::finderWords("Orvik could not read Finder's selection (the reader exited with ") +
           std::to_string(status) + ": " +
           std::string(platform::text::trimWhiteSpace(standardError)) + ").";
}

std::vector<fs::path> urls(std::string_view output) {
    namespace utf8 = platform::text::utf8;
    std::vector<fs::path> found;
    std::string line;
    auto finish = [&] {
        // Blank lines are dropped, so a closing line break or a doubled one adds no path.
        const std::string_view piece = platform::text::trimHorizontalSpace(line);
        if (!piece.empty()) found.push_back(standardized(std::string(piece)));
        line.clear();
    };
    for (std::size_t at = 0; at < output.size();) {
        const auto decoded = utf8::decode(output, at);
        // A decode that gives no length still moves on by one byte, or the loop would never end.
        // Bytes that are not valid UTF-8 are kept in the line, as file names may contain them.
        const std::size_t length = decoded.length ? decoded.length : 1;
        if (decoded.valid && platform::text::isLineBreak(decoded.scalar)) finish();
        else line.append(output.substr(at, length));
        at += length;
    }
    // The last line may have no line break after it.
    finish();
    return found;
}

std::pair<fs::path, std::optional<std::vector<fs::path>>> commonFolder(const std::vector<fs::path>& items) {
    if (items.size() == 1) {
        std::error_code error;
        // A single folder is its own answer, with no item list to narrow it.
        if (fs::is_directory(items.front(), error)) return {items.front(), std::nullopt};
    }
    auto components = [](const fs::path& item) {
        std::vector<std::string> parts;
        for (const fs::path& part : fs::path(plainPath(item)).parent_path())
            if (!part.empty()) parts.push_back(part.string());
        return parts;
    };
    // Holds the parent folders shared so far and shrinks with each item: /d/x/a.mov gives /, d, x,
    // and /d/y/b.mov then cuts that to /, d, so the result is /d. An empty list gives the root.
    std::vector<std::string> shared = items.empty() ? std::vector<std::string>{"/"} : components(items.front());
    for (std::size_t i = 1; i < items.size(); ++i) {
        const std::vector<std::string> other = components(items[i]);
        std::size_t same = 0;
        while (same < shared.size() && same < other.size() && shared[same] == other[same]) ++same;
        shared.resize(same);
    }
    std::string path = "/";
    // Starts at 1 because part 0 is the root, already in path.
    for (std::size_t i = 1; i < shared.size(); ++i) path += (i > 1 ? "/" : "") + shared[i];
    return {standardized(path), items};
}

bool isInside(const fs::path& file, const std::vector<fs::path>& items) {
    const std::string path = plainPath(file);
    return std::any_of(items.begin(), items.end(), [&](const fs::path& item) {
        const std::string root = plainPath(item);
        // An item covers itself and what lies below it. The slash keeps /d/ab out of /d/a, and the
        // root is left as it is because // would match no path.
        return path == root || path.starts_with(root == "/" ? root : root + "/");
    });
}

}  // namespace tavlen::AIFinderSelection
