#pragma once
#include <string>
#include <vector>

namespace kortc::bench {

// The network mode: each scenario through the SFU on a shaped wire; `arguments` name the scenarios to run (all when none), and
// `--compare PATH [--rounds N]` runs each in turn with the sender at PATH
// (another build's kortc_peer) and this build's, printing their ratios.
// Prints why it is skipped when it cannot run (not root, tools missing).
int RunNetworkMode(const std::vector<std::string>& arguments);

} // namespace kortc::bench
