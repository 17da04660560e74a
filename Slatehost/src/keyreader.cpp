/*
 * Reads the board key as a single line from a descriptor, and can then point standard input at
 * /dev/null. A reading is either ok with a key or not ok with a reason. Read first and detach
 * afterwards, since detaching replaces descriptor 0.
 */
#include "keyreader.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace slatehost {

KeyReading ReadBoardKey(int fd, int timeoutMs)
{
    KeyReading r;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::string line;
    for (;;) {
        // Worked out anew each round, so one deadline covers the whole line and not each byte.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) {
            r.reason = "no key line within " + std::to_string(timeoutMs) + " ms";
            return r;
        }
        pollfd pfd{fd, POLLIN, 0};
        const int n = ::poll(&pfd, 1, int(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            r.reason = "standard input cannot be read";
            return r;
        }
        if (n == 0)
            continue; // the deadline check above ends it
        char c = 0;
        // One byte at a time, so nothing after the newline is consumed.
        const ssize_t got = ::read(fd, &c, 1);
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            r.reason = "standard input cannot be read";
            return r;
        }
        if (got == 0) {
            r.reason = "end of input before the key line ended";
            return r;
        }
        if (c == '\n')
            break;
        // The cast keeps bytes from 0x80 up from counting as negative; a carriage return is
        // refused.
        if (static_cast<unsigned char>(c) < 0x20) {
            r.reason = "control byte in the key line";
            return r;
        }
        // Tested before appending: 1024 bytes pass, a 1025th is refused.
        if (line.size() == kMaxKeyBytes) {
            r.reason = "key line longer than " + std::to_string(kMaxKeyBytes) + " bytes";
            return r;
        }
        line.push_back(c);
    }
    if (line.empty()) {
        r.reason = "empty key line";
        return r;
    }
    r.ok = true;
    r.key = std::move(line);
    return r;
}

bool DetachStandardInput()
{
    const int nul = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (nul < 0)
        return false;
    // dup2 does not copy the close-on-exec flag, so descriptor 0 stays open in children.
    const bool ok = ::dup2(nul, STDIN_FILENO) == STDIN_FILENO;
    ::close(nul);
    return ok;
}

} // namespace slatehost
