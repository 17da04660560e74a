#pragma once

#include "engine.h"

namespace kortc {

// The settings of the engine a library hands out (src/exports.cpp): the
// shipped library's defaults, or a test library's own.
EngineSettings LibraryEngineSettings();

} // namespace kortc
