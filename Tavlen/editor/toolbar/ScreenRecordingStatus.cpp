#include "Tavlen/editor/toolbar/ScreenRecordingStatus.h"
