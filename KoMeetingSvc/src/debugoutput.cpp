#include "debugoutput.h"

#include <unistd.h>

namespace komeetingsvc {

void DebugOutput(const std::string& text)
{
    const ssize_t written = ::write(STDERR_FILENO, text.data(), text.size());
    (void)written; // nothing to do when nobody listens
}

} // namespace komeetingsvc
