// orvik-mcp entry point. The serving loop lands with the helper's main module.
int main() { return 0; }
