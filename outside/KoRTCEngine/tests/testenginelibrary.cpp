// The tests' loader opens the tests' engine library.
#include "enginelibrary.h"

namespace kortc {

const char* EngineLibraryFile() { return "libKoRTCEngine_testdevices.so"; }

} // namespace kortc
