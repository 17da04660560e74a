#pragma once

// The tool bar's base for this build: its own buttons, signals and slots.

#if defined(KM_WB_V1)
#include "menubarbase_v1.h"
using MenuBarBuildBase = OlderMenuBarBase;
#else
#include "menubarbase.h"
using MenuBarBuildBase = MenuBarBase;
#endif
