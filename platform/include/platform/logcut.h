#pragma once

// Values as log lines show them. Outside input (a room's record, a chat
// message, a command line) can be megabytes; a log line keeps its start.

#include <cstddef>
#include <string>

namespace platform {

// At most `keep` characters of the text, then "...(cut, N chars)" with its
// whole length; shorter texts as they are.
std::wstring CutForLog(const std::wstring& text, size_t keep = 1024);

} // namespace platform
