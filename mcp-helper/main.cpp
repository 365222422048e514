// orvik-mcp: the MCP server that AI clients start; it forwards tool calls to Orvik.
#include "mcp-helper/HelperMainLoop.h"
#include "platform/system/FreeMemory.h"

#include <unistd.h>

int main() {
    platform::keepLargeBlocksForReuse();
    return orvikmcp::runHelper(orvikmcp::processEnvironment(), STDIN_FILENO, STDOUT_FILENO);
}
