#pragma once

// The session controller's base for this build: how events reach its
// handlers, and the signals that carry them.

#if defined(KM_WB_V1)
#include "mainctrlbase_v1.h"
using MainControlBuildBase = OlderMainControlBase;
#else
#include "mainctrlbase.h"
using MainControlBuildBase = MainControlBase;
#endif
