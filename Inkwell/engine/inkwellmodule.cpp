// The shared library's own unit: the engine's code comes whole from the core
// library; what leaves the library is what its interface marks for export.
#include <Inkwell/meetinghub.h>

#include "playback/playbackregistry.h"

namespace {
// Boards of the shared library make their media with the board's own
// playback elements.
const bool kPlaybackRegistered = (RegisterPlaybackElements(), true);
} // namespace
