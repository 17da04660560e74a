#pragma once

// How a session ends the process. The library defines these in
// sessionend.cpp; the tests link their own (tests/sessionendrecorder.cpp).

namespace kowb {
// Ends the process with the code.
void EndProcess(int code);
// How long a session's end waits for the room to hear the leave (3000 ms):
// before the process ends, or in the older build before the exit notice.
int ProcessEndDelayMs();
} // namespace kowb
