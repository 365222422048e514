// The media test helpers (runTool, ffmpegPath, the fixture files) that MediaImportTests uses,
// built into this test program too; their sources live with the media tests.
#include "../media/MediaFixtures.cpp"
