#pragma once

// What a setup keeps in the runtime folder while it runs: the path file and
// the unpacked front end, named after its pid. A setup that was killed (the
// watchdog uses SIGKILL) cannot remove them; the next one does.

#include <string>
#include <sys/types.h>

namespace setup {

std::string PathFileName(pid_t pid);       // "komeeting-setup-<pid>.path"
std::string FrontEndFolderName(pid_t pid); // "komeeting-setup-<pid>.d"
// Removes the files and folders of setups whose process is gone.
void RemoveStaleLeftovers(const std::string& runtimeFolder);

} // namespace setup
