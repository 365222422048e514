#pragma once
// The application: one instance per user, the main window, the Settings window, the project
// windows, the launch sequence and the quit. `orvik FILE...` hands the files over as a file
// manager would.
namespace tavlen {

int runTavlenApp(int argc, char** argv);

}  // namespace tavlen
