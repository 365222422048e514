#include "Tavlen/editor/toolbar/WorkbenchActivityView.h"

// The header declares the change signal; its meta-object is compiled with this file.
