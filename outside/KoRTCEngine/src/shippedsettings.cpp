#include "enginesettings.h"

namespace kortc {

// The shipped library reads the machine's devices and reports at the
// engine's own period; nothing of it is chosen from outside.
EngineSettings LibraryEngineSettings() { return EngineSettings{}; }

} // namespace kortc
