#pragma once

// How a session ends the process, and the modal boxes it may show first.
// The library defines these in sessionend.cpp; the tests link their own
// (tests/sessionendrecorder.cpp).

class QString;

namespace kowb {
// Shows a critical box ("提示", OK) and returns once it is closed.
void ShowCriticalBox(const QString& text);
// Shows an information box ("提示", OK).
void ShowInfoBox(const QString& text);
// Ends the process with the code.
void EndProcess(int code);
// How long a session's end waits for the room to hear the leave (3000 ms):
// before the process ends, or in the older build before the exit notice.
int ProcessEndDelayMs();
} // namespace kowb
