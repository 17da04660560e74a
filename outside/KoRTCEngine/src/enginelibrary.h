#pragma once

namespace kortc {

// The engine library's file that the loader (src/loader.cpp) opens: the
// shipped one, or in the tests' loader the tests' own.
const char* EngineLibraryFile();

} // namespace kortc
