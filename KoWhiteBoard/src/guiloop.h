#pragma once

// The GUI thread's loop during a session: the task pool's loop with a pump
// that lets Qt (and through it the message bus) run whenever 20 ms pass
// without task messages. A quit request ends it at the next pump.

namespace kowb::GuiLoop {

// Asks the running loop of the GUI thread to end (what a posted quit does).
void RequestQuit();
bool QuitRequested();
// Clears a former request; a new session loop starts clean.
void ResetQuit();
// One pump: runs Qt's pending events; 0 once a quit was asked, else 1.
int Pump();
// Runs the loop until a quit is asked.
void Run();

} // namespace kowb::GuiLoop
