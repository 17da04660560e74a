#pragma once
// Finding (or starting) the local cloud from a client library.

#include <string>

namespace localcloud {

// "$KM_LOCALCLOUD_DIR" when set, else "$XDG_DATA_HOME/KoMeeting/localcloud"
// (or "$HOME/.local/share/..."), created when missing. Read at every call, so a process that changes its
// environment (a test's private home) finds that home's cloud.
std::string DefaultDataFolder();

// Port of a live local cloud for the current data folder: the one named in
// its port file when it answers, else one started now (the "localcloud"
// program beside this library or the running program). -1 with a reason on
// failure (also when the program is missing).
int EnsureRunning(std::string* error = nullptr);

// Port named in the port file if that cloud answers; -1 otherwise. Starts
// nothing.
int FindRunning();

// The port found healthy before, while the port file still names it (no
// health check); else EnsureRunning(). After a refused connection the
// caller forgets it (ForgetKnownPort) and looks again.
int KnownPort();
void ForgetKnownPort();

} // namespace localcloud
