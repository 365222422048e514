#pragma once
// Small pieces several AI tools share: the version label the AI may add to the name of a new
// project or an export, and the records in which tools report a picture's size.
#include "mcp-kit/JSONValue.h"

#include <functional>
#include <optional>
#include <string>

namespace tavlen {

class AIToolError;
class AISession;
class OpenProjects;
class VideoEditProject;
struct AICallContext;

// Declared only, to keep the encode settings out of this widely included header.
enum class ResolutionLimit;

// A file-name stem of at most 40 characters, trimmed; nothing when it is empty.
std::optional<std::string> cleanVersionLabel(const std::optional<std::string>& label);
// The name with " - <label>" appended, unless it already ends with that (letter case aside).
std::string projectName(const std::string& name, const std::optional<std::string>& label);

// The shortest text that reads back as the same number, always with a fraction ("1000.0", "7.5").
std::string decimalWithFraction(double value);
// Two (three) digits after the point, without the locale ("0.40", "0.500"); "inf" and "nan" as such.
std::string twoDecimals(double value);
std::string threeDecimals(double value);

mcpkit::JSONValue outputSizeJSON(ResolutionLimit limit, double fps, double width, double height);
mcpkit::JSONValue videoFactsJSON(int width, int height, double fps, double duration);
mcpkit::JSONValue imageSizeJSON(int width, int height);

// The open project a tool call works on; refused in the AI's words when there is none.
VideoEditProject& callProject(OpenProjects& registry, const AICallContext& context);

// Shows a project's editor (visible) or takes its window away while the project stays open
// (background; the main window stays). `done` is called once, on the main thread, with the error
// when the main window cannot be opened.
void presentProjectWindow(OpenProjects& registry, AISession& session, VideoEditProject& project, bool inBackground,
                          const AICallContext& context, std::function<void(std::optional<AIToolError>)> done);

}  // namespace tavlen
