// The tests' engine library: the engine over the device table a test names
// in KORTC_DEVICE_TABLE (none: the machine's devices).
#include "enginesettings.h"
#include "testsettings.h"

namespace kortc {

EngineSettings LibraryEngineSettings() { return test::TestSettings(); }

} // namespace kortc
