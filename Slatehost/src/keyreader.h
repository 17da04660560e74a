#pragma once

// The board service key arrives on standard input, never on the command
// line: the key's bytes and one "\n", written by the meeting room into a
// pipe it closes at once.

#include <string>

namespace slatehost {

constexpr size_t kMaxKeyBytes = 1024;
constexpr int kKeyWaitMs = 2000;

struct KeyReading {
    bool ok = false;
    std::string key;
    std::string reason; // why not ok; never holds key bytes
};

// Reads one line from fd: at most kMaxKeyBytes + 1 bytes and timeoutMs.
KeyReading ReadBoardKey(int fd, int timeoutMs = kKeyWaitMs);

// Puts /dev/null on standard input so that no child inherits the pipe.
bool DetachStandardInput();

} // namespace slatehost
