/*
 * Hands the arguments to runTavlenApp and returns its result as exit status.
 */
#include "Tavlen/app/TavlenApp.h"

int main(int argc, char** argv) { return tavlen::runTavlenApp(argc, argv); }
