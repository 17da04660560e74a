#pragma once
// Short diagnostics for a debugger: here they go to standard error, one
// write per text so lines of different threads do not interleave.

#include <string>

namespace komeetingsvc {

void DebugOutput(const std::string& text);

} // namespace komeetingsvc
