/*
 * Names the engine's shared library as a bare file name, without a directory.
 */
#include "enginelibrary.h"

namespace kortc {

const char* EngineLibraryFile() { return "libKoRTCEngine.so"; }

} // namespace kortc
