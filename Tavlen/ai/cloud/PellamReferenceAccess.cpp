#include "Tavlen/ai/cloud/PellamReferenceAccess.h"

#include "Tavlen/ai/access/AIWorkspace.h"
#include "Tavlen/ai/router/AIToolArguments.h"

namespace tavlen {

namespace {
// The parse refuses a longer list before it reads any of its entries.
constexpr std::size_t kAccessMostListedFiles = 100;
}  // namespace

PellamReferenceFiles::Resolver PellamReferenceAccess::resolver(const AIWorkspace& workspace,
                                                              const std::optional<AICallContext>& context) {
    return [&workspace, context](const std::string& path) { return workspace.fileURL(path, context); };
}

std::vector<std::string> PellamReferenceAccess::namedPaths(const AIToolArguments& arguments) {
    std::vector<std::string> paths;
    auto add = [&](const mcpkit::JSONValue& value) {
        // A path with a NUL byte names nothing the parse would look at.
        if (const std::string* text = value.stringValue(); text && !text->empty() && text->find('\0') == std::string::npos)
            paths.push_back(*text);
    };
    for (const char* key : {"image", "last_image", "video", "audio", "document"}) {
        // Read as the parse reads them (a number is its text); a wrong kind is the parse's refusal.
        std::optional<std::string> text;
        try {
            text = arguments.string(key);
        } catch (const AIToolError&) {
        }
        if (text) add(mcpkit::JSONValue(*text));
    }
    for (const char* key : {"reference_images", "reference_videos", "reference_audio"})
        if (const mcpkit::JSONValue* value = arguments.member(key))
            if (const mcpkit::JSONValue::Array* list = value->arrayValue(); list && list->size() <= kAccessMostListedFiles)
                for (const mcpkit::JSONValue& entry : *list) add(entry);
    return paths;
}

std::optional<AIToolResult> PellamReferenceAccess::requireReadAccess(const AIToolArguments& arguments,
                                                                     AIWorkspace& workspace,
                                                                     const VideoEditProject* project,
                                                                     const std::optional<AICallContext>& context) {
    std::vector<std::filesystem::path> files;
    for (const std::string& path : namedPaths(arguments)) files.push_back(workspace.fileURL(path, context));
    if (files.empty()) return std::nullopt;
    return workspace.requireReadAccess(files, "send to Pellam", arguments, project, context);
}

}  // namespace tavlen
