#pragma once
#include <string>
#include <vector>

namespace kortc::bench {

// The network mode: each scenario through the SFU and over the relay on a
// shaped wire; `only` names the scenarios to run (all when empty). Prints
// why it is skipped when it cannot run (not root, tools missing).
int RunNetworkMode(const std::vector<std::string>& only);

} // namespace kortc::bench
